// PNG through libspng. Palettes, depths below 8 bits and tRNS are expanded by libspng;
// 16-bit samples are kept so the conversion to 8 bits applies its own rounding.
// No gamma and no colour profile are applied.
#include <spng.h>

#include <memory>

#include "compress/decode.h"

namespace vantrel::compress {

namespace {

struct SpngCtxFree {
  void operator()(spng_ctx* ctx) const { spng_ctx_free(ctx); }
};
using SpngCtx = std::unique_ptr<spng_ctx, SpngCtxFree>;

constexpr std::uint8_t kGrey = 0, kTruecolor = 2, kIndexed = 3, kGreyAlpha = 4, kTruecolorAlpha = 6;

// Besides a few rows, libspng holds its zlib state and small chunk data; this covers them.
constexpr std::uint64_t kSpngFixedOverhead = 256 * 1024;

ImageError spng_failure(int code) {
  switch (code) {
    case SPNG_EMEM:
    case SPNG_ECHUNK_LIMITS: return ImageError::memory_limit();
    case SPNG_EOF:
    case SPNG_IO_EOF: return ImageError::format_error(ImageFormat::Png, "unexpected end of file");
    default: return ImageError::format_error(ImageFormat::Png, spng_strerror(code));
  }
}

struct Target {
  SampleLayout layout;
  int fmt;    // spng_format
  int flags;  // spng_decode_flags
};

// The layout the file's samples expand to, and how libspng is asked for it.
Target target_for(const spng_ihdr& ihdr, bool has_trns) {
  const bool deep = ihdr.bit_depth == 16;
  switch (ihdr.color_type) {
    case kGrey:
      if (has_trns)
        return deep ? Target{SampleLayout::GreyAlpha16, SPNG_FMT_GA16, SPNG_DECODE_TRNS}
                    : Target{SampleLayout::GreyAlpha8, SPNG_FMT_GA8, SPNG_DECODE_TRNS};
      return deep ? Target{SampleLayout::Grey16, SPNG_FMT_PNG, 0} : Target{SampleLayout::Grey8, SPNG_FMT_G8, 0};
    case kTruecolor:
      if (has_trns)
        return deep ? Target{SampleLayout::Rgba16, SPNG_FMT_RGBA16, SPNG_DECODE_TRNS}
                    : Target{SampleLayout::Rgba8, SPNG_FMT_RGBA8, SPNG_DECODE_TRNS};
      return {deep ? SampleLayout::Rgb16 : SampleLayout::Rgb8, SPNG_FMT_PNG, 0};
    case kIndexed:
      if (has_trns) return {SampleLayout::Rgba8, SPNG_FMT_RGBA8, SPNG_DECODE_TRNS};
      return {SampleLayout::Rgb8, SPNG_FMT_RGB8, 0};
    case kGreyAlpha: return {deep ? SampleLayout::GreyAlpha16 : SampleLayout::GreyAlpha8, SPNG_FMT_PNG, 0};
    case kTruecolorAlpha:
    default: return {deep ? SampleLayout::Rgba16 : SampleLayout::Rgba8, SPNG_FMT_PNG, 0};
  }
}

unsigned file_channels(std::uint8_t color_type) {
  switch (color_type) {
    case kTruecolor: return 3;
    case kGreyAlpha: return 2;
    case kTruecolorAlpha: return 4;
    default: return 1;
  }
}

// libspng keeps two scanlines of the file's own format and one output row while decoding.
std::uint64_t row_working_bytes(const spng_ihdr& ihdr, SampleLayout layout) {
  const std::uint64_t bits = std::uint64_t{ihdr.width} * file_channels(ihdr.color_type) * ihdr.bit_depth;
  const std::uint64_t scanline = (bits + 7) / 8 + 1;
  return 2 * scanline + std::uint64_t{ihdr.width} * bytes_per_pixel(layout) + kSpngFixedOverhead;
}

}  // namespace

DecodeOutcome decode_png(std::span<const std::uint8_t> data, std::uint64_t limit) {
  SpngCtx ctx(spng_ctx_new(0));
  if (!ctx) return refuse(ImageError::memory_limit());
  if (int rc = spng_set_png_buffer(ctx.get(), data.data(), data.size())) return refuse(spng_failure(rc));

  // Reads the signature and IHDR only.
  spng_ihdr ihdr{};
  if (int rc = spng_get_ihdr(ctx.get(), &ihdr)) return refuse(spng_failure(rc));

  // Before the chunks ahead of the image data are read, the samples (as if there were no tRNS)
  // and the row buffers are counted; the chunks libspng stores get what is left.
  const Target plain = target_for(ihdr, false);
  const auto plain_bytes = sample_bytes_within(ihdr.width, ihdr.height, plain.layout, limit);
  const std::uint64_t rows = row_working_bytes(ihdr, plain.layout);
  if (!plain_bytes || *plain_bytes + rows > limit) return refuse(ImageError::memory_limit());
  const std::uint64_t cache = limit - *plain_bytes - rows;
  const std::uint64_t chunk = cache < 0x7FFFFFFF ? cache : 0x7FFFFFFF;
  spng_set_chunk_limits(ctx.get(), static_cast<std::size_t>(chunk), static_cast<std::size_t>(cache));

  spng_trns trns{};
  const int trns_rc = spng_get_trns(ctx.get(), &trns);
  if (trns_rc != 0 && trns_rc != SPNG_ECHUNKAVAIL) return refuse(spng_failure(trns_rc));
  const bool has_trns = trns_rc == 0 && ihdr.color_type != kGreyAlpha && ihdr.color_type != kTruecolorAlpha;

  const Target target = has_trns ? target_for(ihdr, true) : plain;
  const auto bytes = sample_bytes_within(ihdr.width, ihdr.height, target.layout, limit);
  if (!bytes || *bytes + row_working_bytes(ihdr, target.layout) > limit) return refuse(ImageError::memory_limit());

  std::size_t spng_size = 0;
  if (int rc = spng_decoded_image_size(ctx.get(), target.fmt, &spng_size)) return refuse(spng_failure(rc));
  if (spng_size != *bytes) return refuse(ImageError::format_error(ImageFormat::Png, "unexpected decoded image size"));

  DecodedImage image = allocate_image(ihdr.width, ihdr.height, target.layout);
  if (int rc = spng_decode_image(ctx.get(), image.samples.get(), spng_size, target.fmt, target.flags)) {
    return refuse(spng_failure(rc));
  }
  return image;
}

}  // namespace vantrel::compress
