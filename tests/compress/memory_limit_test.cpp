// The allocation limit against the allocator's own count: a decoder that accepts a file
// under a limit takes no more than that limit, samples and working memory together, and the
// WebP decoder's estimate of libwebp's share is close to what libwebp really takes.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <string>
#include <vector>

#include "compress/decode.h"
#include "heap_counter.h"
#include "support.h"
#include "webp_maker.h"

namespace vantrel::compress {
namespace {

using test::Alpha;
using test::StillOptions;

DecodeOutcome decode(const std::vector<std::uint8_t>& data, std::uint64_t limit) {
  return image_decode_by_format(data, detect_format(data), limit);
}

// Refusals come from the headers alone, so the search costs a handful of decodes.
std::uint64_t smallest_accepting_limit(const std::vector<std::uint8_t>& data) {
  std::uint64_t refused = 0, accepted = std::uint64_t{1} << 40;
  if (!decode(data, accepted).has_value()) return 0;
  while (accepted - refused > 1) {
    const std::uint64_t mid = refused + (accepted - refused) / 2;
    auto outcome = decode(data, mid);
    if (outcome.has_value()) {
      accepted = mid;
    } else {
      EXPECT_EQ(outcome.error().kind, ImageError::Kind::MemoryLimit) << image_error_text(outcome.error());
      refused = mid;
    }
  }
  return accepted;
}

struct Measured {
  std::uint64_t limit = 0;    // the smallest that the decoder accepts
  std::int64_t peak = 0;      // bytes held at once while decoding under it
  std::uint64_t pixels = 0;   // of the decoded image
  std::uint64_t samples = 0;  // its sample bytes
};

Measured measure(const std::vector<std::uint8_t>& data) {
  Measured m;
  m.limit = smallest_accepting_limit(data);
  EXPECT_GT(m.limit, 0u) << "the file does not decode";
  test::HeapPeak peak;
  auto outcome = decode(data, m.limit);
  m.peak = peak.bytes();
  if (!outcome.has_value()) {
    ADD_FAILURE() << image_error_text(outcome.error());
    return m;
  }
  m.pixels = std::uint64_t{outcome->width} * outcome->height;
  m.samples = outcome->byte_size();
  return m;
}

// Every fixture that decodes, in all four formats: the limit holds.
TEST(AllocationLimit, NoDecoderTakesMoreThanTheLimitItAccepted) {
  int decoded = 0;
  for (const auto& entry : std::filesystem::directory_iterator(VANTREL_COMPRESS_FIXTURES)) {
    const auto data = test::fixture(entry.path().filename().string());
    if (!decode(data, kDecodeAllocationLimit).has_value()) continue;
    ++decoded;
    const Measured m = measure(data);
    EXPECT_LE(m.peak, static_cast<std::int64_t>(m.limit)) << entry.path().filename();
  }
  EXPECT_GE(decoded, 25);
}

struct WebpCase {
  const char* name;
  std::vector<std::uint8_t> (*make)();
};

// About 2 MP, so that what grows with the image stands out from the fixed share.
constexpr std::uint32_t kW = 1600, kH = 1200;

std::vector<std::uint8_t> still(Alpha alpha, StillOptions options) {
  return test::encode_webp(test::make_picture(kW, kH, alpha), options);
}

// Few colours, so that the lossless encoder uses a palette.
test::Rgba posterised(test::Rgba picture) {
  for (auto& v : picture.pixels) v = static_cast<std::uint8_t>(v & 0xC0);
  return picture;
}

const WebpCase kWebpCases[] = {
    {"lossy", [] { return still(Alpha::Opaque, {}); }},
    {"lossy_raw_alpha", [] { return still(Alpha::Mask, {.alpha_compression = 0}); }},
    {"lossy_mask_alpha", [] { return still(Alpha::Mask, {}); }},
    {"lossy_bands_alpha_unfiltered", [] { return still(Alpha::Bands, {.alpha_filtering = 0}); }},
    {"lossy_ramp_alpha_unfiltered", [] { return still(Alpha::Ramp, {.method = 4, .alpha_filtering = 0}); }},
    {"lossy_ramp_alpha_best_filter", [] { return still(Alpha::Ramp, {.method = 4, .alpha_filtering = 2}); }},
    {"lossy_ramp_alpha_quantised", [] { return still(Alpha::Ramp, {.alpha_quality = 50}); }},
    {"lossless", [] { return still(Alpha::Opaque, {.lossless = true}); }},
    {"lossless_alpha", [] { return still(Alpha::Ramp, {.lossless = true, .exact = true}); }},
    {"lossless_palette",
     [] {
       return test::encode_webp(posterised(test::make_picture(kW, kH, Alpha::Bands)), {.lossless = true, .method = 4});
     }},
    {"animation_lossy_frame_at_offset",
     [] {
       return test::assemble_animation(
           kW, kH, 0xFF0000FF,
           {{test::encode_webp(test::make_picture(kW - 300, kH - 200, Alpha::Mask), {}), 100, 60},
            {still(Alpha::Opaque, {})}});
     }},
    {"animation_lossless_frame_at_offset",
     [] {
       return test::assemble_animation(
           kW, kH, 0,
           {{test::encode_webp(test::make_picture(kW - 300, kH - 200, Alpha::Ramp), {.lossless = true}), 300, 200}});
     }},
};

class WebpWorkingMemory : public ::testing::TestWithParam<WebpCase> {};

TEST_P(WebpWorkingMemory, IsCoveredAndNotOverstated) {
  const auto data = GetParam().make();
  const Measured m = measure(data);
  ASSERT_GT(m.pixels, 0u);
  const auto limit = static_cast<std::int64_t>(m.limit);
  const auto fixed = static_cast<std::int64_t>(kWebpFixedWorkingBytes);
  const auto pixels = static_cast<std::int64_t>(m.pixels);
  // What grows with the image is covered without the fixed share, but for the Huffman
  // tables of these images (well under 1 MiB).
  EXPECT_LE(m.peak, limit - fixed + (1 << 20)) << "samples " << m.samples << ", limit " << m.limit;
  // ... and overstated by less than a byte per pixel.
  EXPECT_GE(m.peak, limit - fixed - pixels) << "samples " << m.samples << ", limit " << m.limit;
  RecordProperty("libwebp_bytes_per_pixel", std::to_string(double(m.peak - m.samples) / double(pixels)));
}

INSTANTIATE_TEST_SUITE_P(Codings, WebpWorkingMemory, ::testing::ValuesIn(kWebpCases),
                         [](const auto& case_info) { return std::string(case_info.param.name); });

}  // namespace
}  // namespace vantrel::compress
