#include "main/compress_answer.h"

#include <charconv>
#include <utility>

#include "base/json.h"

namespace vantrel::main {
namespace {

void append_member(std::string& out, std::string_view key, std::uint64_t value) {
  out += ',';
  base::write_json_string(out, key);
  out += ':';
  char digits[24];
  auto [end, ec] = std::to_chars(digits, digits + sizeof digits, value);
  (void)ec;
  out.append(digits, static_cast<std::size_t>(end - digits));
}

}  // namespace

std::string compress_result_json(const CompressResult& result) {
  std::string out;
  out.reserve(128);
  out += '{';
  base::write_json_string(out, "bytes");
  out += ':';
  base::append_byte_array(out, result.bytes);
  append_member(out, "width", result.width);
  append_member(out, "height", result.height);
  append_member(out, "original_size", result.original_size);
  append_member(out, "optimized_size", result.optimized_size);
  out += '}';
  return out;
}

void respond_compress_result(shell::CallResponder responder,
                             std::expected<CompressResult, shell::CommandError> outcome) {
  if (!outcome) {
    shell::ipc_send_response(std::move(responder), shell::CallResponse::rejection(std::move(outcome.error())));
    return;
  }
  // Writing into memory cannot fail but for want of memory, which ends the
  // process (allocation_failure.cpp): there is no failed answer to send.
  std::string text = compress_result_json(*outcome);
  // Only the text is held from here on.
  std::vector<std::uint8_t>().swap(outcome->bytes);
  shell::ipc_send_response(std::move(responder), shell::CallResponse::success(std::move(text)));
}

}  // namespace vantrel::main
