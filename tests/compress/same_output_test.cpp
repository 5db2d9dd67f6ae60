// The output bytes: importing the decoded rows straight into libwebp's own picture form
// gives the file that the RGBA buffer and an ARGB picture gave, and the file cwebp makes
// from the same source wherever cwebp reads the same pixels; an animation's first frame is
// the one libwebp's animation decoder gives.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "compress/compress.h"
#include "reference.h"
#include "support.h"
#include "webp_maker.h"

extern char** environ;

namespace vantrel::compress {
namespace {

using test::Alpha;
using Bytes = std::vector<std::uint8_t>;

struct Input {
  std::string name;
  Bytes data;
};

// 16-bit samples, big-endian as PNG stores them, that round back to the 8-bit picture but
// whose high bytes alone often do not.
Bytes widen(const std::vector<std::uint8_t>& eight) {
  Bytes out;
  for (std::size_t i = 0; i < eight.size(); ++i) {
    const int v = std::clamp(eight[i] * 257 + static_cast<int>(i * 37 % 257) - 128, 0, 65535);
    out.insert(out.end(), {static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v)});
  }
  return out;
}

// Keeps the channels of each RGBA pixel that `keep` lists, in that order.
Bytes channels(const test::Rgba& p, std::initializer_list<int> keep) {
  Bytes out;
  for (std::size_t i = 0; i < p.pixels.size(); i += 4)
    for (int c : keep) out.push_back(p.pixels[i + static_cast<std::size_t>(c)]);
  return out;
}

// Sources with large transparent areas whose pixels keep their colours, in the layouts that
// reach the encoder through each path: imported as decoded (RGB 8, RGBA 8) and converted
// first (grey, grey-alpha and 16-bit).
std::vector<Input> generated_pngs() {
  constexpr std::uint32_t w = 160, h = 120;
  const auto opaque = test::make_picture(w, h, Alpha::Opaque);
  const auto mask = test::make_picture(w, h, Alpha::Mask);
  const auto bands = test::make_picture(w, h, Alpha::Bands);
  const auto ramp = test::make_picture(w, h, Alpha::Ramp);
  return {
      {"gen_rgb8.png", test::encode_png(w, h, 2, 8, channels(opaque, {0, 1, 2}))},
      {"gen_rgba8_mask.png", test::encode_png(w, h, 6, 8, mask.pixels)},
      {"gen_rgba8_bands.png", test::encode_png(w, h, 6, 8, bands.pixels)},
      {"gen_rgba8_opaque.png", test::encode_png(w, h, 6, 8, opaque.pixels)},
      {"gen_grey8.png", test::encode_png(w, h, 0, 8, channels(opaque, {1}))},
      {"gen_greyalpha8_mask.png", test::encode_png(w, h, 4, 8, channels(mask, {1, 3}))},
      {"gen_rgb16.png", test::encode_png(w, h, 2, 16, widen(channels(opaque, {0, 1, 2})))},
      {"gen_rgba16_ramp.png", test::encode_png(w, h, 6, 16, widen(ramp.pixels))},
      {"gen_greyalpha16_bands.png", test::encode_png(w, h, 4, 16, widen(channels(bands, {2, 3})))},
  };
}

struct AnimationCase {
  const char* name;
  Bytes (*make)();
};

Bytes second_frame(std::uint32_t w, std::uint32_t h) {
  return test::encode_webp(test::make_picture(w, h, Alpha::Opaque), {.quality = 30});
}

// First frames of every coding, full-canvas and smaller at an offset (touching the far edges
// too), over backgrounds, disposal and blending that the first frame does not use.
const AnimationCase kAnimations[] = {
    {"lossy_full_canvas",
     [] {
       return test::assemble_animation(
           64, 48, 0xFF0000FF,
           {{test::encode_webp(test::make_picture(64, 48, Alpha::Opaque), {})}, {second_frame(64, 48)}});
     }},
    {"lossy_alpha_at_offset_over_red_disposed",
     [] {
       return test::assemble_animation(64, 48, 0x0000FFFF,
                                       {{test::encode_webp(test::make_picture(40, 30, Alpha::Mask), {}), 8, 6,
                                         WEBP_MUX_DISPOSE_BACKGROUND, WEBP_MUX_BLEND},
                                        {second_frame(64, 48)}});
     }},
    {"lossless_alpha_at_offset_not_blended",
     [] {
       return test::assemble_animation(
           64, 48, 0x80808080,
           {{test::encode_webp(test::make_picture(50, 20, Alpha::Bands), {.lossless = true, .exact = true}), 10, 20,
             WEBP_MUX_DISPOSE_NONE, WEBP_MUX_NO_BLEND},
            {second_frame(64, 48)}});
     }},
    {"lossless_opaque_in_the_far_corner",
     [] {
       return test::assemble_animation(
           64, 48, 0xFFFFFFFF,
           {{test::encode_webp(test::make_picture(30, 30, Alpha::Opaque), {.lossless = true}), 34, 18},
            {second_frame(64, 48)}});
     }},
};

std::vector<Input> every_input() {
  std::vector<Input> inputs;
  for (const auto& entry : std::filesystem::directory_iterator(VANTREL_COMPRESS_FIXTURES)) {
    const std::string name = entry.path().filename().string();
    inputs.push_back({name, test::fixture(name)});
  }
  for (auto& png : generated_pngs()) inputs.push_back(std::move(png));
  const auto ramp = test::make_picture(160, 120, Alpha::Ramp);
  inputs.push_back({"gen_lossy_alpha.webp", test::encode_webp(ramp, {})});
  inputs.push_back({"gen_lossless_alpha.webp", test::encode_webp(ramp, {.lossless = true, .exact = true})});
  for (const auto& a : kAnimations) inputs.push_back({std::string("gen_anim_") + a.name + ".webp", a.make()});
  return inputs;
}

TEST(SameOutput, EveryInputInBothModesAsThroughAnRgbaPicture) {
  int compared = 0;
  for (const auto& input : every_input()) {
    for (bool lossless : {false, true}) {
      const auto outcome = compress_to_webp(input.data, 82, lossless);
      if (!outcome.has_value()) continue;  // the broken fixtures
      ++compared;
      const auto want = test::reference_webp(test::reference_rgba(input.data), 82, lossless);
      EXPECT_TRUE(outcome->data == want) << input.name << (lossless ? " lossless" : " lossy") << ": "
                                         << outcome->data.size() << " bytes, the RGBA path gives " << want.size();
    }
  }
  EXPECT_GE(compared, 86);
}

TEST(SameOutput, LossyQualitiesAsThroughAnRgbaPicture) {
  // The photo-like and the transparent sources across the quality range.
  for (const auto& input : generated_pngs()) {
    for (float q : {1.0f, 50.0f, 100.0f}) {
      const auto outcome = compress_to_webp(input.data, q, false);
      ASSERT_TRUE(outcome.has_value()) << input.name;
      EXPECT_TRUE(outcome->data == test::reference_webp(test::reference_rgba(input.data), q, false))
          << input.name << " at " << q;
    }
  }
}

int run(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  std::vector<std::string> copy = args;
  argv.reserve(copy.size() + 1);
  for (auto& a : copy) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

Bytes read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Where cwebp reads other pixels than the decoders here, its file differs for that reason.
const char* why_cwebp_differs(const std::string& name, bool lossless) {
  const bool webp = name.ends_with(".webp");
  if (name.ends_with(".gif")) return "cwebp reads no GIF";
  if (name.find("16") != std::string::npos && name.ends_with(".png")) {
    return "cwebp drops the low byte of 16-bit samples; the conversion here rounds them";
  }
  if (name == "cmyk.jpg") return "cwebp reads no CMYK JPEG";
  if (webp && name.find("anim") != std::string::npos) return "cwebp reads no animation";
  if (webp && !lossless) return "cwebp decodes a WebP source straight to YUV for lossy encoding";
  return nullptr;
}

TEST(SameOutput, AsCwebpFromTheSameFile) {
  const std::string cwebp = VANTREL_CWEBP;
  ASSERT_TRUE(std::filesystem::exists(cwebp)) << "cwebp (Debian package webp) is needed: " << cwebp;
  const std::string dir = ::testing::TempDir() + "same_output_" + std::to_string(getpid());
  std::filesystem::create_directories(dir);
  int compared = 0;
  for (const auto& input : every_input()) {
    const std::string source = dir + "/" + input.name;
    std::ofstream(source, std::ios::binary)
        .write(reinterpret_cast<const char*>(input.data.data()), static_cast<std::streamsize>(input.data.size()));
    for (bool lossless : {false, true}) {
      const auto outcome = compress_to_webp(input.data, 82, lossless);
      if (!outcome.has_value() || why_cwebp_differs(input.name, lossless) != nullptr) continue;
      const std::string out = source + (lossless ? ".lossless.webp" : ".lossy.webp");
      std::vector<std::string> args = {cwebp, "-quiet"};
      if (lossless) {
        args.insert(args.end(), {"-lossless", "-q", "75"});
      } else {
        args.insert(args.end(), {"-q", "82"});
      }
      args.insert(args.end(), {source, "-o", out});
      ASSERT_EQ(run(args), 0) << "cwebp failed on " << input.name;
      ++compared;
      EXPECT_TRUE(outcome->data == read_file(out)) << input.name << (lossless ? " lossless" : " lossy");
    }
  }
  std::filesystem::remove_all(dir);
  EXPECT_GE(compared, 42);
}

class FirstFrame : public ::testing::TestWithParam<AnimationCase> {};

TEST_P(FirstFrame, IsWhatTheAnimationDecoderGives) {
  const Bytes data = GetParam().make();
  const auto ours = test::decode_to_rgba(data);
  const auto theirs = test::reference_rgba(data);
  EXPECT_EQ(ours.width, theirs.width);
  EXPECT_EQ(ours.height, theirs.height);
  EXPECT_TRUE(ours.pixels == theirs.pixels);
}

INSTANTIATE_TEST_SUITE_P(Animations, FirstFrame, ::testing::ValuesIn(kAnimations),
                         [](const auto& case_info) { return std::string(case_info.param.name); });

}  // namespace
}  // namespace vantrel::compress
