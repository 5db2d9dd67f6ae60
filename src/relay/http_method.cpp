/*
 * Turns a method name given by the page into its upper-case form, and accepts it only when every
 * resulting byte is a token character.
 */
#include "relay/http_method.h"

#include <array>

#include "relay/token.h"

namespace vantrel::relay {
namespace {

struct Special {
  std::string_view utf8;
  std::string_view upper;
};

// The non-ASCII characters whose full upper case is ASCII only.
constexpr std::array<Special, 10> kSpecials{{
    {"\xC3\x9F", "SS"},       // U+00DF sharp s
    {"\xC4\xB1", "I"},        // U+0131 dotless i
    {"\xC5\xBF", "S"},        // U+017F long s
    {"\xEF\xAC\x80", "FF"},   // U+FB00
    {"\xEF\xAC\x81", "FI"},   // U+FB01
    {"\xEF\xAC\x82", "FL"},   // U+FB02
    {"\xEF\xAC\x83", "FFI"},  // U+FB03
    {"\xEF\xAC\x84", "FFL"},  // U+FB04
    {"\xEF\xAC\x85", "ST"},   // U+FB05
    {"\xEF\xAC\x86", "ST"},   // U+FB06
}};

}  // namespace

// Walks the bytes one by one: ASCII letters are raised, other ASCII passes through, and at a
// non-ASCII byte each special sequence is tried. substr clamps at the end of the text, so a
// cut-off sequence never matches. An unmatched byte is copied alone, so the rest of its sequence
// is copied byte by byte on later passes.
std::string uppercase_for_method(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    if (c >= 'a' && c <= 'z') {
      out += static_cast<char>(c - 'a' + 'A');
      ++i;
      continue;
    }
    if (static_cast<unsigned char>(c) < 0x80) {
      out += c;
      ++i;
      continue;
    }
    bool replaced = false;
    for (const Special& special : kSpecials) {
      if (text.substr(i, special.utf8.size()) == special.utf8) {
        out += special.upper;
        i += special.utf8.size();
        replaced = true;
        break;
      }
    }
    if (!replaced) out += text[i++];
  }
  return out;
}

std::optional<std::string> parse_method(std::string_view text) {
  std::string method = uppercase_for_method(text);
  // Empty input stays empty and is refused; "patch" gives "PATCH".
  if (method.empty()) return std::nullopt;
  for (char c : method) {
    if (!is_token_char(static_cast<unsigned char>(c))) return std::nullopt;
  }
  return method;
}

}  // namespace vantrel::relay
