// WebP encoding of a packed RGBA buffer through libwebp's public encoder interface.
#pragma once

#include <webp/encode.h>

#include <cstddef>
#include <cstdint>
#include <expected>
#include <string_view>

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

// Imports the RGBA rows (stride width × 4) into a picture, validates the settings, encodes
// into a memory writer; the picture is freed on every path.
std::expected<WebpBuffer, EncodeFailure> webp_encode_image(const std::uint8_t* rgba, std::uint32_t width,
                                                          std::uint32_t height, const WebPConfig& config);

// A short readable name of a WebPEncodingError value.
std::string_view webp_error_name(int code);

}  // namespace vantrel::compress
