/*
 * Converts a decoded image of any sample layout to packed 8-bit RGB or RGBA. rows_to_encode
 * decides whether conversion is needed at all. convert_to picks one template instantiation per
 * image from the layout, and convert loops over the pixels, narrowing each sample through the
 * narrow overload for its type. Output buffers come uninitialised from allocate_pixels, and the
 * loops write every byte of them.
 */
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

// Overloading on the sample type lets the single convert template serve 8-bit, 16-bit and float
// samples.
inline std::uint8_t narrow(std::uint8_t v) { return v; }
inline std::uint8_t narrow(std::uint16_t v) { return narrow16(v); }
inline std::uint8_t narrow(float v) { return narrow_float(v); }

// One loop per layout, instantiated for each sample type, channel count and output width
// (3 or 4 bytes): no per-pixel dispatch.
template <class T, unsigned Channels, unsigned Out>
void convert(const std::uint8_t* src, std::uint8_t* dst, std::size_t pixels) {
  for (std::size_t i = 0; i < pixels; ++i, dst += Out) {
    // s counts samples, not bytes; load scales it by sizeof(T). For Rgb16 pixel 2, s is 6 and the
    // bytes read are 12 to 17.
    const std::size_t s = i * Channels;
    // Alpha stays 255 for layouts that have no alpha channel.
    std::uint8_t alpha = 255;
    if constexpr (Channels <= 2) {
      const std::uint8_t g = narrow(load<T>(src, s));
      dst[0] = g;
      dst[1] = g;
      dst[2] = g;
      if constexpr (Channels == 2) alpha = narrow(load<T>(src, s + 1));
    } else {
      dst[0] = narrow(load<T>(src, s));
      dst[1] = narrow(load<T>(src, s + 1));
      dst[2] = narrow(load<T>(src, s + 2));
      if constexpr (Channels == 4) alpha = narrow(load<T>(src, s + 3));
    }
    if constexpr (Out == 4) dst[3] = alpha;
  }
}

template <unsigned Out>
PixelBuffer convert_to(const DecodedImage& image) {
  const std::size_t pixels = std::size_t{image.width} * image.height;
  // No zeroing is needed, because the loop writes Out bytes for each of the pixels.
  PixelBuffer out = allocate_pixels(pixels * Out);
  const std::uint8_t* src = image.samples.get();
  std::uint8_t* dst = out.get();
  // Every SampleLayout enumerator has a case here, so every byte of out gets written.
  switch (image.layout) {
    case SampleLayout::Grey8: convert<std::uint8_t, 1, Out>(src, dst, pixels); break;
    case SampleLayout::GreyAlpha8: convert<std::uint8_t, 2, Out>(src, dst, pixels); break;
    case SampleLayout::Rgb8: convert<std::uint8_t, 3, Out>(src, dst, pixels); break;
    case SampleLayout::Rgba8: convert<std::uint8_t, 4, Out>(src, dst, pixels); break;
    case SampleLayout::Grey16: convert<std::uint16_t, 1, Out>(src, dst, pixels); break;
    case SampleLayout::GreyAlpha16: convert<std::uint16_t, 2, Out>(src, dst, pixels); break;
    case SampleLayout::Rgb16: convert<std::uint16_t, 3, Out>(src, dst, pixels); break;
    case SampleLayout::Rgba16: convert<std::uint16_t, 4, Out>(src, dst, pixels); break;
    case SampleLayout::RgbF32: convert<float, 3, Out>(src, dst, pixels); break;
    case SampleLayout::RgbaF32: convert<float, 4, Out>(src, dst, pixels); break;
  }
  return out;
}

}  // namespace

std::uint8_t narrow_float(float x) {
  // Any comparison with NaN is false, so NaN takes this branch.
  if (!(x < 1.0f)) return 255;  // also NaN
  // Negative values are clamped to 0 before scaling. For example, 0.5 scales to 127.5, and round
  // makes it 128.
  const float scaled = (x > 0.0f ? x : 0.0f) * 255.0f;
  return static_cast<std::uint8_t>(std::round(scaled));
}

PixelBuffer convert_to_rgba8(const DecodedImage& image) {
  // Rgba8 needs no conversion, only a separate buffer owned by the caller.
  if (image.layout == SampleLayout::Rgba8) {
    const std::size_t size = image.byte_size();
    PixelBuffer copy = allocate_pixels(size);
    if (size != 0) std::memcpy(copy.get(), image.samples.get(), size);
    return copy;
  }
  return convert_to<4>(image);
}

PixelBuffer convert_to_rgb8(const DecodedImage& image) { return convert_to<3>(image); }

PixelRows rows_to_encode(const DecodedImage& image, PixelBuffer& converted) {
  // The alpha choice follows has_alpha. For example, Grey16 has one channel, so it gets 3 output
  // channels, while GreyAlpha8 gets 4.
  PixelRows rows{image.samples.get(), image.width, image.height, has_alpha(image.layout) ? 4u : 3u};
  if (image.layout != SampleLayout::Rgb8 && image.layout != SampleLayout::Rgba8) {
    converted = rows.channels == 4 ? convert_to_rgba8(image) : convert_to_rgb8(image);
    // The rows then point into `converted`, which must outlive them. For Rgb8 and Rgba8 they point
    // into image.samples instead, so the image must outlive them.
    rows.data = converted.get();
  }
  return rows;
}

}  // namespace vantrel::compress
