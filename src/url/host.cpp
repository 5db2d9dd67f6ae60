/*
 * Turns the host text of a URL into its serialization, appended to the caller's buffer. parse_host
 * sends bracketed text to the IPv6 parser, the other hosts of non-special URLs to the opaque-host
 * check, and hosts of special URLs through percent-decoding, the forbidden code point checks and
 * domain to ASCII. After that, a numeric last label sends the ASCII text to the IPv4 parser
 * instead.
 */
#include "url/host.h"

#include <cstddef>

#include "text/utf8.h"
#include "url/idna.h"
#include "url/ip_address.h"
#include "url/percent_encode.h"

namespace vantrel::url::detail {

namespace {

bool is_forbidden_host_code_point(unsigned char c) {
  switch (c) {
    case 0x00:
    case '\t':
    case '\n':
    case '\r':
    case ' ':
    case '#':
    case '/':
    case ':':
    case '<':
    case '>':
    case '?':
    case '@':
    case '[':
    case '\\':
    case ']':
    case '^':
    case '|': return true;
    default: return false;
  }
}

bool is_forbidden_domain_code_point(unsigned char c) {
  return is_forbidden_host_code_point(c) || c <= 0x1F || c == '%' || c == 0x7F;
}

// A "%" without two hex digits after it is kept, and the forbidden domain check then refuses it;
// "%41" becomes "A".
std::string percent_decoded(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '%' && i + 2 < s.size() && is_hex_digit(s[i + 1]) && is_hex_digit(s[i + 2])) {
      out += static_cast<char>(hex_value(s[i + 1]) * 16 + hex_value(s[i + 2]));
      i += 2;
    } else {
      out += s[i];
    }
  }
  return out;
}

// A "%" is allowed here and kept as written, while C0 controls and bytes from 0x80 up are
// percent-encoded.
std::optional<HostKind> parse_opaque_host(std::string_view input, std::string& out) {
  for (const char c : input) {
    if (is_forbidden_host_code_point(static_cast<unsigned char>(c))) return std::nullopt;
  }
  append_encoded(out, input, kC0ControlSet);
  return input.empty() ? HostKind::Empty : HostKind::Opaque;
}

std::optional<HostKind> parse_domain(std::string_view input, std::string& out) {
  std::string decoded;
  if (input.find('%') != std::string_view::npos) {
    decoded = percent_decoded(input);
    input = decoded;
  }
  // Forbidden code points are all ASCII, and UTS #46 keeps every ASCII character
  // but the upper-case letters, so a domain refused here would be refused after
  // the mapping too; checking first keeps NUL and the like away from ICU.
  for (const char c : input) {
    if (is_forbidden_domain_code_point(static_cast<unsigned char>(c))) return std::nullopt;
  }
  // Broken UTF-8 decodes to U+FFFD, which domain to ASCII refuses.
  if (!text::is_valid_utf8(input)) return std::nullopt;
  const std::size_t begin = out.size();
  if (!domain_to_ascii(input, out)) return std::nullopt;
  const std::string_view ascii = std::string_view(out).substr(begin);
  // The mapping can turn non-ASCII input into ASCII, so the check runs again on the result.
  for (const char c : ascii) {
    if (is_forbidden_domain_code_point(static_cast<unsigned char>(c))) return std::nullopt;
  }
  if (!ends_in_number(ascii)) return HostKind::Domain;
  const auto ipv4 = parse_ipv4(ascii);
  // A numeric last label that makes no valid address, as in "1.2.3.4.5", fails the host instead of
  // leaving a domain.
  if (!ipv4) return std::nullopt;
  out.resize(begin);
  append_ipv4(out, *ipv4);
  return HostKind::Ipv4;
}

}  // namespace

std::optional<HostKind> parse_host(std::string_view input, bool special, std::string& out) {
  if (!input.empty() && input.front() == '[') {
    if (input.size() < 2 || input.back() != ']') return std::nullopt;
    const auto address = parse_ipv6(input.substr(1, input.size() - 2));
    if (!address) return std::nullopt;
    out += '[';
    append_ipv6(out, *address);
    out += ']';
    return HostKind::Ipv6;
  }
  if (!special) return parse_opaque_host(input, out);
  return parse_domain(input, out);
}

}  // namespace vantrel::url::detail
