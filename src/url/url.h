// A URL parser and serializer after the WHATWG URL Standard, for the URLs the
// network commands meet: the page's request URLs, the cloud base address and
// the Location of a redirect, which is parsed against the URL that answered.
// Node's URL class is the reference these functions are tested against.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace vantrel::url {

namespace detail {
class Parser;
}

// Why a text is no URL; the standard's validation error that ended parsing.
struct ParseError {
  std::string reason;
};

enum class HostKind : std::uint8_t {
  None,    // no host at all ("mailto:x")
  Empty,   // an empty host ("file:///x")
  Domain,  // an ASCII domain after UTS #46 processing
  Ipv4,
  Ipv6,
  Opaque,  // the host of a URL whose scheme is not special
};

class Url {
 public:
  // The URL in its serialized form (the standard's href).
  const std::string& href() const { return href_; }

  // Without the ":"; lower case.
  std::string_view scheme() const;
  // Percent-encoded, as in the href; empty when absent.
  std::string_view username() const;
  std::string_view password() const;
  HostKind host_kind() const { return host_kind_; }
  // The serialized host: a domain, dotted IPv4, IPv6 in brackets, or opaque;
  // empty for HostKind::None and HostKind::Empty.
  std::string_view host() const;
  // The port written in the URL; none when absent or the scheme's default.
  std::optional<std::uint16_t> port() const { return port_; }
  // port(), else the scheme's default port (80 for http, 443 for https, ...);
  // none for a scheme without a default.
  std::optional<std::uint16_t> port_or_default() const;
  // From the first "/" (or the opaque path) up to the query; may be empty. A
  // host-less path that starts with "//" is written after "/." in the href,
  // which this leaves out (JavaScript's pathname does the same).
  std::string_view path() const;
  // With the leading "?" / "#"; empty when absent. A query or fragment that is
  // present but empty gives "?" / "#" alone (JavaScript's URL says "" there),
  // so path() + search() + hash() always ends the href.
  std::string_view search() const;
  std::string_view hash() const;

  // http, https, ws, wss, ftp or file.
  bool is_special() const;

  // The same URL with the user name and password taken out.
  Url without_credentials() const;

  friend bool operator==(const Url& a, const Url& b) { return a.href_ == b.href_; }

 private:
  // The members below are the parser's own and may change with it.
  friend class detail::Parser;

  // Offsets into href_, laid out as
  //   scheme ":" ["//" [username [":" password] "@"] host [":" port]] ["/."] path ["?" query] ["#" fragment]
  // Absent parts are empty ranges at the place they would take.
  std::string href_;
  std::uint32_t scheme_end_ = 0;  // index of ":"
  std::uint32_t username_begin_ = 0, username_end_ = 0;
  std::uint32_t password_begin_ = 0, password_end_ = 0;
  std::uint32_t host_begin_ = 0, host_end_ = 0;
  std::uint32_t path_begin_ = 0;
  std::uint32_t search_begin_ = 0;  // index of "?" or of the end of the path
  std::uint32_t hash_begin_ = 0;    // index of "#" or href_.size()
  std::optional<std::uint16_t> port_;
  HostKind host_kind_ = HostKind::None;
  bool opaque_path_ = false;
};

// The basic URL parser without a state override: `input` against `base` when
// one is given. Leading and trailing C0 controls and spaces are stripped, tab
// and newline removed, as the standard says. `input` is UTF-8; a byte sequence
// that is not reads as U+FFFD, as decoding it for the standard would. Inputs
// over 256 MiB are refused (the offsets are 32 bits).
std::expected<Url, ParseError> parse(std::string_view input, const Url* base = nullptr);

// "%XX" sequences turned into their bytes; a "%" not followed by two hex
// digits stays as it is. For the user name and password of basic authorization.
std::string percent_decode(std::string_view text);

}  // namespace vantrel::url
