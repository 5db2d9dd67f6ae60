// The messages between the web-process extension and the app that carry the
// command calls. One call is one message, answered by exactly one reply:
//   call     kCallMessage, parameters (key, document URL, on the app-local
//            origin?, body, file number) as "(ssbayt)"; the bridge script's
//            body (bridge_request.h) is the "ay", or, when it is longer than
//            kInlineBodyLimit, the "ay" is empty and the body is in the one
//            memory file the message carries, numbered by the file number
//            (0 for a body inside the message)
//   arrived  kArrivedMessage "(t)", from the app to the page as soon as it
//            has taken a call's memory file out of its message: that call
//            no longer holds a descriptor on the way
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
inline constexpr const char* kCallParameters = "(ssbayt)";
inline constexpr const char* kArrivedMessage = "vantrel.arrived";
inline constexpr const char* kAnswerParameters = "(ay)";

// A body up to this size travels inside its message. A message that waits in
// WebKit's queues (thousands may, when a page calls faster than the app
// answers) then holds no file descriptor in either process; a longer body
// goes in a memory file, which saves copying it.
inline constexpr std::size_t kInlineBodyLimit = 256 * 1024;
// How many calls with a memory file a page has on their way to the app at
// once, not yet taken out of WebKit's queues; later calls wait in the web
// process, their bodies in memory, so that descriptors do not pile up in
// either process.
inline constexpr std::size_t kFilesOnTheirWay = 16;
inline constexpr const char* kAnswerReply = "vantrel.answer";
inline constexpr const char* kDroppedReply = "vantrel.dropped";
inline constexpr const char* kUnsentReply = "vantrel.unsent";

// The extension's file name, in its own folder: WebKit loads every module of
// the folder it is given.
inline constexpr const char* kBridgeExtensionFile = "vantrel-bridge.so";

}  // namespace vantrel::shell
