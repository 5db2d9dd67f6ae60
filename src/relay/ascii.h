// ASCII letter case, for header names and host names.
#pragma once

#include <string>
#include <string_view>

namespace vantrel::relay {

// Only A to Z are changed; other bytes, including non-ASCII ones, pass through unchanged, so 'Q'
// becomes 'q'.
constexpr char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Lengths are compared first, so the loop reads both views within range.
constexpr bool equals_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
  }
  return true;
}

inline std::string ascii_lowercase(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = ascii_lower(c);
  return out;
}

}  // namespace vantrel::relay
