/*
 * Sends the data to the decoder for its format, passing the same memory limit through; a missing
 * format is refused as unknown, and a format without a decoder as unsupported.
 */
#include "compress/decode.h"

namespace vantrel::compress {

DecodeOutcome image_decode_by_format(std::span<const std::uint8_t> data, std::optional<ImageFormat> format,
                                     std::uint64_t limit) {
  if (!format) return refuse(ImageError::unknown_format());
  switch (*format) {
    case ImageFormat::Png: return decode_png(data, limit);
    case ImageFormat::Jpeg: return decode_jpeg(data, limit);
    case ImageFormat::Gif: return decode_gif(data, limit);
    case ImageFormat::WebP: return decode_webp(data, limit);
    // Any other format value is refused here without reading the data.
    default: return refuse(ImageError::unsupported_format(*format));
  }
}

}  // namespace vantrel::compress
