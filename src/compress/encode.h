// WebP encoding of packed 8-bit RGB or RGBA rows through libwebp's public encoder interface.
#pragma once

#include <webp/encode.h>

#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <string_view>

#include "compress/pixel_rows.h"

namespace vantrel::compress {

// The encoder ABI this code is written against; libwebp accepts any 2.x.
inline constexpr int kWebpEncoderAbi = 0x0209;

// libwebp's output buffer, released with WebPFree.
class WebpBuffer {
 public:
  WebpBuffer() = default;
  WebpBuffer(std::uint8_t* mem, std::size_t size) : mem_(mem), size_(size) {}
  ~WebpBuffer() { reset(); }
  WebpBuffer(WebpBuffer&& other) noexcept : mem_(other.mem_), size_(other.size_) {
    other.mem_ = nullptr;
    other.size_ = 0;
  }
  WebpBuffer& operator=(WebpBuffer&& other) noexcept;
  WebpBuffer(const WebpBuffer&) = delete;
  WebpBuffer& operator=(const WebpBuffer&) = delete;

  const std::uint8_t* data() const { return mem_; }
  std::size_t size() const { return size_; }
  void reset();

 private:
  std::uint8_t* mem_ = nullptr;
  std::size_t size_ = 0;
};

// libwebp's WebPEncodingError value of a failure.
struct EncodeFailure {
  int code = 0;
};

// The default preset at 75, then: lossless → quality 75 and no alpha compression (the
// argument is unused); lossy → quality clamped to 1..100 and alpha compression on.
// Fails only when the linked libwebp has another major ABI.
std::expected<WebPConfig, EncodeFailure> make_encoder_config(float quality, bool lossless);

struct PictureFree {
  void operator()(WebPPicture* picture) const;
};
// A libwebp picture holding its own copy of the pixels, so the rows it came from can go.
using WebpPicture = std::unique_ptr<WebPPicture, PictureFree>;

// Imports the rows the way each encoder works on them, as cwebp does: for lossy encoding
// straight into YUV 4:2:0 planes (and an alpha plane when some pixel is not opaque), for
// lossless into ARGB. libwebp gives the same file as from an ARGB picture converted when
// encoding. A failed import leaves the picture empty and shows up as a failure of
// webp_encode_picture; only a libwebp of another major ABI fails here.
std::expected<WebpPicture, EncodeFailure> webp_import_picture(const PixelRows& rows, bool lossless);

// Validates the settings and encodes into a memory writer. `config.lossless` must be the
// mode the picture was imported for.
std::expected<WebpBuffer, EncodeFailure> webp_encode_picture(WebPPicture& picture, const WebPConfig& config);

// Both steps, for rows that outlive the call anyway.
std::expected<WebpBuffer, EncodeFailure> webp_encode_image(const PixelRows& rows, const WebPConfig& config);

// A short readable name of a WebPEncodingError value.
std::string_view webp_error_name(int code);

}  // namespace vantrel::compress
