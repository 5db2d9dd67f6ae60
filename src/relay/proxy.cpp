/*
 * Reads proxy settings from environment variables: parse_proxy turns one value into a Proxy, and
 * NoProxy parses the exclusion list into domain and address entries.
 * ProxySettings::from_environment holds one optional proxy for each scheme together with that
 * list. proxy_for then picks a proxy by the URL's scheme, and gives none when the URL's host and
 * port match an exclusion entry. Addresses are compared as 16-byte arrays in network order, parsed
 * with the URL library's IPv4 and IPv6 parsers.
 */
#include "relay/proxy.h"

#include <charconv>

#include "url/ip_address.h"

namespace vantrel::relay {
namespace {

std::string_view trim(std::string_view s) {
  const auto is_space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
  while (!s.empty() && is_space(s.front())) s.remove_prefix(1);
  while (!s.empty() && is_space(s.back())) s.remove_suffix(1);
  return s;
}

// Decimal digits only, the whole text, at most 65535. It is also used for the prefix lengths of
// NO_PROXY ranges.
std::optional<std::uint16_t> parse_port(std::string_view digits) {
  unsigned value = 0;
  if (digits.empty()) return std::nullopt;
  auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (error != std::errc() || end != digits.data() + digits.size() || value > 65535) return std::nullopt;
  return static_cast<std::uint16_t>(value);
}

// Addresses as bytes in network order, an IPv4 one in the first four.
using AddressBytes = std::array<std::uint8_t, 16>;

AddressBytes bytes_of(std::uint32_t ipv4) {
  AddressBytes out{};
  // Most significant byte first: 0x7F000001 becomes 127, 0, 0, 1, with the other twelve bytes
  // zero.
  for (std::size_t i = 0; i < 4; ++i) out[i] = static_cast<std::uint8_t>(ipv4 >> (24 - 8 * i));
  return out;
}

// Any form a URL's host takes ("127.1", "0x7f.0.0.1").
bool parse_ipv4(std::string_view text, AddressBytes& out) {
  const auto address = url::detail::parse_ipv4(text);
  if (!address) return false;
  out = bytes_of(*address);
  return true;
}

// The dotted form alone ("10.0.0.0"), as inet_pton reads it and as a range is
// written: the address serialized again gives the text back.
bool parse_dotted_ipv4(std::string_view text, AddressBytes& out) {
  const auto address = url::detail::parse_ipv4(text);
  if (!address) return false;
  std::string dotted;
  url::detail::append_ipv4(dotted, *address);
  if (dotted != text) return false;
  out = bytes_of(*address);
  return true;
}

bool parse_ipv6(std::string_view text, AddressBytes& out) {
  const auto address = url::detail::parse_ipv6(text);
  if (!address) return false;
  for (std::size_t i = 0; i < 8; ++i) {
    out[2 * i] = static_cast<std::uint8_t>((*address)[i] >> 8);
    out[2 * i + 1] = static_cast<std::uint8_t>((*address)[i] & 0xff);
  }
  return true;
}

// Compares whole bytes first, then the high bits left over: for 12 bits, byte 0 whole and byte 1
// under the mask 0xf0. Zero bits match any address, and 128 bits returns before indexing past the
// array.
bool same_prefix(const AddressBytes& a, const AddressBytes& b, unsigned bits) {
  std::size_t i = 0;
  for (; bits >= 8; bits -= 8, ++i) {
    if (a[i] != b[i]) return false;
  }
  if (bits == 0) return true;
  const std::uint8_t mask = static_cast<std::uint8_t>(0xff00 >> bits);
  return (a[i] & mask) == (b[i] & mask);
}

}  // namespace

std::string Proxy::address() const {
  return std::string(tls ? "https://" : "http://") + host + ":" + std::to_string(port);
}

std::optional<Proxy> parse_proxy(std::string_view value) {
  value = trim(value);
  if (value.empty()) return std::nullopt;
  std::string text(value);
  // A value without a scheme, such as "proxy:3128", is taken as http.
  if (text.find("://") == std::string::npos) text = "http://" + text;
  auto parsed = url::parse(text);
  if (!parsed || (parsed->scheme() != "http" && parsed->scheme() != "https")) return std::nullopt;
  if (parsed->host().empty()) return std::nullopt;
  Proxy proxy;
  proxy.tls = parsed->scheme() == "https";
  proxy.host = std::string(parsed->host());
  // The scheme's default port is used when the URL gives none.
  proxy.port = parsed->port_or_default().value_or(proxy.tls ? 443 : 80);
  // Either part being present sets both, each percent-decoded.
  if (!parsed->username().empty() || !parsed->password().empty()) {
    proxy.username = url::percent_decode(parsed->username());
    proxy.password = url::percent_decode(parsed->password());
  }
  return proxy;
}

// Entries that do not parse are dropped silently and the rest are kept; an empty or all-comma list
// adds no entries.
NoProxy::NoProxy(std::string_view list) {
  while (!list.empty()) {
    const std::size_t comma = list.find(',');
    std::string_view item = trim(list.substr(0, comma));
    list = comma == std::string_view::npos ? std::string_view() : list.substr(comma + 1);
    if (item.empty()) continue;
    if (item == "*") {
      every_host_ = true;
      continue;
    }

    Entry entry;
    std::string_view host = item;
    std::string_view range;
    // Bracketed IPv6 with an optional range and port, e.g. "[fe80::]/10:443". A missing ']', or
    // anything after it that is not a range or ":port", drops the entry.
    if (item.front() == '[') {
      const std::size_t close = item.find(']');
      if (close == std::string_view::npos) continue;
      host = item.substr(1, close - 1);
      std::string_view rest = item.substr(close + 1);
      if (!rest.empty() && rest.front() == '/') {
        const std::size_t colon = rest.find(':');
        range = rest.substr(1, colon == std::string_view::npos ? colon : colon - 1);
        rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon);
      }
      if (!rest.empty()) {
        if (rest.front() != ':') continue;
        entry.port = parse_port(rest.substr(1));
        if (!entry.port) continue;
      }
    } else {
      const std::size_t colon = item.find(':');
      if (colon != std::string_view::npos && item.find(':', colon + 1) == std::string_view::npos) {
        // host:port; more than one colon is a bare IPv6 address.
        host = item.substr(0, colon);
        entry.port = parse_port(item.substr(colon + 1));
        if (!entry.port) continue;
      }
      const std::size_t slash = host.find('/');
      if (slash != std::string_view::npos) {
        range = host.substr(slash + 1);
        host = host.substr(0, slash);
      }
    }

    // Dotted IPv4 and IPv6 start as single-address entries, and a range below narrows them.
    if (parse_dotted_ipv4(host, entry.address)) {
      entry.kind = Entry::Kind::Ipv4;
      entry.prefix_bits = 32;
    } else if (parse_ipv6(host, entry.address)) {
      entry.kind = Entry::Kind::Ipv6;
      entry.prefix_bits = 128;
    } else {
      // Ranges are kept only for dotted IPv4 and IPv6, so "127.1/8" or "example.com/8" is dropped.
      if (!range.empty()) continue;
      // One leading and one trailing dot are removed, so ".example.com" matches like
      // "example.com".
      if (!host.empty() && host.front() == '.') host.remove_prefix(1);
      if (!host.empty() && host.back() == '.') host.remove_suffix(1);
      if (host.empty()) continue;
      // The URL parser gives the domain the form a URL's host has (lower
      // case, international names in their ASCII form), or tells that it is
      // an address written another way ("127.1").
      auto as_url = url::parse("http://" + std::string(host) + "/");
      if (!as_url) continue;
      if (as_url->host_kind() == url::HostKind::Domain) {
        entry.domain = std::string(as_url->host());
      } else if (as_url->host_kind() == url::HostKind::Ipv4 && parse_ipv4(as_url->host(), entry.address)) {
        entry.kind = Entry::Kind::Ipv4;
        entry.prefix_bits = 32;
      } else {
        continue;
      }
    }
    if (!range.empty()) {
      const unsigned limit = entry.kind == Entry::Kind::Ipv4 ? 32 : 128;
      auto bits = parse_port(range);
      // A prefix longer than the address family allows drops the entry.
      if (!bits || *bits > limit) continue;
      entry.prefix_bits = *bits;
    }
    entries_.push_back(std::move(entry));
  }
}

