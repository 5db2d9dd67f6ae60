// The URL parser on the cases the network commands meet: the page's request
// URLs, the cloud base address and redirect Locations resolved against the URL
// that answered. The differential test against Node covers the long tail.
#include "url/url.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

namespace vantrel::url {
namespace {

constexpr std::string_view kFails = "";

struct HrefCase {
  std::string_view input;
  std::string_view href;  // kFails for a failure
};

void expect_hrefs(std::initializer_list<HrefCase> cases, const Url* base = nullptr) {
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "input \"" << c.input << "\"");
    const auto url = parse(c.input, base);
    if (c.href == kFails) {
      EXPECT_FALSE(url.has_value()) << url->href();
    } else {
      ASSERT_TRUE(url.has_value()) << url.error().reason;
      EXPECT_EQ(url->href(), c.href);
      // The serialization parses back to itself.
      const auto again = parse(url->href());
      ASSERT_TRUE(again.has_value());
      EXPECT_EQ(again->href(), url->href());
    }
  }
}

Url must_parse(std::string_view input) {
  auto url = parse(input);
  EXPECT_TRUE(url.has_value()) << input;
  return url.value_or(Url());
}

TEST(Url, SpecialSchemesAndDefaultPorts) {
  struct Case {
    std::string_view input, href;
    std::optional<std::uint16_t> port, port_or_default;
  };
  const Case cases[] = {
      {"http://example.com", "http://example.com/", std::nullopt, 80},
      {"HTTP://EXAMPLE.COM:80/", "http://example.com/", std::nullopt, 80},
      {"http://example.com:443/", "http://example.com:443/", 443, 443},
      {"https://example.com:443/x", "https://example.com/x", std::nullopt, 443},
      {"https://example.com:8443", "https://example.com:8443/", 8443, 8443},
      {"http://example.com:0080/", "http://example.com/", std::nullopt, 80},
      {"http://example.com:/", "http://example.com/", std::nullopt, 80},
      {"ws://example.com:80/", "ws://example.com/", std::nullopt, 80},
      {"wss://example.com:443/", "wss://example.com/", std::nullopt, 443},
      {"ftp://example.com:21/", "ftp://example.com/", std::nullopt, 21},
      {"http://example.com:65535/", "http://example.com:65535/", 65535, 65535},
      {"file:///tmp/x", "file:///tmp/x", std::nullopt, std::nullopt},
      {"foo://example.com:80/", "foo://example.com:80/", 80, 80},
      {"foo://example.com/", "foo://example.com/", std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    const Url url = must_parse(c.input);
    EXPECT_EQ(url.href(), c.href);
    EXPECT_EQ(url.port(), c.port);
    EXPECT_EQ(url.port_or_default(), c.port_or_default);
  }
  EXPECT_TRUE(must_parse("https://a/").is_special());
  EXPECT_TRUE(must_parse("file:///").is_special());
  EXPECT_FALSE(must_parse("foo://a/").is_special());
}

TEST(Url, UserInfoAndTakingItOut) {
  struct Case {
    std::string_view input, href, username, password, without;
  };
  const Case cases[] = {
      {"http://user:pass@host/p", "http://user:pass@host/p", "user", "pass", "http://host/p"},
      {"http://user@host/", "http://user@host/", "user", "", "http://host/"},
      {"http://:pass@host/", "http://:pass@host/", "", "pass", "http://host/"},
      {"http://user:@host/", "http://user@host/", "user", "", "http://host/"},
      {"http://:@host/", "http://host/", "", "", "http://host/"},
      {"http://@host/", "http://host/", "", "", "http://host/"},
      // Every "@" but the last belongs to the user info; the first ":" splits it.
      {"http://a@b@host/", "http://a%40b@host/", "a%40b", "", "http://host/"},
      {"http://a:b:c@host/", "http://a:b%3Ac@host/", "a", "b%3Ac", "http://host/"},
      {"http://us er:p@ss;w=rd@host:8080/", "http://us%20er:p%40ss%3Bw%3Drd@host:8080/", "us%20er", "p%40ss%3Bw%3Drd",
       "http://host:8080/"},
      {"http://\xC3\xBC:%41@host/", "http://%C3%BC:%41@host/", "%C3%BC", "%41", "http://host/"},
      {"https://u:p@[::1]:8443/x?q#f", "https://u:p@[::1]:8443/x?q#f", "u", "p", "https://[::1]:8443/x?q#f"},
      {"sc://u:p@h/x", "sc://u:p@h/x", "u", "p", "sc://h/x"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    const Url url = must_parse(c.input);
    EXPECT_EQ(url.href(), c.href);
    EXPECT_EQ(url.username(), c.username);
    EXPECT_EQ(url.password(), c.password);
    const Url without = url.without_credentials();
    EXPECT_EQ(without.href(), c.without);
    EXPECT_EQ(without.username(), "");
    EXPECT_EQ(without.password(), "");
    // The offsets moved with the text: the accessors match a fresh parse.
    const Url reparsed = must_parse(without.href());
    EXPECT_EQ(without, reparsed);
    EXPECT_EQ(without.host(), reparsed.host());
    EXPECT_EQ(without.port(), reparsed.port());
    EXPECT_EQ(without.path(), reparsed.path());
    EXPECT_EQ(without.search(), reparsed.search());
    EXPECT_EQ(without.hash(), reparsed.hash());
  }
  // "@" with nothing after it leaves no host.
  expect_hrefs({{"http://user@/", kFails}, {"http://user:pass@", kFails}, {"http://@/", kFails}});
}

TEST(Url, Ipv4Forms) {
  expect_hrefs({
      {"http://127.0.0.1/", "http://127.0.0.1/"},
      {"http://0x7f.1/", "http://127.0.0.1/"},
      {"http://127.1/", "http://127.0.0.1/"},
      {"http://2130706433/", "http://127.0.0.1/"},
      {"http://0177.0.0.1/", "http://127.0.0.1/"},
      {"http://0x7F000001/", "http://127.0.0.1/"},
      {"http://127.0.0.1./", "http://127.0.0.1/"},
      {"http://1.2.65535/", "http://1.2.255.255/"},
      {"http://4294967295/", "http://255.255.255.255/"},
      {"http://0x/", "http://0.0.0.0/"},
      {"http://%31%32%37.1/", "http://127.0.0.1/"},
      {"http://\xEF\xBC\x91\xEF\xBC\x92\xEF\xBC\x97.0.0.1/", "http://127.0.0.1/"},  // full-width digits
      {"http://4294967296/", kFails},
      {"http://0x100000000/", kFails},
      {"http://256.0.0.1/", kFails},
      {"http://1.2.65536/", kFails},
      {"http://1.2.3.4.5/", kFails},
      {"http://08/", kFails},  // not octal
      {"http://1.2.3.09/", kFails},
      {"http://foo.1/", kFails},  // ends in a number, so it must be IPv4
      {"http://foo.0x/", kFails},
      {"http://999999999999999999999/", kFails},
      // Not a number at the end: a domain.
      {"http://1.foo/", "http://1.foo/"},
      {"http://foo.0xg/", "http://foo.0xg/"},
      // Only special URLs have IPv4 hosts.
      {"sc://127.1/", "sc://127.1/"},
  });
  EXPECT_EQ(must_parse("http://0x7f.1/").host_kind(), HostKind::Ipv4);
  EXPECT_EQ(must_parse("sc://127.1/").host_kind(), HostKind::Opaque);
}

TEST(Url, Ipv6WithCompression) {
  expect_hrefs({
      {"http://[::1]/", "http://[::1]/"},
      {"http://[0:0:0:0:0:0:0:1]:8080/", "http://[::1]:8080/"},
      {"http://[::]/", "http://[::]/"},
      {"http://[1:0:0:0:0:0:0:0]/", "http://[1::]/"},
      {"http://[1:0:0:2:0:0:0:3]/", "http://[1:0:0:2::3]/"},       // the longest run
      {"http://[1:0:0:2:0:0:3:4]/", "http://[1::2:0:0:3:4]/"},     // the first of two equal runs
      {"http://[1:0:1:0:1:0:1:0]/", "http://[1:0:1:0:1:0:1:0]/"},  // a single zero stays
      {"http://[ABCD:EF01::0001]/", "http://[abcd:ef01::1]/"},
      {"http://[::1.2.3.4]/", "http://[::102:304]/"},
      {"http://[::ffff:127.0.0.1]/", "http://[::ffff:7f00:1]/"},
      {"http://[1:2:3:4:5:6:1.2.3.4]/", "http://[1:2:3:4:5:6:102:304]/"},
      {"http://[::1]:443/", "http://[::1]:443/"},
      {"https://[::1]:443/", "https://[::1]/"},
      {"sc://[::1]/", "sc://[::1]/"},
      {"http://[1:2:3:4:5:6:7:8:9]/", kFails},
      {"http://[1:2:3:4:5:6:7]/", kFails},
      {"http://[1::2::3]/", kFails},
      {"http://[:1]/", kFails},
      {"http://[12345::]/", kFails},
      {"http://[::1.2.3]/", kFails},
      {"http://[::1.2.3.256]/", kFails},
      {"http://[::01.2.3.4]/", kFails},
      {"http://[1:2:3:4:5:6:7:1.2.3.4]/", kFails},
      {"http://[::1/", kFails},
      {"http://[::1]x/", kFails},
      {"http://[www.example.com]/", kFails},
      {"http://[::%31]/", kFails},
  });
  const Url url = must_parse("http://[::1]:8080/");
  EXPECT_EQ(url.host_kind(), HostKind::Ipv6);
  EXPECT_EQ(url.host(), "[::1]");
}

TEST(Url, InternationalDomains) {
  expect_hrefs({
      {"http://B\xC3\xBC"
       "cher.example/",
       "http://xn--bcher-kva.example/"},
      {"http://xn--bcher-kva.example/", "http://xn--bcher-kva.example/"},
      {"http://XN--BCHER-KVA.example/", "http://xn--bcher-kva.example/"},
      {"http://fa\xC3\x9F.de/", "http://xn--fa-hia.de/"},  // non-transitional: ß stays
      {"http://A\xCC\x88.de/", "http://xn--4ca.de/"},      // NFC after mapping
      {"http://\xE6\x97\xA5\xE6\x9C\xAC.jp/", "http://xn--wgv71a.jp/"},
      {"http://a\xE3\x80\x82"
       "b/",
       "http://a.b/"},                              // ideographic full stop
      {"http://%C3%BC.de/", "http://xn--tda.de/"},  // percent-decoded first
      {"http://%ff.de/", kFails},                   // not UTF-8
      {"http://xn--/", kFails},
      {"http://a\xC2\xAD"
       "b.com/",
       "http://ab.com/"},            // soft hyphen ignored
      {"http://\xC2\xAD/", kFails},  // nothing left
      {"http://a\xE2\x80\x8D"
       "b.com/",
       kFails},  // a joiner out of context
      {"http://Example.COM./", "http://example.com./"},
      {"https://api.vantrel.app/v1/images", "https://api.vantrel.app/v1/images"},
  });
  EXPECT_EQ(must_parse("http://B\xC3\xBC"
                       "cher.example/")
                .host(),
            "xn--bcher-kva.example");
  EXPECT_EQ(must_parse("http://B\xC3\xBC"
                       "cher.example/")
                .host_kind(),
            HostKind::Domain);
}

// Domain to ASCII is UTS #46 with CheckHyphens, UseSTD3ASCIIRules and
// VerifyDnsLength off and CheckBidi and CheckJoiners on; IDNA2008 refuses
// most of the successes here.
TEST(Url, DomainToAsciiByUts46) {
  expect_hrefs({
      // Symbols stay, percent-encoded or not.
      {"https://\u2603/", "https://xn--n3h/"},
      {"https://%e2%98%83", "https://xn--n3h/"},
      {"http://\u2615.example/", "http://xn--53h.example/"},
      {"http://xn--ls8h/", "http://xn--ls8h/"},
      {"http://\u2260/", "http://xn--1ch/"},  // no STD3 rules
      // Hyphens anywhere.
      {"http://-\u2020/", "http://xn----xhn/"},
      {"http://a\u2020--/", "http://xn--a---kp0a/"},
      {"http://-\u00E9/", "http://xn----bga/"},
      {"http://-x.\u00DF/", "http://-x.xn--zca/"},
      {"http://x-.\u00DF/", "http://x-.xn--zca/"},
      {"http://ab--c.\u00DF/", "http://ab--c.xn--zca/"},
      // No DNS lengths: empty labels, an A-label over 63 bytes, a name over 253.
      {"http://x..\u00DF/", "http://x..xn--zca/"},
      {"http://x01234567890123456789012345678901234567890123456789012345678901\u2020/",
       "http://xn--x01234567890123456789012345678901234567890123456789012345678901-6963b/"},
      {"http://0123456789012345678901234567890123456789012345678901234567890."
       "0123456789012345678901234567890123456789012345678901234567890."
       "0123456789012345678901234567890123456789012345678901234567890."
       "0123456789012345678901234567890123456789012345678901234567890.\u00DF/",
       "http://0123456789012345678901234567890123456789012345678901234567890."
       "0123456789012345678901234567890123456789012345678901234567890."
       "0123456789012345678901234567890123456789012345678901234567890."
       "0123456789012345678901234567890123456789012345678901234567890.xn--zca/"},
      // Joiners: ZWJ only after a virama, ZWNJ also between joining letters.
      {"http://\u0915\u094D\u200D\u0937/", "http://xn--11b2ezcw70k/"},
      {"http://\u0DC1\u0DCA\u200D\u0DBB\u0DD3/", "http://xn--10cl1a0b660p/"},
      {"http://\u0646\u0627\u0645\u0647\u200C\u0627\u06CC/", "http://xn--mgba3gch31f060k/"},
      {"http://\u200D.example/", kFails},
      {"http://xn--1ug.example/", kFails},
      {"http://a\u200Cb/", kFails},
      {"http://\u0628\u200C/", kFails},
      // Bidi: in a name with a right-to-left label every label keeps the rule.
      {"http://\u064A./", "http://xn--mhb./"},
      {"http://a.\u05D0/", "http://a.xn--4db/"},
      {"http://\u064Aa/", kFails},
      {"http://\u064A.1/", kFails},
      {"http://xn--mhb.1/", kFails},
      {"http://1.\u05D0/", kFails},
      {"http://\u0661\u0662.com/", kFails},  // starts with an Arabic-Indic digit
      // Punycode must decode, to something that is not ASCII alone and not
      // another "xn--" label.
      {"http://xn--a/", kFails},
      {"http://xn--ls8h=/", kFails},
      {"http://xn--te\u0161la/", kFails},
      {"http://xn--zn7c.com/", kFails},  // U+FFFD
      {"http://xn--abc-/", kFails},
      {"http://xn--xn---epa/", kFails},
      {"http://XN--XN---EPA.com/", kFails},
      {"http://ab--c.\u00E4xn--/", "http://ab--c.xn--xn---koa/"},  // decodes to "äxn--"
      {"http://%C2%AD/", kFails},                                  // nothing left once ignored
      // Mapping and Punycode can make the name many times longer.
      {"http://\u337F.\u337F.\u337F.\u337F.\u337F.\u337F.\u337F.\u337F.\u337F.\u337F/",
       "http://xn--6oqv20b1zgzxr.xn--6oqv20b1zgzxr.xn--6oqv20b1zgzxr.xn--6oqv20b1zgzxr.xn--6oqv20b1zgzxr."
       "xn--6oqv20b1zgzxr.xn--6oqv20b1zgzxr.xn--6oqv20b1zgzxr.xn--6oqv20b1zgzxr.xn--6oqv20b1zgzxr/"},
  });
}

TEST(Url, ForbiddenHostCodePoints) {
  expect_hrefs({
      {"https://exa mple.com", kFails},
      {"http://a<b/", kFails},
      {"http://a^b/", kFails},
      {"http://a|b/", kFails},
      {"http://a%b/", kFails},
      {"http://a%00b/", kFails},
      {"http://a%20b/", kFails},
      {"http://a%2fb/", kFails},
      {"http://a\x01"
       "b/",
       kFails},
      {"http://a\x7f"
       "b/",
       kFails},
      {"http://a\xEF\xBC\x9A"
       "b/",
       kFails},  // full-width colon maps to ":"
      {"sc://a b/", kFails},
      {"sc://a<b/", kFails},
      {"sc://a|b/", kFails},
      // Opaque hosts forbid fewer code points and percent-encode the rest.
      {"sc://a%zz\x01\xC3\xA4/", "sc://a%zz%01%C3%A4/"},
      {"sc://EXAMPLE.com/", "sc://EXAMPLE.com/"},
      // These end the host instead.
      {"http://a\\b/", "http://a/b/"},
      {"http://a#b/", "http://a/#b/"},
      {"http://a?b", "http://a/?b"},
  });
}

TEST(Url, PercentEncodeSets) {
  expect_hrefs({
      {"http://h/a b\"<>`{}|^[]", "http://h/a%20b%22%3C%3E%60%7B%7D|^[]"},
      {"http://h/\xC3\xA4\x01\x7f", "http://h/%C3%A4%01%7F"},
      {"http://h/%zz%41", "http://h/%zz%41"},
      {"http://h/?a b\"<>'`{}", "http://h/?a%20b%22%3C%3E%27`{}"},
      {"sc://h/?a b\"<>'", "sc://h/?a%20b%22%3C%3E'"},  // "'" only for special URLs
      {"http://h/#a b\"<>`{}'#", "http://h/#a%20b%22%3C%3E%60{}'#"},
      {"http://a b\"<>`{}|[]^;=@h", "http://a%20b%22%3C%3E%60%7B%7D%7C%5B%5D%5E%3B%3D@h/"},
      {"foo:a b\x01\xC3\xA4", "foo:a b%01%C3%A4"},  // an opaque path keeps spaces
  });
}

TEST(Url, DotSegments) {
  expect_hrefs({
      {"http://h/a/./b", "http://h/a/b"},
      {"http://h/a/../b", "http://h/b"},
      {"http://h/a/b/..", "http://h/a/"},
      {"http://h/a/b/.", "http://h/a/b/"},
      {"http://h/../../x", "http://h/x"},
      {"http://h/%2e/x", "http://h/x"},
      {"http://h/a/%2E%2e/x", "http://h/x"},
      {"http://h/a/.%2e/x", "http://h/x"},
      {"http://h/a/%2e./x", "http://h/x"},
      {"http://h/a/..%2f", "http://h/a/..%2f"},  // not a dot segment
      {"http://h/a\\..\\b", "http://h/b"},
      {"http://h/a/..?q", "http://h/?q"},
      {"sc://h/a/../b", "sc://h/b"},
      {"sc://h/a\\..\\b", "sc://h/a\\..\\b"},  // a backslash is no separator there
      {"sc:/a/..//b", "sc:/.//b"},             // "/." keeps "//b" from reading as a host
  });
}

TEST(Url, FileUrls) {
  expect_hrefs({
      {"file:///C:/x", "file:///C:/x"},
      {"file:///C|/x", "file:///C:/x"},
      {"file:C:/x", "file:///C:/x"},
      {"file://C:/x", "file:///C:/x"},
      {"file:///C:/a/../..", "file:///C:/"},  // the drive letter stays
      {"file://localhost/x", "file:///x"},
      {"file://server/share", "file://server/share"},
      {"file://server:80/", kFails},
      {"file:", "file:///"},
  });
  const Url base = must_parse("file:///C:/dir/file");
  expect_hrefs(
      {{"..", "file:///C:/"}, {"/x", "file:///C:/x"}, {"/D:/x", "file:///D:/x"}, {"//server/x", "file://server/x"}},
      &base);
}

TEST(Url, LocationResolvedAgainstTheUrlThatAnswered) {
  const Url base = must_parse("https://api.example.com/v1/images/upload?x=1#top");
  expect_hrefs(
      {
          {"https://cdn.example.net/a", "https://cdn.example.net/a"},
          {"HTTP://Other.Example:80/", "http://other.example/"},
          {"//mirror.example.com/x", "https://mirror.example.com/x"},
          {"//mirror.example.com", "https://mirror.example.com/"},
          {"/v2/images", "https://api.example.com/v2/images"},
          {"done", "https://api.example.com/v1/images/done"},
          {"./done/", "https://api.example.com/v1/images/done/"},
          {"../sessions", "https://api.example.com/v1/sessions"},
          {"../../../../../x", "https://api.example.com/x"},  // ".." stops at the root
          {"?page=2", "https://api.example.com/v1/images/upload?page=2"},
          {"#frag", "https://api.example.com/v1/images/upload?x=1#frag"},
          {"", "https://api.example.com/v1/images/upload?x=1"},
          {"\\other", "https://api.example.com/other"},                      // a backslash is "/" in a special URL
          {"https:relative", "https://api.example.com/v1/images/relative"},  // same scheme: relative
          {"http:other.example", "http://other.example/"},                   // another: absolute
          {" /trimmed\t", "https://api.example.com/trimmed"},
          {"//exa mple.com/", kFails},
          {"ftp://files.example/f", "ftp://files.example/f"},
      },
      &base);
}

TEST(Url, Failures) {
  expect_hrefs({
      {"", kFails},
      {"   ", kFails},
      {"example.com/path", kFails},  // relative without a base
      {"/path", kFails},
      {"http://", kFails},
      {"https://", kFails},
      {"http:///", kFails},
      {"https://exa mple.com", kFails},
      {"http://example.com:65536/", kFails},
      {"http://example.com:99999999999999/", kFails},
      {"http://example.com:8a/", kFails},
      {"http://example.com:-1/", kFails},
      {"http://:80/", kFails},
      {"1http://example.com/", kFails},  // a scheme starts with a letter
  });
  const Url opaque = must_parse("mailto:someone@example.com");
  expect_hrefs({{"x", kFails}, {"?q", kFails}, {"#f", "mailto:someone@example.com#f"}}, &opaque);
}

TEST(Url, NonSpecialSchemes) {
  expect_hrefs({
      {"mailto:someone@example.com", "mailto:someone@example.com"},
      {"data:text/plain,a b", "data:text/plain,a b"},
      {"urn:isbn:9780307476463", "urn:isbn:9780307476463"},
      {"foo://Host:99/p?q#f", "foo://Host:99/p?q#f"},
      {"foo://", "foo://"},
      {"foo://h", "foo://h"},
      {"foo:/x", "foo:/x"},
      {"FOO:x", "foo:x"},
      {"web+demo:/.//not-a-host/", "web+demo:/.//not-a-host/"},
      {"foo://h:x/", kFails},
  });
  EXPECT_EQ(must_parse("mailto:x").host_kind(), HostKind::None);
  EXPECT_EQ(must_parse("foo:///x").host_kind(), HostKind::Empty);
  EXPECT_EQ(must_parse("file:///x").host_kind(), HostKind::Empty);
}

TEST(Url, Accessors) {
  const Url url = must_parse("HTTPS://user:pw@Example.COM:8443/p/a t?q=1&r#frag ment");
  EXPECT_EQ(url.href(), "https://user:pw@example.com:8443/p/a%20t?q=1&r#frag%20ment");
  EXPECT_EQ(url.scheme(), "https");
  EXPECT_EQ(url.username(), "user");
  EXPECT_EQ(url.password(), "pw");
  EXPECT_EQ(url.host(), "example.com");
  EXPECT_EQ(url.port(), 8443);
  EXPECT_EQ(url.path(), "/p/a%20t");
  EXPECT_EQ(url.search(), "?q=1&r");
  EXPECT_EQ(url.hash(), "#frag%20ment");

  struct Case {
    std::string_view input, host, path, search, hash;
  };
  const Case cases[] = {
      {"http://h", "h", "/", "", ""},
      {"http://h/?", "h", "/", "?", ""},
      {"http://h/#", "h", "/", "", "#"},
      {"http://h?#", "h", "/", "?", "#"},
      {"http://h#x?y", "h", "/", "", "#x?y"},
      {"foo://h", "h", "", "", ""},
      {"foo://h?q", "h", "", "?q", ""},
      {"mailto:a@b?subject=x", "", "a@b", "?subject=x", ""},
      {"sc:/a/..//b?q#f", "", "//b", "?q", "#f"},
      {"file:///tmp/x#f", "", "/tmp/x", "", "#f"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    const Url u = must_parse(c.input);
    EXPECT_EQ(u.host(), c.host);
    EXPECT_EQ(u.path(), c.path);
    EXPECT_EQ(u.search(), c.search);
    EXPECT_EQ(u.hash(), c.hash);
    EXPECT_TRUE(u.href().ends_with(std::string(u.path()) + std::string(u.search()) + std::string(u.hash())));
  }
}

TEST(Url, EqualityIsOfTheSerialization) {
  EXPECT_EQ(must_parse("HTTP://EXAMPLE.com:80"), must_parse("http://example.com/"));
  EXPECT_NE(must_parse("http://example.com/"), must_parse("http://example.com/#"));
}

TEST(Url, PercentDecode) {
  EXPECT_EQ(percent_decode("us%20er%3A%40"), "us er:@");
  EXPECT_EQ(percent_decode("%zz%4"), "%zz%4");
  EXPECT_EQ(percent_decode("%C3%BC%e2%82%ac"), "\xC3\xBC\xE2\x82\xAC");
  EXPECT_EQ(percent_decode("%"), "%");
}

TEST(Url, BrokenUtf8ReadsAsReplacementCharacters) {
  expect_hrefs({{"http://h/\xFF?\xC3#\xE2\x82", "http://h/%EF%BF%BD?%EF%BF%BD#%EF%BF%BD"}, {"http://h\xFF/", kFails}});
}

}  // namespace
}  // namespace vantrel::url
