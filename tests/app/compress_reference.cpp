// The direct call that the window's answers are compared with: prints the
// compress_image answer for one file as JSON, or the rejection text.
// Usage: compress_reference FILE QUALITY LOSSLESS(0|1)
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <vector>

#include "compress/compress.h"

int main(int argc, char** argv) {
  if (argc != 4) return 2;
  std::ifstream in(argv[1], std::ios::binary);
  std::vector<std::uint8_t> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  auto out = vantrel::compress::compress_to_webp(data, std::strtof(argv[2], nullptr), std::atoi(argv[3]) != 0);
  if (auto* image = (out ? &*out : nullptr)) {
    std::printf("{\"bytes\":[");
    for (std::size_t i = 0; i < image->data.size(); ++i) std::printf(i ? ",%u" : "%u", image->data[i]);
    std::printf("],\"width\":%u,\"height\":%u,\"original_size\":%zu,\"optimized_size\":%zu}\n", image->width,
                image->height, data.size(), image->data.size());
    return 0;
  }
  std::printf("%s\n", vantrel::compress::compress_error_text(out.error()).c_str());
  return 1;
}
