// WebP through libwebp, always into buffers of our own: a still image as RGB or RGBA by its
// alpha; an animation as its first frame decoded straight onto a transparent canvas at the
// frame's offset. That is what libwebp's animation decoder gives for frame 1 (a cleared
// canvas, no blending, the background colour only advice), without its two canvases.
#include <webp/decode.h>
#include <webp/demux.h>

#include <cstring>
#include <memory>
#include <string_view>

#include "compress/decode.h"

namespace vantrel::compress {

namespace {

struct DemuxDelete {
  void operator()(WebPDemuxer* d) const { WebPDemuxDelete(d); }
};
using Demuxer = std::unique_ptr<WebPDemuxer, DemuxDelete>;

class FrameIterator {
 public:
  FrameIterator() = default;
  ~FrameIterator() { WebPDemuxReleaseIterator(&iter_); }
  FrameIterator(const FrameIterator&) = delete;
  FrameIterator& operator=(const FrameIterator&) = delete;
  WebPIterator* get() { return &iter_; }
  const WebPIterator* operator->() const { return &iter_; }

 private:
  WebPIterator iter_{};
};

class DecoderConfig {
 public:
  DecoderConfig() { WebPInitDecoderConfig(&config_); }
  ~DecoderConfig() { WebPFreeDecBuffer(&config_.output); }
  DecoderConfig(const DecoderConfig&) = delete;
  DecoderConfig& operator=(const DecoderConfig&) = delete;
  WebPDecoderConfig* get() { return &config_; }
  WebPDecoderConfig* operator->() { return &config_; }

