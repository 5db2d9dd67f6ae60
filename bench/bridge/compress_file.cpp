// Times compress_to_webp on one file, the same work the compress_image command
// does, for comparison with the call through the window's bridge.
// Usage: compress_file FILE QUALITY LOSSLESS(0|1) [RUNS]
//   -> best wall milliseconds, WebP size, best CPU milliseconds of the thread
#include <time.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <vector>

#include "compress/compress.h"

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: %s FILE QUALITY LOSSLESS [RUNS]\n", argv[0]);
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  std::vector<std::uint8_t> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  float quality = std::strtof(argv[2], nullptr);
  bool lossless = std::atoi(argv[3]) != 0;
  int runs = argc > 4 ? std::atoi(argv[4]) : 3;
  auto cpu_ms = [] {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
  };
  double best = 1e300, best_cpu = 1e300;
  std::size_t size = 0;
  for (int i = 0; i < runs; ++i) {
    auto t0 = std::chrono::steady_clock::now();
    double c0 = cpu_ms();
    auto out = vantrel::compress::compress_to_webp(data, quality, lossless);
    double c1 = cpu_ms();
    auto t1 = std::chrono::steady_clock::now();
    best_cpu = std::min(best_cpu, c1 - c0);
    if (auto* image = (out ? &*out : nullptr))
      size = image->data.size();
    else {
      std::fprintf(stderr, "%s\n", vantrel::compress::compress_error_text(out.error()).c_str());
      return 1;
    }
    best = std::min(best, std::chrono::duration<double, std::milli>(t1 - t0).count());
  }
  std::printf("%.1f %zu %.1f\n", best, size, best_cpu);
  return 0;
}
