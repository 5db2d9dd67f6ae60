#include "compress/rgba.h"

#include <cmath>
#include <cstring>

namespace vantrel::compress {

namespace {

// Samples wider than a byte are read through memcpy so that the byte buffer needs no
// particular alignment or type; compilers turn it into a plain load.
template <class T>
inline T load(const std::uint8_t* p, std::size_t index) {
  T v;
  std::memcpy(&v, p + index * sizeof(T), sizeof(T));
  return v;
}

inline std::uint8_t narrow(std::uint8_t v) { return v; }
inline std::uint8_t narrow(std::uint16_t v) { return narrow16(v); }
inline std::uint8_t narrow(float v) { return narrow_float(v); }

// One loop per layout, instantiated for each sample type and channel count: no per-pixel
// dispatch.
template <class T, unsigned Channels>
void convert(const std::uint8_t* src, std::uint8_t* dst, std::size_t pixels) {
  for (std::size_t i = 0; i < pixels; ++i, dst += 4) {
    const std::size_t s = i * Channels;
    if constexpr (Channels == 1) {
      const std::uint8_t g = narrow(load<T>(src, s));
      dst[0] = g;
      dst[1] = g;
      dst[2] = g;
      dst[3] = 255;
    } else if constexpr (Channels == 2) {
      const std::uint8_t g = narrow(load<T>(src, s));
      dst[0] = g;
      dst[1] = g;
      dst[2] = g;
      dst[3] = narrow(load<T>(src, s + 1));
    } else if constexpr (Channels == 3) {
      dst[0] = narrow(load<T>(src, s));
      dst[1] = narrow(load<T>(src, s + 1));
      dst[2] = narrow(load<T>(src, s + 2));
      dst[3] = 255;
    } else {
      dst[0] = narrow(load<T>(src, s));
      dst[1] = narrow(load<T>(src, s + 1));
      dst[2] = narrow(load<T>(src, s + 2));
      dst[3] = narrow(load<T>(src, s + 3));
    }
  }
}

}  // namespace

std::uint8_t narrow_float(float x) {
  if (!(x < 1.0f)) return 255;  // also NaN
  const float scaled = (x > 0.0f ? x : 0.0f) * 255.0f;
  return static_cast<std::uint8_t>(std::round(scaled));
}

PixelBuffer convert_to_rgba8(const DecodedImage& image) {
  const std::size_t pixels = std::size_t{image.width} * image.height;
  PixelBuffer rgba = allocate_pixels(pixels * 4);
  const std::uint8_t* src = image.samples.get();
  std::uint8_t* dst = rgba.get();
  switch (image.layout) {
    case SampleLayout::Rgba8:
      if (pixels != 0) std::memcpy(dst, src, pixels * 4);
      break;
    case SampleLayout::Grey8: convert<std::uint8_t, 1>(src, dst, pixels); break;
    case SampleLayout::GreyAlpha8: convert<std::uint8_t, 2>(src, dst, pixels); break;
    case SampleLayout::Rgb8: convert<std::uint8_t, 3>(src, dst, pixels); break;
    case SampleLayout::Grey16: convert<std::uint16_t, 1>(src, dst, pixels); break;
    case SampleLayout::GreyAlpha16: convert<std::uint16_t, 2>(src, dst, pixels); break;
    case SampleLayout::Rgb16: convert<std::uint16_t, 3>(src, dst, pixels); break;
    case SampleLayout::Rgba16: convert<std::uint16_t, 4>(src, dst, pixels); break;
    case SampleLayout::RgbF32: convert<float, 3>(src, dst, pixels); break;
    case SampleLayout::RgbaF32: convert<float, 4>(src, dst, pixels); break;
  }
  return rgba;
}

}  // namespace vantrel::compress