 private:
  WebPDecoderConfig config_{};
};

ImageError webp_failure(VP8StatusCode status) {
  switch (status) {
    case VP8_STATUS_OUT_OF_MEMORY: return ImageError::memory_limit();
    case VP8_STATUS_INVALID_PARAM: return ImageError::format_error(ImageFormat::WebP, "Invalid parameter");
    case VP8_STATUS_UNSUPPORTED_FEATURE: return ImageError::unsupported_feature(ImageFormat::WebP, "of this file");
    case VP8_STATUS_SUSPENDED:
    case VP8_STATUS_NOT_ENOUGH_DATA:
      return ImageError::format_error(ImageFormat::WebP, "Not enough data, the file is truncated");
    case VP8_STATUS_USER_ABORT: return ImageError::format_error(ImageFormat::WebP, "Decoding aborted");
    case VP8_STATUS_BITSTREAM_ERROR:
    default: return ImageError::format_error(ImageFormat::WebP, "Invalid bitstream");
  }
}

// The kinds of bitstream whose working memory differs in libwebp's decoder.
enum class Coding {
  Lossy,               // VP8 alone
  LossyRawAlpha,       // VP8 with an uncompressed alpha plane
  LossyPalettedAlpha,  // VP8 with a losslessly coded alpha plane whose one transform is a palette
  LossyAlpha,          // VP8 with any other lossless alpha plane, and whatever cannot be told
  Lossless,            // VP8L
};

// What libwebp 1.2.4 allocates to decode one w × h bitstream into a buffer of ours, as
// measured with a counting allocator on files of every coding (tests/compress's memory
// test checks it against the real allocations):
// - VP8 keeps one macroblock row with its caches, about 125 bytes per column, and the
//   upsampler two rows of bytes.
// - With alpha, it reserves an alpha plane inside its frame memory and the alpha decoder
//   allocates a second one of its own: two bytes per pixel.
// - A lossless alpha plane is decoded at one byte per pixel when a palette is its only
//   transform (libwebp's encoder adds no other to a palette), else as 32-bit pixels.
// - VP8L, and alpha decoded at 32 bits, keeps the whole image as 32-bit pixels plus 17 rows
//   of cache, and its transform images; an encoder's predictor and colour transforms use
//   at least 16 × 16 blocks on large images: at most 1/32 byte per pixel.
// - Huffman tables take about 12 KiB per group of codes; 494 groups were the most seen
//   (a 12 MP 256-colour image), and the fixed share covers well over a thousand.
std::uint64_t bitstream_working_bytes(std::uint64_t w, std::uint64_t h, Coding coding) {
  constexpr std::uint64_t kFixed = kWebpFixedWorkingBytes;
  const std::uint64_t vp8 = 160 * w;
  const std::uint64_t alpha_planes = 2 * w * h;
  const std::uint64_t argb = 4 * (w * h + 17 * w) + w * h / 32 + (64u << 10);
  switch (coding) {
    case Coding::Lossy: return kFixed + vp8;
    case Coding::LossyRawAlpha: return kFixed + vp8 + alpha_planes;
    case Coding::LossyPalettedAlpha: return kFixed + vp8 + alpha_planes + w * h;
    case Coding::Lossless: return kFixed + argb;
    case Coding::LossyAlpha: break;
  }
  return kFixed + vp8 + alpha_planes + argb;
}

std::uint32_t le32(const std::uint8_t* p) {
  return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 | std::uint32_t{p[3]} << 24;
}

struct Chunk {
  std::string_view tag;
  std::span<const std::uint8_t> payload;  // cut short when the file is
};

// Calls `visit(chunk)` for each top-level chunk after the RIFF header until it returns
// false or the data ends. Only reads; libwebp does the validating.
template <class Visit>
void for_each_chunk(std::span<const std::uint8_t> data, Visit&& visit) {
  constexpr std::size_t kRiffHeader = 12, kChunkHeader = 8;
  std::size_t at = kRiffHeader;
  while (at <= data.size() && data.size() - at >= kChunkHeader) {
    const std::uint64_t size = le32(data.data() + at + 4);
    const std::size_t left = data.size() - at - kChunkHeader;
    const Chunk chunk{std::string_view(reinterpret_cast<const char*>(data.data() + at), 4),
                      data.subspan(at + kChunkHeader, size < left ? static_cast<std::size_t>(size) : left)};
    if (!visit(chunk) || size > left) return;
    at += kChunkHeader + static_cast<std::size_t>(size) + (size & 1);
  }
}

// An ALPH payload: one header byte (compression in its low two bits), then for lossless
// compression a VP8L stream without its header, whose first bit says a transform follows and
// whose next two give its type (3: colour indexing).
Coding alpha_coding(std::span<const std::uint8_t> alph) {
  if (alph.empty()) return Coding::LossyAlpha;
  if ((alph[0] & 3) == 0) return Coding::LossyRawAlpha;
  if (alph.size() >= 2 && (alph[1] & 1) != 0 && ((alph[1] >> 1) & 3) == 3) return Coding::LossyPalettedAlpha;
  return Coding::LossyAlpha;
}

Coding still_coding(std::span<const std::uint8_t> data, const WebPBitstreamFeatures& f) {
  if (f.format == 2) return Coding::Lossless;
  if (f.format != 1) return Coding::LossyAlpha;
  if (!f.has_alpha) return Coding::Lossy;
  // libwebp takes the last ALPH chunk before the image chunk.
  Coding coding = Coding::LossyAlpha;
  for_each_chunk(data, [&](const Chunk& chunk) {
    if (chunk.tag == "ALPH") coding = alpha_coding(chunk.payload);
    return chunk.tag != "VP8 " && chunk.tag != "VP8L";
  });
  return coding;
}

// A frame's bitstream as the demuxer hands it: an ALPH chunk and its VP8 chunk, or one
// VP8 or VP8L chunk, each with its eight-byte header.
Coding fragment_coding(const WebPData& fragment) {
  if (fragment.size < 8) return Coding::LossyAlpha;
  const std::string_view tag(reinterpret_cast<const char*>(fragment.bytes), 4);
  if (tag == "VP8L") return Coding::Lossless;
  if (tag == "VP8 ") return Coding::Lossy;
  if (tag == "ALPH") return alpha_coding({fragment.bytes + 8, fragment.size - 8});
  return Coding::LossyAlpha;
}

// The demuxer keeps one record of under 128 bytes for each top-level chunk.
std::uint64_t demuxer_bytes(std::span<const std::uint8_t> data) {
  std::uint64_t chunks = 0;
  for_each_chunk(data, [&](const Chunk&) { return ++chunks, true; });
  return 64 * 1024 + 128 * chunks;
}

bool fits(std::uint64_t samples, std::uint64_t working, std::uint64_t limit) {
  return samples <= limit && working <= limit - samples;
}

DecodeOutcome decode_still(std::span<const std::uint8_t> data, const WebPBitstreamFeatures& f, std::uint64_t limit) {
  const auto w = static_cast<std::uint32_t>(f.width);
  const auto h = static_cast<std::uint32_t>(f.height);
  const SampleLayout layout = f.has_alpha ? SampleLayout::Rgba8 : SampleLayout::Rgb8;
  const auto bytes = sample_bytes_within(w, h, layout, limit);
  if (!bytes || !fits(*bytes, bitstream_working_bytes(w, h, still_coding(data, f)), limit)) {
    return refuse(ImageError::memory_limit());
  }

  DecodedImage image = allocate_image(w, h, layout);
  DecoderConfig config;
  config->output.colorspace = f.has_alpha ? MODE_RGBA : MODE_RGB;
  config->output.is_external_memory = 1;
  config->output.u.RGBA.rgba = image.samples.get();
  config->output.u.RGBA.stride = static_cast<int>(image.row_bytes());
  config->output.u.RGBA.size = image.byte_size();
  const VP8StatusCode status = WebPDecode(data.data(), data.size(), config.get());
  if (status != VP8_STATUS_OK) return refuse(webp_failure(status));
  return image;
}

// Clears the canvas around the frame rectangle; the frame's decode writes every pixel inside.
void clear_outside(DecodedImage& canvas, std::size_t x, std::size_t y, std::size_t w, std::size_t h) {
  const std::size_t row = canvas.row_bytes();
  std::uint8_t* p = canvas.samples.get();
  std::memset(p, 0, y * row);
  for (std::size_t r = y; r < y + h; ++r) {
    std::memset(p + r * row, 0, x * 4);
    std::memset(p + r * row + (x + w) * 4, 0, row - (x + w) * 4);
  }
  std::memset(p + (y + h) * row, 0, (canvas.height - y - h) * row);
}

DecodeOutcome decode_animation(std::span<const std::uint8_t> data, const WebPBitstreamFeatures& f,
                               std::uint64_t limit) {
  // The canvas is the whole of our samples; the demuxer's records and the first frame's
  // decoding are what libwebp adds.
  const auto canvas_w = static_cast<std::uint32_t>(f.width);
  const auto canvas_h = static_cast<std::uint32_t>(f.height);
  const auto bytes = sample_bytes_within(canvas_w, canvas_h, SampleLayout::Rgba8, limit);
  const std::uint64_t demux_bytes = demuxer_bytes(data);
  if (!bytes || !fits(*bytes, demux_bytes, limit)) return refuse(ImageError::memory_limit());

  const WebPData webp{data.data(), data.size()};
  Demuxer demux(WebPDemux(&webp));
  if (!demux) return refuse(ImageError::format_error(ImageFormat::WebP, "Invalid animation container"));
  FrameIterator frame;
  if (!WebPDemuxGetFrame(demux.get(), 1, frame.get())) {
    return refuse(ImageError::format_error(ImageFormat::WebP, "The animation holds no frame"));
  }
  const auto x = static_cast<std::size_t>(frame->x_offset);
  const auto y = static_cast<std::size_t>(frame->y_offset);
  const auto w = static_cast<std::size_t>(frame->width);
  const auto h = static_cast<std::size_t>(frame->height);
  // The demuxer has checked this; the decode below writes inside the rectangle only.
  if (WebPDemuxGetI(demux.get(), WEBP_FF_CANVAS_WIDTH) != canvas_w ||
      WebPDemuxGetI(demux.get(), WEBP_FF_CANVAS_HEIGHT) != canvas_h || frame->x_offset < 0 || frame->y_offset < 0 ||
      w == 0 || h == 0 || x + w > canvas_w || y + h > canvas_h) {
    return refuse(ImageError::format_error(ImageFormat::WebP, "Invalid animation"));
  }
  if (!fits(*bytes, demux_bytes + bitstream_working_bytes(w, h, fragment_coding(frame->fragment)), limit)) {
    return refuse(ImageError::memory_limit());
  }

  DecodedImage image = allocate_image(canvas_w, canvas_h, SampleLayout::Rgba8);
  clear_outside(image, x, y, w, h);
  DecoderConfig config;
  config->output.colorspace = MODE_RGBA;
  config->output.is_external_memory = 1;
  config->output.u.RGBA.rgba = image.samples.get() + y * image.row_bytes() + x * 4;
  config->output.u.RGBA.stride = static_cast<int>(image.row_bytes());
  config->output.u.RGBA.size = image.row_bytes() * h;
  if (WebPDecode(frame->fragment.bytes, frame->fragment.size, config.get()) != VP8_STATUS_OK) {
    return refuse(ImageError::format_error(ImageFormat::WebP, "The first frame could not be decoded"));
  }
  return image;
}

}  // namespace

DecodeOutcome decode_webp(std::span<const std::uint8_t> data, std::uint64_t limit) {
  WebPBitstreamFeatures features{};
  const VP8StatusCode status = WebPGetFeatures(data.data(), data.size(), &features);
  if (status != VP8_STATUS_OK) return refuse(webp_failure(status));
  if (features.has_animation) return decode_animation(data, features, limit);
  return decode_still(data, features, limit);
}

}  // namespace vantrel::compress
