// WebP files of the largest accepted size, 8000 × 8000, made here by libwebp: each decodes
// within the allocation limit as the allocator counts it, and the whole call encodes it.
// One file per test, so that ctest runs them side by side.
#include <gtest/gtest.h>
#include <webp/decode.h>

#include <cstring>
#include <vector>

#include "compress/compress.h"
#include "compress/decode.h"
#include "heap_counter.h"
#include "webp_maker.h"

namespace vantrel::compress {
namespace {

using test::Alpha;

constexpr std::uint32_t kSide = 8000;

// Decodes under the real limit, counting what is held at once; gives the canvas.
DecodedImage decode_within_the_limit(const std::vector<std::uint8_t>& data) {
  test::HeapPeak peak;
  DecodeOutcome outcome = decode_webp(data, kDecodeAllocationLimit);
  const std::int64_t held = peak.bytes();
  if (!outcome.has_value()) {
    ADD_FAILURE() << image_error_text(outcome.error());
    return {};
  }
  EXPECT_LE(held, static_cast<std::int64_t>(kDecodeAllocationLimit));
  EXPECT_EQ(outcome->width, kSide);
  EXPECT_EQ(outcome->height, kSide);
  return std::move(*outcome);
}

void expect_encodes(const std::vector<std::uint8_t>& data) {
  const auto outcome = compress_to_webp(data, 82, false);
  ASSERT_TRUE(outcome.has_value()) << compress_error_text(outcome.error());
  EXPECT_EQ(outcome->width, kSide);
  EXPECT_EQ(outcome->height, kSide);
  int w = 0, h = 0;
  ASSERT_TRUE(WebPGetInfo(outcome->data.data(), outcome->data.size(), &w, &h));
  EXPECT_EQ(w, static_cast<int>(kSide));
  EXPECT_EQ(h, static_cast<int>(kSide));
}

// cwebp's default alpha coding: lossless, with the fast filter.
TEST(LargeWebp, LossyWithAlphaEncodes) {
  const auto data = test::encode_webp(test::make_picture(kSide, kSide, Alpha::Mask, false), {});
  decode_within_the_limit(data);
  expect_encodes(data);
}

TEST(LargeWebp, AnimationWithALossyFirstFrameEncodes) {
  std::vector<test::Frame> frames(2);
  frames[0].webp = test::encode_webp(test::make_picture(kSide, kSide, Alpha::Mask, false), {});
  frames[1] = {test::encode_webp(test::make_picture(1000, 800, Alpha::Opaque, false), {}), 3000, 2000};
  const auto data = test::assemble_animation(kSide, kSide, 0xFFFFFFFF, frames);
  decode_within_the_limit(data);
  expect_encodes(data);
}

// The first frame smaller than the canvas, at an offset: the canvas is transparent around it
// and holds the frame's own pixels, exactly, inside.
TEST(LargeWebp, AnimationWithASmallerLosslessFirstFrameEncodes) {
  constexpr std::uint32_t fw = 7000, fh = 6000, fx = 600, fy = 1400;
  const auto first = test::make_picture(fw, fh, Alpha::Bands, false);
  std::vector<test::Frame> frames(2);
  frames[0] = {test::encode_webp(first, {.lossless = true, .exact = true}), fx, fy};
  frames[1].webp = test::encode_webp(test::make_picture(kSide, kSide, Alpha::Opaque, false), {.quality = 10});
  const auto data = test::assemble_animation(kSide, kSide, 0xFF00FFFF, frames);
  {
    const DecodedImage canvas = decode_within_the_limit(data);
    ASSERT_NE(canvas.samples, nullptr);
    std::size_t wrong = 0;
    for (std::uint32_t y = 0; y < kSide; ++y) {
      const std::uint8_t* row = canvas.samples.get() + std::size_t{y} * kSide * 4;
      for (std::uint32_t x = 0; x < kSide; ++x) {
        const bool inside = x >= fx && x < fx + fw && y >= fy && y < fy + fh;
        static constexpr std::uint8_t kClear[4] = {0, 0, 0, 0};
        const std::uint8_t* want = inside ? &first.pixels[(std::size_t{y - fy} * fw + (x - fx)) * 4] : kClear;
        wrong += std::memcmp(row + std::size_t{x} * 4, want, 4) != 0;
      }
    }
    EXPECT_EQ(wrong, 0u);
  }
  expect_encodes(data);
}

}  // namespace
}  // namespace vantrel::compress
