// Parsing the URLs of the network commands: a plain request URL, a redirect
// Location against the URL that answered, and a host that needs ICU.
#include <benchmark/benchmark.h>

#include "url/url.h"

namespace {

using vantrel::url::parse;

void BM_PlainRequestUrl(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(parse("https://api.vantrel.app/v1/images"));
}
BENCHMARK(BM_PlainRequestUrl);

void BM_UrlWithEverything(benchmark::State& state) {
  for (auto _ : state) {
    benchmark::DoNotOptimize(parse("HTTPS://user:pw@Example.COM:8443/a/./b/../c%2e/d e?q=1&r=\"x\"#frag ment"));
  }
}
BENCHMARK(BM_UrlWithEverything);

void BM_LocationAgainstBase(benchmark::State& state) {
  const auto base = parse("https://api.vantrel.app/v1/images/upload?x=1");
  for (auto _ : state) benchmark::DoNotOptimize(parse("../usage?page=2", &*base));
}
BENCHMARK(BM_LocationAgainstBase);

void BM_Ipv4AndIpv6Hosts(benchmark::State& state) {
  for (auto _ : state) {
    benchmark::DoNotOptimize(parse("http://0x7f.1:8080/"));
    benchmark::DoNotOptimize(parse("http://[0:0:0:0:0:0:0:1]:8080/"));
  }
}
BENCHMARK(BM_Ipv4AndIpv6Hosts);

void BM_InternationalDomain(benchmark::State& state) {
  for (auto _ : state)
    benchmark::DoNotOptimize(
        parse("https://b\xC3\xBC"
              "cher.example/v1/images"));
}
BENCHMARK(BM_InternationalDomain);

}  // namespace

BENCHMARK_MAIN();
