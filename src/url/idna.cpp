// ASCII labels are lower-cased here, which is all UTS #46 does to them; only
// labels with other characters or an "xn--" prefix go to libidn2, one label per
// call. libidn2 checks each label by IDNA2008 after the UTS #46 mapping, which
// the URL Standard does not, so a few labels differ from the standard
// (tests/url/known_differences.txt lists them):
//  - symbols that IDNA2008 disallows but UTS #46 keeps ("☕", emoji);
//  - a label needing libidn2 that starts or ends with "-" or has "--" at its
//    third and fourth characters (libidn2 always applies CheckHyphens);
//  - a label of Arabic-Indic digits alone (libidn2 applies the RFC 5893 bidi
//    rule to it);
//  - an A-label longer than 63 bytes (libidn2's fixed buffers);
//  - "xn--" with a Punycode part that encodes nothing but ASCII ("xn--abc-").
#include "url/idna.h"

#include <idn2.h>

#include <cstdlib>
#include <memory>

namespace vantrel::url::detail {

namespace {

struct Idn2Free {
  void operator()(char* p) const { idn2_free(p); }
};

bool is_ascii(std::string_view s) {
  for (const char c : s) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

bool starts_with_ace_prefix(std::string_view label) {
  return label.size() >= 4 && ascii_lower(label[0]) == 'x' && ascii_lower(label[1]) == 'n' &&
         label[2] == '-' && label[3] == '-';
}

void append_lower(std::string& out, std::string_view s) {
  for (const char c : s) out += ascii_lower(c);
}

// The length of a label separator at `i`: U+002E, or one of the three full
// stops that UTS #46 maps to it (U+3002, U+FF0E, U+FF61); 0 elsewhere.
std::size_t separator_length(std::string_view s, std::size_t i) {
  if (s[i] == '.') return 1;
  if (i + 2 >= s.size()) return 0;
  const std::string_view three = s.substr(i, 3);
  if (three == "\xE3\x80\x82" || three == "\xEF\xBC\x8E" || three == "\xEF\xBD\xA1") return 3;
  return 0;
}

bool label_to_ascii(std::string_view label, std::string& out) {
  if (is_ascii(label) && !starts_with_ace_prefix(label)) {
    append_lower(out, label);
    return true;
  }
  // "xn--" with nothing after it is an error in UTS #46; libidn2 lets it through.
  if (label.size() == 4 && starts_with_ace_prefix(label)) return false;
  const std::string z(label);  // libidn2 wants a terminated string
  char* raw = nullptr;
  const int rc = idn2_to_ascii_8z(z.c_str(), &raw, IDN2_NONTRANSITIONAL);
  const std::unique_ptr<char, Idn2Free> result(raw);
  if (rc != IDN2_OK || !result) return false;
  out += result.get();
  return true;
}

}  // namespace

bool domain_to_ascii(std::string_view domain, std::string& out) {
  const std::size_t begin = out.size();
  if (is_ascii(domain)) {
    // The fast path: without an "xn--" label the mapping is lower-casing alone.
    bool ace = false;
    for (std::size_t start = 0; start <= domain.size();) {
      std::size_t dot = domain.find('.', start);
      if (dot == std::string_view::npos) dot = domain.size();
      ace = ace || starts_with_ace_prefix(domain.substr(start, dot - start));
      start = dot + 1;
    }
    if (!ace) {
      append_lower(out, domain);
      return out.size() > begin;
    }
  }
  std::size_t start = 0;
  for (std::size_t i = 0; i <= domain.size();) {
    const std::size_t sep = i < domain.size() ? separator_length(domain, i) : 1;
    if (sep == 0) {
      ++i;
      continue;
    }
    if (!label_to_ascii(domain.substr(start, i - start), out)) return false;
    if (i < domain.size()) out += '.';
    i += sep;
    start = i;
  }
  return out.size() > begin;
}

}  // namespace vantrel::url::detail
