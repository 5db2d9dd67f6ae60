// The answer of a compress_image call: the result record as compact JSON, or
// the rejection text.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <vector>

#include "shell/call.h"

namespace vantrel::main {

struct CompressResult {
  std::vector<std::uint8_t> bytes;  // the WebP file
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint64_t original_size = 0;   // bytes of the input data
  std::uint64_t optimized_size = 0;  // bytes of `bytes`
};

// {"bytes":[…],"width":…,"height":…,"original_size":…,"optimized_size":…},
// members in that order, no white space.
std::string compress_result_json(const CompressResult& result);

// Answers the call once: the record as JSON text (its WebP buffer released
// before the answer goes out), or the rejection as it is.
void respond_compress_result(shell::CallResponder responder,
                             std::expected<CompressResult, shell::CommandError> outcome);

}  // namespace vantrel::main
