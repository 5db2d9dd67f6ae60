// The whole call: sizes, the 8000-pixel check, quality handling, round trips, failures.
#include "compress/compress.h"

#include <gtest/gtest.h>
#include <webp/decode.h>

#include <limits>
#include <vector>

#include "support.h"

namespace vantrel::compress {
namespace {

using test::fixture;

// Each fixture is encoded in both modes. The reported width and height must equal an independent
// decode of the source file, and decoding the WebP bytes must give that same size again, so the
// reported size and the bitstream cannot disagree.
TEST(Compress, ReturnsTheDecodedSizeAndAWebpOfThatSize) {
  for (const char* file : {"rgb8.png", "grey16.png", "palette4_trns.png", "colour.jpg", "cmyk.jpg", "anim.gif",
                           "lossless_alpha.webp", "anim.webp", "lossy.webp"}) {
    for (bool lossless : {false, true}) {
      const auto outcome = compress_to_webp(fixture(file), 82, lossless);
      const auto& image = test::image_of(outcome);
      const auto back = test::webp_to_rgba(image.data);
      const auto source = test::decode_to_rgba(fixture(file));
      EXPECT_EQ(image.width, source.width) << file;
      EXPECT_EQ(image.height, source.height) << file;
      EXPECT_EQ(back.width, image.width) << file;
      EXPECT_EQ(back.height, image.height) << file;
    }
  }
}

// Both animated fixtures have an 8 × 6 logical screen. A has_animation flag of false from
// WebPGetFeatures means the output is one still bitstream, not an animation container.
TEST(Compress, AnimationsGiveTheirFirstFrameAsAStillImage) {
  for (const char* file : {"anim.gif", "anim.webp"}) {
    const auto& image = test::image_of(compress_to_webp(fixture(file), 82, true));
    EXPECT_EQ(image.width, 8u);
    EXPECT_EQ(image.height, 6u);
    WebPBitstreamFeatures features{};
    ASSERT_EQ(WebPGetFeatures(image.data.data(), image.data.size(), &features), VP8_STATUS_OK);
    EXPECT_FALSE(features.has_animation) << file;
  }
}

// Transparent pixels may get other colours from the lossless encoder (it does not keep
// invisible RGB), so they are compared by alpha alone.
void expect_same_visible_pixels(const test::Rgba& a, const test::Rgba& b, const char* what) {
  // Sizes are asserted before the loop because the loop indexes both buffers with the same
  // offsets.
  ASSERT_EQ(a.width, b.width) << what;
  ASSERT_EQ(a.height, b.height) << what;
  ASSERT_EQ(a.pixels.size(), b.pixels.size()) << what;
  // The loop steps 4 bytes, one RGBA pixel at a time. A pixel is skipped only when both sides have
  // alpha 0, so a pixel that is clear on one side and visible on the other still fails.
  for (std::size_t i = 0; i < a.pixels.size(); i += 4) {
    if (a.pixels[i + 3] == 0 && b.pixels[i + 3] == 0) continue;
    // Comparing each pixel as a 4-byte vector makes a failure print the whole pixel rather than
    // one channel.
    ASSERT_EQ(std::vector<std::uint8_t>(a.pixels.begin() + i, a.pixels.begin() + i + 4),
              std::vector<std::uint8_t>(b.pixels.begin() + i, b.pixels.begin() + i + 4))
        << what << " pixel " << i / 4;
  }
}

// The JPEG and animated sources are compared with their own decoded RGBA, not with the original
// colours, so only the lossless WebP step is under test here.
TEST(Compress, LosslessRoundTripGivesTheSameRgba) {
  for (const char* file :
       {"grey8.png", "grey16.png", "greyalpha16.png", "rgb16_trns.png", "rgba8.png", "palette4_trns.png",
        "interlaced.png", "anim.gif", "interlaced.gif", "colour.jpg", "lossless_alpha.webp", "anim.webp"}) {
    const auto& image = test::image_of(compress_to_webp(fixture(file), 82, true));
    expect_same_visible_pixels(test::webp_to_rgba(image.data), test::decode_to_rgba(fixture(file)), file);
  }
}

TEST(Compress, GreyBecomesEqualColourChannelsWithOpaqueAlpha) {
  const auto& image = test::image_of(compress_to_webp(fixture("grey16.png"), 82, true));
  const auto back = test::webp_to_rgba(image.data);
  // 0, 128, 129, 32896, 65535 at 16 bits.
  const std::uint8_t want[] = {0, 0, 1, 128, 255};
  // The 8-bit values agree with dividing each 16-bit sample by 257 and rounding: 128 gives 0, 129
  // gives 1 and 32896 gives 128.
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(back.pixels[i * 4], want[i]);
    EXPECT_EQ(back.pixels[i * 4 + 1], want[i]);
    EXPECT_EQ(back.pixels[i * 4 + 2], want[i]);
    EXPECT_EQ(back.pixels[i * 4 + 3], 255);
  }
}

// Byte-identical output for qualities 5, 95 and even -3 shows that lossless mode never passes
// quality to the encoder.
TEST(Compress, LosslessOutputDoesNotDependOnQuality) {
  const auto data = fixture("interlaced.png");
  const auto& q5 = test::image_of(compress_to_webp(data, 5, true)).data;
  EXPECT_EQ(q5, test::image_of(compress_to_webp(data, 95, true)).data);
  EXPECT_EQ(q5, test::image_of(compress_to_webp(data, -3, true)).data);
}

TEST(Compress, LossyQualityIsClampedToOneToHundred) {
  // A photo-like image, so that quality changes the output at all.
  const auto data = fixture("interlaced.png");
  // Each call returns the whole WebP file, so every comparison below is between complete outputs.
  auto encode = [&](float q) { return test::image_of(compress_to_webp(data, q, false)).data; };
  // Values below 1, down to minus infinity, must encode exactly as quality 1 does.
  EXPECT_EQ(encode(0), encode(1));
  EXPECT_EQ(encode(-std::numeric_limits<float>::infinity()), encode(1));
  // Values above 100, up to plus infinity, must encode exactly as quality 100 does.
  EXPECT_EQ(encode(100), encode(250));
  EXPECT_EQ(encode(std::numeric_limits<float>::infinity()), encode(100));
  // Without this check, the equalities above would also pass if quality were ignored altogether.
  EXPECT_NE(encode(1), encode(100));
}

// 8000 on both sides is the largest accepted size, so the limit is inclusive.
TEST(Compress, EightThousandSquarePasses) {
  const auto& image = test::image_of(compress_to_webp(test::flat_grey_png(8000, 8000), 50, false));
  EXPECT_EQ(image.width, 8000u);
  EXPECT_EQ(image.height, 8000u);
  int w = 0, h = 0;
  ASSERT_TRUE(WebPGetInfo(image.data.data(), image.data.size(), &w, &h));
  EXPECT_EQ(w, 8000);
  EXPECT_EQ(h, 8000);
}

TEST(Compress, WiderOrTallerThanEightThousandIsTooLarge) {
  // Each pair goes over 8000 on one side or both. The error carries the decoded width and height,
  // and its text prints them as WIDTHxHEIGHT.
  const std::pair<std::uint32_t, std::uint32_t> sizes[] = {{8001, 1}, {1, 8001}, {8001, 8001}};
  for (auto [w, h] : sizes) {
    const auto outcome = compress_to_webp(test::flat_grey_png(w, h), 82, false);
    ASSERT_FALSE(outcome.has_value());
    const auto& error = outcome.error();
    EXPECT_EQ(error, (CompressError{CompressError::TooLarge{w, h}}));
    EXPECT_EQ(compress_error_text(error), "image too large: " + std::to_string(w) + "x" + std::to_string(h));
  }
}

TEST(Compress, DecodedInFullBeforeTheSizeCheck) {
  // A broken file wider than 8000 pixels gives its decoding error, not TooLarge.
  auto data = test::flat_grey_png(9000, 2);
  // Dropping the last 20 bytes cuts the file, so decoding must fail even though the header already
  // promises 9000 pixels.
  data.resize(data.size() - 20);
  const auto text = test::error_text_of(compress_to_webp(data, 82, false));
  // rfind from position 0 can only match at the start, so this is a prefix test that leaves the
  // rest of the decoder's message free.
  EXPECT_EQ(text.rfind("decode failed: Format error decoding Png", 0), 0u) << text;
}

TEST(Compress, EncoderFailureIsACompressError) {
  // A GIF whose logical screen is 0 × 0 decodes to an empty image that libwebp refuses.
  const auto outcome = compress_to_webp(fixture("zero_screen.gif"), 82, false);
  ASSERT_FALSE(outcome.has_value());
  const auto& kind = outcome.error().kind;
  ASSERT_TRUE(std::holds_alternative<CompressError::Encode>(kind));
  const auto text = compress_error_text(outcome.error());
  // An encode error carries libwebp's code, and its text begins with this prefix followed by the
  // code.
  EXPECT_EQ(text.rfind("encode failed: libwebp error ", 0), 0u) << text;
  // The next call is unaffected.
  EXPECT_EQ(test::image_of(compress_to_webp(fixture("rgb8.png"), 82, false)).width, 2u);
}

TEST(Compress, OutputBufferIsExactlyTheFile) {
  const auto outcome = compress_to_webp(fixture("rgb8.png"), 82, false);
  const auto& image = (*outcome);
  // 12 bytes are the "RIFF" tag, the 4-byte size and the "WEBP" tag.
  ASSERT_GE(image.data.size(), 12u);
  // The size is read little-endian. The top byte is widened to 32 bits before the shift by 24 so
  // the shift is not done in int.
  const std::uint32_t riff =
      image.data[4] | image.data[5] << 8 | image.data[6] << 16 | std::uint32_t(image.data[7]) << 24;
  // The RIFF size counts everything after the 8-byte header, so equality means no trailing bytes.
  // The capacity check means no spare allocation is kept.
  EXPECT_EQ(image.data.size(), riff + 8u);
  EXPECT_EQ(image.data.capacity(), image.data.size());
}

}  // namespace
}  // namespace vantrel::compress
