/*
 * Builds the byte table of each percent-encode set once, with constexpr helpers. The C0 control
 * set flags every byte below 0x20 or above 0x7E. Each wider set copies a narrower one and adds its
 * own characters, so query lies inside path, and path inside userinfo.
 */
#include "url/percent_encode.h"

#include <string_view>

namespace vantrel::url::detail {

namespace {

constexpr EncodeSet with(EncodeSet set, std::string_view extra) {
  for (const char c : extra) set[static_cast<unsigned char>(c)] = true;
  return set;
}

constexpr EncodeSet c0_control_set() {
  EncodeSet set{};
  // 0x7F and every byte from 0x80 up fall under b > 0x7E, so they are encoded in each set built
  // from this one.
  for (int b = 0; b < 256; ++b) set[b] = b < 0x20 || b > 0x7E;
  return set;
}

constexpr EncodeSet kC0 = c0_control_set();
constexpr EncodeSet kQuery = with(kC0, " \"#<>");
constexpr EncodeSet kPath = with(kQuery, "?`{}");

}  // namespace

const EncodeSet kC0ControlSet = kC0;
const EncodeSet kFragmentSet = with(kC0, " \"<>`");
const EncodeSet kQuerySet = kQuery;
const EncodeSet kSpecialQuerySet = with(kQuery, "'");
const EncodeSet kPathSet = kPath;
const EncodeSet kUserinfoSet = with(kPath, "/:;=@[\\]^|");

}  // namespace vantrel::url::detail
