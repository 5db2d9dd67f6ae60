// The pipeline: recognise, decode, check the size, convert to RGBA, encode, copy out.
#include "compress/compress.h"

#include <cstring>

#include "compress/decode.h"
#include "compress/encode.h"
#include "compress/rgba.h"
#include "compress/signature.h"

namespace vantrel::compress {

namespace {

constexpr std::uint32_t kMaxSide = 8000;

}  // namespace

CompressOutcome compress_to_webp(std::span<const std::uint8_t> data, float quality, bool lossless) {
  const DecodeOutcome decoded = image_decode_by_format(data, detect_format(data), kDecodeAllocationLimit);
  if (!decoded) return std::unexpected(CompressError{CompressError::Decode{image_error_text(decoded.error())}});
  const DecodedImage& image = *decoded;

  // Only after the full decode: the allocation limit alone bounds what is decoded.
  if (image.width > kMaxSide || image.height > kMaxSide) {
    return std::unexpected(CompressError{CompressError::TooLarge{image.width, image.height}});
  }

  PixelBuffer rgba = convert_to_rgba8(image);

  const auto config = make_encoder_config(quality, lossless);
  if (!config) return std::unexpected(CompressError{CompressError::Encode{config.error().code}});
  auto encoded = webp_encode_image(rgba.get(), image.width, image.height, *config);
  if (!encoded) return std::unexpected(CompressError{CompressError::Encode{encoded.error().code}});

  WebpBuffer& out = *encoded;
  WebpImage result;
  result.data.assign(out.data(), out.data() + out.size());
  result.width = image.width;
  result.height = image.height;
  // libwebp's copy goes at once; then the RGBA buffer; the decoded image last, on return.
  out.reset();
  rgba.reset();
  return result;
}

}  // namespace vantrel::compress
