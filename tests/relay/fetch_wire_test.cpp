// api_fetch against a loopback server: the request as it goes out and the
// answer for every kind of reply.
#include <gtest/gtest.h>

#include "relay/relay_support.h"

namespace {

using namespace vantrel::testing;
using vantrel::relay::api_fetch;

// Shared reply for the request cases. kUsageAnswer is its expected answer, where fetched pairs the
// status with the body given as a JSON string literal.
const Reply kUsage = Reply::json(200, R"({"plan":"Free"})");
const std::string kUsageAnswer = fetched(200, R"("{\"plan\":\"Free\"}")");

// One row per request shape, giving the method text and the optional body and bearer to send. It
// also gives what the server must record: the request line, the header names in lower-case
// alphabetical order, and the body bytes.
struct RequestCase {
  const char* name;
  const char* method;
  std::optional<std::string> body;
  std::optional<std::string> bearer;
  std::string request_line;
  std::vector<std::string> fields;
  std::string sent_body;
};

// Lets gtest print the case name instead of raw struct bytes when a case fails.
void PrintTo(const RequestCase& c, std::ostream* os) { *os << c.name; }

class FetchRequest : public ::testing::TestWithParam<RequestCase> {};

TEST_P(FetchRequest, OnTheWire) {
  const RequestCase& c = GetParam();
  LoopbackServer server([](const RecordedRequest&) { return kUsage; });
  // The query string must reach the server unchanged. A HEAD reply carries no body, so its answer
  // is the empty string although the handler returns the usage JSON.
  EXPECT_EQ(outcome(api_fetch(fetch_of(c.method, server.url("/v1/usage?x=1"), c.body, c.bearer), settings_with())),
            std::string(c.method) == "head" ? fetched(200, "\"\"") : kUsageAnswer);
  ASSERT_EQ(server.requests().size(), 1u);
  const RecordedRequest r = server.requests()[0];
  EXPECT_EQ(r.method + " " + r.target + " " + r.version, c.request_line);
  // Comparing the exact name list fails a case for any extra header, not just a missing one.
  EXPECT_EQ(field_names(r), c.fields);
  EXPECT_EQ(r.header("Accept"), "*/*");
  EXPECT_EQ(r.body, c.sent_body);
  if (c.body) {
    EXPECT_EQ(r.header("content-type"), "application/json");
    // Content-Length matches the body's byte size, which is 0 for the empty body "".
    EXPECT_EQ(r.header("Content-Length"), std::to_string(c.body->size()));
  }
  if (c.bearer) {
    EXPECT_EQ(r.header("Authorization"), "Bearer " + *c.bearer);
  }
}

// The three header sets a request can produce: no body or bearer, a body, or a bearer.
const std::vector<std::string> kBare = {"accept", "host"};
const std::vector<std::string> kWithBody = {"accept", "content-length", "content-type", "host"};
const std::vector<std::string> kWithBearer = {"accept", "authorization", "host"};

// Method text is sent upper-cased whatever its case, including extension tokens such as purge. A
// body is sent with any method, including GET and PATCH, and is never checked as JSON. An empty
// bearer still adds an Authorization header.
INSTANTIATE_TEST_SUITE_P(
    Cases, FetchRequest,
    ::testing::Values(RequestCase{"LowerGet", "get", {}, {}, "GET /v1/usage?x=1 HTTP/1.1", kBare, ""},
                      RequestCase{"MixedGet", "Get", {}, {}, "GET /v1/usage?x=1 HTTP/1.1", kBare, ""},
                      RequestCase{"Get", "GET", {}, {}, "GET /v1/usage?x=1 HTTP/1.1", kBare, ""},
                      RequestCase{"PostWithoutBody", "post", {}, {}, "POST /v1/usage?x=1 HTTP/1.1", kBare, ""},
                      RequestCase{"PostJson",
                                  "POST",
                                  R"({"email":"a@b.c"})",
                                  {},
                                  "POST /v1/usage?x=1 HTTP/1.1",
                                  kWithBody,
                                  R"({"email":"a@b.c"})"},
                      RequestCase{"EmptyBody", "POST", "", {}, "POST /v1/usage?x=1 HTTP/1.1", kWithBody, ""},
                      RequestCase{"BodyUnchecked",
                                  "PUT",
                                  "not json \x01 \xC3\xA9",
                                  {},
                                  "PUT /v1/usage?x=1 HTTP/1.1",
                                  kWithBody,
                                  "not json \x01 \xC3\xA9"},
                      RequestCase{"GetWithBody", "get", "{}", {}, "GET /v1/usage?x=1 HTTP/1.1", kWithBody, "{}"},
                      RequestCase{"Bearer", "GET", {}, "sess-1", "GET /v1/usage?x=1 HTTP/1.1", kWithBearer, ""},
                      RequestCase{"EmptyBearer", "GET", {}, "", "GET /v1/usage?x=1 HTTP/1.1", kWithBearer, ""},
                      RequestCase{"Head", "head", {}, {}, "HEAD /v1/usage?x=1 HTTP/1.1", kBare, ""},
                      RequestCase{"Delete", "delete", {}, {}, "DELETE /v1/usage?x=1 HTTP/1.1", kBare, ""},
                      RequestCase{"Options", "options", {}, {}, "OPTIONS /v1/usage?x=1 HTTP/1.1", kBare, ""},
                      RequestCase{"Patch", "patch", "[]", {}, "PATCH /v1/usage?x=1 HTTP/1.1", kWithBody, "[]"},
                      RequestCase{"Extension", "purge", {}, {}, "PURGE /v1/usage?x=1 HTTP/1.1", kBare, ""},
                      RequestCase{"SharpS", "\xC3\x9F", {}, {}, "SS /v1/usage?x=1 HTTP/1.1", kBare, ""}),
    [](const auto& case_info) { return std::string(case_info.param.name); });

// HEAD still sends its body even though the answer's body stays empty. CONNECT is sent with
// host:port as its target instead of the path.
TEST(FetchRequest, HeadWithABodyAndConnectByAuthority) {
  LoopbackServer server([](const RecordedRequest&) { return kUsage; });
  EXPECT_EQ(outcome(api_fetch(fetch_of("HEAD", server.url("/a"), "{}"), settings_with())), fetched(200, "\"\""));
  EXPECT_EQ(outcome(api_fetch(fetch_of("connect", server.url("/a")), settings_with())), kUsageAnswer);
  ASSERT_EQ(server.requests().size(), 2u);
  EXPECT_EQ(server.requests()[0].method, "HEAD");
  EXPECT_EQ(server.requests()[0].body, "{}");
  EXPECT_EQ(server.requests()[1].method + " " + server.requests()[1].target,
            "CONNECT 127.0.0.1:" + std::to_string(server.port()));
}

// Every bad method fails before the URL is looked at: even "not a url" yields the method error. A
// connection count of zero shows nothing reached the server.
TEST(FetchRequest, InvalidMethodSendsNothingWhateverTheUrl) {
  LoopbackServer server([](const RecordedRequest&) { return kUsage; });
  for (const char* method : {"", " ", "GET X", "get\n", "caf\xC3\xA9", "g(et)", "a/b", "\xC4\xB0"}) {
    for (const std::string& url : {server.url("/x"), std::string("not a url")}) {
      EXPECT_EQ(outcome(api_fetch(fetch_of(method, url), settings_with())), failure("invalid HTTP method")) << method;
    }
  }
  EXPECT_EQ(server.connection_count(), 0u);
}

// Empty, relative and unclosed-bracket URLs fail without naming a URL. Parseable URLs with an
// unsupported scheme name the URL with credentials removed, the scheme lower-cased and port 21
// dropped for ftp, while 2121 and ws port 1 stay.
TEST(FetchRequest, UrlAndBearerBuilderErrors) {
  LoopbackServer server([](const RecordedRequest&) { return kUsage; });
  const std::pair<std::string, std::string> cases[] = {
      {"", "builder error"},
      {"/v1/usage", "builder error"},
      {"http://[::1", "builder error"},
      {"mailto:a@b.c", "builder error for url (mailto:a@b.c)"},
      {"ftp://u:p@127.0.0.1:2121/x", "builder error for url (ftp://127.0.0.1:2121/x)"},
      {"FTP://127.0.0.1:21/x", "builder error for url (ftp://127.0.0.1/x)"},
      {"ws://127.0.0.1:1/", "builder error for url (ws://127.0.0.1:1/)"},
  };
  for (const auto& [url, text] : cases) {
    EXPECT_EQ(outcome(api_fetch(fetch_of("GET", url), settings_with())), failure(text)) << url;
  }
  // A bearer containing a newline also fails as a builder error, before any connection is made.
  EXPECT_EQ(outcome(api_fetch(fetch_of("GET", server.url("/x"), "{}", "a\nb"), settings_with())),
            failure("builder error"));
  EXPECT_EQ(server.connection_count(), 0u);
}

// The answer text "(sending)" marks cases whose expected failure names the server's URL, which is
// only known at run time.
struct ReplyCase {
  const char* name;
  Reply reply;
  std::string answer;
};

void PrintTo(const ReplyCase& c, std::ostream* os) { *os << c.name; }

class FetchReply : public ::testing::TestWithParam<ReplyCase> {};

TEST_P(FetchReply, Answer) {
  // A local copy is captured by reference. The server is declared after it, so it is destroyed
  // first and never sees a dangling reply.
  Reply reply = GetParam().reply;
  LoopbackServer server([&](const RecordedRequest&) { return reply; });
  // "(sending)": no complete head arrived.
  const std::string answer = GetParam().answer == "(sending)"
                                 ? failure("error sending request for url (" + server.url("/x") + ")")
                                 : GetParam().answer;
  EXPECT_EQ(outcome(api_fetch(fetch_of("GET", server.url("/x")), settings_with())), answer);
}

// Non-2xx statuses are answers, not failures. Bodies become JSON strings with control bytes
// escaped but 0x7f left raw, and invalid UTF-8 is replaced whatever charset is declared. A
// byte-order mark is kept, a close mid-body keeps the status with an empty body, and chunked
// bodies are decoded. Gzip bodies arrive undecoded, interim 1xx heads are skipped, and a close
// before a complete head is a sending failure.
INSTANTIATE_TEST_SUITE_P(
    Cases, FetchReply,
    ::testing::Values(
        ReplyCase{"Json", Reply::json(200, R"({"a":"\u00e9"})"), fetched(200, R"("{\"a\":\"\\u00e9\"}")")},
        ReplyCase{"Unauthorized", Reply::json(401, R"({"error":{"code":"unauthorized"}})"),
                  fetched(401, R"("{\"error\":{\"code\":\"unauthorized\"}}")")},
        ReplyCase{"Html500", Reply::http(500, "<h1>down</h1>"), fetched(500, R"("<h1>down</h1>")")},
        ReplyCase{"NotFound", Reply::http(404, ""), fetched(404, R"("")")},
        ReplyCase{"NoContent", Reply::http(204, ""), fetched(204, R"("")")},
        ReplyCase{"Escapes", Reply::http(200, std::string("\"\\/\b\t\n\f\r\x01\x1f\x7f\0", 12)),
                  fetched(200, "\"\\\"\\\\/\\b\\t\\n\\f\\r\\u0001\\u001f\x7f\\u0000\"")},
        ReplyCase{"InvalidUtf8",
                  Reply::http(200,
                              "a\xff"
                              "b\xE2\x82"
                              "c\xED\xA0\x80"
                              "d\xF0\x9F\x98\x80"),
                  fetched(200,
                          "\"a\xEF\xBF\xBD"
                          "b\xEF\xBF\xBD"
                          "c\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"
                          "d\xF0\x9F\x98\x80\"")},
        ReplyCase{"CharsetIgnored", Reply::http(200, "caf\xE9", {{"Content-Type", "text/plain; charset=iso-8859-1"}}),
                  fetched(200, "\"caf\xEF\xBF\xBD\"")},
        ReplyCase{"ByteOrderMarkKept", Reply::json(200, "\xEF\xBB\xBF{}"), fetched(200, "\"\xEF\xBB\xBF{}\"")},
        ReplyCase{"CutInTheBody", Reply{"HTTP/1.1 200 OK\r\nContent-Length: 50\r\n\r\n{\"plan\":", Reply::Then::Close},
                  fetched(200, R"("")")},
        ReplyCase{"CutErrorBody",
                  Reply{"HTTP/1.1 503 Busy\r\nContent-Length: 50\r\n\r\n{\"plan\":", Reply::Then::Close},
                  fetched(503, R"("")")},
        ReplyCase{"Chunked",
                  Reply{"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n2\r\nde\r\n0\r\n\r\n",
                        Reply::Then::Close},
                  fetched(200, R"("abcde")")},
        ReplyCase{"Gzip", Reply::http(200, std::string("\x1f\x8b\x08\x00", 4), {{"Content-Encoding", "gzip"}}),
                  fetched(200, "\"\\u001f\xEF\xBF\xBD\\b\\u0000\"")},
        ReplyCase{"InterimHead",
                  Reply{"HTTP/1.1 103 Early Hints\r\nLink: </a>\r\n\r\nHTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok",
                        Reply::Then::Close},
                  fetched(200, R"("ok")")},
        ReplyCase{"ClosedBeforeTheHead", Reply::close(), "(sending)"},
        ReplyCase{"CutInTheHead", Reply{"HTTP/1.1 200 OK\r\nContent-", Reply::Then::Close}, "(sending)"}),
    [](const auto& case_info) { return std::string(case_info.param.name); });

}  // namespace
