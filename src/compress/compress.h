// compress_to_webp: the bytes of a dropped image file in, a WebP file out.
#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <variant>
#include <vector>

namespace vantrel::compress {

// The encoded file and the pixel size of the decoded image (the WebP has the same size).
struct WebpImage {
  std::vector<std::uint8_t> data;  // exactly the file's length
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

struct CompressError {
  // The decoder refused the data; `message` is its text.
  struct Decode {
    std::string message;
    bool operator==(const Decode&) const = default;
  };
  // Wider or taller than 8000 pixels.
  struct TooLarge {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    bool operator==(const TooLarge&) const = default;
  };
  // libwebp refused the settings or failed while encoding; `code` is its WebPEncodingError.
  struct Encode {
    int code = 0;
    bool operator==(const Encode&) const = default;
  };

  std::variant<Decode, TooLarge, Encode> kind;

  bool operator==(const CompressError&) const = default;
};

using CompressOutcome = std::expected<WebpImage, CompressError>;

// Lossy at `quality` (clamped to 1..100), or lossless (quality ignored).
// Keeps nothing between calls; every failure comes back as a CompressError.
CompressOutcome compress_to_webp(std::span<const std::uint8_t> data, float quality, bool lossless);

// "decode failed: " + message, "image too large: " + W + "x" + H, or
// "encode failed: libwebp error N (name)".
std::string compress_error_text(const CompressError& error);

}  // namespace vantrel::compress
