#include "main/network_tasks.h"

#include <exception>
#include <expected>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "main/command_names.h"
#include "relay/relay.h"
#include "shell/core/args.h"

namespace vantrel::main {
namespace {

using Outcome = std::expected<std::string, std::string>;

template <class T>
std::unexpected<std::string> argument_failure(const std::expected<T, shell::ArgumentError>& arg) {
  return std::unexpected(shell::shell_error_text(arg.error()));
}

// The relay's failure becomes the text the page reads here.
Outcome relay_outcome(std::expected<std::string, relay::RelayError> outcome) {
  if (!outcome) return std::unexpected(relay::error_text(outcome.error()));
  return std::move(*outcome);
}

Outcome upload(shell::InvokeCall& call) {
  relay::UploadRequest request;
  auto bytes = shell::ipc_take_bytes(kUploadImage, "bytes", call.message.args);
  if (!bytes) return argument_failure(bytes);
  request.bytes = std::move(bytes.value());
  for (auto [key, field] : {std::pair{"filename", &request.filename}, std::pair{"mime", &request.mime},
                            std::pair{"apiKey", &request.api_key}, std::pair{"apiBase", &request.api_base}}) {
    auto text = shell::ipc_arg_text(kUploadImage, key, call);
    if (!text) return argument_failure(text);
    *field = std::move(text.value());
  }
  // The file now lives in the request alone.
  call.message.args = base::JsonValue();
  return relay_outcome(relay::upload_image(std::move(request), relay::program_client_settings()));
}

Outcome fetch(shell::InvokeCall& call) {
  relay::FetchRequest request;
  for (auto [key, field] : {std::pair{"method", &request.method}, std::pair{"url", &request.url}}) {
    auto text = shell::ipc_arg_text(kApiFetch, key, call);
    if (!text) return argument_failure(text);
    *field = std::move(text.value());
  }
  for (auto [key, field] : {std::pair{"body", &request.body}, std::pair{"bearer", &request.bearer}}) {
    auto text = shell::ipc_arg_optional_text(kApiFetch, key, call);
    if (!text) return argument_failure(text);
    *field = std::move(text.value());
  }
  call.message.args = base::JsonValue();
  return relay_outcome(relay::api_fetch(std::move(request), relay::program_client_settings()));
}

// Runs a command and answers its call exactly once, whatever happens: a fault
// inside one call must neither take the process down nor leave the page waiting.
void run_and_answer(shell::InvokeCall call, Outcome (*command)(shell::InvokeCall&)) {
  // The page that asked is gone: nothing to send for it.
  if (shell::call_dropped(call.responder)) return;
  Outcome outcome = std::unexpected(std::string("internal error"));
  try {
    outcome = command(call);
  } catch (...) {  // NOLINT(bugprone-empty-catch)
    // A fault inside the command leaves the answer "internal error".
  }
  try {
    if (outcome) {
      shell::ipc_send_response(std::move(call.responder), shell::CallResponse::success(std::move(*outcome)));
    } else {
      shell::reject_call(std::move(call.responder), outcome.error());
    }
  } catch (...) {  // NOLINT(bugprone-empty-catch)
    // The answer was handed over or cannot be; answering again is no option.
  }
}

}  // namespace

void run_upload_task(shell::InvokeCall call) { run_and_answer(std::move(call), &upload); }

void run_fetch_task(shell::InvokeCall call) { run_and_answer(std::move(call), &fetch); }

}  // namespace vantrel::main
