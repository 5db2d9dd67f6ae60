#include "url_inputs.h"

#include <array>
#include <fstream>
#include <random>
#include <stdexcept>
#include <string_view>

#include "base/json.h"

namespace vantrel::url::testing {

std::vector<UrlCase> load_cases(const std::string& path) {
  std::ifstream file(path);
  if (!file) throw std::runtime_error("cannot read " + path);
  std::vector<UrlCase> cases;
  std::string line;
  for (int number = 1; std::getline(file, line); ++number) {
    if (line.empty() || line[0] == '#') continue;
    const auto value = base::parse_json(line);
    const auto bad = [&] {
      return std::runtime_error(path + ":" + std::to_string(number) + ": " + (value ? "not a case" : value.error()));
    };
    if (!value || !value->is_array() || value->as_array().empty()) throw bad();
    const auto& items = value->as_array();
    if (!items[0].is_string()) throw bad();
    UrlCase c{items[0].as_string(), std::nullopt, ""};
    if (items.size() > 1 && items[1].is_string()) c.base = items[1].as_string();
    if (items.size() > 2 && items[2].is_string()) c.why = items[2].as_string();
    cases.push_back(std::move(c));
  }
  return cases;
}

std::string json_quote(const std::string& s) {
  std::string out = "\"";
  for (const char c : s) {
    const auto u = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (u < 0x20 || u == 0x7F) {
      static constexpr char kHex[] = "0123456789abcdef";
      out += "\\u00";
      out += kHex[u >> 4];
      out += kHex[u & 15];
    } else {
      out += c;
    }
  }
  return out + "\"";
}

namespace {

using Pieces = std::vector<std::string_view>;

// The tables keep their hand-made rows.
// clang-format off
const Pieces kSchemes = {"http:", "https:", "HTTP:", "hTtPs:", "ws:", "wss:", "ftp:", "file:", "FILE:", "foo:",
                         "web+demo:", "a1.-+:", "mailto:", "data:", "javascript:", "blob:", "sc:", "1http:",
                         "h\ttp:", "", "", ""};
const Pieces kSlashes = {"//", "//", "//", "/", "", "\\\\", "///", "/\\", "\\/", "////", "\\"};
const Pieces kUserinfo = {"", "", "", "user@", "user:pass@", ":@", "@", "a:b:c@", "u%40x@", "us er@",
                          "\xC3\xBC:\xC3\x9F@", "a@b@", ":pass@", "user:@", "%zz:%41@", "a/b@", "[x]@",
                          "u;v=w@", "\"'`{}@"};
const Pieces kHosts = {"example.com", "EXAMPLE.COM", "ex%41mple.com", "127.0.0.1", "0x7f.1", "127.1",
                       "2130706433", "0177.0.0.1", "08.1", "09", "4294967295", "4294967296", "1.2.3.4.5",
                       "1.2.3.256", "256.1", "0x100000000", "0x", "0X7F.0.0.1", "1.2.3.4.", "0..1", "[::1]",
                       "[0:0:0:0:0:0:0:1]", "[::ffff:1.2.3.4]", "[1::2:3]", "[::]", "[1:2:3:4:5:6:7:8]",
                       "[1:2:3:4:5:6:7:8:9]", "[::1.2.3]", "[:1]", "[1::2::3]", "[FFFF::]", "[0:1:0:0:1:0:0:0]",
                       "[1:0::0:1]", "[::1.2.3.04]", "[::256.1.1.1]", "b\u00FCcher.example",
                       "\xC3\x84\xC3\x96\xC3\x9C.de", "fa\xC3\x9F.de", "xn--bcher-kva.example", "XN--ZCA.de",
                       "a..b", "a.", ".", "", "exa mple", "ex<a", "a^b", "a|b", "a%2fb", "%zz", "%", "localhost",
                       "LOCALHOST", "\xE6\x97\xA5\xE6\x9C\xAC.jp",
                       "\xEF\xBD\x85\xEF\xBD\x98\xEF\xBC\x8E\xEF\xBD\x83\xEF\xBD\x8F\xEF\xBD\x8D",
                       "a\u3002b", "a.b.c.0x", "a.1", "1.a", "[::1", "::1]", "foo.09", "a.0x1",
                       "%E4%BD%A0%E5%A5%BD.cn", "%C3%BC.de", "%ff.de", "a%00b", "host_name", "a~b!$&'()*+,;=",
                       "xn--", "\xD1\x80\xD1\x84.\xD1\x80\xD1\x84", "caf\xC3\xA9", "a\177b", "A\xCC\x88.de"};
const Pieces kPorts = {"", "", "", ":", ":80", ":443", ":21", ":8080", ":65535", ":65536", ":0", ":00080",
                       ":8a", ":99999999999", ":-1", ": 1"};
const Pieces kPaths = {"", "/", "/a/b", "/a/./b", "/a/../b", "/../../x", "/%2e/", "/%2E%2e/x", "/.%2e/y",
                       "/a b", "/\xC3\xA4", "/a%zz", "/%41", "/C:/x", "/C|/x", "/c:", "/\\x", "//x", "/a/",
                       "/{}`^|", "/.", "/..", "/a/..", "/'\"<>", "a/b", "..", ".", "./x", "../y", "/a\\b\\..\\c",
                       "/%2e%2E", "/x/%2e.", "/\xC3\xA9", "C:", "/C:/../..", "/a;b=c", "/~x", "/[x]"};
const Pieces kQueries = {"", "", "?", "?\xE2\x82\xAC", "?a=b", "?a b", "?'\"<>#x", "?\xC3\xA4", "?%zz", "?`{}", "??", "?a=1&b=2",
                         "?/\\"};
const Pieces kFragments = {"", "", "#", "#a b", "#\"<>`", "#\xC3\xA4", "#%", "##", "#?x", "#\\"};
const Pieces kNoise = {"\t", "\n", "\r", " ", "\x01", "\x1f", "\x7f", std::string_view("\0", 1), "\xC2\xA0",
                       "%", ":", "@", "/", "\\", "?", "#", ".", "[", "]", "\xFF", "\xE2\x82"};
const Pieces kBases = {"http://example.com/a/b?q#f", "https://user:pw@h.example:8443/x/y/z", "file:///C:/dir/file",
                       "file://server/share/x", "file:///tmp/a", "foo://host/p/q", "foo:opaque?q",
                       "sc:/a/b", "http://[::1]/", "web+demo:/.//x/y", "ws://w.example/", "about:blank",
                       "http://example.com"};

// clang-format on
}  // namespace

std::vector<UrlCase> generated_cases(std::uint32_t seed, std::size_t count) {
  std::mt19937 rng(seed);
  const auto pick = [&](const Pieces& pieces) {
    return pieces[std::uniform_int_distribution<std::size_t>(0, pieces.size() - 1)(rng)];
  };
  const auto chance = [&](int percent) { return std::uniform_int_distribution<int>(0, 99)(rng) < percent; };
  std::vector<UrlCase> cases;
  cases.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    std::string s;
    s += pick(kSchemes);
    if (chance(85)) {
      s += pick(kSlashes);
      s += pick(kUserinfo);
      s += pick(kHosts);
      s += pick(kPorts);
    }
    s += pick(kPaths);
    if (chance(30)) s += pick(kPaths);
    s += pick(kQueries);
    s += pick(kFragments);
    const int noise = chance(40) ? std::uniform_int_distribution<int>(1, 3)(rng) : 0;
    for (int k = 0; k < noise; ++k) {
      const std::size_t at = std::uniform_int_distribution<std::size_t>(0, s.size())(rng);
      s.insert(at, pick(kNoise));
    }
    if (chance(10)) s = std::string(" ").append(s).append("\t ");
    UrlCase c{std::move(s), std::nullopt, ""};
    if (chance(40)) c.base = std::string(pick(kBases));
    cases.push_back(std::move(c));
  }
  return cases;
}

}  // namespace vantrel::url::testing