bool NoProxy::matches(const url::Url& url) const {
  if (every_host_) return true;
  if (entries_.empty()) return false;
  // A URL with no port is compared as port 0.
  const std::uint16_t port = url.port_or_default().value_or(0);
  std::string_view host = url.host();
  AddressBytes address{};
  bool have_address = false;
  if (url.host_kind() == url::HostKind::Ipv4) {
    have_address = parse_ipv4(host, address);
  } else if (url.host_kind() == url::HostKind::Ipv6 && host.size() >= 2) {
    // The URL's IPv6 host carries brackets, which are cut off before parsing.
    have_address = parse_ipv6(host.substr(1, host.size() - 2), address);
  }
  for (const Entry& entry : entries_) {
    if (entry.port && *entry.port != port) continue;
    switch (entry.kind) {
      case Entry::Kind::Domain:
        if (url.host_kind() != url::HostKind::Domain) break;
        // An exact name or a subdomain at a dot boundary: "example.com" matches "a.example.com"
        // but not "badexample.com".
        if (host == entry.domain) return true;
        if (host.size() > entry.domain.size() && host.ends_with(entry.domain) &&
            host[host.size() - entry.domain.size() - 1] == '.') {
          return true;
        }
        break;
      case Entry::Kind::Ipv4:
        // Address entries match only hosts of the same kind, so a domain host never matches one.
        if (url.host_kind() == url::HostKind::Ipv4 && have_address &&
            same_prefix(address, entry.address, entry.prefix_bits)) {
          return true;
        }
        break;
      case Entry::Kind::Ipv6:
        if (url.host_kind() == url::HostKind::Ipv6 && have_address &&
            same_prefix(address, entry.address, entry.prefix_bits)) {
          return true;
        }
        break;
    }
  }
  return false;
}

