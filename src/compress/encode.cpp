/*
 * Encodes packed 8-bit rows to WebP in two steps. webp_import_picture copies the rows into a
 * libwebp picture, and webp_encode_picture encodes that picture with a config from
 * make_encoder_config. Output goes through a local MemoryWriter, whose buffer passes to a
 * WebpBuffer only on success. Any libwebp failure comes back as an EncodeFailure carrying its
 * WebPEncodingError code, and webp_error_name turns that code into text.
 */
#include "compress/encode.h"

#include <cmath>

namespace vantrel::compress {

// The self-check matters: without it, reset() would free the buffer this object is about to take
// from itself.
WebpBuffer& WebpBuffer::operator=(WebpBuffer&& other) noexcept {
  if (this != &other) {
    reset();
    mem_ = other.mem_;
    size_ = other.size_;
    other.mem_ = nullptr;
    other.size_ = 0;
  }
  return *this;
}

// Afterwards the buffer is empty, so a second reset, the destructor or a later move assignment
// frees nothing twice.
void WebpBuffer::reset() {
  if (mem_ != nullptr) WebPFree(mem_);
  mem_ = nullptr;
  size_ = 0;
}

// Both steps are needed: WebPPictureFree releases only the planes libwebp allocated inside the
// picture, and delete releases the struct made with new in webp_import_picture.
void PictureFree::operator()(WebPPicture* picture) const {
  WebPPictureFree(picture);
  delete picture;
}

namespace {

// The writer's buffer belongs to libwebp until it is handed on or released.
class MemoryWriter {
 public:
  // If release() is never called, for example after a failed encode, the destructor frees whatever
  // libwebp wrote.
  MemoryWriter() { WebPMemoryWriterInit(&writer_); }
  ~MemoryWriter() { WebPFree(writer_.mem); }
  MemoryWriter(const MemoryWriter&) = delete;
  MemoryWriter& operator=(const MemoryWriter&) = delete;
  WebPMemoryWriter* get() { return &writer_; }
  // Clearing mem hands ownership to the returned WebpBuffer, so this writer's destructor then
  // frees nothing.
  WebpBuffer release() {
    WebpBuffer out(writer_.mem, writer_.size);
    writer_.mem = nullptr;
    writer_.size = 0;
    writer_.max_size = 0;
    return out;
  }

 private:
  WebPMemoryWriter writer_{};
};

}  // namespace

// WebPConfigInitInternal checks the caller's ABI against the linked library and fails only on a
// mismatch.
std::expected<WebPConfig, EncodeFailure> make_encoder_config(float quality, bool lossless) {
  WebPConfig config;
  if (!WebPConfigInitInternal(&config, WEBP_PRESET_DEFAULT, 75.0f, kWebpEncoderAbi))
    return std::unexpected(EncodeFailure{VP8_ENC_ERROR_INVALID_CONFIGURATION});
  if (lossless) {
    config.lossless = 1;
    config.quality = 75.0f;
    config.alpha_compression = 0;
  } else {
    config.lossless = 0;
    config.alpha_compression = 1;
    // Larger of 1 and the argument, then smaller of 100 and that (infinities included).
    float q = quality < 1.0f ? 1.0f : quality;
    // For example, 0.5 becomes 1 and 250 becomes 100. NaN fails both comparisons and passes
    // through unchanged, and webp_encode_picture then refuses it.
    q = q > 100.0f ? 100.0f : q;
    config.quality = q;
  }
  return config;
}

std::expected<WebpPicture, EncodeFailure> webp_import_picture(const PixelRows& rows, bool lossless) {
  // The picture is zero-initialised and made with new so that PictureFree's delete matches its
  // allocation.
  WebpPicture picture(new WebPPicture{});
  if (!WebPPictureInitInternal(picture.get(), kWebpEncoderAbi)) {
    return std::unexpected(EncodeFailure{VP8_ENC_ERROR_INVALID_CONFIGURATION});
  }
  // The lossy encoder works on YUV and the lossless one on ARGB; importing into the form the
  // encoder uses spares libwebp a whole-image copy and its conversion.
  picture->use_argb = lossless ? 1 : 0;
  picture->width = static_cast<int>(rows.width);
  picture->height = static_cast<int>(rows.height);
  // The stride is width × channels with no padding, so 1000 RGBA pixels give 4000 bytes per row.
  const int stride = static_cast<int>(rows.stride());
  // A failed import leaves the picture empty; WebPEncode then reports it.
  if (rows.channels == 3) {
    (void)WebPPictureImportRGB(picture.get(), rows.data, stride);
  } else {
    (void)WebPPictureImportRGBA(picture.get(), rows.data, stride);
  }
  return picture;
}

std::expected<WebpBuffer, EncodeFailure> webp_encode_picture(WebPPicture& picture, const WebPConfig& config) {
  // libwebp's own check lets a NaN quality through; it is no setting either.
  if (!WebPValidateConfig(&config) || std::isnan(config.quality)) {
    return std::unexpected(EncodeFailure{VP8_ENC_ERROR_INVALID_CONFIGURATION});
  }

  MemoryWriter writer;
  // The writer is attached only for this one call.
  picture.writer = WebPMemoryWrite;
  picture.custom_ptr = writer.get();
  const int ok = WebPEncode(&config, &picture);
  // These are cleared before returning because the picture outlives this function, while the
  // writer is a local that is destroyed on return.
  picture.writer = nullptr;
  picture.custom_ptr = nullptr;
  // On failure the writer's destructor frees any partial output.
  if (!ok) return std::unexpected(EncodeFailure{picture.error_code});
  return writer.release();
}

std::expected<WebpBuffer, EncodeFailure> webp_encode_image(const PixelRows& rows, const WebPConfig& config) {
  // The import mode is taken from the config, which keeps the picture's form and the encoder's
  // mode consistent.
  auto picture = webp_import_picture(rows, config.lossless != 0);
  if (!picture) return std::unexpected(picture.error());
  return webp_encode_picture(**picture, config);
}

std::string_view webp_error_name(int code) {
  // Codes that have no case here, including values from a newer libwebp, fall to "unknown error".
  switch (code) {
    case VP8_ENC_OK: return "no error";
    case VP8_ENC_ERROR_OUT_OF_MEMORY: return "out of memory";
    case VP8_ENC_ERROR_BITSTREAM_OUT_OF_MEMORY: return "out of memory while flushing the bitstream";
    case VP8_ENC_ERROR_NULL_PARAMETER: return "missing picture data";
    case VP8_ENC_ERROR_INVALID_CONFIGURATION: return "invalid configuration";
    case VP8_ENC_ERROR_BAD_DIMENSION: return "bad picture dimension";
    case VP8_ENC_ERROR_PARTITION0_OVERFLOW: return "partition 0 overflow";
    case VP8_ENC_ERROR_PARTITION_OVERFLOW: return "partition overflow";
    case VP8_ENC_ERROR_BAD_WRITE: return "bad write";
    case VP8_ENC_ERROR_FILE_TOO_BIG: return "file too big";
    case VP8_ENC_ERROR_USER_ABORT: return "user abort";
    default: return "unknown error";
  }
}

}  // namespace vantrel::compress
