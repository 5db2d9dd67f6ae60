// upload_image against a loopback server: the request as it goes out, byte
// for byte, and every kind of reply.
#include <gtest/gtest.h>

#include <regex>

#include "relay/relay_support.h"

namespace {

using namespace vantrel::testing;
using vantrel::relay::upload_image;

const Reply kStored = Reply::json(201, R"({"url":"https://cdn.example/i/1.png","id":"1"})");
const std::string kStoredAnswer = R"({"id":"1","url":"https://cdn.example/i/1.png"})";

TEST(UploadRequest, OnTheWireByteForByte) {
  LoopbackServer server([](const RecordedRequest&) { return kStored; });
  std::vector<std::uint8_t> file;
  file.reserve(256 + 14);
  for (int i = 0; i < 256; ++i) file.push_back(static_cast<std::uint8_t>(i));
  for (char c : std::string("\r\n--boundary\r\n")) file.push_back(static_cast<std::uint8_t>(c));

  EXPECT_EQ(outcome(upload_image(upload_to(server.origin(), file, "a.png", "image/png", "tok"), settings_with())),
            kStoredAnswer);
  ASSERT_EQ(server.requests().size(), 1u);
  const RecordedRequest r = server.requests()[0];
  EXPECT_EQ(r.method + " " + r.target + " " + r.version, "POST /v1/images HTTP/1.1");
  EXPECT_EQ(field_names(r),
            (std::vector<std::string>{"accept", "authorization", "content-length", "content-type", "host"}));
  EXPECT_EQ(r.header("Host"), "127.0.0.1:" + std::to_string(server.port()));
  EXPECT_EQ(r.header("Accept"), "*/*");
  EXPECT_EQ(r.header("Authorization"), "Bearer tok");

  const std::string content_type = r.header("Content-Type").value_or("");
  std::smatch match;
  ASSERT_TRUE(std::regex_match(content_type, match,
                               std::regex("multipart/form-data; boundary=([0-9a-f]{16}(-[0-9a-f]{16}){3})")))
      << content_type;
  const std::string boundary = match[1];
  const std::string header =
      "Content-Disposition: form-data; name=\"file\"; filename=\"a.png\"\r\nContent-Type: image/png";
  const std::string expected = "--" + boundary + "\r\n" + header + "\r\n\r\n" + std::string(file.begin(), file.end()) +
                               "\r\n--" + boundary + "--\r\n";
  EXPECT_EQ(r.body, expected);
  EXPECT_EQ(r.header("Content-Length"), std::to_string(header.size() + file.size() + 150));

  // A new boundary for every form.
  ASSERT_TRUE(upload_image(upload_to(server.origin()), settings_with()).has_value());
  ASSERT_EQ(server.requests().size(), 2u);
  EXPECT_NE(server.requests()[1].header("Content-Type"), content_type);
}

TEST(UploadRequest, LargeFileGoesAtOnceUnderItsLength) {
  // libcurl would ask "Expect: 100-continue" first for a body this large.
  LoopbackServer server([](const RecordedRequest&) { return kStored; });
  std::vector<std::uint8_t> file(3 * 1024 * 1024 + 17);
  for (std::size_t i = 0; i < file.size(); ++i) file[i] = static_cast<std::uint8_t>(i * 7 + i / 4096);
  ASSERT_EQ(outcome(upload_image(upload_to(server.origin(), file), settings_with())), kStoredAnswer);
  const RecordedRequest r = server.requests().at(0);
  EXPECT_EQ(field_names(r),
            (std::vector<std::string>{"accept", "authorization", "content-length", "content-type", "host"}));
  EXPECT_EQ(r.header("Content-Length"), std::to_string(r.body.size()));
  EXPECT_NE(r.body.find(std::string(file.begin(), file.end())), std::string::npos);
}

TEST(UploadRequest, EmptyFileAndEmptyFileName) {
  LoopbackServer server([](const RecordedRequest&) { return kStored; });
  ASSERT_TRUE(upload_image(upload_to(server.origin(), {}, ""), settings_with()).has_value());
  const RecordedRequest r = server.requests().at(0);
  const std::string header = "Content-Disposition: form-data; name=\"file\"; filename=\"\"\r\nContent-Type: image/png";
  EXPECT_EQ(r.header("Content-Length"), std::to_string(header.size() + 150));
  EXPECT_NE(r.body.find("\r\n" + header + "\r\n\r\n\r\n--"), std::string::npos) << r.body;
}

TEST(UploadRequest, FileNameWithQuotesAndBackslashes) {
  LoopbackServer server([](const RecordedRequest&) { return kStored; });
  ASSERT_TRUE(upload_image(upload_to(server.origin(), {7}, "my \"best\" C:\\pic.png"), settings_with()).has_value());
  EXPECT_NE(server.requests().at(0).body.find("; filename=\"my \\\"best\\\" C:\\\\pic.png\"\r\n"), std::string::npos);
}

TEST(UploadRequest, ApiBaseLosesEveryTrailingSlash) {
  LoopbackServer server([](const RecordedRequest&) { return kStored; });
  const std::pair<std::string, std::string> cases[] = {
      {"", "/v1/images"},
      {"/", "/v1/images"},
      {"//", "/v1/images"},
      {"///", "/v1/images"},
      {"/api", "/api/v1/images"},
      {"/api/", "/api/v1/images"},
      {"/api///", "/api/v1/images"},
      {"/a/b?x=1", "/a/b?x=1/v1/images"},
  };
  for (const auto& [suffix, target] : cases) {
    const std::size_t before = server.requests().size();
    EXPECT_EQ(outcome(upload_image(upload_to(server.origin() + suffix), settings_with())), kStoredAnswer) << suffix;
    ASSERT_EQ(server.requests().size(), before + 1);
    EXPECT_EQ(server.requests().back().target, target) << suffix;
  }
}

TEST(UploadRequest, MediaTypeLowerCasedOrRefusedBeforeAnyConnection) {
  LoopbackServer server([](const RecordedRequest&) { return kStored; });
  ASSERT_TRUE(upload_image(upload_to(server.origin(), {1}, "a.png", "IMAGE/PNG"), settings_with()).has_value());
  EXPECT_NE(server.requests().at(0).body.find("\r\nContent-Type: image/png\r\n\r\n"), std::string::npos);
  for (const char* mime : {"", "image", "image png", "image/png ", "text/plain; charset=utf-8"}) {
    EXPECT_EQ(outcome(upload_image(upload_to(server.origin(), {1}, "a.png", mime), settings_with())),
              failure("builder error"))
        << mime;
  }
  EXPECT_EQ(server.connection_count(), 1u);
}

TEST(UploadRequest, TokenBytes) {
  LoopbackServer server([](const RecordedRequest&) { return kStored; });
  for (const char* key : {"a\nb", "a\rb", "\x01", "x\x7f"}) {
    EXPECT_EQ(outcome(upload_image(upload_to(server.origin(), {1}, "a", "image/png", key), settings_with())),
              failure("builder error"));
  }
  EXPECT_EQ(server.connection_count(), 0u);
  for (const char* key : {"", "a\tb", "\xC3\xA9"}) {
    ASSERT_TRUE(upload_image(upload_to(server.origin(), {1}, "a", "image/png", key), settings_with()).has_value());
    EXPECT_EQ(server.requests().back().header("Authorization"), std::string("Bearer ") + key);
  }
}

TEST(UploadRequest, UserInfoOfTheBaseGoesAsBasicBesideTheBearer) {
  LoopbackServer server([](const RecordedRequest&) { return kStored; });
  const std::string base = "http://us%40er:p%20w@127.0.0.1:" + std::to_string(server.port());
  ASSERT_TRUE(upload_image(upload_to(base), settings_with()).has_value());
  const RecordedRequest r = server.requests().at(0);
  ASSERT_EQ(r.header_count("Authorization"), 2u);
  std::vector<std::string> values;
  for (const auto& [name, value] : r.headers) {
    if (name == "Authorization") values.push_back(value);
  }
  EXPECT_EQ(values, (std::vector<std::string>{"Basic dXNAZXI6cCB3", "Bearer token-1"}));
}

struct ReplyCase {
  const char* name;
  Reply reply;
  std::string outcome;
};

void PrintTo(const ReplyCase& c, std::ostream* os) { *os << c.name; }

class UploadReply : public ::testing::TestWithParam<ReplyCase> {};

TEST_P(UploadReply, Answer) {
  Reply reply = GetParam().reply;
  LoopbackServer server([&](const RecordedRequest&) { return reply; });
  EXPECT_EQ(outcome(upload_image(upload_to(server.origin()), settings_with())), GetParam().outcome);
}

const std::string kDecode = failure("error decoding response body");

INSTANTIATE_TEST_SUITE_P(
    Cases, UploadReply,
    ::testing::Values(
        ReplyCase{"SortedCompact", Reply::json(200, R"( {"url":"u","b":[1, 2],"a":{"z":1,"y":null}} )"),
                  R"({"a":{"y":null,"z":1},"b":[1,2],"url":"u"})"},
        ReplyCase{"Array", Reply::json(201, R"([3,{"b":1,"a":2.5}])"), R"([3,{"a":2.5,"b":1}])"},
        ReplyCase{"Scalar", Reply::json(200, "\"text\""), "\"text\""},
        ReplyCase{"Number", Reply::json(299, " 42 "), "42"},
        ReplyCase{"Escapes", Reply::json(200, R"({"s":"\u0001\/\u00e9\n"})"), "{\"s\":\"\\u0001/\xC3\xA9\\n\"}"},
        ReplyCase{"NoContent", Reply::http(204, ""), kDecode}, ReplyCase{"EmptyOk", Reply::json(200, ""), kDecode},
        ReplyCase{"TrailingText", Reply::json(200, R"({"a":1} x)"), kDecode},
        ReplyCase{"HtmlOk", Reply::http(200, "<html>ok</html>"), kDecode},
        ReplyCase{"HtmlError", Reply::http(500, "<html>Internal Server Error</html>"), kDecode},
        ReplyCase{"CodeText", Reply::json(401, R"({"error":{"code":"unauthorized"}})"), failure("unauthorized")},
        ReplyCase{"CodeBesideMore", Reply::json(403, R"({"error":{"message":"no","code":"quota_exceeded"}})"),
                  failure("quota_exceeded")},
        ReplyCase{"EmptyCode", Reply::json(400, R"({"error":{"code":""}})"), failure("")},
        ReplyCase{"NumericCode", Reply::json(400, R"({"error":{"code":42}})"), failure("upload_failed")},
        ReplyCase{"ErrorAsText", Reply::json(400, R"({"error":"bad"})"), failure("upload_failed")},
        ReplyCase{"NoError", Reply::json(500, R"({"message":"x"})"), failure("upload_failed")},
        ReplyCase{"ErrorArray", Reply::json(500, R"({"error":[{"code":"x"}]})"), failure("upload_failed")},
        ReplyCase{"ArrayReply", Reply::json(400, R"([{"error":{"code":"x"}}])"), failure("upload_failed")},
        ReplyCase{"TextReply", Reply::json(400, R"("unauthorized")"), failure("upload_failed")},
        ReplyCase{"RedirectWithoutLocation", Reply::json(302, R"({"a":1})"), failure("upload_failed")},
        ReplyCase{"CutInTheBody",
                  Reply{"HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n{\"url\":\"https://cdn", Reply::Then::Close},
                  kDecode},
        ReplyCase{"ChunkedCut",
                  Reply{"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n8\r\n{\"url\":1", Reply::Then::Close},
                  kDecode},
        ReplyCase{"Chunked",
                  Reply{"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\n{\"b\":\r\n4\r\n1,\"a\r\n4\r\n"
                        "\":2}\r\n0\r\n\r\n",
                        Reply::Then::Close},
                  R"({"a":2,"b":1})"},
        ReplyCase{"UntilClose", Reply{"HTTP/1.1 200 OK\r\n\r\n{\"url\":\"u\"}", Reply::Then::Close}, R"({"url":"u"})"},
        // Never decompressed: the gzip bytes are no JSON.
        ReplyCase{"Gzip",
                  Reply::http(200,
                              std::string("\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\x03\xab\xae\x05\x00\x43\xbf\xa6"
                                          "\xa3\x02\x00\x00\x00",
                                          22),
                              {{"Content-Encoding", "gzip"}}),
                  kDecode}),
    [](const auto& case_info) { return std::string(case_info.param.name); });

TEST(UploadReply, ClosedBeforeOrDuringTheHeadIsASendingError) {
  for (const Reply& reply : {Reply::close(), Reply{"HTTP/1.1 200 OK\r\nContent-Le", Reply::Then::Close}}) {
    LoopbackServer server([&](const RecordedRequest&) { return reply; });
    EXPECT_EQ(outcome(upload_image(upload_to(server.origin() + "/api/"), settings_with())),
              failure("error sending request for url (" + server.url("/api/v1/images") + ")"));
  }
}

TEST(UploadFailure, RefusedConnectionAndUntrustedServer) {
  const std::string refused = "http://127.0.0.1:" + std::to_string(closed_port());
  EXPECT_EQ(outcome(upload_image(upload_to(refused + "/"), settings_with())),
            failure("error sending request for url (" + refused + "/v1/images)"));

  LoopbackServer self_signed({LoopbackServer::Transport::HttpsSelfSigned},
                             [](const RecordedRequest&) { return kStored; });
  EXPECT_EQ(outcome(upload_image(upload_to(self_signed.origin()), settings_with())),
            failure("error sending request for url (" + self_signed.url("/v1/images") + ")"));
  EXPECT_TRUE(self_signed.requests().empty());
}

TEST(UploadFailure, BaseThatIsNoHttpUrl) {
  const std::pair<std::string, std::string> cases[] = {
      {"", "builder error"},
      {"api.example.com", "builder error"},
      {"/relative", "builder error"},
      {"http://[", "builder error"},
      {"mailto:someone", "builder error for url (mailto:someone/v1/images)"},
      {"file:///srv", "builder error for url (file:///srv/v1/images)"},
      {"ftp://user:pw@127.0.0.1:1/", "builder error for url (ftp://127.0.0.1:1/v1/images)"},
      {"FOO://127.0.0.1:1", "builder error for url (foo://127.0.0.1:1/v1/images)"},
  };
  for (const auto& [base, text] : cases) {
    EXPECT_EQ(outcome(upload_image(upload_to(base), settings_with())), failure(text)) << base;
  }
}

TEST(UploadRedirect, TemporaryAndPermanentAreNotFollowed) {
  for (int status : {307, 308}) {
    LoopbackServer server([&](const RecordedRequest& r) {
      if (r.target == "/v1/images") {
        return Reply::http(status, R"({"error":{"code":"moved"}})", {{"Location", "/elsewhere"}});
      }
      return kStored;
    });
    EXPECT_EQ(outcome(upload_image(upload_to(server.origin()), settings_with())), failure("moved")) << status;
    EXPECT_EQ(server.requests().size(), 1u);
  }
}

TEST(UploadRedirect, OthersAreFollowedAsGetWithoutTheForm) {
  for (int status : {301, 302, 303}) {
    LoopbackServer server([&](const RecordedRequest& r) {
      if (r.target == "/v1/images") return Reply::redirect(status, "/stored?id=1");
      return Reply::json(200, R"({"url":"after"})");
    });
    EXPECT_EQ(outcome(upload_image(upload_to(server.origin()), settings_with())), R"({"url":"after"})") << status;
    ASSERT_EQ(server.requests().size(), 2u);
    const RecordedRequest next = server.requests()[1];
    EXPECT_EQ(next.method + " " + next.target, "GET /stored?id=1") << status;
    EXPECT_EQ(field_names(next), (std::vector<std::string>{"accept", "authorization", "host", "referer"}));
    EXPECT_EQ(next.header("Authorization"), "Bearer token-1");
    EXPECT_EQ(next.header("Referer"), server.url("/v1/images"));
    EXPECT_TRUE(next.body.empty());
  }
}

}  // namespace
