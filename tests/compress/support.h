// Helpers shared by the compression tests: fixtures, in-memory PNGs, WebP read-back.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "compress/compress.h"
#include "compress/decode.h"

namespace vantrel::compress::test {

std::vector<std::uint8_t> fixture(const std::string& name);

// A PNG written by libspng from raw samples of the file's own format (16-bit big-endian).
std::vector<std::uint8_t> encode_png(std::uint32_t width, std::uint32_t height, std::uint8_t color_type,
                                     std::uint8_t bit_depth, const std::vector<std::uint8_t>& samples);

// A grey 8-bit PNG of one value, for large sizes.
std::vector<std::uint8_t> flat_grey_png(std::uint32_t width, std::uint32_t height, std::uint8_t value = 90);

struct Rgba {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> pixels;
};

// Decodes as the pipeline does and converts to RGBA; fails the test on a decode error.
Rgba decode_to_rgba(const std::vector<std::uint8_t>& data);

// Reads a WebP file back to RGBA with libwebp.
Rgba webp_to_rgba(const std::vector<std::uint8_t>& webp);

// The text of a failed call, or "" with a test failure when it succeeded.
std::string error_text_of(const CompressOutcome& outcome);

// A copy of the image of a successful call (an empty one, with a test failure, otherwise).
WebpImage image_of(const CompressOutcome& outcome);

}  // namespace vantrel::compress::test
