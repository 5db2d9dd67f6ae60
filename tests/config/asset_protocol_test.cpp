/*
 * Tests how answer_asset_request serves Brotli-packed assets. The requested path is
 * percent-decoded and its separators are normalised. It is then looked up as given, with .html
 * added and as a folder's index.html, and anything left unresolved falls back to the start page.
 * Content types come from the body's leading bytes before the extension, and HTML bodies are made
 * valid UTF-8. When the start page itself cannot be unpacked, the answer is a 500 naming the
 * missing path; further tests cover utf8_lossy, unpack_brotli, asset_content_type and asset_key.
 */
#include "config/asset_protocol.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "test_support.h"

namespace vantrel::config {
namespace {

using testing::brotli_pack;
using testing::bytes_of;
using testing::text_of;

// Starts with the eight-byte PNG signature, so it is sniffed as image/png whatever the path says.
const std::string kPng = std::string("\x89PNG\r\n\x1a\n", 8) + "rest of a png";
// The start page; every fallback row expects exactly this body.
const std::string kIndex = "<!DOCTYPE html><title>start</title>";

// A table built in the test: keys and their packed bodies, kept alive with it.
class Table {
 public:
  void add(std::string key, const std::string& unpacked) { add_raw(std::move(key), brotli_pack(unpacked)); }
  // Stores the body unchanged, for streams that are meant to fail to unpack.
  void add_raw(std::string key, std::vector<std::uint8_t> body) {
    keys_.push_back(std::move(key));
    bodies_.push_back(std::move(body));
  }
  // Rebuilds entries_ from the stored keys and bodies on every call and sorts them by key in
  // std::string order. Entries added later appear only after another call.
  PackedAssets assets() {
    entries_.clear();
    for (std::size_t i = 0; i < keys_.size(); ++i) entries_.push_back({keys_[i], bodies_[i]});
    std::sort(entries_.begin(), entries_.end(),
              [](const PackedAsset& a, const PackedAsset& b) { return a.key < b.key; });
    return PackedAssets{entries_, {}, {}};
  }

