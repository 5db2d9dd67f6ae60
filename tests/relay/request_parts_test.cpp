// Media types, methods, the URL and authorization of a request, and the
// compiled-in roots: what is decided before anything goes on the wire.
#include <gtest/gtest.h>
#include <openssl/bio.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <cstdio>
#include <fstream>
#include <map>

#include "relay/http_method.h"
#include "relay/http_request.h"
#include "relay/media_type.h"
#include "relay/root_certificates.h"

namespace {

using namespace vantrel::relay;

TEST(MediaType, ParsedAndLowerCased) {
  const std::pair<const char*, const char*> accepted[] = {
      {"image/png", "image/png"},
      {"IMAGE/PNG", "image/png"},
      {"Image/Svg+XML", "image/svg+xml"},
      {"*/*", "*/*"},
      {"application/vnd.x-y_z.1", "application/vnd.x-y_z.1"},
      // Parameters are kept as written.
      {"Text/Plain;Charset=UTF-8", "text/plain;Charset=UTF-8"},
      {"text/plain;a=1;b=2", "text/plain;a=1;b=2"},
      {"text/plain;name=\"a b;c\\\"d\"", "text/plain;name=\"a b;c\\\"d\""},
  };
  for (const auto& [in, out] : accepted) {
    auto parsed = parse_media_type(in);
    ASSERT_TRUE(parsed.has_value()) << in;
    EXPECT_EQ(*parsed, out);
  }
  for (const char* refused : {"",
                              "image",
                              "image/",
                              "/png",
                              "/",
                              "image/png ",
                              " image/png",
                              "image /png",
                              "image/ png",
                              "image png",
                              "text/plain; charset=utf-8",
                              "text/plain;",
                              "text/plain;charset",
                              "text/plain;charset=",
                              "text/plain;=x",
                              "a/b/c",
                              "image/pn(g",
                              "text/plain;x=\"open",
                              "text/plain;x=\"a\"b",
                              "image/p\xC3\xA9g",
                              "image/png\n"}) {
    EXPECT_FALSE(parse_media_type(refused).has_value()) << refused;
  }
}

TEST(HttpMethod, AnyLetterCaseAndExtensionTokens) {
  const std::pair<const char*, const char*> accepted[] = {
      {"get", "GET"},
      {"Get", "GET"},
      {"GET", "GET"},
      {"post", "POST"},
      {"put", "PUT"},
      {"delete", "DELETE"},
      {"head", "HEAD"},
      {"options", "OPTIONS"},
      {"connect", "CONNECT"},
      {"patch", "PATCH"},
      {"trace", "TRACE"},
      {"purge", "PURGE"},
      {"x-custom.1", "X-CUSTOM.1"},
      {"!#$%&'*+-.^_`|~", "!#$%&'*+-.^_`|~"},
      {"stra\xC3\x9F"
       "e",
       "STRASSE"},
      {"\xC5\xBF"
       "et",
       "SET"},
      {"l\xC4\xB1"
       "st",
       "LIST"},
      {"\xEF\xAC\x81nd", "FIND"},
      {"po\xEF\xAC\x85", "POST"},
  };
  for (const auto& [in, out] : accepted) {
    auto method = parse_method(in);
    ASSERT_TRUE(method.has_value()) << in;
    EXPECT_EQ(*method, out);
  }
  for (const char* refused : {"", " ", "GET ", "G ET", "GET\n", "get\t", "(get)", "get/1", "g\"", "g:et", "g,et",
                              "caf\xC3\xA9", "\xC4\xB0", "\xE2\x84\xAA", "\xFF", "g\x7f"}) {
    EXPECT_FALSE(parse_method(refused).has_value()) << refused;
  }
}

std::string utf8_of(char32_t c) {
  std::string out;
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
  return out;
}

// JavaScript's toUpperCase over every code point: the characters whose upper
// case is a method (all token characters) are exactly the ones we accept, with
// the same text.
TEST(HttpMethod, UpperCaseAgreesWithJavaScriptOnEveryCodePoint) {
  const std::string script_path = ::testing::TempDir() + "relay_uppercase.js";
  std::ofstream(script_path) << R"(
const token = /^[!#$%&'*+\-.^_`|~0-9A-Za-z]+$/;
const out = [];
for (let c = 0; c <= 0x10FFFF; c++) {
  if (c >= 0xD800 && c <= 0xDFFF) continue;
  const upper = String.fromCodePoint(c).toUpperCase();
  if (token.test(upper)) out.push(c.toString(16) + ' ' + upper);
}
console.log(out.join('\n'));
)";
  FILE* node = popen((std::string(VANTREL_NODE) + " " + script_path).c_str(), "r");
  ASSERT_NE(node, nullptr);
  std::map<char32_t, std::string> expected;
  char line[256];
  while (std::fgets(line, sizeof line, node)) {
    char upper[200] = {};
    unsigned code = 0;
    if (std::sscanf(line, "%x %199s", &code, upper) == 2) expected[code] = upper;
  }
  ASSERT_EQ(pclose(node), 0);
  ASSERT_GT(expected.size(), 77u) << "node gave no table";

  std::map<char32_t, std::string> ours;
  for (char32_t c = 0; c <= 0x10FFFF; ++c) {
    if (c >= 0xD800 && c <= 0xDFFF) continue;
    if (auto method = parse_method(utf8_of(c))) ours[c] = *method;
  }
  EXPECT_EQ(ours, expected);
  // Beyond ASCII: ß, ı, ſ and the seven Latin ligatures.
  std::size_t non_ascii = 0;
  for (const auto& [c, upper] : expected) non_ascii += c >= 0x80;
  EXPECT_EQ(non_ascii, 10u);
}

struct BeginCase {
  const char* url;
  std::optional<std::string> error;  // the text, or none
  const char* request_url;
  const char* authorization;
};

TEST(BeginRequest, UrlAndCredentials) {
  const BeginCase cases[] = {
      {"", "builder error", nullptr, nullptr},
      {"/v1/images", "builder error", nullptr, nullptr},
      {"127.0.0.1:8080/v1/images", "builder error", nullptr, nullptr},
      {"http://[::1/", "builder error", nullptr, nullptr},
      {"mailto:someone/v1/images", "builder error for url (mailto:someone/v1/images)", nullptr, nullptr},
      {"file:///srv/v1/images", "builder error for url (file:///srv/v1/images)", nullptr, nullptr},
      {"data:text/plain,x", "builder error for url (data:text/plain,x)", nullptr, nullptr},
      // A host is all this step asks for; the scheme is checked when sending.
      {"ftp://files.example/v1/images", std::nullopt, "ftp://files.example/v1/images", nullptr},
      {"HTTP://API.Example.COM:80/a/../v1/images", std::nullopt, "http://api.example.com/v1/images", nullptr},
      {"http://user:secret@api.example/x", std::nullopt, "http://api.example/x", "Basic dXNlcjpzZWNyZXQ="},
      {"http://us%40er:p%3Ass@api.example/x", std::nullopt, "http://api.example/x", "Basic dXNAZXI6cDpzcw=="},
      {"http://user@api.example/x", std::nullopt, "http://api.example/x", "Basic dXNlcjo="},
      {"http://:pw@api.example/x", std::nullopt, "http://api.example/x", "Basic OnB3"},
  };
  for (const BeginCase& c : cases) {
    auto request = begin_request("POST", c.url);
    if (c.error) {
      ASSERT_FALSE(request.has_value()) << c.url;
      EXPECT_EQ(request.error().text(), *c.error) << c.url;
      continue;
    }
    ASSERT_TRUE(request.has_value()) << c.url;
    EXPECT_EQ(request->url.href(), c.request_url);
    EXPECT_EQ(request->headers.fields().size(), c.authorization ? 1u : 0u) << c.url;
    if (c.authorization) {
      EXPECT_EQ(request->headers.fields()[0].second, c.authorization);
    }
  }
}

TEST(BeginRequest, BearerBesideBasicAndControlBytesRefused) {
  auto request = begin_request("GET", "http://user:pw@api.example/");
  ASSERT_TRUE(request.has_value());
  ASSERT_TRUE(add_bearer(*request, "tok").has_value());
  const auto& fields = request->headers.fields();
  ASSERT_EQ(fields.size(), 2u);
  EXPECT_EQ(fields[0], (std::pair<std::string, std::string>{"Authorization", "Basic dXNlcjpwdw=="}));
  EXPECT_EQ(fields[1], (std::pair<std::string, std::string>{"Authorization", "Bearer tok"}));

  for (const std::string& token : {std::string(""), std::string("a\tb"), std::string("\x80\xff"), std::string("~ !")}) {
    Request r;
    EXPECT_TRUE(add_bearer(r, token).has_value()) << token;
    EXPECT_EQ(r.headers.fields().at(0).second, "Bearer " + token);
  }
  for (const std::string& token : {std::string("a\nb"), std::string("a\rb"), std::string(1, '\0'), std::string("\x01"),
                                   std::string("\x1f"), std::string("\x7f"), std::string("\x08")}) {
    Request r;
    auto added = add_bearer(r, token);
    ASSERT_FALSE(added.has_value());
    EXPECT_EQ(added.error().text(), "builder error");
    EXPECT_TRUE(r.headers.fields().empty());
  }
}

TEST(RootCertificates, CompiledInAndEveryOneReadable) {
  const std::string_view pem = compiled_root_certificates();
  BIO* bio = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
  std::size_t read = 0;
  while (X509* cert = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr)) {
    ++read;
    X509_free(cert);
  }
  BIO_free(bio);
  EXPECT_EQ(read, compiled_root_certificate_count());
  EXPECT_GE(read, 100u);
}

}  // namespace
