// ICU's UTS #46 does the mapping, the normalization, Punycode and the bidi and
// joiner rules. It has no switch for CheckHyphens or VerifyDnsLength: it always
// checks them and reports each failure as an error bit, so the bits of those two
// checks are the ones ignored here. An ASCII name without an "xn--" label skips
// ICU: for it UTS #46 does nothing but lower-case the letters.
#include "url/idna.h"

#include <unicode/uidna.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <memory>

namespace vantrel::url::detail {

namespace {

constexpr std::uint32_t kOptions = UIDNA_NONTRANSITIONAL_TO_ASCII | UIDNA_CHECK_BIDI | UIDNA_CHECK_CONTEXTJ;

// CheckHyphens false: a "-" may start or end a label or stand third and fourth.
// VerifyDnsLength false: labels may be empty or longer than 63 bytes, and the
// name longer than 253.
constexpr std::uint32_t kIgnoredErrors = UIDNA_ERROR_LEADING_HYPHEN | UIDNA_ERROR_TRAILING_HYPHEN |
                                         UIDNA_ERROR_HYPHEN_3_4 | UIDNA_ERROR_EMPTY_LABEL | UIDNA_ERROR_LABEL_TOO_LONG |
                                         UIDNA_ERROR_DOMAIN_NAME_TOO_LONG;

struct UidnaClose {
  void operator()(UIDNA* idna) const { uidna_close(idna); }
};
using UidnaHandle = std::unique_ptr<UIDNA, UidnaClose>;

// Opened on first use and kept for the life of the process; ICU documents the
// instance as immutable and safe to use from several threads at once. Null when
// ICU cannot open it (its data missing), and then every name it would see fails.
const UIDNA* uts46() {
  static const UidnaHandle handle = [] {
    UErrorCode status = U_ZERO_ERROR;
    UidnaHandle idna(uidna_openUTS46(kOptions, &status));
    if (U_FAILURE(status)) idna.reset();
    return idna;
  }();
  return handle.get();
}

bool is_ascii(std::string_view s) {
  for (const char c : s) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

bool starts_with_ace_prefix(std::string_view label) {
  return label.size() >= 4 && ascii_lower(label[0]) == 'x' && ascii_lower(label[1]) == 'n' && label[2] == '-' &&
         label[3] == '-';
}

bool has_ace_label(std::string_view ascii_domain) {
  for (std::size_t start = 0; start <= ascii_domain.size();) {
    std::size_t dot = ascii_domain.find('.', start);
    if (dot == std::string_view::npos) dot = ascii_domain.size();
    if (starts_with_ace_prefix(ascii_domain.substr(start, dot - start))) return true;
    start = dot + 1;
  }
  return false;
}

// ICU 72 predates the rule (UTS #46 for Unicode 15.1) that a Punycode label must
// not decode to a label that itself starts with "xn--", as "xn--xn---epa" does;
// it reports that label only by its "--" in third and fourth place. Such a
// label comes out as it went in, so its A-label starts with "xn--xn--".
bool has_ace_label_decoding_to_ace(const UIDNA* idna, std::string_view ascii_domain) {
  for (std::size_t start = 0; start <= ascii_domain.size();) {
    std::size_t dot = ascii_domain.find('.', start);
    if (dot == std::string_view::npos) dot = ascii_domain.size();
    const std::string_view label = ascii_domain.substr(start, dot - start);
    if (label.starts_with("xn--xn--")) {
      // A code point takes at least one Punycode character and at most four UTF-8 bytes.
      std::string decoded(label.size() * 4, '\0');
      UIDNAInfo info = UIDNA_INFO_INITIALIZER;
      UErrorCode status = U_ZERO_ERROR;
      const std::int32_t length =
          uidna_labelToUnicodeUTF8(idna, label.data(), static_cast<std::int32_t>(label.size()), decoded.data(),
                                   static_cast<std::int32_t>(decoded.size()), &info, &status);
      if (U_SUCCESS(status) && std::string_view(decoded.data(), static_cast<std::size_t>(length)).starts_with("xn--")) {
        return true;
      }
    }
    start = dot + 1;
  }
  return false;
}

bool icu_to_ascii(std::string_view domain, std::string& out) {
  const UIDNA* idna = uts46();
  if (idna == nullptr || domain.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) {
    return false;
  }
  const std::size_t begin = out.size();
  std::int32_t capacity = static_cast<std::int32_t>(std::min<std::size_t>(
      domain.size() * 2 + 16, static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())));
  for (int attempt = 0; attempt < 2; ++attempt) {
    out.resize(begin + static_cast<std::size_t>(capacity));
    UIDNAInfo info = UIDNA_INFO_INITIALIZER;
    UErrorCode status = U_ZERO_ERROR;
    const std::int32_t length = uidna_nameToASCII_UTF8(idna, domain.data(), static_cast<std::int32_t>(domain.size()),
                                                       out.data() + begin, capacity, &info, &status);
    if (status == U_BUFFER_OVERFLOW_ERROR && attempt == 0) {
      capacity = length;
      continue;
    }
    if (U_FAILURE(status) || (info.errors & ~kIgnoredErrors) != 0) return false;
    out.resize(begin + static_cast<std::size_t>(length));
    if ((info.errors & UIDNA_ERROR_HYPHEN_3_4) != 0 &&
        has_ace_label_decoding_to_ace(idna, std::string_view(out).substr(begin))) {
      return false;
    }
    return true;
  }
  return false;
}

}  // namespace

bool domain_to_ascii(std::string_view domain, std::string& out) {
  const std::size_t begin = out.size();
  if (is_ascii(domain) && !has_ace_label(domain)) {
    for (const char c : domain) out += ascii_lower(c);
  } else if (!icu_to_ascii(domain, out)) {
    return false;
  }
  return out.size() > begin;
}

}  // namespace vantrel::url::detail
