// Any bytes in: an image or a CompressError with a text, never a crash, a hang or a leak;
// and an animated WebP's first frame is the one libwebp's animation decoder gives.
#include <webp/decode.h>
#include <webp/demux.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <span>
#include <variant>

#include "compress/compress.h"
#include "compress/decode.h"

using namespace vantrel::compress;

namespace {

// Encoding is libwebp's own and slow under the sanitizers; large decoded images are only
// decoded here (the pipeline's handling of them is covered by the unit tests).
constexpr std::uint64_t kMaxEncodedPixels = 1u << 20;

void check(bool ok) {
  if (!ok) std::abort();
}

// The canvas is decoded here without the animation decoder (which keeps two canvases of its
// own); both must agree on every byte.
void check_first_frame(std::span<const std::uint8_t> bytes, const DecodedImage& image) {
  WebPBitstreamFeatures features{};
  if (WebPGetFeatures(bytes.data(), bytes.size(), &features) != VP8_STATUS_OK || !features.has_animation) return;
  const WebPData webp{bytes.data(), bytes.size()};
  WebPAnimDecoderOptions options;
  check(WebPAnimDecoderOptionsInit(&options) != 0);
  options.color_mode = MODE_RGBA;
  options.use_threads = 0;
  std::unique_ptr<WebPAnimDecoder, void (*)(WebPAnimDecoder*)> decoder(WebPAnimDecoderNew(&webp, &options),
                                                                       WebPAnimDecoderDelete);
  check(decoder != nullptr);
  std::uint8_t* canvas = nullptr;
  int timestamp = 0;
  check(WebPAnimDecoderGetNext(decoder.get(), &canvas, &timestamp) != 0);
  check(image.layout == SampleLayout::Rgba8 && std::memcmp(canvas, image.samples.get(), image.byte_size()) == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  const auto format = detect_format(bytes);
  DecodeOutcome decoded = image_decode_by_format(bytes, format, kDecodeAllocationLimit);
  if (auto* error = (decoded ? nullptr : &decoded.error())) {
    check(!image_error_text(*error).empty());
    return 0;
  }
  const auto& image = (*decoded);
  if (std::uint64_t{image.width} * image.height > kMaxEncodedPixels) return 0;
  check_first_frame(bytes, image);

  // The last byte picks the mode so both encoder paths are reached.
  const bool lossless = size > 0 && (data[size - 1] & 1);
  const CompressOutcome outcome = compress_to_webp(bytes, 82.0f, lossless);
  if (auto* error = (outcome ? nullptr : &outcome.error())) {
    check(!compress_error_text(*error).empty());
    // Decoding succeeded above, so only the size check or libwebp can refuse it.
    check(!std::holds_alternative<CompressError::Decode>(error->kind));
    return 0;
  }
  const auto& webp = (*outcome);
  check(webp.width == image.width && webp.height == image.height);
  int w = 0, h = 0;
  check(WebPGetInfo(webp.data.data(), webp.data.size(), &w, &h) != 0);
  check(static_cast<std::uint32_t>(w) == webp.width && static_cast<std::uint32_t>(h) == webp.height);
  return 0;
}