 private:
  std::vector<std::string> keys_;
  std::vector<std::vector<std::uint8_t>> bodies_;
  std::vector<PackedAsset> entries_;
};

std::vector<std::uint8_t> damaged() {
  // A stream that starts well but whose later bytes are garbage.
  std::vector<std::uint8_t> s = brotli_pack(std::string(4000, 'x') + "tail of a page that will not survive");
  // Only the first two bytes survive. The rest follow a fixed pattern (byte 2 becomes 0xA5 ^ 62 =
  // 0x9B), so the stream fails the same way on every run.
  for (std::size_t i = 2; i < s.size(); ++i) s[i] = static_cast<std::uint8_t>(0xA5 ^ (i * 31));
  return s;
}

struct RequestCase {
  const char* name;
  std::string request;
  std::string content_type;
  std::string body;
};

// Lets gtest print the row's name and request when a case fails.
std::ostream& operator<<(std::ostream& os, const RequestCase& c) { return os << c.name << " " << c.request; }

class AssetRequest : public ::testing::TestWithParam<RequestCase> {
 protected:
  void SetUp() override {
    table_.add("/index.html", kIndex);
    table_.add("/about.html", "<html lang=\"zh\">about</html>");
    table_.add("/docs/index.html", "<p>docs</p>");
    table_.add("/logo.png", kPng);
    // /guide cannot be unpacked while /guide.html can. A request for /guide therefore shows that a
    // failed unpack moves on to the .html key.
    table_.add_raw("/guide", damaged());
    table_.add("/guide.html", "<div>guide</div>");
    table_.add("/app.js", "console.log(1);");
    table_.add("/data", "plain bytes");
    table_.add("/pic.svg", "<!-- drawn by hand --><svg xmlns=\"http://www.w3.org/2000/svg\"/>");
    table_.add("/weird.xyz", "hello");
    table_.add("/sub/deep/x.css", "body{}");
    table_.add("/a b.txt", "spaced");
    // A non-ASCII key, reached only by decoding the percent_encoded row's request.
    table_.add("/\xE4\xB8\xAD\xE6\x96\x87.html", "<p>zh</p>");
    // The key that /%FF.html reaches once the undecodable byte has been replaced.
    table_.add("/\xEF\xBF\xBD.html", "<p>replaced</p>");
    // Invalid UTF-8 in an HTML body; the html_made_valid_utf8 row expects each bad byte to be
    // replaced.
    table_.add("/bad.html", "<p>\xFF\xC3</p>");
  }
  Table table_;
};

TEST_P(AssetRequest, Answers) {
  const RequestCase& c = GetParam();
  PackedAssets assets = table_.assets();
  AssetAnswer a = answer_asset_request(assets, c.request);
  // Every row here is answered with status 200, fallbacks to the start page included.
  EXPECT_EQ(a.status, 200);
  EXPECT_EQ(a.content_type, c.content_type);
  EXPECT_EQ(text_of(a.body), c.body);
}

// These rows show several rules. Keys are case-sensitive, so /Logo.png falls back. %2F, %2f and
// %5C act as separators, just like literal backslashes and repeated slashes. A malformed escape
// such as %ZZ ends at the start page, and .svg is typed by its extension despite its body. An
// unknown extension gives text/html, while a path without one gives application/octet-stream.
INSTANTIATE_TEST_SUITE_P(
    Lookup, AssetRequest,
    ::testing::Values(RequestCase{"root", "/", "text/html", kIndex}, RequestCase{"empty", "", "text/html", kIndex},
                      RequestCase{"start_page", "/index.html", "text/html", kIndex},
                      RequestCase{"without_html", "/index", "text/html", kIndex},
                      RequestCase{"other_without_html", "/about", "text/html", "<html lang=\"zh\">about</html>"},
                      RequestCase{"missing_gets_start_page", "/missing.png", "text/html", kIndex},
                      RequestCase{"wrong_case_gets_start_page", "/Logo.png", "text/html", kIndex},
                      RequestCase{"folder_with_slash", "/docs/", "text/html", "<p>docs</p>"},
                      RequestCase{"folder_without_slash", "/docs", "text/html", "<p>docs</p>"},
                      RequestCase{"missing_folder_gets_start_page", "/nothing/", "text/html", kIndex},
                      RequestCase{"logo", "/logo.png", "image/png", kPng},
                      RequestCase{"damaged_falls_back_to_html", "/guide", "text/html", "<div>guide</div>"},
                      RequestCase{"percent_encoded", "/%E4%B8%AD%E6%96%87.html", "text/html", "<p>zh</p>"},
                      RequestCase{"percent_space", "/a%20b.txt", "text/plain", "spaced"},
                      RequestCase{"percent_lowercase_hex", "/sub%2fdeep%2fx.css", "text/css", "body{}"},
                      RequestCase{"invalid_utf8_replaced", "/%FF.html", "text/html", "<p>replaced</p>"},
                      RequestCase{"bad_percent_kept", "/index%ZZ", "text/html", kIndex},
                      RequestCase{"backslashes", "/sub\\deep\\x.css", "text/css", "body{}"},
                      RequestCase{"separator_runs", "//sub///deep\\\\/x.css", "text/css", "body{}"},
                      RequestCase{"encoded_separators", "/sub%2Fdeep%5Cx.css", "text/css", "body{}"},
                      RequestCase{"svg_not_sniffed", "/pic.svg", "image/svg+xml",
                                  "<!-- drawn by hand --><svg xmlns=\"http://www.w3.org/2000/svg\"/>"},
                      RequestCase{"script", "/app.js", "text/javascript", "console.log(1);"},
                      RequestCase{"no_extension", "/data", "application/octet-stream", "plain bytes"},
                      RequestCase{"unknown_extension", "/weird.xyz", "text/html", "hello"},
                      RequestCase{"html_made_valid_utf8", "/bad.html", "text/html", "<p>\xEF\xBF\xBD\xEF\xBF\xBD</p>"}),
    [](const ::testing::TestParamInfo<RequestCase>& case_info) { return std::string(case_info.param.name); });

struct FailureCase {
  const char* name;
  std::string request;
  std::string body;
};

void PrintTo(const FailureCase& c, std::ostream* out) { *out << c.request; }

class StartPageDamaged : public ::testing::TestWithParam<FailureCase> {};

// With the start page unreadable, nothing can fall back, so each request becomes a 500 with
// text/plain. The text names the decoded path without its leading slash, and also without the
// trailing slash for /nothing/.
TEST_P(StartPageDamaged, AnswersAssetNotFound) {
  Table table;
  table.add_raw("/index.html", damaged());
  table.add("/logo.png", kPng);
  PackedAssets assets = table.assets();
  AssetAnswer a = answer_asset_request(assets, GetParam().request);
  EXPECT_EQ(a.status, 500);
  EXPECT_EQ(a.content_type, "text/plain");
  EXPECT_EQ(text_of(a.body), GetParam().body);
}

INSTANTIATE_TEST_SUITE_P(Cases, StartPageDamaged,
                         ::testing::Values(FailureCase{"root", "/", "asset not found: index.html"},
                                           FailureCase{"start_page", "/index.html", "asset not found: index.html"},
                                           FailureCase{"missing_folder", "/nothing/", "asset not found: nothing"},
                                           FailureCase{"percent_encoded", "/%E4%B8%AD",
                                                       "asset not found: \xE4\xB8\xAD"}),
                         [](const auto& case_info) { return std::string(case_info.param.name); });

// A default PackedAssets has no start page either, so even a request for a named file gets 500.
TEST(AssetRequestTable, EmptyTableAnswers500) {
  AssetAnswer a = answer_asset_request(PackedAssets{}, "/logo.png");
  EXPECT_EQ(a.status, 500);
  EXPECT_EQ(text_of(a.body), "asset not found: logo.png");
}

// The damaged logo falls back to the start page with 200 instead of failing the request.
TEST(AssetRequestTable, DamagedEntryStillServesTheRest) {
  Table table;
  table.add("/index.html", kIndex);
  table.add_raw("/logo.png", damaged());
  PackedAssets assets = table.assets();
  AssetAnswer a = answer_asset_request(assets, "/logo.png");
  EXPECT_EQ(a.status, 200);
  EXPECT_EQ(text_of(a.body), kIndex);
}

struct Utf8Case {
  const char* name;
  std::string in, out;
};

// Prints bytes 0x21 to 0x7E as they are and every other byte, space included, as a backslash, x
// and two hex digits.
void PrintTo(const Utf8Case& c, std::ostream* out) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  for (unsigned char b : c.in) {
    if (b > 0x20 && b < 0x7F)
      *out << static_cast<char>(b);
    else
      *out << "\\x" << kHex[b >> 4] << kHex[b & 15];
  }
}

class Utf8Lossy : public ::testing::TestWithParam<Utf8Case> {};

TEST_P(Utf8Lossy, ReplacesMaximalInvalidParts) { EXPECT_EQ(utf8_lossy(GetParam().in), GetParam().out); }

// The three bytes that replace each invalid part.
const std::string R = "\xEF\xBF\xBD";
// A cut or broken sequence is replaced once as a whole, so E2 82 followed by x gives one R. Bytes
// that can never continue a valid sequence are replaced one by one. The overlong C0 AF gives two,
// E0 80 AF and the surrogate ED A0 80 give three each, and F4 90 80 80 gives four; NUL passes
// through.
INSTANTIATE_TEST_SUITE_P(Cases, Utf8Lossy,
                         ::testing::Values(Utf8Case{"ascii", "plain", "plain"},
                                           Utf8Case{"two_three_and_four_bytes", "\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80",
                                                    "\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80"},
                                           Utf8Case{"cut_at_the_end", "a\xC3", "a" + R},
                                           Utf8Case{"one_replacement_per_broken_sequence", "\xE2\x82x", R + "x"},
                                           Utf8Case{"cut_four_bytes", "\xF0\x9F\x98", R},
                                           Utf8Case{"overlong", "\xC0\xAF", R + R},
                                           Utf8Case{"overlong_three_bytes", "\xE0\x80\xAF", R + R + R},
                                           Utf8Case{"surrogate", "\xED\xA0\x80", R + R + R},
                                           Utf8Case{"past_last_code_point", "\xF4\x90\x80\x80", R + R + R + R},
                                           Utf8Case{"lone_continuation_bytes", "\x80\xBF", R + R},
                                           Utf8Case{"never_in_utf8", "\xFE\xFF", R + R},
                                           Utf8Case{"nul_kept", std::string("a\0b", 3), std::string("a\0b", 3)}),
                         [](const auto& case_info) { return std::string(case_info.param.name); });

TEST(UnpackBrotli, GrowsPastThePackedLength) {
  // 3 << 20 is 3,145,728 bytes of z with a letter every 997 bytes. The ASSERT below requires this
  // to pack to under 1% of that size, so unpacking must grow its output far beyond the packed
  // length.
  std::string big(3 << 20, 'z');
  for (std::size_t i = 0; i < big.size(); i += 997) big[i] = static_cast<char>('a' + i % 26);
  std::vector<std::uint8_t> packed = brotli_pack(big);
  ASSERT_LT(packed.size() * 100, big.size());
  auto out = unpack_brotli(packed);
  ASSERT_TRUE(out.has_value());
  EXPECT_EQ(text_of(*out), big);
}

TEST(UnpackBrotli, RefusesBrokenStreams) {
  std::vector<std::uint8_t> good = brotli_pack(std::string(5000, 'q') + "end");
  ASSERT_TRUE(unpack_brotli(good).has_value());

  // Dropping the last two bytes leaves the stream unfinished.
  std::vector<std::uint8_t> truncated(good.begin(), good.end() - 2);
  EXPECT_FALSE(unpack_brotli(truncated).has_value());

  std::vector<std::uint8_t> trailing = good;
  // A byte after a complete stream is refused, not ignored.
  trailing.push_back(0);
  EXPECT_FALSE(unpack_brotli(trailing).has_value());

  EXPECT_FALSE(unpack_brotli({}).has_value());
  EXPECT_FALSE(unpack_brotli(damaged()).has_value());
}

TEST(AssetContentType, LeadingBytesBeforeExtension) {
  struct Case {
    std::string path, body, type;
  };
  // Leading bytes win over the extension, as with PNG bytes in a .txt file. A tag after whitespace
  // is recognised as HTML, but <htmlx> is not. .svg is never sniffed, extensions match regardless
  // of case, and a dot in a folder name is not an extension.
  const Case cases[] = {
      {"x.txt", kPng, "image/png"},
      {"x.bin", "GIF89a....", "image/gif"},
      {"x", "\xFF\xD8\xFF\xE0", "image/jpeg"},
      {"x", std::string("RIFF\x10\0\0\0WEBPVP8 ", 16), "image/webp"},
      {"x.txt", "  \n<html>", "text/html"},
      {"x.txt", "<!doctype html>", "text/html"},
      {"x.txt", "<htmlx>", "text/plain"},  // not a tag: falls to the extension
      {"x.svg", kPng, "image/svg+xml"},    // .svg is never sniffed
      {"x.JSON", "{}", "application/json"},
      {"icon.ico", "xx", "image/vnd.microsoft.icon"},
      {"x.webp", "xx", "image/webp"},
      {"dir.v2/name", "xx", "application/octet-stream"},
  };
  for (const Case& c : cases) EXPECT_EQ(asset_content_type(c.path, bytes_of(c.body)), c.type) << c.path;
}

TEST(AssetKey, JoinsPartsUnderOneSlash) {
  // Each key gets one leading slash, runs of slashes or backslashes collapse to one, a trailing
  // separator is dropped, and the empty path becomes "/".
  EXPECT_EQ(asset_key("index.html"), "/index.html");
  EXPECT_EQ(asset_key("a//b\\\\c/"), "/a/b/c");
  EXPECT_EQ(asset_key("\\a"), "/a");
  EXPECT_EQ(asset_key(""), "/");
}

}  // namespace
}  // namespace vantrel::config
