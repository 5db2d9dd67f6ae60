/*
 * Validates a media type by walking it with index helpers, each returning where a token or quoted
 * string ends, then lower-cases only the type and subtype.
 */
#include "relay/media_type.h"

#include "relay/token.h"

namespace vantrel::relay {
namespace {

// Returns `i` itself when no token character is there, which callers read as an empty token.
std::size_t token_end(std::string_view s, std::size_t i) {
  while (i < s.size() && is_token_char(static_cast<unsigned char>(s[i]))) ++i;
  return i;
}

// The end of the quoted string that starts at `i` (just past its closing
// quote), or npos when it is not closed or holds a control byte.
std::size_t quoted_end(std::string_view s, std::size_t i) {
  for (++i; i < s.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    if (c == '"') return i + 1;
    if (c == '\\') {
      // A backslash as the last byte leaves nothing to escape.
      if (++i == s.size()) return std::string_view::npos;
      const unsigned char escaped = static_cast<unsigned char>(s[i]);
      if ((escaped < 0x20 && escaped != '\t') || escaped == 0x7f) return std::string_view::npos;
      continue;
    }
    if ((c < 0x20 && c != '\t') || c == 0x7f) return std::string_view::npos;
  }
  return std::string_view::npos;
}

}  // namespace

std::optional<std::string> parse_media_type(std::string_view text) {
  const std::size_t type_end = token_end(text, 0);
  // The type must be non-empty and followed directly by '/', so an empty text fails here.
  if (type_end == 0 || type_end == text.size() || text[type_end] != '/') return std::nullopt;
  const std::size_t subtype_end = token_end(text, type_end + 1);
  if (subtype_end == type_end + 1) return std::nullopt;

  std::size_t i = subtype_end;
  while (i < text.size()) {
    // Each parameter must start with ';' right after the previous part, so "a/b; c=d", with its
    // space, fails.
    if (text[i] != ';') return std::nullopt;
    const std::size_t name_end = token_end(text, i + 1);
    if (name_end == i + 1 || name_end == text.size() || text[name_end] != '=') return std::nullopt;
    const std::size_t value_begin = name_end + 1;
    if (value_begin < text.size() && text[value_begin] == '"') {
      i = quoted_end(text, value_begin);
      if (i == std::string_view::npos) return std::nullopt;
    } else {
      i = token_end(text, value_begin);
      if (i == value_begin) return std::nullopt;
    }
  }

  std::string out(text);
  // Only the first subtype_end bytes change: "Text/Plain;Charset=UTF-8" gives
  // "text/plain;Charset=UTF-8".
  for (std::size_t k = 0; k < subtype_end; ++k) {
    if (out[k] >= 'A' && out[k] <= 'Z') out[k] = static_cast<char>(out[k] - 'A' + 'a');
  }
  return out;
}

}  // namespace vantrel::relay
