// What the program hands the shell to read image files with, so that the
// shell holds no decoder of its own: the built-in image commands decode
// through it. No GTK here.
#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <vector>

namespace vantrel::shell {

struct RgbaPixels {
  std::vector<std::uint8_t> rgba;  // rows top first, R G B A per pixel, no padding
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

// Decodes a PNG, JPEG, GIF or WebP file's bytes (an animation gives its first
// frame), or gives the reason it cannot.
using ImageDecoder = std::expected<RgbaPixels, std::string> (*)(std::span<const std::uint8_t> data);

}  // namespace vantrel::shell
