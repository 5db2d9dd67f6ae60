// Conversion of any decoded layout to packed 8-bit RGB or RGBA, the rows libwebp imports.
#pragma once

#include <cstdint>

#include "compress/decoded_image.h"
#include "compress/pixel_rows.h"

namespace vantrel::compress {

// 16-bit sample to 8 bits: v / 257 rounded to nearest, i.e. floor((v + 128) / 257).
constexpr std::uint8_t narrow16(std::uint16_t v) { return static_cast<std::uint8_t>((std::uint32_t{v} + 128) / 257); }

// Float sample (0.0 to 1.0 nominal) to 8 bits: 1.0 and above and NaN give 255, 0.0 and
// below give 0; in between x × 255 rounded to nearest, halves away from zero.
std::uint8_t narrow_float(float x);

constexpr bool has_alpha(SampleLayout layout) { return channel_count(layout) % 2 == 0; }

// A new buffer of width × height × 4 bytes, red, green, blue, alpha per pixel; grey goes
// unchanged into all three colour channels; missing alpha is 255.
PixelBuffer convert_to_rgba8(const DecodedImage& image);

// The same without the alpha byte, for layouts that have none: width × height × 3 bytes.
PixelBuffer convert_to_rgb8(const DecodedImage& image);

// The rows to encode: the decoded samples themselves when they are RGB 8 or RGBA 8, else
// their conversion, made into `converted` (RGB for layouts without alpha, RGBA for the
// others). libwebp gives an opaque RGBA picture and the same picture imported from RGB the
// same bytes, so leaving out the alpha byte of 255 changes nothing in the file.
PixelRows rows_to_encode(const DecodedImage& image, PixelBuffer& converted);

}  // namespace vantrel::compress
