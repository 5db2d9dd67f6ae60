// Times upload_image on one file without the window: the relay's own share of
// an upload from the page, for comparison with the call through the bridge.
// Usage: upload_file FILE API_BASE [RUNS]  -> milliseconds of each run
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <vector>

#include "relay/relay.h"

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s FILE API_BASE [RUNS]\n", argv[0]);
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  const std::vector<std::uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const int runs = argc > 3 ? std::atoi(argv[3]) : 5;
  const auto settings = vantrel::relay::program_client_settings();
  for (int i = 0; i < runs; ++i) {
    // The copy stands for the bytes the page's call hands over; it is not timed.
    vantrel::relay::UploadRequest request{file, "bench.bin", "application/octet-stream", "bench", argv[2]};
    const auto t0 = std::chrono::steady_clock::now();
    const auto answer = vantrel::relay::upload_image(std::move(request), settings);
    const auto t1 = std::chrono::steady_clock::now();
    if (!answer) {
      std::fprintf(stderr, "upload failed: %s\n", vantrel::relay::error_text(answer.error()).c_str());
      return 1;
    }
    std::printf("%.3f\n", std::chrono::duration<double, std::milli>(t1 - t0).count());
  }
  return 0;
}
