// A decoded image before conversion: its size, sample layout and samples.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

namespace vantrel::compress {

// Palettes and depths below 8 bits are expanded by the decoders, so no layout holds indices.
enum class SampleLayout {
  Grey8,
  GreyAlpha8,
  Rgb8,
  Rgba8,
  Grey16,
  GreyAlpha16,
  Rgb16,
  Rgba16,
  RgbF32,
  RgbaF32,
};

constexpr unsigned channel_count(SampleLayout layout) {
  switch (layout) {
    case SampleLayout::Grey8:
    case SampleLayout::Grey16: return 1;
    case SampleLayout::GreyAlpha8:
    case SampleLayout::GreyAlpha16: return 2;
    case SampleLayout::Rgb8:
    case SampleLayout::Rgb16:
    case SampleLayout::RgbF32: return 3;
    case SampleLayout::Rgba8:
    case SampleLayout::Rgba16:
    case SampleLayout::RgbaF32: return 4;
  }
  return 4;
}

constexpr unsigned bytes_per_sample(SampleLayout layout) {
  switch (layout) {
    case SampleLayout::Grey8:
    case SampleLayout::GreyAlpha8:
    case SampleLayout::Rgb8:
    case SampleLayout::Rgba8: return 1;
    case SampleLayout::Grey16:
    case SampleLayout::GreyAlpha16:
    case SampleLayout::Rgb16:
    case SampleLayout::Rgba16: return 2;
    case SampleLayout::RgbF32:
    case SampleLayout::RgbaF32: return 4;
  }
  return 4;
}

constexpr unsigned bytes_per_pixel(SampleLayout layout) { return channel_count(layout) * bytes_per_sample(layout); }

// Pixel memory. Large buffers are asked for in transparent huge pages: first touching
// hundreds of megabytes page by page costs more than the conversion itself.
struct FreePixels {
  void operator()(std::uint8_t* p) const;
};
using PixelBuffer = std::unique_ptr<std::uint8_t[], FreePixels>;

// Uninitialised unless `zeroed`. Without memory for it the process ends, as for
// any other allocation: the decoders' limits keep every request within 512 MiB.
PixelBuffer allocate_pixels(std::size_t size, bool zeroed = false);

// Rows follow each other with no padding; 16-bit and float samples are in host order.
struct DecodedImage {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  SampleLayout layout = SampleLayout::Rgba8;
  PixelBuffer samples;

  std::size_t row_bytes() const { return std::size_t{width} * bytes_per_pixel(layout); }
  std::size_t byte_size() const { return row_bytes() * height; }
};

// Every decode may allocate at most this much: the samples plus the decoder's own working memory.
inline constexpr std::uint64_t kDecodeAllocationLimit = 536'870'912;  // 512 MiB

// Size of the samples of a width × height image, or nothing when it is over `limit` (equal passes).
std::optional<std::uint64_t> sample_bytes_within(std::uint32_t width, std::uint32_t height, SampleLayout layout,
                                                 std::uint64_t limit);

// The sample buffer is left uninitialised unless `zeroed`: the decoders overwrite every byte.
DecodedImage allocate_image(std::uint32_t width, std::uint32_t height, SampleLayout layout, bool zeroed = false);

}  // namespace vantrel::compress
