// The messages between the web-process extension and the app that carry the
// command calls. One call is one message, answered by exactly one reply:
//   call     kCallMessage, parameters (key, document URL, on the app-local
//            origin?) as "(ssb)", one memory file holding the bridge script's
//            body (bridge_request.h)
//   replies  kAnswerReply: one memory file holding the answer (bridge_answer.h)
//            kDroppedReply: the call is dropped unanswered; the page's promise
//            stays pending and the extension lets the call go
//            kUnsentReply: "(s)", the answer could not be carried; the promise
//            is rejected with that text
#pragma once

namespace vantrel::shell {

inline constexpr const char* kCallMessage = "vantrel.call";
inline constexpr const char* kCallParameters = "(ssb)";
inline constexpr const char* kAnswerReply = "vantrel.answer";
inline constexpr const char* kDroppedReply = "vantrel.dropped";
inline constexpr const char* kUnsentReply = "vantrel.unsent";

// The extension's file name, in its own folder: WebKit loads every module of
// the folder it is given.
inline constexpr const char* kBridgeExtensionFile = "vantrel-bridge.so";

}  // namespace vantrel::shell
