/*
 * Test helpers that produce image bytes in memory and read them back. PNG inputs are written with
 * libspng, decoding uses the pipeline's own detect_format and image_decode_by_format, and WebP
 * output is read back with libwebp. Failures are reported with non-fatal gtest checks and an empty
 * result is returned, so the test keeps running and its later checks fail on the empty value.
 */
#include "support.h"

#include <gtest/gtest.h>
#include <spng.h>
#include <webp/decode.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>

#include "compress/rgba.h"
#include "compress/signature.h"

namespace vantrel::compress::test {

std::vector<std::uint8_t> fixture(const std::string& name) {
  // The directory comes from the VANTREL_COMPRESS_FIXTURES macro, and binary mode keeps the bytes
  // untranslated. A missing file only adds a failure; the stream then yields nothing and the
  // vector is empty.
  std::ifstream in(std::string(VANTREL_COMPRESS_FIXTURES) + "/" + name, std::ios::binary);
  EXPECT_TRUE(in.good()) << "missing fixture " << name;
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::uint8_t> encode_png(std::uint32_t width, std::uint32_t height, std::uint8_t color_type,
                                     std::uint8_t bit_depth, const std::vector<std::uint8_t>& samples) {
  // The deleter frees the encoder context on every return path.
  std::unique_ptr<spng_ctx, void (*)(spng_ctx*)> ctx(spng_ctx_new(SPNG_CTX_ENCODER), spng_ctx_free);
  spng_set_option(ctx.get(), SPNG_ENCODE_TO_BUFFER, 1);
  spng_ihdr ihdr{width, height, bit_depth, color_type, 0, 0, 0};
  spng_set_ihdr(ctx.get(), &ihdr);
  // SPNG_FMT_PNG takes samples already in the PNG's own layout. SPNG_ENCODE_FINALIZE completes the
  // file, so the buffer fetched below holds a whole PNG.
  const int rc = spng_encode_image(ctx.get(), samples.data(), samples.size(), SPNG_FMT_PNG, SPNG_ENCODE_FINALIZE);
  EXPECT_EQ(rc, 0) << spng_strerror(rc);
  std::size_t len = 0;
  int err = 0;
  // The returned buffer belongs to the caller, so it is copied and then released with std::free.
  void* buf = spng_get_png_buffer(ctx.get(), &len, &err);
  std::vector<std::uint8_t> out(static_cast<std::uint8_t*>(buf), static_cast<std::uint8_t*>(buf) + len);
  std::free(buf);
  return out;
}

std::vector<std::uint8_t> flat_grey_png(std::uint32_t width, std::uint32_t height, std::uint8_t value) {
  // Colour type 0 at depth 8 is one grey byte per pixel. Widening to std::size_t before
  // multiplying keeps a size such as 70000 by 70000 from overflowing 32 bits.
  return encode_png(width, height, 0, 8, std::vector<std::uint8_t>(std::size_t{width} * height, value));
}

Rgba decode_to_rgba(const std::vector<std::uint8_t>& data) {
  DecodeOutcome outcome = image_decode_by_format(data, detect_format(data), kDecodeAllocationLimit);
  if (auto* error = (outcome ? nullptr : &outcome.error())) {
    ADD_FAILURE() << "decode failed: " << image_error_text(*error);
    return {};
  }
  const auto& image = (*outcome);
  auto rgba = convert_to_rgba8(image);
  Rgba out{image.width, image.height, {}};
  // Four bytes per pixel, counted in std::size_t, are copied out of the converted buffer.
  out.pixels.assign(rgba.get(), rgba.get() + std::size_t{image.width} * image.height * 4);
  return out;
}

Rgba webp_to_rgba(const std::vector<std::uint8_t>& webp) {
  int w = 0, h = 0;
  // WebPDecodeRGBA returns null on failure; otherwise its buffer must go back through WebPFree
  // once it has been copied.
  std::uint8_t* px = WebPDecodeRGBA(webp.data(), webp.size(), &w, &h);
  EXPECT_NE(px, nullptr) << "libwebp cannot read the output";
  if (px == nullptr) return {};
  Rgba out{static_cast<std::uint32_t>(w), static_cast<std::uint32_t>(h), {}};
  out.pixels.assign(px, px + std::size_t(w) * h * 4);
  WebPFree(px);
  return out;
}

std::string error_text_of(const CompressOutcome& outcome) {
  // For this helper a successful call is itself the failure, because it is used only where the
  // call is expected to fail.
  if (auto* error = (outcome ? nullptr : &outcome.error())) return compress_error_text(*error);
  ADD_FAILURE() << "expected a failure, got an image";
  return "";
}

WebpImage image_of(const CompressOutcome& outcome) {
  if (auto* image = (outcome ? &*outcome : nullptr)) return *image;
  ADD_FAILURE() << "expected an image, got: " << compress_error_text(outcome.error());
  return {};
}

}  // namespace vantrel::compress::test
