// The messages between the web-process extension and the app that carry the
// command calls. One call is one message, answered by exactly one reply:
//   call     kCallMessage, parameters (key, document URL, on the app-local
//            origin?, body) as "(ssbay)"; the bridge script's body
//            (bridge_request.h) is the "ay", or, when it is longer than
//            kInlineBodyLimit, the "ay" is empty and the body is in the one
//            memory file the message carries
//   replies  kAnswerReply: the answer (bridge_answer.h), as "(ay)" or, when
//            longer than kInlineBodyLimit, in one memory file
//            kDroppedReply: the call is dropped unanswered; the page's promise
//            stays pending and the extension lets the call go
//            kUnsentReply: "(s)", the answer could not be carried; the promise
//            is rejected with that text
#pragma once

#include <cstddef>

namespace vantrel::shell {

inline constexpr const char* kCallMessage = "vantrel.call";
inline constexpr const char* kCallParameters = "(ssbay)";
inline constexpr const char* kAnswerParameters = "(ay)";

// A body up to this size travels inside its message. A message that waits in
// WebKit's queues (thousands may, when a page calls faster than the app
// answers) then holds no file descriptor in either process; a longer body
// goes in a memory file, which saves copying it.
inline constexpr std::size_t kInlineBodyLimit = 256 * 1024;
inline constexpr const char* kAnswerReply = "vantrel.answer";
inline constexpr const char* kDroppedReply = "vantrel.dropped";
inline constexpr const char* kUnsentReply = "vantrel.unsent";

// The extension's file name, in its own folder: WebKit loads every module of
// the folder it is given.
inline constexpr const char* kBridgeExtensionFile = "vantrel-bridge.so";

}  // namespace vantrel::shell
