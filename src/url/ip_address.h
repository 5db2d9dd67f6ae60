// The URL Standard's IPv4 and IPv6 parsers and serializers.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vantrel::url::detail {

// True when the last label of an ASCII domain (a trailing dot aside) is a
// decimal number or "0x" with hex digits: such a domain must be an IPv4 address.
bool ends_in_number(std::string_view domain);

// Decimal, octal ("0" prefix) and hex ("0x") parts, one to four of them, the
// last one filling the remaining bytes; none on failure.
std::optional<std::uint32_t> parse_ipv4(std::string_view input);
void append_ipv4(std::string& out, std::uint32_t address);

using Ipv6Address = std::array<std::uint16_t, 8>;

// The text between the brackets; none on failure.
std::optional<Ipv6Address> parse_ipv6(std::string_view input);
// Without the brackets: lower-case hex, the first longest run of two or more
// zero pieces written as "::".
void append_ipv6(std::string& out, const Ipv6Address& address);

}  // namespace vantrel::url::detail
