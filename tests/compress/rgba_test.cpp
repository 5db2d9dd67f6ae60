// The ten-layout conversion, fed directly (no decoder here produces the float layouts).
#include "compress/rgba.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace vantrel::compress {
namespace {

using L = SampleLayout;
using Px = std::vector<std::uint8_t>;

// Checks that the sample vector covers byte_size exactly before copying it in, e.g. a 2×1 Rgb8
// image needs six bytes and a 1×1 Rgb16 image three uint16 values.
template <class T>
DecodedImage image_of(std::uint32_t w, std::uint32_t h, SampleLayout layout, const std::vector<T>& samples) {
  DecodedImage image = allocate_image(w, h, layout);
  EXPECT_EQ(samples.size() * sizeof(T), image.byte_size());
  std::memcpy(image.samples.get(), samples.data(), image.byte_size());
  return image;
}

// Copies the converted buffer into a vector of width × height × 4 bytes, so the tests compare
// whole pixel runs with ==.
Px rgba(const DecodedImage& image) {
  const auto out = convert_to_rgba8(image);
  return Px(out.get(), out.get() + std::size_t{image.width} * image.height * 4);
}

// The loop checks all 65536 inputs against (v + 128) / 257, rounding v/257 to nearest. For
// example, 128 gives 256 / 257 = 0 and 129 gives 257 / 257 = 1, the boundary between 0 and 1.
TEST(Narrow16, RoundsToNearest) {
  EXPECT_EQ(narrow16(0), 0);
  EXPECT_EQ(narrow16(128), 0);
  EXPECT_EQ(narrow16(129), 1);
  EXPECT_EQ(narrow16(32896), 128);
  EXPECT_EQ(narrow16(65535), 255);
  // Differs from dropping the low byte: 0x80FF >> 8 is 128, but 33023 / 257 = 128.49.
  EXPECT_EQ(narrow16(33151), 129);
  for (std::uint32_t v = 0; v <= 65535; ++v) ASSERT_EQ(narrow16(static_cast<std::uint16_t>(v)), (v + 128) / 257) << v;
}

// The value is scaled by 255 and clamped to 0..255, so -0.25 and -infinity give 0, while 1.5,
// infinity and NaN give 255.
TEST(NarrowFloat, ClampsAndRoundsHalvesAway) {
  EXPECT_EQ(narrow_float(0.5f), 128);  // 127.5 rounds up
  EXPECT_EQ(narrow_float(1.5f), 255);
  EXPECT_EQ(narrow_float(1.0f), 255);
  EXPECT_EQ(narrow_float(-0.25f), 0);
  EXPECT_EQ(narrow_float(-std::numeric_limits<float>::infinity()), 0);
  EXPECT_EQ(narrow_float(std::numeric_limits<float>::infinity()), 255);
  EXPECT_EQ(narrow_float(std::numeric_limits<float>::quiet_NaN()), 255);
  EXPECT_EQ(narrow_float(0.0f), 0);
  EXPECT_EQ(narrow_float(1.0f / 255.0f), 1);
  EXPECT_EQ(narrow_float(0.998f), 254);  // 254.49
  EXPECT_EQ(narrow_float(std::nextafter(1.0f, 0.0f)), 255);
  // The largest float below 0.5/255 rounds down; adding 0.5 would carry it up.
  EXPECT_EQ(narrow_float(std::nextafter(0.5f, 0.0f) / 255.0f), 0);
}

TEST(ConvertToRgba8, EightBitLayouts) {
  // Grey is copied into all three colour channels, and layouts without alpha get 255 as alpha.
  EXPECT_EQ(rgba(image_of<std::uint8_t>(2, 1, L::Grey8, {0, 77})), (Px{0, 0, 0, 255, 77, 77, 77, 255}));
  EXPECT_EQ(rgba(image_of<std::uint8_t>(2, 1, L::GreyAlpha8, {5, 6, 7, 8})), (Px{5, 5, 5, 6, 7, 7, 7, 8}));
  EXPECT_EQ(rgba(image_of<std::uint8_t>(2, 1, L::Rgb8, {1, 2, 3, 4, 5, 6})), (Px{1, 2, 3, 255, 4, 5, 6, 255}));
  EXPECT_EQ(rgba(image_of<std::uint8_t>(2, 1, L::Rgba8, {1, 2, 3, 4, 5, 6, 7, 8})), (Px{1, 2, 3, 4, 5, 6, 7, 8}));
}

TEST(ConvertToRgba8, SixteenBitLayouts) {
  EXPECT_EQ(rgba(image_of<std::uint16_t>(2, 1, L::Grey16, {32896, 65535})),
            (Px{128, 128, 128, 255, 255, 255, 255, 255}));
  // Alpha narrows like the colour channels: 129 becomes 1 and 128 becomes 0, as in the Narrow16
  // boundary.
  EXPECT_EQ(rgba(image_of<std::uint16_t>(1, 1, L::GreyAlpha16, {129, 128})), (Px{1, 1, 1, 0}));
  EXPECT_EQ(rgba(image_of<std::uint16_t>(1, 1, L::Rgb16, {0, 32896, 65535})), (Px{0, 128, 255, 255}));
  EXPECT_EQ(rgba(image_of<std::uint16_t>(1, 1, L::Rgba16, {257, 514, 771, 32896})), (Px{1, 2, 3, 128}));
}

TEST(ConvertToRgba8, FloatLayouts) {
  // 0.2 × 255 = 51. Out-of-range values clamp: -1 becomes 0 and 1.5 becomes 255.
  EXPECT_EQ(rgba(image_of<float>(2, 1, L::RgbF32, {0.5f, 1.5f, -1.0f, 0.0f, 1.0f, 0.2f})),
            (Px{128, 255, 0, 255, 0, 255, 51, 255}));
  // A NaN channel gives 255, as narrow_float does alone.
  EXPECT_EQ(rgba(image_of<float>(1, 1, L::RgbaF32, {0.25f, std::numeric_limits<float>::quiet_NaN(), 2.0f, 0.5f})),
            (Px{64, 255, 255, 128}));
}

TEST(ConvertToRgba8, WholeRowsOfAWideImage) {
  // Exercises the loops past any short-vector tail: every pixel distinct.
  const std::uint32_t w = 1037, h = 3;
  std::vector<std::uint8_t> grey(std::size_t{w} * h);
  // 1037 splits into 64 blocks of 16 with 13 left over, so each row has a tail. The i * 7 values
  // wrap at 256.
  for (std::size_t i = 0; i < grey.size(); ++i) grey[i] = static_cast<std::uint8_t>(i * 7);
  const auto out = rgba(image_of(w, h, L::Grey8, grey));
  for (std::size_t i = 0; i < grey.size(); ++i) {
    ASSERT_EQ(out[i * 4], grey[i]);
    ASSERT_EQ(out[i * 4 + 1], grey[i]);
    ASSERT_EQ(out[i * 4 + 2], grey[i]);
    ASSERT_EQ(out[i * 4 + 3], 255);
  }
}

// Even an Rgba8 image, whose samples are already the wanted bytes, gets a separate output buffer.
TEST(ConvertToRgba8, AlwaysANewBuffer) {
  auto image = image_of<std::uint8_t>(1, 1, L::Rgba8, {9, 8, 7, 6});
  const auto out = convert_to_rgba8(image);
  EXPECT_NE(out.get(), image.samples.get());
  EXPECT_EQ(Px(out.get(), out.get() + 4), (Px{9, 8, 7, 6}));
}

// The rows handed to libwebp: the samples themselves when they are 8-bit RGB or RGBA, else
// a conversion that keeps an alpha byte only for layouts that have alpha.
TEST(RowsToEncode, TheSamplesThemselvesOrTheirConversion) {
  struct Case {
    DecodedImage image;
    bool direct;
    unsigned channels;
    Px rows;
  };
  // Grey layouts widen to three channels and grey-alpha to four. 16-bit and float layouts narrow
  // with the same rounding and clamping as convert_to_rgba8.
  Case cases[] = {
      {image_of<std::uint8_t>(2, 1, L::Rgb8, {1, 2, 3, 4, 5, 6}), true, 3, {1, 2, 3, 4, 5, 6}},
      {image_of<std::uint8_t>(1, 1, L::Rgba8, {1, 2, 3, 4}), true, 4, {1, 2, 3, 4}},
      {image_of<std::uint8_t>(2, 1, L::Grey8, {0, 77}), false, 3, {0, 0, 0, 77, 77, 77}},
      {image_of<std::uint8_t>(1, 1, L::GreyAlpha8, {5, 6}), false, 4, {5, 5, 5, 6}},
      {image_of<std::uint16_t>(1, 1, L::Grey16, {32896}), false, 3, {128, 128, 128}},
      {image_of<std::uint16_t>(1, 1, L::GreyAlpha16, {129, 128}), false, 4, {1, 1, 1, 0}},
      {image_of<std::uint16_t>(1, 1, L::Rgb16, {0, 32896, 65535}), false, 3, {0, 128, 255}},
      {image_of<std::uint16_t>(1, 1, L::Rgba16, {257, 514, 771, 32896}), false, 4, {1, 2, 3, 128}},
      {image_of<float>(1, 1, L::RgbF32, {0.5f, 1.5f, -1.0f}), false, 3, {128, 255, 0}},
      {image_of<float>(1, 1, L::RgbaF32, {0.25f, 0.0f, 2.0f, 0.5f}), false, 4, {64, 0, 255, 128}},
  };
  // Direct cases leave converted null and point rows.data at the image's own samples. The others
  // fill converted and read from it. Each case's expected bytes are stride × height, e.g. six for
  // the 2×1 Grey8 case.
  for (const auto& c : cases) {
    PixelBuffer converted;
    const PixelRows rows = rows_to_encode(c.image, converted);
    EXPECT_EQ(rows.data == c.image.samples.get(), c.direct);
    EXPECT_EQ(converted == nullptr, c.direct);
    EXPECT_EQ(rows.width, c.image.width);
    EXPECT_EQ(rows.height, c.image.height);
    EXPECT_EQ(rows.channels, c.channels);
    EXPECT_EQ(Px(rows.data, rows.data + rows.stride() * rows.height), c.rows);
  }
}

}  // namespace
}  // namespace vantrel::compress
