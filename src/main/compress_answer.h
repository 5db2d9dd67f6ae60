// The answer of a compress_image call: the result record, or the rejection
// text. The record's WebP file crosses the bridge as bytes.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "shell/core/call.h"

namespace vantrel::main {

struct CompressResult {
  std::vector<std::uint8_t> bytes;  // the WebP file
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint64_t original_size = 0;   // bytes of the input data
  std::uint64_t optimized_size = 0;  // bytes of `bytes`
};

inline constexpr std::string_view kBytesMember = "bytes";

// {"bytes":[…],"width":…,"height":…,"original_size":…,"optimized_size":…},
// members in that order, no white space: the record as JSON text.
std::string compress_result_json(const CompressResult& result);

// The record as the bridge carries it: the same JSON with null for `bytes`,
// and the WebP file, moved, as the byte member "bytes".
shell::CallResponse compress_result_response(CompressResult result);

// Answers the call once: the record, or the rejection as it is.
void respond_compress_result(shell::CallResponder responder,
                             std::expected<CompressResult, shell::CommandError> outcome);

}  // namespace vantrel::main
