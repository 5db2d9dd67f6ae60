// In-memory decoding of the four formats that have a decoder here.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <utility>

#include "compress/decoded_image.h"
#include "compress/image_error.h"
#include "compress/signature.h"

namespace vantrel::compress {

using DecodeOutcome = std::expected<DecodedImage, ImageError>;

inline std::unexpected<ImageError> refuse(ImageError error) { return std::unexpected(std::move(error)); }

// Decodes the whole of `data` as `format`. Each decoder learns the size and layout first and
// refuses the image before allocating any pixel buffer when its samples would take more than
// `limit`; its own working memory stays inside what the samples leave of `limit`.
// Animated GIF and WebP give their first frame at the size of the whole canvas.
DecodeOutcome image_decode_by_format(std::span<const std::uint8_t> data, std::optional<ImageFormat> format,
                                     std::uint64_t limit);

// The share of the limit that the WebP decoder keeps, besides what grows with the image, for
// libwebp's Huffman tables and decoder objects.
inline constexpr std::uint64_t kWebpFixedWorkingBytes = (16u << 20) + (256u << 10);

DecodeOutcome decode_png(std::span<const std::uint8_t> data, std::uint64_t limit);
DecodeOutcome decode_jpeg(std::span<const std::uint8_t> data, std::uint64_t limit);
DecodeOutcome decode_gif(std::span<const std::uint8_t> data, std::uint64_t limit);
DecodeOutcome decode_webp(std::span<const std::uint8_t> data, std::uint64_t limit);

}  // namespace vantrel::compress
