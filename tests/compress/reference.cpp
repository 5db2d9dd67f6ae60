/*
 * Rebuilds the earlier RGBA pipeline as a reference for the output bytes. reference_rgba picks the
 * source pixels: for an animated WebP, the first frame from libwebp's animation decoder; for
 * anything else, decode_to_rgba. reference_webp then encodes those pixels with a default-preset
 * config built from the call's quality and mode, through encode_rgba with the ARGB import.
 */
#include "reference.h"

#include <gtest/gtest.h>
#include <webp/decode.h>
#include <webp/demux.h>
#include <webp/encode.h>

#include <algorithm>
#include <memory>

#include "webp_maker.h"

namespace vantrel::compress::test {

namespace {

// Records a failure and returns an empty Rgba when the decoder cannot be made or gives no frame.
// The first GetNext returns the whole canvas, so the copy spans canvas width × height × 4 bytes.
Rgba first_frame_of_animation(const std::vector<std::uint8_t>& data) {
  const WebPData webp{data.data(), data.size()};
  WebPAnimDecoderOptions options;
  EXPECT_TRUE(WebPAnimDecoderOptionsInit(&options));
  options.color_mode = MODE_RGBA;
  options.use_threads = 0;
  std::unique_ptr<WebPAnimDecoder, void (*)(WebPAnimDecoder*)> decoder(WebPAnimDecoderNew(&webp, &options),
                                                                       WebPAnimDecoderDelete);
  WebPAnimInfo info{};
  std::uint8_t* canvas = nullptr;
  int timestamp = 0;
  if (!decoder || !WebPAnimDecoderGetInfo(decoder.get(), &info) ||
      !WebPAnimDecoderGetNext(decoder.get(), &canvas, &timestamp)) {
    ADD_FAILURE() << "libwebp's animation decoder refuses the file";
    return {};
  }
  Rgba out{info.canvas_width, info.canvas_height, {}};
  out.pixels.assign(canvas, canvas + std::size_t{info.canvas_width} * info.canvas_height * 4);
  return out;
}

}  // namespace

Rgba reference_rgba(const std::vector<std::uint8_t>& data) {
  WebPBitstreamFeatures features{};
  // A file whose features cannot be read also falls through to decode_to_rgba.
  if (WebPGetFeatures(data.data(), data.size(), &features) == VP8_STATUS_OK && features.has_animation) {
    return first_frame_of_animation(data);
  }
  return decode_to_rgba(data);
}

std::vector<std::uint8_t> reference_webp(const Rgba& rgba, float quality, bool lossless) {
  WebPConfig config;
  EXPECT_TRUE(WebPConfigInitInternal(&config, WEBP_PRESET_DEFAULT, 75.0f, WEBP_ENCODER_ABI_VERSION));
  config.lossless = lossless;
  // Lossless mode ignores the requested quality and uses 75. Lossy clamps it to 1..100, so 0
  // becomes 1 and 120 becomes 100.
  config.quality = lossless ? 75.0f : std::min(100.0f, std::max(1.0f, quality));
  config.alpha_compression = lossless ? 0 : 1;
  // The earlier pipeline: an RGBA buffer imported into an ARGB picture.
  return encode_rgba(rgba, config, true);
}

}  // namespace vantrel::compress::test
