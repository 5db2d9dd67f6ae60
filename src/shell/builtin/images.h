// Image objects for pages: 8-bit RGBA pixels and their size, made from raw
// RGBA data, from an encoded file's bytes or from a file on disk.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "shell/builtin/resource_table.h"
#include "shell/core/image_decoder.h"

namespace vantrel::shell::builtin {

class Image final : public Resource {
 public:
  Image(std::vector<std::uint8_t> rgba, std::uint32_t width, std::uint32_t height)
      : rgba_(std::move(rgba)), width_(width), height_(height) {}
  std::string_view kind_text() const override { return "an image"; }

  // Rows top first, R G B A per pixel, no padding.
  const std::vector<std::uint8_t>& rgba() const { return rgba_; }
  std::uint32_t width() const { return width_; }
  std::uint32_t height() const { return height_; }

 private:
  std::vector<std::uint8_t> rgba_;
  std::uint32_t width_;
  std::uint32_t height_;
};

using ImageResult = std::expected<std::shared_ptr<Image>, std::string>;

// The data must hold exactly width × height × 4 bytes, and neither side may be 0.
ImageResult image_from_rgba(std::vector<std::uint8_t> rgba, std::uint32_t width, std::uint32_t height);

// A PNG, JPEG, GIF or WebP file's bytes, decoded by the program's decoder (an
// animation gives its first frame); failures read "decode failed: " + why.
ImageResult image_from_encoded(std::span<const std::uint8_t> data, ImageDecoder decode);

// The same for the file at `path`.
ImageResult image_from_file(const std::string& path, ImageDecoder decode);

}  // namespace vantrel::shell::builtin
