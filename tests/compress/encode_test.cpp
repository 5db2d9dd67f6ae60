// Encoder settings and libwebp failures.
#include "compress/encode.h"

#include <gtest/gtest.h>
#include <webp/decode.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <tuple>
#include <vector>

#include "compress/compress.h"

namespace vantrel::compress {
namespace {

// A failed configuration is recorded as a test failure, and a zeroed config is returned so the
// caller can go on.
WebPConfig config_for(float quality, bool lossless) {
  auto config = make_encoder_config(quality, lossless);
  EXPECT_TRUE(config.has_value());
  return config.value_or(WebPConfig{});
}

TEST(EncoderConfig, LossyClampsQuality) {
  constexpr float inf = std::numeric_limits<float>::infinity();
  // Values below 1, including 0.5, become 1. Values above 100 become 100. Fractional values inside
  // the range, such as 82.5, are kept.
  const std::pair<float, float> cases[] = {{0.0f, 1.0f},   {-5.0f, 1.0f},  {-inf, 1.0f},     {1.0f, 1.0f},
                                           {82.0f, 82.0f}, {82.5f, 82.5f}, {100.0f, 100.0f}, {250.0f, 100.0f},
                                           {inf, 100.0f},  {0.5f, 1.0f}};
  for (auto [in, out] : cases) {
    const WebPConfig c = config_for(in, false);
    EXPECT_EQ(c.quality, out) << in;
    EXPECT_EQ(c.lossless, 0);
    // Lossy mode compresses the alpha plane.
    EXPECT_EQ(c.alpha_compression, 1);
  }
}

TEST(EncoderConfig, LosslessIgnoresQuality) {
  for (float q : {5.0f, 95.0f, -1.0f, 1000.0f}) {
    const WebPConfig c = config_for(q, true);
    EXPECT_EQ(c.lossless, 1);
    // Whatever the input, lossless mode keeps the preset's 75 and turns off alpha compression.
    EXPECT_EQ(c.quality, 75.0f);
    EXPECT_EQ(c.alpha_compression, 0);
  }
}

TEST(EncoderConfig, OtherFieldsKeepTheDefaultPreset) {
  WebPConfig preset;
  // This is the function behind the WebPConfigInit macro, called with the default preset, quality
  // 75 and the header's ABI version.
  ASSERT_TRUE(WebPConfigInitInternal(&preset, WEBP_PRESET_DEFAULT, 75.0f, WEBP_ENCODER_ABI_VERSION));
  WebPConfig lossy = config_for(82.0f, false);
  // The two fields the config may change are copied from the preset, so every other field must
  // match byte for byte.
  lossy.quality = preset.quality;
  lossy.alpha_compression = preset.alpha_compression;
  // Every field is a 4-byte number, so the bytes say whether the fields are equal.
  EXPECT_EQ(std::memcmp(&lossy, &preset, sizeof preset), 0);  // NOLINT(bugprone-suspicious-memory-comparison)
  EXPECT_EQ(preset.thread_level, 0);
  EXPECT_EQ(preset.method, 4);
}

TEST(WebpEncode, RefusedSettingsAreAnInvalidConfiguration) {
  const std::vector<std::uint8_t> px(4 * 4, 128);
  WebPConfig config = config_for(82, false);
  // libwebp accepts methods 0 to 6 only, so its validation refuses this config.
  config.method = 9;
  // A 2 × 2 picture with 4 channels uses exactly the 16 bytes of px.
  auto result = webp_encode_image({px.data(), 2, 2, 4}, config);
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().code, VP8_ENC_ERROR_INVALID_CONFIGURATION);

  // A NaN quality cannot come from JSON; it is refused the same way rather than passed on.
  config = config_for(std::numeric_limits<float>::quiet_NaN(), false);
  // The clamping leaves NaN unchanged, so the encoder's own validation is what refuses it.
  EXPECT_TRUE(std::isnan(config.quality));
  result = webp_encode_image({px.data(), 2, 2, 4}, config);
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().code, VP8_ENC_ERROR_INVALID_CONFIGURATION);
}

