/*
 * Routes a page call by its command name. compress_image runs on the calling thread and answers
 * before returning. upload_image and api_fetch are moved into tasks on the shared runtime, and
 * those tasks answer later. A bad argument rejects the call at once, while an unknown name returns
 * false with the call unanswered.
 */
#include "main/dispatcher.h"

#include <cstring>
#include <expected>
#include <string_view>
#include <utility>
#include <vector>

#include "compress/compress.h"
#include "main/command_names.h"
#include "main/compress_answer.h"
#include "main/network_tasks.h"
#include "shell/core/args.h"
#include "shell/core/task_runtime.h"

namespace vantrel::main {
namespace {

enum class Command { None, CompressImage, UploadImage, ApiFetch };

// Whole names, byte for byte; the three differ in length, so that decides first.
Command match_command(std::string_view name) {
  // Compares command.size() bytes; the switch below calls it only when name has that same length,
  // so the whole name is compared.
  const auto is = [&](std::string_view command) {
    return std::memcmp(name.data(), command.data(), command.size()) == 0;
  };
  // The case labels are the names' lengths, so the three lengths must stay distinct for this
  // switch to compile.
  switch (name.size()) {
    case kCompressImage.size(): return is(kCompressImage) ? Command::CompressImage : Command::None;
    case kUploadImage.size(): return is(kUploadImage) ? Command::UploadImage : Command::None;
    case kApiFetch.size(): return is(kApiFetch) ? Command::ApiFetch : Command::None;
    default: return Command::None;
  }
}

void reject(shell::CallResponder& responder, shell::CommandError error) {
  shell::ipc_send_response(std::move(responder), shell::CallResponse::rejection(std::move(error)));
}

void compress_image(shell::InvokeCall& call) {
  shell::InvokeArgs& args = call.message.args;

  // Arguments are read in the order data, quality, lossless; the first bad one rejects the call
  // and the rest are not read.
  auto data_arg = shell::ipc_take_bytes(kCompressImage, "data", args);
  if (!data_arg) return reject(call.responder, shell::command_error(data_arg.error()));
  std::vector<std::uint8_t> data = std::move(data_arg.value());

  auto quality_arg = shell::ipc_arg_optional_f32(kCompressImage, "quality", args);
  if (!quality_arg) return reject(call.responder, shell::command_error(quality_arg.error()));
  // Without quality the encoder gets 82, and without lossless it gets false.
  const float quality = quality_arg.value().value_or(82.0f);

  auto lossless_arg = shell::ipc_arg_optional_bool(kCompressImage, "lossless", args);
  if (!lossless_arg) return reject(call.responder, shell::command_error(lossless_arg.error()));
  const bool lossless = lossless_arg.value().value_or(false);

  // Taken before the input buffer is released below.
  const std::uint64_t original_size = data.size();
  std::expected<CompressResult, shell::CommandError> outcome;
  {
    compress::CompressOutcome compressed = compress::compress_to_webp(data, quality, lossless);
    // The input is not needed for the answer.
    std::vector<std::uint8_t>().swap(data);
    if (compressed) {
      const std::uint64_t optimized_size = compressed->data.size();
      outcome = CompressResult{std::move(compressed->data), compressed->width, compressed->height, original_size,
                               optimized_size};
    } else {
      outcome = std::unexpected(shell::command_error_from_text(compress::compress_error_text(compressed.error())));
    }
  }
  respond_compress_result(std::move(call.responder), std::move(outcome));
}

}  // namespace

void spawn_upload_task(shell::InvokeCall call) {
  // The lambda is mutable so that the captured call can be moved into the task body.
  shell::shared_task_runtime().spawn([call = std::move(call)]() mutable { run_upload_task(std::move(call)); });
}

void spawn_fetch_task(shell::InvokeCall call) {
  shell::shared_task_runtime().spawn([call = std::move(call)]() mutable { run_fetch_task(std::move(call)); });
}

bool invoke_handler(shell::InvokeCall call) {
  switch (match_command(call.message.command)) {
    // Passed by reference, because compress_image moves only the responder out and answers before
    // returning.
    case Command::CompressImage: compress_image(call); return true;
    case Command::UploadImage: spawn_upload_task(std::move(call)); return true;
    case Command::ApiFetch: spawn_fetch_task(std::move(call)); return true;
    case Command::None: return false;
  }
  // Reached only if the enum holds a value outside its listed members; it also keeps the function
  // from ending without a return.
  return false;
}

bool invoke_handler_entry(shell::InvokeCall call) { return invoke_handler(std::move(call)); }

}  // namespace vantrel::main
