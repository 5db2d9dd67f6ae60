// Answering a call: the responder's one-shot slot and the rejection value.
#include <cstdio>
#include <cstdlib>

#include "shell/core/call.h"

namespace vantrel::shell {

CommandError command_error_from_text(std::string_view text) {
  CommandError error;
  base::write_json_string(error.json, text);
  return error;
}

void ipc_send_response(CallResponder responder, CallResponse response) {
  const std::shared_ptr<ResponseSlot> slot = std::move(responder.slot);
  if (!slot) {
    std::fputs("resolver consumed\n", stderr);
    std::abort();
  }
  std::lock_guard<std::mutex> lock(slot->lock);
  if (slot->dropped) return;
  if (!slot->answer) {
    // A second answer is a bug of the caller; settling a promise twice is worse.
    std::fputs("resolver consumed\n", stderr);
    std::abort();
  }
  // Declared after the lock, so released before it.
  AnswerCallback answer = std::move(*slot->answer);
  slot->answer.reset();
  answer(responder.webview, responder.command, std::move(response), responder.callback_id, responder.error_id);
}

void reject_call(CallResponder responder, std::string_view text) {
  ipc_send_response(std::move(responder), CallResponse::rejection(command_error_from_text(text)));
}

bool drop_call(ResponseSlot& slot) {
  // Released after the lock: what the callback holds is let go outside it.
  std::optional<AnswerCallback> released;
  std::lock_guard<std::mutex> lock(slot.lock);
  if (!slot.answer) return false;
  slot.dropped = true;
  released = std::move(slot.answer);
  slot.answer.reset();
  return true;
}

bool call_dropped(const CallResponder& responder) {
  if (!responder.slot) return false;
  std::lock_guard<std::mutex> lock(responder.slot->lock);
  return responder.slot->dropped;
}

}  // namespace vantrel::shell
