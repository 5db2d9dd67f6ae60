#include "compress/decoded_image.h"

#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "base/allocation.h"

namespace vantrel::compress {

std::optional<std::uint64_t> sample_bytes_within(std::uint32_t width, std::uint32_t height, SampleLayout layout,
                                                 std::uint64_t limit) {
  // width × height fits in 64 bits; multiplying by the pixel size might not, so compare first.
  const std::uint64_t pixels = std::uint64_t{width} * height;
  const std::uint64_t bpp = bytes_per_pixel(layout);
  if (pixels > limit / bpp) return std::nullopt;
  return pixels * bpp;
}

namespace {

constexpr std::size_t kHugePage = std::size_t{2} << 20;

}  // namespace

void FreePixels::operator()(std::uint8_t* p) const { std::free(p); }

PixelBuffer allocate_pixels(std::size_t size, bool zeroed) {
  void* p = std::malloc(size > 0 ? size : 1);
  if (p == nullptr) base::allocation_failed(size);
  if (size >= 2 * kHugePage) {
    // Only a hint, and only on the whole huge pages inside the block: an aligned block
    // would cost up to two huge pages more of the allocation limit.
    const auto start = reinterpret_cast<std::uintptr_t>(p);
    const std::uintptr_t first = (start + kHugePage - 1) & ~(kHugePage - 1);
    const std::uintptr_t last = (start + size) & ~(kHugePage - 1);
    if (last > first) madvise(static_cast<std::uint8_t*>(p) + (first - start), last - first, MADV_HUGEPAGE);
  }
  if (zeroed) std::memset(p, 0, size);
  return PixelBuffer(static_cast<std::uint8_t*>(p));
}

DecodedImage allocate_image(std::uint32_t width, std::uint32_t height, SampleLayout layout, bool zeroed) {
  DecodedImage image;
  image.width = width;
  image.height = height;
  image.layout = layout;
  const std::size_t size = image.byte_size();
  image.samples = allocate_pixels(size, zeroed);
  return image;
}

}  // namespace vantrel::compress
