// The percent-encode sets of the URL Standard and the encoder over UTF-8 text.
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace vantrel::url::detail {

// One flag per byte: true where the byte is written as "%XX". Every byte from
// 0x80 up is in each set, so encoding UTF-8 byte by byte is the same as
// encoding it code point by code point.
using EncodeSet = std::array<bool, 256>;

extern const EncodeSet kC0ControlSet;
extern const EncodeSet kFragmentSet;
extern const EncodeSet kQuerySet;
extern const EncodeSet kSpecialQuerySet;
extern const EncodeSet kPathSet;
extern const EncodeSet kUserinfoSet;

inline void append_encoded(std::string& out, unsigned char byte, const EncodeSet& set) {
  if (!set[byte]) {
    out += static_cast<char>(byte);
    return;
  }
  static constexpr char kHex[] = "0123456789ABCDEF";
  out += '%';
  out += kHex[byte >> 4];
  out += kHex[byte & 15];
}

inline void append_encoded(std::string& out, std::string_view text, const EncodeSet& set) {
  for (const char c : text) append_encoded(out, static_cast<unsigned char>(c), set);
}

inline bool is_hex_digit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

inline int hex_value(char c) {
  if (c <= '9') return c - '0';
  return (c | 0x20) - 'a' + 10;
}

}  // namespace vantrel::url::detail
