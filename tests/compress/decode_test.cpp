// Each decoder on small files whose every sample is known, and on broken or lying files.
#include "compress/decode.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "compress/rgba.h"
#include "support.h"
#include "webp_maker.h"

namespace vantrel::compress {
namespace {

using L = SampleLayout;
using Px = std::vector<std::uint8_t>;

// The parts are joined in order, so a case lists its pixels row by row, four bytes each.
Px concat(std::initializer_list<Px> parts) {
  Px out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// The RGBA of a 9 × 9 pattern the fixture script also uses.
Px pattern_rgba(std::uint32_t w, std::uint32_t h) {
  // Each channel is a function of position: for example, (8, 8) gives 160, 160 and 160 and alpha
  // 255. Rows are the outer loop, so the buffer is row-major.
  Px out;
  for (std::uint32_t y = 0; y < h; ++y)
    for (std::uint32_t x = 0; x < w; ++x)
      out.insert(out.end(),
                 {std::uint8_t(x * 20 % 256), std::uint8_t(y * 20 % 256), std::uint8_t((x + y) * 10 % 256), 255});
  return out;
}

// kClear is zero in every channel, so transparent pixels the decoders produce must also have black
// RGB.
const Px kRed = {255, 0, 0, 255}, kGreen = {0, 255, 0, 255}, kBlue = {0, 0, 255, 255}, kBlack = {0, 0, 0, 255},
         kClear = {0, 0, 0, 0};

// Screen 8 × 6, transparent but for the 4 × 3 first frame at (2, 1).
Px anim_first_frame() {
  // These are the palette indices of the 4 × 3 frame. Index 3 selects kClear, so some pixels
  // inside the frame are transparent too.
  const int idx[3][4] = {{0, 1, 3, 0}, {1, 3, 0, 1}, {0, 0, 1, 1}};
  const Px palette[] = {kRed, kGreen, kBlue, kClear};
  Px out;
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 8; ++x) {
      // For example, (2, 1) is inside and maps to idx[0][0], which is red. (6, 1) is outside and
      // stays clear.
      const bool inside = x >= 2 && x < 6 && y >= 1 && y < 4;
      const Px& p = inside ? palette[idx[y - 1][x - 2]] : kClear;
      out.insert(out.end(), p.begin(), p.end());
    }
  return out;
}

// Builds a row-major RGBA buffer by asking the callback for each pixel, with y in the outer loop.
Px indexed(std::uint32_t w, std::uint32_t h, const std::function<Px(std::uint32_t, std::uint32_t)>& at) {
  Px out;
  for (std::uint32_t y = 0; y < h; ++y)
    for (std::uint32_t x = 0; x < w; ++x) {
      const Px p = at(x, y);
      out.insert(out.end(), p.begin(), p.end());
    }
  return out;
}

// The layout is what the decoder reports before conversion. The rgba field is the full 8-bit RGBA
// expected after convert_to_rgba8.
struct ExactCase {
  const char* file;
  std::uint32_t width, height;
  SampleLayout layout;
  Px rgba;
};

class ExactDecodeTest : public ::testing::TestWithParam<ExactCase> {};

TEST_P(ExactDecodeTest, GivesTheStoredSamples) {
  const auto& c = GetParam();
  const auto data = test::fixture(c.file);
  // The decoder is called directly with the detected format and the standard limit, not through
  // compress_to_webp, so the native layout can be checked.
  DecodeOutcome outcome = image_decode_by_format(data, detect_format(data), kDecodeAllocationLimit);
  ASSERT_TRUE(outcome.has_value()) << image_error_text(outcome.error());
  const auto& image = (*outcome);
  EXPECT_EQ(image.width, c.width);
  EXPECT_EQ(image.height, c.height);
  EXPECT_EQ(image.layout, c.layout);
  const auto rgba = convert_to_rgba8(image);
  // The byte count is width × height × 4, and it is computed in std::size_t from the first factor
  // on so that it cannot wrap in 32 bits.
  EXPECT_EQ(Px(rgba.get(), rgba.get() + std::size_t{image.width} * image.height * 4), c.rgba);
}

// The expected layouts show that tRNS adds an alpha channel (Grey8 becomes GreyAlpha8, Rgb8
// becomes Rgba8), that palette images come out as Rgb8 or Rgba8 depending on transparency, and
// that every GIF and lossless WebP case is Rgba8.
INSTANTIATE_TEST_SUITE_P(
    Fixtures, ExactDecodeTest,
    ::testing::Values(
        ExactCase{"grey8.png", 3, 2, L::Grey8,
                  concat({{0, 0, 0, 255},
                          {100, 100, 100, 255},
                          {255, 255, 255, 255},
                          {7, 7, 7, 255},
                          {128, 128, 128, 255},
                          {200, 200, 200, 255}})},
        // 1-bit grey is scaled to the full 8-bit range.
        ExactCase{"grey1.png", 8, 1, L::Grey8,
                  indexed(8, 1,
                          [](std::uint32_t x, std::uint32_t) {
                            // Only values 0 and 1 occur; they become 0 and 255 in every colour
                            // channel.
                            const int bits[] = {1, 0, 1, 1, 0, 0, 1, 0};
                            return bits[x] ? Px{255, 255, 255, 255} : Px{0, 0, 0, 255};
                          })},
        // tRNS names grey 5 (85 at 8 bits) transparent.
        ExactCase{"grey4_trns.png", 4, 1, L::GreyAlpha8,
                  concat({{0, 0, 0, 255}, {85, 85, 85, 0}, {170, 170, 170, 255}, {255, 255, 255, 255}})},
        ExactCase{"grey16.png", 5, 1, L::Grey16,
                  concat({{0, 0, 0, 255}, {0, 0, 0, 255}, {1, 1, 1, 255}, {128, 128, 128, 255}, {255, 255, 255, 255}})},
        ExactCase{"grey16_trns.png", 2, 1, L::GreyAlpha16, concat({{4, 4, 4, 0}, {8, 8, 8, 255}})},
        ExactCase{"greyalpha8.png", 2, 1, L::GreyAlpha8, concat({{10, 10, 10, 20}, {30, 30, 30, 40}})},
        ExactCase{"greyalpha16.png", 2, 1, L::GreyAlpha16, concat({{10, 10, 10, 255}, {128, 128, 128, 1}})},
        ExactCase{"rgb8.png", 2, 2, L::Rgb8, concat({kRed, kGreen, kBlue, {10, 20, 30, 255}})},
        ExactCase{"rgb8_trns.png", 2, 2, L::Rgba8, concat({kRed, {0, 255, 0, 0}, kBlue, {10, 20, 30, 255}})},
        ExactCase{"rgb16.png", 2, 1, L::Rgb16, concat({{255, 128, 0, 255}, {0, 1, 1, 255}})},
        ExactCase{"rgb16_trns.png", 2, 1, L::Rgba16, concat({{255, 128, 0, 255}, {0, 1, 1, 0}})},
        ExactCase{"rgba8.png", 2, 1, L::Rgba8, concat({{1, 2, 3, 4}, {250, 251, 252, 253}})},
        ExactCase{"rgba16.png", 1, 1, L::Rgba16, Px{255, 0, 128, 128}},
        ExactCase{"palette4_trns.png", 5, 1, L::Rgba8,
                  concat({{255, 0, 0, 0}, {0, 255, 0, 128}, kBlue, {0, 255, 0, 128}, {255, 0, 0, 0}})},
        ExactCase{"palette8.png", 3, 1, L::Rgb8, concat({{3, 2, 1, 255}, {9, 8, 7, 255}, {6, 5, 4, 255}})},
        ExactCase{"interlaced.png", 9, 9, L::Rgb8, pattern_rgba(9, 9)},
        ExactCase{"gif87a.gif", 2, 1, L::Rgba8, concat({kBlue, kRed})},
        ExactCase{"anim.gif", 8, 6, L::Rgba8, anim_first_frame()},
        ExactCase{"interlaced.gif", 5, 9, L::Rgba8,
                  indexed(5, 9,
                          [](std::uint32_t x, std::uint32_t y) {
                            // The colour cycles along the diagonals: (1, 1) gives (1 + 1) % 3 = 2,
                            // blue. Any row that interlacing put back in the wrong place would
                            // shift this cycle.
                            const Px p[] = {kRed, kGreen, kBlue};
                            return p[(x + y) % 3];
                          })},
        // The frame hangs over the screen's right and bottom edges and is clipped.
        ExactCase{
            "outside.gif", 4, 4, L::Rgba8,
            indexed(4, 4,
                    [](std::uint32_t x, std::uint32_t y) { return x >= 2 && y >= 2 ? Px{9, 9, 9, 255} : kClear; })},
        ExactCase{"far_outside.gif", 4, 4, L::Rgba8, Px(4 * 4 * 4, 0)},
        ExactCase{"lossless_alpha.webp", 4, 2, L::Rgba8,
                  concat({kRed,
                          {0, 255, 0, 128},
                          {0, 0, 255, 0},
                          {10, 20, 30, 255},
                          {40, 50, 60, 70},
                          {80, 90, 100, 255},
                          {1, 2, 3, 4},
                          {200, 100, 50, 255}})},
        ExactCase{"anim.webp", 8, 6, L::Rgba8, anim_first_frame()}),
    [](const auto& case_info) {
      // gtest case names may hold only letters, digits and '_', so for example "grey8.png" becomes
      // "grey8_png".
      std::string name;
      for (char ch : std::string(case_info.param.file)) name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
      return name;
    });

// Lossy files: close to the colours they were made from.
struct ApproxCase {
  const char* file;
  std::uint32_t width, height;
  SampleLayout layout;
  // Gives the intended RGBA at each pixel; lossy decoding need only come close to it.
  std::function<Px(std::uint32_t, std::uint32_t)> colour;
};

class ApproxDecodeTest : public ::testing::TestWithParam<ApproxCase> {};

TEST_P(ApproxDecodeTest, IsCloseToTheSource) {
  const auto& c = GetParam();
  const auto data = test::fixture(c.file);
  DecodeOutcome outcome = image_decode_by_format(data, detect_format(data), kDecodeAllocationLimit);
  ASSERT_TRUE(outcome.has_value()) << image_error_text(outcome.error());
  const auto& image = (*outcome);
  ASSERT_EQ(image.width, c.width);
  ASSERT_EQ(image.height, c.height);
  EXPECT_EQ(image.layout, c.layout);
  const auto rgba = convert_to_rgba8(image);
  // Holds the largest absolute difference over every channel of every judged pixel.
  int worst = 0;
  for (std::uint32_t y = 0; y < c.height; ++y)
    for (std::uint32_t x = 0; x < c.width; ++x) {
      // The edge between the halves blurs; judge the pixels away from it.
      if (x == c.width / 2 - 1 || x == c.width / 2) continue;
      const Px want = c.colour(x, y);
      for (int k = 0; k < 4; ++k)
        worst = std::max(worst, std::abs(int(rgba[(std::size_t{y} * c.width + x) * 4 + k]) - int(want[k])));
    }
  // 12 per channel is the allowed lossy error, taken at the worst pixel rather than on average.
  EXPECT_LE(worst, 12) << c.file;
}

// The left 8 columns are red and the rest blue. At width 16, the check above skips columns 7 and 8
// (16 / 2 − 1 and 16 / 2).
Px halves(std::uint32_t x, std::uint32_t) { return x < 8 ? Px{200, 30, 30, 255} : Px{30, 60, 200, 255}; }

// cmyk.jpg is expected as Rgb8, so CMYK is converted while decoding. grey.jpg keeps a single
// channel as Grey8.
INSTANTIATE_TEST_SUITE_P(Fixtures, ApproxDecodeTest,
                         ::testing::Values(ApproxCase{"colour.jpg", 16, 16, L::Rgb8, halves},
                                           ApproxCase{"progressive.jpg", 16, 128, L::Rgb8, halves},
                                           ApproxCase{"cmyk.jpg", 16, 16, L::Rgb8, halves},
                                           ApproxCase{"grey.jpg", 16, 8, L::Grey8,
                                                      [](auto, auto) { return Px{100, 100, 100, 255}; }},
                                           ApproxCase{"lossy.webp", 16, 16, L::Rgb8, halves}),
                         [](const auto& case_info) {
                           std::string name;
                           for (char ch : std::string(case_info.param.file))
                             name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
                           return name;
                         });

TEST(GifDecode, ReadsOnlyTheFirstFrame) {
  // Cut inside the second frame: the first frame still decodes, since nothing past it is read.
  auto data = test::fixture("anim.gif");
  // The 20 cut bytes lie inside the second frame.
  data.resize(data.size() - 20);
  EXPECT_EQ(test::decode_to_rgba(data).pixels, anim_first_frame());
}

// Bad and hostile files, through the whole pipeline: each gets its text and nothing else.
struct BadCase {
  const char* file;
  std::string text;
};

class BadFileTest : public ::testing::TestWithParam<BadCase> {};

TEST_P(BadFileTest, IsRefusedWithItsText) {
  // Going through compress_to_webp also checks the "decode failed: " prefix that the pipeline
  // adds.
  EXPECT_EQ(test::error_text_of(compress_to_webp(test::fixture(GetParam().file), 82, false)), GetParam().text);
}

// Shared by the four files whose headers promise more than the limit.
const std::string kMemory = "decode failed: Memory limit exceeded";

INSTANTIATE_TEST_SUITE_P(
    Fixtures, BadFileTest,
    ::testing::Values(
        // Headers that promise more than 512 MiB of samples are refused before any decoding.
        BadCase{"lying_60000.png", kMemory}, BadCase{"lying_60000.jpg", kMemory}, BadCase{"lying_screen.gif", kMemory},
        BadCase{"lying_16384.webp", kMemory},
        BadCase{"truncated.png", "decode failed: Format error decoding Png: unexpected end of file"},
        BadCase{"bad_crc.png", "decode failed: Format error decoding Png: invalid chunk checksum"},
        BadCase{"truncated.jpg", "decode failed: Format error decoding Jpeg: Premature end of JPEG file"},
        BadCase{"bad_huffman.jpg", "decode failed: Format error decoding Jpeg: Bogus Huffman table definition"},
        BadCase{"truncated.gif", "decode failed: Format error decoding Gif: Unexpected end of data"},
        BadCase{"no_palette.gif", "decode failed: Format error decoding Gif: No color table available for the frame"},
        BadCase{"no_frame.gif", "decode failed: The end of the image has been reached"},
        BadCase{"truncated.webp", "decode failed: Format error decoding WebP: Not enough data, the file is truncated"}),
    [](const auto& case_info) {
      std::string name;
      for (char ch : std::string(case_info.param.file)) name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
      return name;
    });

TEST(BadFile, EveryPrefixOfAFixtureFailsCleanly) {
  // Truncation at every length, for each format: a clear text, never a crash or an image
  // from too little data.
  for (const char* file : {"rgb8.png", "interlaced.png", "colour.jpg", "progressive.jpg", "anim.gif",
                           "lossless_alpha.webp", "anim.webp", "lossy.webp"}) {
    const auto data = test::fixture(file);
    // n runs from 0 to size − 2, so every proper prefix is tried, including the empty one, but
    // never the whole file.
    for (std::size_t n = 0; n + 1 < data.size(); ++n) {
      const std::vector<std::uint8_t> part(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(n));
      const auto outcome = compress_to_webp(part, 82, false);
      if (outcome.has_value()) continue;  // e.g. a GIF cut after its first frame
      const auto text = compress_error_text(outcome.error());
      // Any failure must be a decode failure; a cut file may never reach the size check or the
      // encoder.
      EXPECT_EQ(text.rfind("decode failed: ", 0), 0u) << file << " cut at " << n << ": " << text;
    }
  }
}

TEST(BadFile, ProgressiveJpegWithEndlessScansIsRefused) {
  // The last scan repeated 600 times: each pass would go over the whole image again.
  const auto data = test::fixture("progressive.jpg");
  // The scan keeps the last FF DA pair found, that is, the start of the final scan.
  std::size_t last_sos = 0;
  for (std::size_t i = 0; i + 1 < data.size(); ++i)
    if (data[i] == 0xFF && data[i + 1] == 0xDA) last_sos = i;
  ASSERT_GT(last_sos, 0u);
  // The copied scan runs from that marker up to the closing FF D9 marker, which is left out.
  const std::vector<std::uint8_t> scan(data.begin() + static_cast<std::ptrdiff_t>(last_sos), data.end() - 2);
  std::vector<std::uint8_t> hostile(data.begin(), data.end() - 2);
  // 600 extra scans are appended, more than the 500 the expected message allows, and then the end
  // marker is put back.
  for (int i = 0; i < 600; ++i) hostile.insert(hostile.end(), scan.begin(), scan.end());
  hostile.insert(hostile.end(), {0xFF, 0xD9});
  EXPECT_EQ(test::error_text_of(compress_to_webp(hostile, 82, false)),
            "decode failed: Format error decoding Jpeg: Too many scans in a progressive file (more than 500)");
}

// The limit is counted before the samples are allocated, equal passing.
TEST(MemoryLimit, SampleBytesPassAtTheLimitAndFailAboveIt) {
  // 8000 × 8000 × 4 is exactly 256,000,000, so a limit one byte lower must fail.
  EXPECT_EQ(sample_bytes_within(8000, 8000, L::Rgba8, 256'000'000), 256'000'000u);
  EXPECT_EQ(sample_bytes_within(8000, 8000, L::Rgba8, 255'999'999), std::nullopt);
  // 16384 × 8192 × 4 is 536,870,912 and equals kDecodeAllocationLimit; one more row is over it.
  EXPECT_EQ(sample_bytes_within(16384, 8192, L::Rgba8, kDecodeAllocationLimit), kDecodeAllocationLimit);
  EXPECT_EQ(sample_bytes_within(16384, 8193, L::Rgba8, kDecodeAllocationLimit), std::nullopt);
  // The full product overflows 64 bits here; the result must still be nullopt, not a wrapped small
  // count.
  EXPECT_EQ(sample_bytes_within(0xFFFFFFFF, 0xFFFFFFFF, L::RgbaF32, kDecodeAllocationLimit), std::nullopt);
  // 20000 × 6000 × 4 = 480,000,000 is under the limit, so this check looks only at bytes; a side
  // over 8000 is refused elsewhere.
  EXPECT_EQ(sample_bytes_within(20000, 6000, L::Rgba8, kDecodeAllocationLimit), 480'000'000u);
}

TEST(MemoryLimit, EachDecoderRefusesSamplesOverItsLimit) {
  for (const char* file : {"rgb8.png", "colour.jpg", "anim.gif", "lossless_alpha.webp", "anim.webp"}) {
    const auto data = test::fixture(file);
    const auto format = detect_format(data);
    auto full = image_decode_by_format(data, format, kDecodeAllocationLimit);
    ASSERT_TRUE(full.has_value()) << file;
    // The decoded image's sample bytes become the exact threshold: one byte less must fail.
    const std::uint64_t samples = (*full).byte_size();
    auto refused = image_decode_by_format(data, format, samples - 1);
    ASSERT_FALSE(refused.has_value()) << file;
    // The kind must be MemoryLimit, not some other error caused by running out.
    EXPECT_EQ(refused.error().kind, ImageError::Kind::MemoryLimit) << file;
  }
}

TEST(MemoryLimit, ProgressiveJpegCoefficientsCountAgainstWhatIsLeft) {
  // Enough for the samples and the row buffers but not for the whole-image coefficient
  // buffer that a progressive file needs.
  const std::uint64_t limit = 16 * 128 * 3 + 16 * 64 + 1024 * 1024 + 64;
  auto progressive = decode_jpeg(test::fixture("progressive.jpg"), limit);
  ASSERT_FALSE(progressive.has_value());
  EXPECT_EQ(image_error_text(progressive.error()), "Memory limit exceeded");
  // 64 KiB more is enough, which bounds what the coefficient buffer is charged.
  EXPECT_TRUE(decode_jpeg(test::fixture("progressive.jpg"), limit + 64 * 1024).has_value());
}

TEST(MemoryLimit, LosslessWebpWorkingBufferCounts) {
  // libwebp keeps the whole lossless image as 32-bit pixels besides the output.
  const auto data = test::fixture("lossless_alpha.webp");
  // 4 × 2 × 4 = 32 bytes is the RGBA output, and 1 MiB more is still too little once the 32-bit
  // working copy is counted.
  auto refused = decode_webp(data, 4 * 2 * 4 + 1024 * 1024);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().kind, ImageError::Kind::MemoryLimit);
  EXPECT_TRUE(decode_webp(data, kDecodeAllocationLimit).has_value());
}

// A small lossy file with alpha whose VP8X canvas and VP8 frame header are rewritten to claim
// side × side: the memory check sees that size; decoding then runs out of data.
std::vector<std::uint8_t> claiming_size(std::vector<std::uint8_t> webp, std::uint32_t side) {
  // Writes v as three little-endian bytes starting at the given offset.
  auto put24 = [&](std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 3; ++i) webp[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
  };
  // The VP8X chunk starts at byte 12. Its canvas width − 1 and height − 1 are 24-bit fields at
  // offsets 24 and 27.
  EXPECT_EQ(std::string(webp.begin() + 12, webp.begin() + 16), "VP8X");
  put24(24, side - 1);
  put24(27, side - 1);
  const std::string tag = "VP8 ";
  const auto vp8 = std::search(webp.begin(), webp.end(), tag.begin(), tag.end()) - webp.begin();
  EXPECT_LT(static_cast<std::size_t>(vp8), webp.size());
  // In the VP8 chunk, width and height are 16-bit little-endian fields 14 and 16 bytes after the
  // tag. Values up to 8000 fit in the low 14 bits, so the upper scale bits stay zero.
  for (std::size_t at : {std::size_t(vp8) + 14, std::size_t(vp8) + 16}) {
    webp[at] = static_cast<std::uint8_t>(side);
    webp[at + 1] = static_cast<std::uint8_t>(side >> 8);
  }
  return webp;
}

TEST(MemoryLimit, EightThousandSquareLossyAlphaUnlessDecodedAtThirtyTwoBits) {
  using test::Alpha;
  const auto ramp = test::make_picture(256, 256, Alpha::Ramp);
  const auto mask = test::make_picture(256, 256, Alpha::Mask);
  // libwebp decodes an alpha plane with a palette at a byte per pixel, an uncompressed one in
  // place, and one its encoder predicted (a smooth ramp, unfiltered) at 32 bits per pixel:
  // over 640 MB at 8000 × 8000, besides the 256 MB of samples.
  const std::pair<std::vector<std::uint8_t>, bool> cases[] = {
      {test::encode_webp(mask, {}), true},
      {test::encode_webp(mask, {.alpha_compression = 0}), true},
      {test::encode_webp(ramp, {.alpha_compression = 0}), true},
      {test::encode_webp(ramp, {.method = 4, .alpha_filtering = 0}), false},
  };
  // fits tells whether 8000 × 8000 is expected to pass the memory check for that alpha encoding.
  for (const auto& [small, fits] : cases) {
    const auto big = decode_webp(claiming_size(small, 8000), kDecodeAllocationLimit);
    // The file only claims the big size and has too little data, so decoding fails either way;
    // only the kind of error tells the cases apart.
    ASSERT_FALSE(big.has_value());
    EXPECT_EQ(big.error().kind == ImageError::Kind::MemoryLimit, !fits) << image_error_text(big.error());
    // Even at 32 bits, 7000 × 7000 fits.
    const auto smaller = decode_webp(claiming_size(small, 7000), kDecodeAllocationLimit);
    ASSERT_FALSE(smaller.has_value());
    // At 7000 × 7000, every case must get past the memory check and fail for lack of data instead.
    EXPECT_NE(smaller.error().kind, ImageError::Kind::MemoryLimit) << image_error_text(smaller.error());
  }
}

TEST(ImageErrorText, FormsOfTheTable) {
  EXPECT_EQ(image_error_text(ImageError::unknown_format()), "The image format could not be determined");
  EXPECT_EQ(image_error_text(ImageError::unsupported_format(ImageFormat::Qoi)),
            "The image format Qoi is not supported");
  EXPECT_EQ(image_error_text(ImageError::memory_limit()), "Memory limit exceeded");
  EXPECT_EQ(image_error_text(ImageError::dimension_limit()), "Image size exceeds limit");
  EXPECT_EQ(image_error_text(ImageError::format_error(ImageFormat::Png, "invalid signature")),
            "Format error decoding Png: invalid signature");
  // With an empty detail, the ": " separator is left out as well.
  EXPECT_EQ(image_error_text(ImageError::format_error(ImageFormat::Gif, "")), "Format error decoding Gif");
  EXPECT_EQ(image_error_text(ImageError::unsupported_color(ImageFormat::Jpeg, "2 components")),
            "The encoder or decoder for Jpeg does not support the color type `2 components`");
  EXPECT_EQ(image_error_text(ImageError::unsupported_feature(ImageFormat::WebP, "of this file")),
            "The decoder for WebP does not support the format features of this file");
  EXPECT_EQ(image_error_text(ImageError::end_of_image()), "The end of the image has been reached");
}

}  // namespace
}  // namespace vantrel::compress

namespace vantrel::compress {
namespace {

// Pixel buffers are taken with malloc, not new; running out still ends the
// process the way every other allocation does, never with an exception.
TEST(PixelBufferDeathTest, RunningOutOfMemoryEndsTheProcess) {
  // The threadsafe style re-runs the test binary for the death test instead of forking the current
  // process.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // 1 << 62 is 4611686018427387904 bytes, the number the message must show.
  EXPECT_DEATH(allocate_pixels(std::size_t{1} << 62), "memory allocation of 4611686018427387904 bytes failed");
}

}  // namespace
}  // namespace vantrel::compress
