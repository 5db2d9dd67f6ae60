/*
 * Parses a semantic version string by moving one Cursor from left to right: three numeric parts
 * joined by dots, then an optional pre-release list after "-" and an optional build list after
 * "+". Each helper advances the shared cursor and returns an error text, which is empty on
 * success. parse_semver runs each next step only while that text is still empty, so it reports the
 * first failure. Any character left after the last part is an error.
 */
#include "config/semver.h"

#include <limits>

namespace vantrel::config {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool is_ident_char(char c) { return is_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-'; }

struct Cursor {
  std::string_view text;
  std::size_t pos = 0;

  bool done() const { return pos >= text.size(); }
  // peek reads text[pos] without a bounds check, so every caller tests done() first.
  char peek() const { return text[pos]; }
};

// One numeric part. Returns an error text, empty on success.
std::string read_number(Cursor& cur, std::string_view what, std::uint64_t& out) {
  std::size_t start = cur.pos;
  while (!cur.done() && is_digit(cur.peek())) ++cur.pos;
  std::string_view digits = cur.text.substr(start, cur.pos - start);
  if (digits.empty()) {
    if (cur.done()) return "unexpected end of input while parsing " + std::string(what);
    return "unexpected character '" + std::string(1, cur.peek()) + "' while parsing " + std::string(what);
  }
  // A lone "0" passes, while "01" or "007" is refused before any value is built.
  if (digits.size() > 1 && digits[0] == '0') return "invalid leading zero in " + std::string(what);
  std::uint64_t value = 0;
  constexpr std::uint64_t max = std::numeric_limits<std::uint64_t>::max();
  for (char c : digits) {
    std::uint64_t d = static_cast<std::uint64_t>(c - '0');
    // The test comes before the multiply: value*10+d fits only when value <= (max-d)/10. Take
    // value 1844674407370955161. With d = 5 the bound is 1844674407370955161, so
    // "18446744073709551615" passes. With d = 6 the bound drops to 1844674407370955160, so
    // "18446744073709551616" is refused.
    if (value > (max - d) / 10) return "value of " + std::string(what) + " exceeds 64 bits";
    value = value * 10 + d;
  }
  out = value;
  return {};
}

std::string expect_dot(Cursor& cur, std::string_view after) {
  if (cur.done()) return "unexpected end of input after " + std::string(after);
  if (cur.peek() != '.') {
    return "unexpected character '" + std::string(1, cur.peek()) + "' after " + std::string(after);
  }
  ++cur.pos;
  return {};
}

// A dot-separated identifier list running to the end of the text or, for the
// pre-release tag, to a "+".
std::string read_identifiers(Cursor& cur, bool pre_release, std::vector<std::string>& out) {
  std::string_view what = pre_release ? "pre-release identifier" : "build metadata";
  for (;;) {
    std::size_t start = cur.pos;
    while (!cur.done() && is_ident_char(cur.peek())) ++cur.pos;
    std::string_view ident = cur.text.substr(start, cur.pos - start);
    // Catches "1.0.0-", "1.0.0-a..b" and a segment that opens with a character outside the set, as
    // in "1.0.0-a.$", because the scan stops at once.
    if (ident.empty()) return "empty identifier segment in " + std::string(what);
    // Only all-digit pre-release identifiers are checked. "1.0.0-01" fails, while "1.0.0-0a" and
    // the build text "+01" pass.
    if (pre_release && ident.size() > 1 && ident[0] == '0') {
      bool numeric = true;
      for (char c : ident) numeric = numeric && is_digit(c);
      if (numeric) return "invalid leading zero in " + std::string(what);
    }
    out.emplace_back(ident);
    if (cur.done()) return {};
    char c = cur.peek();
    if (c == '.') {
      ++cur.pos;
      continue;
    }
    // The "+" is left unconsumed so that parse_semver starts the build list from it. Inside build
    // metadata a "+" is an error.
    if (c == '+' && pre_release) return {};
    return "unexpected character '" + std::string(1, c) + "' in " + std::string(what);
  }
}

}  // namespace

std::expected<SemVer, std::string> parse_semver(std::string_view text) {
  if (text.empty()) return std::unexpected("empty string, expected a semver version");
  Cursor cur{text};
  SemVer v;
  std::string err = read_number(cur, "major version number", v.major);
  if (err.empty()) err = expect_dot(cur, "major version number");
  if (err.empty()) err = read_number(cur, "minor version number", v.minor);
  if (err.empty()) err = expect_dot(cur, "minor version number");
  if (err.empty()) err = read_number(cur, "patch version number", v.patch);
  // The pre-release list stops at the end of the text, at a "+" or with an error, so the build
  // check below sees exactly what it left.
  if (err.empty() && !cur.done() && cur.peek() == '-') {
    ++cur.pos;
    err = read_identifiers(cur, true, v.pre_release);
  }
  if (err.empty() && !cur.done() && cur.peek() == '+') {
    ++cur.pos;
    err = read_identifiers(cur, false, v.build);
  }
  if (err.empty() && !cur.done()) {
    err = "unexpected character '" + std::string(1, cur.peek()) + "' after patch version number";
  }
  if (!err.empty()) return std::unexpected(std::move(err));
  return v;
}

}  // namespace vantrel::config
