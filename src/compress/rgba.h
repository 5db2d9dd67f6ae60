// Conversion of any decoded layout to packed 8-bit RGBA.
#pragma once

#include <cstdint>
#include <memory>

#include "compress/decoded_image.h"

namespace vantrel::compress {

// 16-bit sample to 8 bits: v / 257 rounded to nearest, i.e. floor((v + 128) / 257).
constexpr std::uint8_t narrow16(std::uint16_t v) { return static_cast<std::uint8_t>((std::uint32_t{v} + 128) / 257); }

// Float sample (0.0 to 1.0 nominal) to 8 bits: 1.0 and above and NaN give 255, 0.0 and
// below give 0; in between x × 255 rounded to nearest, halves away from zero.
std::uint8_t narrow_float(float x);

// Always a new buffer of width × height × 4 bytes, red, green, blue, alpha per pixel;
// grey goes unchanged into all three colour channels; missing alpha is 255.
PixelBuffer convert_to_rgba8(const DecodedImage& image);

}  // namespace vantrel::compress