TEST(WebpEncode, AFailedImportShowsUpAsAnEncodeFailure) {
  const std::vector<std::uint8_t> px(4, 0);
  for (bool lossless : {false, true}) {
    // A 0 × 0 picture cannot be imported. Either mode must report a non-OK code rather than an
    // empty file.
    auto result = webp_encode_image({px.data(), 0, 0, 4}, config_for(82, lossless));
    ASSERT_FALSE(result.has_value());
    EXPECT_NE(result.error().code, VP8_ENC_OK);
  }
}

// Lossy pictures are YUV from the import on, as cwebp makes them, with an alpha plane only
// when some pixel is not opaque; lossless ones are ARGB.
TEST(WebpImport, EachModeGetsItsEncodersForm) {
  const std::vector<std::uint8_t> opaque = {10, 20, 30, 255, 40, 50, 60, 255};
  const std::vector<std::uint8_t> clear = {10, 20, 30, 255, 40, 50, 60, 0};
  const std::vector<std::uint8_t> rgb = {10, 20, 30, 40, 50, 60};
  for (bool lossless : {false, true}) {
    // Three channels means RGB without alpha, so no alpha plane is expected even in lossy mode.
    for (const auto& [px, channels, alpha] : {std::tuple{&opaque, 4u, false}, {&clear, 4u, true}, {&rgb, 3u, false}}) {
      auto picture = webp_import_picture({px->data(), 2, 1, channels}, lossless);
      ASSERT_TRUE(picture.has_value());
      const WebPPicture& p = **picture;
      EXPECT_EQ(p.use_argb, lossless ? 1 : 0);
      EXPECT_EQ(p.argb != nullptr, lossless);
      EXPECT_EQ(p.y != nullptr, !lossless);
      if (!lossless) {
        // Only the clear case has a pixel below 255 alpha, so only it gets an alpha plane.
        EXPECT_EQ(p.a != nullptr, alpha) << channels;
      }
    }
  }
}

TEST(WebpEncode, OutputIsAWholeWebpFile) {
  const std::vector<std::uint8_t> px(3 * 2 * 4, 200);
  // 3 × 2 pixels × 4 channels is 24 bytes.
  auto result = webp_encode_image({px.data(), 3, 2, 4}, config_for(82, false));
  ASSERT_TRUE(result.has_value());
  const auto& buf = (*result);
  ASSERT_GT(buf.size(), 12u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(buf.data()), 4), "RIFF");
  int w = 0, h = 0;
  EXPECT_TRUE(WebPGetInfo(buf.data(), buf.size(), &w, &h));
  EXPECT_EQ(w, 3);
  EXPECT_EQ(h, 2);
}

TEST(ErrorText, Forms) {
  EXPECT_EQ(compress_error_text({CompressError::TooLarge{8001, 600}}), "image too large: 8001x600");
  EXPECT_EQ(compress_error_text({CompressError::TooLarge{9000, 9000}}), "image too large: 9000x9000");
  // The largest 32-bit width prints as an unsigned number.
  EXPECT_EQ(compress_error_text({CompressError::TooLarge{4294967295u, 1}}), "image too large: 4294967295x1");
  EXPECT_EQ(compress_error_text({CompressError::Decode{"Memory limit exceeded"}}),
            "decode failed: Memory limit exceeded");
  EXPECT_EQ(compress_error_text({CompressError::Decode{"The image format could not be determined"}}),
            "decode failed: The image format could not be determined");
  // The decoder's message is appended as is, line breaks included.
  EXPECT_EQ(compress_error_text({CompressError::Decode{"line one\nline two"}}), "decode failed: line one\nline two");
  EXPECT_EQ(compress_error_text({CompressError::Encode{VP8_ENC_ERROR_OUT_OF_MEMORY}}),
            "encode failed: libwebp error 1 (out of memory)");
  EXPECT_EQ(compress_error_text({CompressError::Encode{VP8_ENC_ERROR_INVALID_CONFIGURATION}}),
            "encode failed: libwebp error 4 (invalid configuration)");
  // A code outside the known ones keeps its number and gets a generic description.
  EXPECT_EQ(compress_error_text({CompressError::Encode{77}}), "encode failed: libwebp error 77 (unknown error)");
}

}  // namespace
}  // namespace vantrel::compress
