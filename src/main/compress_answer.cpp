#include "main/compress_answer.h"

#include <charconv>
#include <new>
#include <stdexcept>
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
                             std::variant<CompressResult, shell::CommandError> outcome) {
  if (auto* error = std::get_if<shell::CommandError>(&outcome)) {
    shell::ipc_send_response(std::move(responder), shell::CallResponse::rejection(std::move(*error)));
    return;
  }
  CompressResult& result = std::get<CompressResult>(outcome);
  std::string text;
  const char* failure = nullptr;
  try {
    text = compress_result_json(result);
  } catch (const std::bad_alloc&) {
    failure = "could not write the answer: out of memory";
  } catch (const std::length_error&) {
    failure = "could not write the answer: too long";
  }
  // Only the text is held from here on.
  std::vector<std::uint8_t>().swap(result.bytes);
  if (failure != nullptr) {
    shell::reject_call(std::move(responder), failure);
    return;
  }
  shell::ipc_send_response(std::move(responder), shell::CallResponse::success(std::move(text)));
}

}  // namespace vantrel::main
