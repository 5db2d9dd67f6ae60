/*
 * Builds the answer to a compress call as one flat JSON object. compress_result_json writes the
 * WebP bytes inline as an array. compress_result_response writes null in their place and hands the
 * bytes over separately as a byte member. respond_compress_result sends either that response or a
 * rejection through the responder.
 */
#include "main/compress_answer.h"

#include <charconv>
#include <utility>

#include "base/json.h"

namespace vantrel::main {
namespace {

// Appends ,"key":value, so width 640 gives ,"width":640; the leading comma relies on the bytes
// member always having been written first.
void append_member(std::string& out, std::string_view key, std::uint64_t value) {
  out += ',';
  base::write_json_string(out, key);
  out += ':';
  // Twenty-four characters hold any 64-bit unsigned value in decimal, which is at most 20 digits,
  // so to_chars cannot run out of room and its error code is ignored.
  char digits[24];
  auto [end, ec] = std::to_chars(digits, digits + sizeof digits, value);
  (void)ec;
  out.append(digits, static_cast<std::size_t>(end - digits));
}

// The record with `bytes` written by `write_bytes`, the other members after it.
template <class WriteBytes>
std::string record_json(const CompressResult& result, WriteBytes write_bytes) {
  std::string out;
  out.reserve(128);
  out += '{';
  base::write_json_string(out, kBytesMember);
  out += ':';
  // The bytes member comes first so that each later member can begin with a comma.
  write_bytes(out);
  append_member(out, "width", result.width);
  append_member(out, "height", result.height);
  append_member(out, "original_size", result.original_size);
  append_member(out, "optimized_size", result.optimized_size);
  out += '}';
  return out;
}

}  // namespace

std::string compress_result_json(const CompressResult& result) {
  return record_json(result, [&](std::string& out) { base::append_byte_array(out, result.bytes); });
}

shell::CallResponse compress_result_response(CompressResult result) {
  // The key stays, with null as its value, so the record has the same members in the same order as
  // compress_result_json; the bytes travel in the byte member of that name.
  std::string text = record_json(result, [](std::string& out) { out += "null"; });
  std::vector<shell::ByteMember> members;
  // The result was taken by value, so its vector is moved out rather than copied.
  members.push_back(shell::ByteMember{std::string(kBytesMember), std::move(result.bytes)});
  return shell::CallResponse::success_with_bytes(std::move(text), std::move(members));
}

void respond_compress_result(shell::CallResponder responder,
                             std::expected<CompressResult, shell::CommandError> outcome) {
  if (!outcome) {
    shell::ipc_send_response(std::move(responder), shell::CallResponse::rejection(std::move(outcome.error())));
    return;
  }
  shell::ipc_send_response(std::move(responder), compress_result_response(std::move(*outcome)));
}

}  // namespace vantrel::main
