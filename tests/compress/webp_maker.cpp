/*
 * Builds WebP test inputs at run time. make_picture fills a deterministic RGBA picture, and
 * encode_webp copies StillOptions into a WebPConfig. encode_webp then hands off to encode_rgba,
 * which imports the pixels and collects the encoder's output in memory. assemble_animation places
 * already-encoded still files as frames on a canvas. Each libwebp call is checked with a non-fatal
 * EXPECT, so a refusal fails the test but still returns whatever bytes were produced.
 */
#include "webp_maker.h"

#include <gtest/gtest.h>
#include <webp/encode.h>
#include <webp/mux.h>

#include <memory>

namespace vantrel::compress::test {

Rgba make_picture(std::uint32_t width, std::uint32_t height, Alpha alpha, bool texture) {
  Rgba out{width, height, std::vector<std::uint8_t>(std::size_t{width} * height * 4)};
  // A fixed seed and one generator step per pixel, in raster order, give the same picture for the
  // same size on every run.
  std::uint32_t seed = 12345;
  // These are signed 64-bit so that offsets from the centre can go negative and their squares
  // cannot overflow. For 90 by 60, cx = 45, cy = 30 and r = 20.
  const std::int64_t cx = width / 2, cy = height / 2, r = (width < height ? width : height) / 3;
  for (std::uint32_t y = 0; y < height; ++y) {
    for (std::uint32_t x = 0; x < width; ++x) {
      seed = seed * 1664525u + 1013904223u;
      const std::uint32_t grain = texture ? seed >> 29 : 0;  // 0..7
      std::uint8_t* p = &out.pixels[(std::size_t{y} * width + x) * 4];
      // The position is scaled to 0..255, halved, then offset, so red peaks at 127 + 60 + 7 = 194
      // and green at 174, and no channel wraps. The width > 1 guard avoids dividing by zero for a
      // one-pixel-wide picture.
      p[0] = static_cast<std::uint8_t>(x * 255 / (width > 1 ? width - 1 : 1) / 2 + 60 + grain);
      p[1] = static_cast<std::uint8_t>(y * 255 / (height > 1 ? height - 1 : 1) / 2 + 40 + grain);
      // Textured blue stays within 20..126. Smooth blue divides x + y, which is at most width +
      // height - 2, by width + height, so it stays below 220.
      p[2] = texture ? static_cast<std::uint8_t>(((x + y) * 3) % 200 / 2 + 20 + grain)
                     : static_cast<std::uint8_t>((std::uint64_t{x} + y) * 200 / (std::uint64_t{width} + height) + 20);
      const std::int64_t dx = std::int64_t{x} - cx, dy = std::int64_t{y} - cy;
      switch (alpha) {
        case Alpha::Opaque: p[3] = 255; break;
        // Pixels strictly inside the disc are opaque; a pixel exactly r away is transparent.
        case Alpha::Mask: p[3] = dx * dx + dy * dy < r * r ? 255 : 0; break;
        case Alpha::Ramp:
          p[3] = static_cast<std::uint8_t>(std::uint64_t{y} * 255 / (height > 1 ? height - 1 : 1));
          break;
        // x * 4 / width is 0 to 3, giving alpha 0, 85, 170 or 255; for width 100, columns 25 to 49
        // get 85.
        case Alpha::Bands: p[3] = static_cast<std::uint8_t>(x * 4 / (width > 0 ? width : 1) * 85); break;
      }
    }
  }
  return out;
}

std::vector<std::uint8_t> encode_webp(const Rgba& picture, const StillOptions& options) {
  WebPConfig config;
  // Defaults are set first, so every field that StillOptions does not set keeps libwebp's default.
  EXPECT_TRUE(WebPConfigInit(&config));
  config.lossless = options.lossless;
  config.quality = options.quality;
  config.method = options.method;
  config.alpha_compression = options.alpha_compression;
  config.alpha_filtering = options.alpha_filtering;
  config.alpha_quality = options.alpha_quality;
  config.exact = options.exact;
  // Lossless pictures are imported as ARGB; lossy ones go straight into YUV.
  return encode_rgba(picture, config, options.lossless);
}

std::vector<std::uint8_t> encode_rgba(const Rgba& picture, const WebPConfig& config, bool use_argb) {
  WebPPicture pic;
  EXPECT_TRUE(WebPPictureInit(&pic));
  // pic lives on the stack. The owner only passes it to WebPPictureFree on return, which releases
  // the buffers allocated by the import.
  std::unique_ptr<WebPPicture, void (*)(WebPPicture*)> owner(&pic, WebPPictureFree);
  pic.use_argb = use_argb;
  pic.width = static_cast<int>(picture.width);
  pic.height = static_cast<int>(picture.height);
  EXPECT_TRUE(WebPPictureImportRGBA(&pic, picture.pixels.data(), static_cast<int>(picture.width * 4)));
  WebPMemoryWriter writer;
  WebPMemoryWriterInit(&writer);
  pic.writer = WebPMemoryWrite;
  pic.custom_ptr = &writer;
  EXPECT_TRUE(WebPEncode(&config, &pic)) << "libwebp error " << pic.error_code;
  std::vector<std::uint8_t> out(writer.mem, writer.mem + writer.size);
  WebPMemoryWriterClear(&writer);
  return out;
}

std::vector<std::uint8_t> assemble_animation(std::uint32_t canvas_width, std::uint32_t canvas_height,
                                             std::uint32_t background, const std::vector<Frame>& frames) {
  std::unique_ptr<WebPMux, void (*)(WebPMux*)> mux(WebPMuxNew(), WebPMuxDelete);
  EXPECT_EQ(WebPMuxSetCanvasSize(mux.get(), static_cast<int>(canvas_width), static_cast<int>(canvas_height)),
            WEBP_MUX_OK);
  const WebPMuxAnimParams params{background, 0};
  EXPECT_EQ(WebPMuxSetAnimationParams(mux.get(), &params), WEBP_MUX_OK);
  for (const Frame& f : frames) {
    WebPMuxFrameInfo info{};
    info.bitstream = {f.webp.data(), f.webp.size()};
    info.x_offset = f.x;
    info.y_offset = f.y;
    info.duration = 100;
    info.id = WEBP_CHUNK_ANMF;
    info.dispose_method = f.dispose;
    info.blend_method = f.blend;
    // The final 1 makes the mux copy each bitstream, so the result does not rely on the frames'
    // vectors after this call.
    EXPECT_EQ(WebPMuxPushFrame(mux.get(), &info, 1), WEBP_MUX_OK);
  }
  WebPData assembled{};
  EXPECT_EQ(WebPMuxAssemble(mux.get(), &assembled), WEBP_MUX_OK);
  std::vector<std::uint8_t> out(assembled.bytes, assembled.bytes + assembled.size);
  // The assembled buffer belongs to the caller and is released after its bytes are copied.
  WebPDataClear(&assembled);
  return out;
}

}  // namespace vantrel::compress::test
