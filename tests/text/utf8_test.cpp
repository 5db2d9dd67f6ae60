#include "text/utf8.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace vantrel::text {
namespace {

using namespace std::string_view_literals;

// The boundaries of well-formed UTF-8 (Unicode table 3-7), each on both
// sides; the check and the replacement must agree on every one.
TEST(Utf8, ValidityAtTheBoundariesOfWellFormedSequences) {
  struct Case {
    std::string_view bytes;
    bool valid;
  };
  const Case cases[] = {
      {""sv, true},
      {"plain ASCII \x7F"sv, true},
      {"\xC2\x80"sv, true},           // U+0080, the first of two bytes
      {"\xC1\xBF"sv, false},          // overlong U+007F
      {"\xE0\xA0\x80"sv, true},       // U+0800
      {"\xE0\x9F\xBF"sv, false},      // overlong U+07FF
      {"\xED\x9F\xBF"sv, true},       // U+D7FF
      {"\xED\xA0\x80"sv, false},      // a surrogate
      {"\xEF\xBF\xBD"sv, true},       // U+FFFD
      {"\xF0\x90\x80\x80"sv, true},   // U+10000
      {"\xF0\x8F\xBF\xBF"sv, false},  // overlong U+FFFF
      {"\xF4\x8F\xBF\xBF"sv, true},   // U+10FFFF
      {"\xF4\x90\x80\x80"sv, false},  // above U+10FFFF
      {"\xF5\x80\x80\x80"sv, false},
      {"\x80"sv, false},            // a continuation byte alone
      {"ok \xE4\xB8\xAD"sv, true},  // 中 after ASCII
      {"cut \xE4\xB8"sv, false},    // the text ends inside a sequence
      {"\xE4\xB8 \xAD"sv, false},   // a sequence broken by ASCII
      {"\x00"sv, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::string(c.bytes)));
    EXPECT_EQ(is_valid_utf8(c.bytes), c.valid);
    EXPECT_EQ(utf8_lossy(c.bytes) == c.bytes, c.valid);
  }
}

}  // namespace
}  // namespace vantrel::text
