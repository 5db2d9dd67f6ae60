// The pipeline: recognise, decode, check the size, import into a libwebp picture (converting
// to 8-bit RGB or RGBA first where the decoded layout is another), encode, copy out.
#include "compress/compress.h"

#include "compress/decode.h"
#include "compress/encode.h"
#include "compress/rgba.h"
#include "compress/signature.h"

namespace vantrel::compress {

namespace {

constexpr std::uint32_t kMaxSide = 8000;

}  // namespace

CompressOutcome compress_to_webp(std::span<const std::uint8_t> data, float quality, bool lossless) {
  DecodeOutcome decoded = image_decode_by_format(data, detect_format(data), kDecodeAllocationLimit);
  if (!decoded) return std::unexpected(CompressError{CompressError::Decode{image_error_text(decoded.error())}});
  DecodedImage& image = *decoded;

  // Only after the full decode: the allocation limit alone bounds what is decoded.
  if (image.width > kMaxSide || image.height > kMaxSide) {
    return std::unexpected(CompressError{CompressError::TooLarge{image.width, image.height}});
  }

  const auto config = make_encoder_config(quality, lossless);
  if (!config) return std::unexpected(CompressError{CompressError::Encode{config.error().code}});

  PixelBuffer converted;
  const PixelRows rows = rows_to_encode(image, converted);
  auto picture = webp_import_picture(rows, lossless);
  if (!picture) return std::unexpected(CompressError{CompressError::Encode{picture.error().code}});
  // The picture has its own copy (YUV when lossy, ARGB when lossless): the decoded samples
  // and their conversion are not needed while the encoder runs.
  converted.reset();
  image.samples.reset();

  auto encoded = webp_encode_picture(**picture, *config);
  picture->reset();
  if (!encoded) return std::unexpected(CompressError{CompressError::Encode{encoded.error().code}});

  WebpBuffer& out = *encoded;
  WebpImage result;
  result.data.assign(out.data(), out.data() + out.size());
  result.width = image.width;
  result.height = image.height;
  out.reset();  // libwebp's copy goes at once
  return result;
}

}  // namespace vantrel::compress
