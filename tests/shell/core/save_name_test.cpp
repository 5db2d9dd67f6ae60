/*
 * Checks two functions. single_file_name turns one suggested name into a single file name, with a
 * fallback for empty or dot-only names. numbered_file_name puts " (n)" before the extension and
 * cuts the stem to fit a byte limit without splitting a UTF-8 character. A small local checker
 * confirms that every cut result is still well-formed UTF-8.
 */
#include "shell/core/save_name.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using vantrel::shell::numbered_file_name;
using vantrel::shell::single_file_name;

// Reads each lead byte's top bits to get a length of 1 to 4 and requires every following byte to
// match 10xxxxxx; it does not reject overlong forms or surrogates, which it does not need to in
// order to catch a cut through a character.
bool valid_utf8(const std::string& s) {
  for (std::size_t i = 0; i < s.size();) {
    auto c = static_cast<unsigned char>(s[i]);
    // For example, 0xE9 has top three bits 111, which is not 110, and top four bits 1110, which is
    // 14, so its length is 3.
    std::size_t len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    if (len == 0 || i + len > s.size()) return false;
    for (std::size_t k = 1; k < len; ++k)
      if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
    i += len;
  }
  return true;
}

TEST(SaveName, OneFileName) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"photo.webp", "photo.webp"}, {".webp", ".webp"},     {"a/b.webp", "a_b.webp"}, {"../x.webp", ".._x.webp"},
      {"", "download.webp"},        {".", "download.webp"}, {"..", "download.webp"},  {"a&b's.webp", "a&b's.webp"},
  };
  for (const Case& c : cases) EXPECT_EQ(single_file_name(c.in, "download.webp"), c.out) << c.in;
}

TEST(SaveName, NumberedVariants) {
  struct Case {
    const char* in;
    unsigned n;
    const char* out;
  } cases[] = {
      {"photo.webp", 0, "photo.webp"},
      {"photo.webp", 1, "photo (1).webp"},
      {"photo.webp", 12, "photo (12).webp"},
      {"archive.tar.webp", 2, "archive.tar (2).webp"},
      {".webp", 0, ".webp"},
      {".webp", 1, "(1).webp"},
      {"scan", 3, "scan (3)"},
      // The part after the last dot is too long to be an extension.
      {"notes.from a long meeting", 1, "notes.from a long meeting (1)"},
  };
  for (const Case& c : cases) EXPECT_EQ(numbered_file_name(c.in, c.n, 255), c.out) << c.in << " " << c.n;
}

TEST(SaveName, LongNamesAreShortenedKeepingTheExtension) {
  std::string ascii(300, 'x');
  std::string name = numbered_file_name(ascii + ".webp", 0, 255);
  // The 300 x's plus the 5-byte ".webp" are over 255, so the stem is cut to 250; with n = 7 the
  // 4-byte " (7)" leaves 246.
  EXPECT_EQ(name, std::string(250, 'x') + ".webp");
  name = numbered_file_name(ascii + ".webp", 7, 255);
  EXPECT_EQ(name, std::string(246, 'x') + " (7).webp");

  // Three-byte characters: the cut never splits one, whatever the limit.
  std::string cjk;
  for (int i = 0; i < 100; ++i) cjk += "风";
  for (std::size_t limit = 240; limit <= 255; ++limit) {
    for (unsigned n : {0u, 1u, 10u}) {
      std::string out = numbered_file_name(cjk + ".webp", n, limit);
      EXPECT_LE(out.size(), limit);
      // Each 风 is 3 bytes, so keeping whole characters can leave at most 2 bytes below the limit.
      EXPECT_GT(out.size(), limit - 3) << "no more cut than one character needs";
      EXPECT_TRUE(valid_utf8(out)) << limit;
      EXPECT_TRUE(out.ends_with(n ? " (" + std::to_string(n) + ").webp" : std::string(".webp"))) << out;
    }
  }
  // Four-byte characters too.
  std::string emoji;
  for (int i = 0; i < 70; ++i) emoji += "\xF0\x9F\x98\x80";
  std::string out = numbered_file_name(emoji + ".webp", 0, 255);
  EXPECT_TRUE(valid_utf8(out));
  // The 70 four-byte characters are 280 bytes; 250 bytes are left for the stem, which rounds down
  // to 62 whole characters, or 248 bytes.
  EXPECT_EQ(out.size(), 248u + 5u);

  // A name that fits is left alone.
  EXPECT_EQ(numbered_file_name(std::string(250, 'y') + ".webp", 0, 255), std::string(250, 'y') + ".webp");
}

TEST(SaveName, TinyLimitsStillGiveAName) {
  // With the 5-byte extension, a limit of 8 leaves 3 bytes of stem ("pho") and a limit of 9 leaves
  // 4 ("phot").
  EXPECT_EQ(numbered_file_name("photo.webp", 0, 8), "pho.webp");
  EXPECT_EQ(numbered_file_name("photo.webp", 0, 9), "phot.webp");
  // " (123).webp" alone is 11 bytes, more than the limit of 6, so only the size of the result is
  // checked.
  EXPECT_LE(numbered_file_name("photo.webp", 123, 6).size(), 6u);
}

}  // namespace
