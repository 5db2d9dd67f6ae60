/*
 * Checks and repairs UTF-8 by the Unicode table of well-formed byte sequences. utf8_sequence
 * measures one sequence from its lead byte, and both is_valid_utf8 and utf8_lossy walk the text
 * with it, taking ASCII bytes on their own.
 */
#include "text/utf8.h"

namespace vantrel::text {

// Requires i < s.size(). Example: "\xE0\x80" stops at the first continuation byte, which is below
// 0xA0, so this returns 1 and the 0x80 becomes its own subpart.
std::size_t utf8_sequence(std::string_view s, std::size_t i, bool& valid) {
  const unsigned char lead = static_cast<unsigned char>(s[i]);
  std::size_t need;
  unsigned char lo = 0x80, hi = 0xBF;
  if (lead < 0x80) {
    valid = true;
    return 1;
  } else if (lead >= 0xC2 && lead <= 0xDF) {
    need = 1;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    need = 2;
    if (lead == 0xE0) lo = 0xA0;
    if (lead == 0xED) hi = 0x9F;  // no surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    need = 3;
    if (lead == 0xF0) lo = 0x90;
    if (lead == 0xF4) hi = 0x8F;  // nothing above U+10FFFF
  } else {
    valid = false;
    return 1;
  }
  std::size_t k = 1;
  for (; k <= need && i + k < s.size(); ++k) {
    const unsigned char c = static_cast<unsigned char>(s[i + k]);
    if (c < lo || c > hi) break;
    // Only the first continuation byte has a narrowed range.
    lo = 0x80;
    hi = 0xBF;
  }
  valid = k == need + 1;
  return k;
}

bool is_valid_utf8(std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    if (static_cast<unsigned char>(s[i]) < 0x80) {
      ++i;
      continue;
    }
    bool valid = false;
    i += utf8_sequence(s, i, valid);
    if (!valid) return false;
  }
  return true;
}

std::string utf8_lossy(std::string_view s) {
  std::string out;
  // Each replacement adds three bytes for a bad subpart, so the result may outgrow this
  // reservation.
  out.reserve(s.size());
  std::size_t i = 0;
  while (i < s.size()) {
    std::size_t run = i;
    while (run < s.size() && static_cast<unsigned char>(s[run]) < 0x80) ++run;
    out.append(s.substr(i, run - i));
    i = run;
    if (i == s.size()) break;
    bool valid = false;
    const std::size_t len = utf8_sequence(s, i, valid);
    if (valid) {
      out.append(s.substr(i, len));
    } else {
      out += kReplacement;
    }
    i += len;
  }
  return out;
}

}  // namespace vantrel::text
