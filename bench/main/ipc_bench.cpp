// What the bridge costs on the native side: writing the answer of a large
// WebP, and reading a large byte list from the arguments.
#include <benchmark/benchmark.h>

#include <random>

#include "base/json.h"
#include "main/compress_answer.h"
#include "shell/core/args.h"

namespace {

namespace base = vantrel::base;
namespace shell = vantrel::shell;

// WebP data is close to random bytes.
std::vector<std::uint8_t> random_bytes(std::size_t size) {
  std::mt19937 rng(1234);
  std::vector<std::uint8_t> bytes(size);
  for (auto& b : bytes) b = static_cast<std::uint8_t>(rng());
  return bytes;
}

void set_bytes_counter(benchmark::State& state, std::size_t bytes) {
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}

void BM_CompressResultJson(benchmark::State& state) {
  const std::size_t size = static_cast<std::size_t>(state.range(0)) << 20;
  vantrel::main::CompressResult result{random_bytes(size), 4000, 3000, 3 * size, size};
  for (auto _ : state) {
    std::string text = vantrel::main::compress_result_json(result);
    benchmark::DoNotOptimize(text.data());
  }
  set_bytes_counter(state, size);
}
BENCHMARK(BM_CompressResultJson)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond);

void BM_ArgBytesFromBytesValue(benchmark::State& state) {
  base::JsonValue object = base::JsonValue::object();
  object.set_member("data", base::JsonValue::bytes(random_bytes(16u << 20)));
  const shell::InvokeArgs args(std::move(object));
  for (auto _ : state) {
    auto bytes = shell::ipc_arg_bytes("compress_image", "data", args);
    benchmark::DoNotOptimize(bytes.value().data());
  }
  set_bytes_counter(state, 16u << 20);
}
BENCHMARK(BM_ArgBytesFromBytesValue)->Unit(benchmark::kMillisecond);

// The arguments as the page would send them in JSON text: parsed, then read.
void BM_ParseAndReadByteArray(benchmark::State& state) {
  const std::size_t size = static_cast<std::size_t>(state.range(0)) << 20;
  std::string text = R"({"quality":82,"data":)";
  base::append_byte_array(text, random_bytes(size));
  text += "}";
  for (auto _ : state) {
    auto value = base::parse_json(text);
    auto bytes = shell::ipc_arg_bytes("compress_image", "data", shell::InvokeArgs(std::move(*value)));
    benchmark::DoNotOptimize(bytes.value().data());
  }
  set_bytes_counter(state, size);
}
BENCHMARK(BM_ParseAndReadByteArray)->Arg(4)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