ProxySettings ProxySettings::from_environment(const EnvironmentReader& environment) {
  ProxySettings settings;
  // With REQUEST_METHOD set, no proxy variable is read and no scheme gets a proxy.
  if (environment("REQUEST_METHOD")) return settings;

  // The upper-case name wins whenever it is set, even to a value that is no
  // proxy (an empty one, say): the lower-case name is read only in its absence.
  const auto value_of = [&](std::string_view upper, std::string_view lower) -> std::optional<std::string> {
    if (auto value = environment(upper)) return value;
    return environment(lower);
  };
  const auto proxy_in = [](const std::optional<std::string>& value) -> std::optional<Proxy> {
    if (!value) return std::nullopt;
    return parse_proxy(*value);
  };

  // ALL_PROXY stands in for a scheme's own variable only where that is not set.
  const std::optional<std::string> all = value_of("ALL_PROXY", "all_proxy");
  const std::optional<std::string> http = value_of("HTTP_PROXY", "http_proxy");
  const std::optional<std::string> https = value_of("HTTPS_PROXY", "https_proxy");
  // A scheme variable that is set but does not parse gives that scheme no proxy, and does not fall
  // back to ALL_PROXY.
  settings.http_ = proxy_in(http ? http : all);
  settings.https_ = proxy_in(https ? https : all);
  if (auto list = value_of("NO_PROXY", "no_proxy")) settings.no_proxy_ = NoProxy(*list);
  return settings;
}

// Schemes other than http and https get no proxy. The pointer returned points into this object.
const Proxy* ProxySettings::proxy_for(const url::Url& url) const {
  const std::optional<Proxy>* proxy = nullptr;
  if (url.scheme() == "http") {
    proxy = &http_;
  } else if (url.scheme() == "https") {
    proxy = &https_;
  }
  // A scheme with no proxy configured returns nullptr before NO_PROXY is consulted.
  if (!proxy || !*proxy) return nullptr;
  if (no_proxy_.matches(url)) return nullptr;
  return &**proxy;
}

}  // namespace vantrel::relay
