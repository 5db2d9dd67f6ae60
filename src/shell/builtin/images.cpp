/*
 * Builds shared Image objects in three ways, all reporting failure as text. Raw RGBA is checked
 * against its stated size and moved into the image. Encoded bytes go to the program's decoder, and
 * a file is read whole and then handed on the same way.
 */
#include "shell/builtin/images.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

namespace vantrel::shell::builtin {
namespace {

using File = std::unique_ptr<std::FILE, decltype(&std::fclose)>;

}  // namespace

ImageResult image_from_rgba(std::vector<std::uint8_t> rgba, std::uint32_t width, std::uint32_t height) {
  if (width == 0 || height == 0)
    return std::unexpected("an image needs a width and a height above 0, not " + std::to_string(width) + "x" +
                           std::to_string(height));
  // The product is taken in 64 bits, so 65536 × 65536 × 4 = 17179869184 does not wrap as a 32-bit
  // product would.
  const std::uint64_t needed = std::uint64_t{width} * height * 4;
  if (rgba.size() != needed)
    return std::unexpected("RGBA data of " + std::to_string(rgba.size()) + " bytes does not fit a " +
                           std::to_string(width) + "x" + std::to_string(height) + " image, which needs " +
                           std::to_string(needed));
  return std::make_shared<Image>(std::move(rgba), width, height);
}

ImageResult image_from_encoded(std::span<const std::uint8_t> data, ImageDecoder decode) {
  // A missing decoder is reported with the same "decode failed: " prefix as a decoder error.
  if (!decode) return std::unexpected(std::string("decode failed: the program gave the shell no image decoder"));
  auto decoded = decode(data);
  if (!decoded) return std::unexpected("decode failed: " + decoded.error());
  return std::make_shared<Image>(std::move(decoded->rgba), decoded->width, decoded->height);
}

ImageResult image_from_file(const std::string& path, ImageDecoder decode) {
  File file(std::fopen(path.c_str(), "rb"), &std::fclose);
  if (!file) return std::unexpected("failed to open " + path + ": " + std::strerror(errno));
  std::vector<std::uint8_t> data;
  // The file is read in 64 KiB chunks; a short read ends the loop at end of file or on an error,
  // and ferror then tells the two apart.
  std::uint8_t chunk[1 << 16];
  for (;;) {
    const std::size_t n = std::fread(chunk, 1, sizeof chunk, file.get());
    data.insert(data.end(), chunk, chunk + n);
    if (n < sizeof chunk) break;
  }
  if (std::ferror(file.get())) return std::unexpected("failed to read " + path + ": " + std::strerror(errno));
  return image_from_encoded(data, decode);
}

}  // namespace vantrel::shell::builtin
