// WebP through libwebp: a still image as RGB or RGBA by its alpha, an animation through
// libwebpdemux's animation decoder, whose first frame comes composed at canvas size.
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

struct AnimDecoderDelete {
  void operator()(WebPAnimDecoder* d) const { WebPAnimDecoderDelete(d); }
};
using AnimDecoder = std::unique_ptr<WebPAnimDecoder, AnimDecoderDelete>;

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
    case VP8_STATUS_NOT_ENOUGH_DATA: return ImageError::format_error(ImageFormat::WebP, "Not enough data, the file is truncated");
    case VP8_STATUS_USER_ABORT: return ImageError::format_error(ImageFormat::WebP, "Decoding aborted");
    case VP8_STATUS_BITSTREAM_ERROR:
    default: return ImageError::format_error(ImageFormat::WebP, "Invalid bitstream");
  }
}

enum class Coding { Lossy, LossyAlpha, Lossless, Unknown };

// What libwebp itself allocates to decode one w × h bitstream besides the output: lossless
// keeps the whole image as 32-bit pixels plus cache rows; lossy alpha keeps a full alpha
// plane and, in the worst case, a 32-bit lossless buffer to decode it; lossy colour needs
// only macroblock rows. Small tables are covered by the fixed share.
std::uint64_t bitstream_working_bytes(std::uint64_t w, std::uint64_t h, Coding coding) {
  constexpr std::uint64_t kFixed = 1024 * 1024;
  const std::uint64_t rows = 256 * w + kFixed;
  switch (coding) {
    case Coding::Lossy: return rows;
    case Coding::Lossless: return 4 * w * h + 4 * 17 * w + rows;
    case Coding::LossyAlpha:
    case Coding::Unknown: return 5 * w * h + 4 * 17 * w + rows;
  }
  return 5 * w * h + rows;
}

Coding still_coding(const WebPBitstreamFeatures& f) {
  if (f.format == 2) return Coding::Lossless;
  if (f.format == 1) return f.has_alpha ? Coding::LossyAlpha : Coding::Lossy;
  return Coding::Unknown;
}

Coding fragment_coding(const WebPData& fragment) {
  if (fragment.size < 4) return Coding::Unknown;
  const std::string_view tag(reinterpret_cast<const char*>(fragment.bytes), 4);
  if (tag == "VP8L") return Coding::Lossless;
  if (tag == "ALPH") return Coding::LossyAlpha;
  if (tag == "VP8 ") return Coding::Lossy;
  return Coding::Unknown;
}

DecodeOutcome decode_still(std::span<const std::uint8_t> data, const WebPBitstreamFeatures& f,
                           std::uint64_t limit) {
  const auto w = static_cast<std::uint32_t>(f.width);
  const auto h = static_cast<std::uint32_t>(f.height);
  const SampleLayout layout = f.has_alpha ? SampleLayout::Rgba8 : SampleLayout::Rgb8;
  const auto bytes = sample_bytes_within(w, h, layout, limit);
  if (!bytes || *bytes + bitstream_working_bytes(w, h, still_coding(f)) > limit) return refuse(ImageError::memory_limit());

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

DecodeOutcome decode_animation(std::span<const std::uint8_t> data, std::uint64_t limit) {
  const WebPData webp{data.data(), data.size()};
  Demuxer demux(WebPDemux(&webp));
  if (!demux) return refuse(ImageError::format_error(ImageFormat::WebP, "Invalid animation container"));
  const std::uint32_t w = WebPDemuxGetI(demux.get(), WEBP_FF_CANVAS_WIDTH);
  const std::uint32_t h = WebPDemuxGetI(demux.get(), WEBP_FF_CANVAS_HEIGHT);
  FrameIterator frame;
  if (!WebPDemuxGetFrame(demux.get(), 1, frame.get())) {
    return refuse(ImageError::format_error(ImageFormat::WebP, "The animation holds no frame"));
  }

  // The animation decoder keeps two canvases of its own and decodes each frame into one.
  const auto bytes = sample_bytes_within(w, h, SampleLayout::Rgba8, limit);
  if (!bytes) return refuse(ImageError::memory_limit());
  const std::uint64_t working =
      2 * *bytes + bitstream_working_bytes(static_cast<std::uint32_t>(frame->width),
                                           static_cast<std::uint32_t>(frame->height), fragment_coding(frame->fragment));
  if (*bytes + working > limit) return refuse(ImageError::memory_limit());

  WebPAnimDecoderOptions options;
  if (!WebPAnimDecoderOptionsInit(&options)) return refuse(ImageError::format_error(ImageFormat::WebP, "Decoder unavailable"));
  options.color_mode = MODE_RGBA;
  options.use_threads = 0;
  AnimDecoder decoder(WebPAnimDecoderNew(&webp, &options));
  if (!decoder) return refuse(ImageError::format_error(ImageFormat::WebP, "Invalid animation"));
  WebPAnimInfo info{};
  if (!WebPAnimDecoderGetInfo(decoder.get(), &info) || info.canvas_width != w || info.canvas_height != h) {
    return refuse(ImageError::format_error(ImageFormat::WebP, "Invalid animation"));
  }
  std::uint8_t* canvas = nullptr;
  int timestamp = 0;
  if (!WebPAnimDecoderGetNext(decoder.get(), &canvas, &timestamp) || canvas == nullptr) {
    return refuse(ImageError::format_error(ImageFormat::WebP, "The first frame could not be decoded"));
  }
  DecodedImage image = allocate_image(w, h, SampleLayout::Rgba8);
  std::memcpy(image.samples.get(), canvas, image.byte_size());
  return image;
}

}  // namespace

DecodeOutcome decode_webp(std::span<const std::uint8_t> data, std::uint64_t limit) {
  WebPBitstreamFeatures features{};
  const VP8StatusCode status = WebPGetFeatures(data.data(), data.size(), &features);
  if (status != VP8_STATUS_OK) return refuse(webp_failure(status));
  if (features.has_animation) return decode_animation(data, limit);
  return decode_still(data, features, limit);
}

}  // namespace vantrel::compress
