// The bridge's own work on the app's side of a compress_image call: reading
// the call's body and making the body that goes back, the WebP bytes beside
// the record's JSON.
#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

#include "main/compress_answer.h"
#include "shell/bridge/bridge_answer.h"
#include "shell/bridge/bridge_request.h"

namespace {

// WebP data is close to random bytes.
std::vector<std::uint8_t> random_bytes(std::size_t size) {
  // A fixed seed means every run of the benchmark gets the same bytes.
  std::mt19937 rng(1234);
  std::vector<std::uint8_t> bytes(size);
  for (auto& b : bytes) b = static_cast<std::uint8_t>(rng());
  return bytes;
}

void BM_EncodeAnswerBody(benchmark::State& state) {
  // The argument is in MiB: Arg(3) gives 3 << 20 = 3145728 bytes.
  const std::size_t size = static_cast<std::size_t>(state.range(0)) << 20;
  const vantrel::main::CompressResult result{random_bytes(size), 4000, 3000, 3 * size, size};
  for (auto _ : state) {
    // The result is moved into compress_result_response on each pass, so a fresh copy is needed
    // every time, and making it is kept out of the timing.
    state.PauseTiming();
    vantrel::main::CompressResult copy = result;
    state.ResumeTiming();
    auto body = vantrel::shell::encode_answer_body(vantrel::main::compress_result_response(std::move(copy)));
    benchmark::DoNotOptimize(body.tails.front().data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
}
BENCHMARK(BM_EncodeAnswerBody)->Arg(1)->Arg(3)->Arg(16)->Unit(benchmark::kMillisecond);

void BM_DecodeBridgeRequest(benchmark::State& state) {
  const std::size_t size = static_cast<std::size_t>(state.range(0)) << 20;
  std::string header = R"({"cmd":"compress_image","cb":1,"err":2,"raw":false,"args":{"data":null,"quality":82,)"
                       R"("lossless":false},"blobs":[[["data"],)" +
                       std::to_string(size) + "]]}";
  std::vector<std::uint8_t> body(4);
  // The header length goes in as four little-endian bytes, so a 150-byte header gives 0x96 0 0 0.
  // The JSON header follows, then the blob bytes whose size the header names.
  for (int i = 0; i < 4; ++i) body[i] = static_cast<std::uint8_t>(header.size() >> (8 * i));
  body.insert(body.end(), header.begin(), header.end());
  auto data = random_bytes(size);
  body.insert(body.end(), data.begin(), data.end());
  for (auto _ : state) {
    // The same body is decoded on every pass, and nothing is mutated between passes.
    auto request = vantrel::shell::decode_bridge_request(body);
    benchmark::DoNotOptimize(request->command.data());
  }
  // Throughput counts only the blob bytes, not the header or its length prefix.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
}
BENCHMARK(BM_DecodeBridgeRequest)->Arg(8)->Arg(100)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
