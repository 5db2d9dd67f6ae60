/*
 * Decodes image data in the format its signature shows, under the compressor's allocation limit.
 * It converts the result to 8-bit RGBA and copies it into a vector for the shell. A decode failure
 * becomes the compressor's error text.
 */
#include "main/image_decoder.h"

#include <cstddef>
#include <vector>

#include "compress/decode.h"
#include "compress/rgba.h"
#include "compress/signature.h"

namespace vantrel::main {

std::expected<shell::RgbaPixels, std::string> decode_image(std::span<const std::uint8_t> data) {
  auto decoded =
      compress::image_decode_by_format(data, compress::detect_format(data), compress::kDecodeAllocationLimit);
  if (!decoded) return std::unexpected(compress::image_error_text(decoded.error()));
  compress::PixelBuffer pixels = compress::convert_to_rgba8(*decoded);
  // Four bytes per pixel, with width widened to size_t first so the product is computed in size_t;
  // for example, 100 by 50 gives 20000 bytes.
  const std::size_t size = std::size_t{decoded->width} * decoded->height * 4;
  return shell::RgbaPixels{std::vector<std::uint8_t>(pixels.get(), pixels.get() + size), decoded->width,
                           decoded->height};
}

}  // namespace vantrel::main
