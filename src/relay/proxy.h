// Proxies from the environment, chosen per request URL.
//
// ALL_PROXY, HTTP_PROXY, HTTPS_PROXY and NO_PROXY are each read under the
// upper-case name first and under the lower-case name only when the
// upper-case one is not set. HTTP_PROXY serves http URLs, HTTPS_PROXY https
// URLs, ALL_PROXY both where the specific variable is not set. A variable set
// to something that is no proxy address (empty, say) gives no proxy.
// With REQUEST_METHOD set (a CGI program) no proxy is used at all.
//
// A proxy is an http or https URL; one written without a scheme is http.
// Its port defaults to the scheme's; a user name or password in it goes to
// the proxy as Basic authorization.
//
// NO_PROXY is a list separated by commas (white space around entries
// ignored): "*" for every host; a domain, with or without a leading dot,
// for that domain and all below it; an IPv4 address in any form a URL's host
// takes ("127.1" is 127.0.0.1) or an IPv6 address; a CIDR range, its IPv4
// address in the dotted form only ("10.0.0.0/8", "fd00::/8"). An entry may
// end in ":port" ("[::1]:8080" for IPv6) and then holds for that port only.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "relay/client_settings.h"
#include "url/url.h"

namespace vantrel::relay {

struct Proxy {
  bool tls = false;  // an https proxy
  std::string host;  // as a URL writes it: an IPv6 address in brackets
  std::uint16_t port = 0;
  // Percent-decoded; present when the proxy URL held a user name or password.
  std::optional<std::string> username;
  std::optional<std::string> password;

  // "http://host:port" or "https://host:port".
  std::string address() const;

  bool operator==(const Proxy&) const = default;
};

// A proxy from an environment value; none when the value is no proxy address.
std::optional<Proxy> parse_proxy(std::string_view value);

class NoProxy {
 public:
  NoProxy() = default;
  explicit NoProxy(std::string_view list);

  bool matches(const url::Url& url) const;

 private:
  struct Entry {
    enum class Kind { Domain, Ipv4, Ipv6 } kind = Kind::Domain;
    std::string domain;
    std::array<std::uint8_t, 16> address{};
    unsigned prefix_bits = 0;  // of the address that must agree
    std::optional<std::uint16_t> port;
  };

  bool every_host_ = false;
  std::vector<Entry> entries_;
};

class ProxySettings {
 public:
  static ProxySettings from_environment(const EnvironmentReader& environment);

  // The proxy for a request to `url`, or none to go there directly.
  const Proxy* proxy_for(const url::Url& url) const;

 private:
  std::optional<Proxy> http_;
  std::optional<Proxy> https_;
  NoProxy no_proxy_;
};

}  // namespace vantrel::relay
