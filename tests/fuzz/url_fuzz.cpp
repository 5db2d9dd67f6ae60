// Any bytes in, alone and against a base: a URL or a ParseError, never a
// crash; and a URL's serialization parses back to the same URL (idempotence),
// with and without its credentials.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "url/url.h"

using namespace vantrel::url;

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

void check_round_trip(const Url& url) {
  const auto again = parse(url.href());
  check(again.has_value());
  check(again->href() == url.href());
  check(again->host_kind() == url.host_kind());
  check(again->port() == url.port());
  const std::string_view href = url.href();
  check(href.starts_with(url.scheme()) && href[url.scheme().size()] == ':');
  check(href.ends_with(std::string(url.path()) + std::string(url.search()) + std::string(url.hash())));
  const Url without = url.without_credentials();
  check(without.username().empty() && without.password().empty());
  check(without.host() == url.host() && without.path() == url.path() && without.hash() == url.hash());
  const auto reparsed = parse(without.href());
  check(reparsed.has_value() && *reparsed == without);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  if (const auto url = parse(input)) check_round_trip(*url);

  // The first line, when there are two, is the base for the rest.
  const std::size_t newline = input.find('\n');
  if (newline == std::string_view::npos) return 0;
  const auto base = parse(input.substr(0, newline));
  if (!base) return 0;
  if (const auto url = parse(input.substr(newline + 1), &*base)) check_round_trip(*url);
  return 0;
}
