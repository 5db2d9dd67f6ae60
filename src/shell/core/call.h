// One command call from the page, as the shell hands it to the program's handler.
// No GTK here: handlers and tasks use these types from any thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "base/json.h"
#include "config/permission_tables.h"

namespace vantrel::shell {

// An invoke whose whole argument was one byte buffer.
struct RawBytes {
  std::vector<std::uint8_t> bytes;
};

// What a call's arguments arrive as: a JSON value, or raw bytes.
using InvokeArgs = std::variant<base::JsonValue, RawBytes>;

// Names the calling web view without exposing it; the shell resolves it on the
// event-loop thread when the answer arrives.
struct WebViewRef {
  std::uint64_t id = 0;
};

// The rejection of a call: one JSON value, for the program's commands always a
// JSON string holding the error text. Held as JSON text.
struct CommandError {
  std::string json;
};

CommandError command_error_from_text(std::string_view text);

// A member of a success's top-level object that is a byte array and crosses
// to the page as bytes (a Uint8Array there), not as JSON numbers. The JSON
// text holds null in its place.
struct ByteMember {
  std::string name;
  std::vector<std::uint8_t> bytes;
};

// What answers a call: a success as JSON text, or a rejection as a JSON value.
// Only the answer's maker knows which of its members are bytes; the JSON of
// every other answer reaches the page as it is.
struct CallResponse {
  enum class Kind { Success, Rejection };
  Kind kind;
  std::string json;
  std::vector<ByteMember> byte_members;

  static CallResponse success(std::string json_text) { return {Kind::Success, std::move(json_text), {}}; }
  static CallResponse success_with_bytes(std::string json_text, std::vector<ByteMember> members) {
    return {Kind::Success, std::move(json_text), std::move(members)};
  }
  static CallResponse rejection(CommandError error) { return {Kind::Rejection, std::move(error.json), {}}; }
};

using AnswerCallback = std::function<void(WebViewRef, const std::string& command, CallResponse,
                                          std::uint32_t callback_id, std::uint32_t error_id)>;

// Shared by every copy of a responder: at most one answer callback, under a
// lock. A dropped call's page is gone: its callback is let go, and an answer
// that comes later is let go too.
struct ResponseSlot {
  std::mutex lock;
  std::optional<AnswerCallback> answer;
  bool dropped = false;
};

struct CallResponder {
  WebViewRef webview;
  std::string command;
  std::shared_ptr<ResponseSlot> slot;
  std::uint32_t callback_id = 0;
  std::uint32_t error_id = 0;
};

// Answers the call once. A second answer through any copy of the responder is a
// programming error: it aborts with "resolver consumed".
void ipc_send_response(CallResponder responder, CallResponse response);

// The shell's rejection of a call with a plain text.
void reject_call(CallResponder responder, std::string_view text);

// Lets go of a call whose page is gone, with what its answer callback holds;
// false when it was answered already.
bool drop_call(ResponseSlot& slot);
// Whether the call's page is gone, so that its work may be skipped.
bool call_dropped(const CallResponder& responder);

// One rule of the access list that the permission check resolved for a call.
using AccessRule = config::AccessRule;

struct InvokeMessage {
  WebViewRef webview;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string command;
  shell::InvokeArgs args;
};

struct InvokeCall {
  InvokeMessage message;
  CallResponder responder;
  std::optional<std::vector<AccessRule>> access;
};

// The program's command handler: true when it took the call (answered it or
// will answer it), false when the name is no command of the program; the shell
// then refuses the call with "Command <name> not found".
using InvokeHandler = bool (*)(InvokeCall call);

}  // namespace vantrel::shell
