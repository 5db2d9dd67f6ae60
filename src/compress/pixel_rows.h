// Packed 8-bit rows as libwebp imports them.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vantrel::compress {

// `channels` is 3 (red, green, blue) or 4 (red, green, blue, alpha); rows follow each other
// with no padding. The memory belongs to whoever made the view.
struct PixelRows {
  const std::uint8_t* data = nullptr;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  unsigned channels = 4;

  std::size_t stride() const { return std::size_t{width} * channels; }
};

}  // namespace vantrel::compress
