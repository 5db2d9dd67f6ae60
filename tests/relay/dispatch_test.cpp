// Both network commands through the dispatcher and the shell's real task
// runtime, as the page calls them: argument texts, answers, and calls that
// never end holding up no other call.
#include <gtest/gtest.h>

#include <cstdlib>

#include "base/json.h"
#include "main/dispatcher.h"
#include "relay/loopback_server.h"
#include "shell/core/call.h"
#include "support/call_recorder.h"

namespace {

using namespace vantrel::testing;
namespace shell = vantrel::shell;
using vantrel::base::JsonValue;

// The program reads its proxies from the process environment; these tests
// go directly.
class Environment : public ::testing::Environment {
 public:
  void SetUp() override {
    for (const char* name : {"HTTP_PROXY", "http_proxy", "HTTPS_PROXY", "https_proxy", "ALL_PROXY", "all_proxy",
                             "NO_PROXY", "no_proxy", "REQUEST_METHOD"}) {
      ::unsetenv(name);
    }
  }
};
// Registering at namespace scope makes gtest take ownership of the Environment and call SetUp
// before any test. The pointer is kept only so that the registration runs during static
// initialisation.
const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new Environment);

// Turns JSON text into call arguments. On a parse failure the text is reported as a test failure,
// and an empty JsonValue is still returned so the calling test can carry on.
shell::InvokeArgs args_of(std::string_view text) {
  auto value = vantrel::base::parse_json(text);
  EXPECT_TRUE(value.has_value()) << text;
  return value.value_or(JsonValue());
}

// Builds the expected answer for a rejection by passing the error text through the shell's own
// error conversion. Tests then compare against exactly the JSON a rejected call carries.
std::string rejected(std::string_view text) { return "rejected " + shell::command_error_from_text(text).json; }

// Dispatches one call and waits for its answer: "resolved <json>" or "rejected <json>".
std::string call(const std::string& command, shell::InvokeArgs args) {
  // Each call gets its own recorder, so answers from earlier calls in a table loop never add to
  // the count checked below.
  CallRecorder recorder;
  // invoke_handler must accept the command. The answer itself arrives later through the recorder.
  EXPECT_TRUE(vantrel::main::invoke_handler(recorder.call(command, std::move(args))));
  auto answers = recorder.wait_for(1);
  EXPECT_EQ(answers.size(), 1u);
  // Without this guard, a missing answer would lead to indexing answers[0] on an empty vector
  // after the failed expectation above.
  if (answers.empty()) return "(no answer)";
  // The outcome prefix lets a test tell a rejection from a resolution whose JSON happens to be the
  // same.
  return (answers[0].kind == shell::CallResponse::Kind::Success ? "resolved " : "rejected ") + answers[0].json;
}

// Both macros rely on adjacent literal concatenation: UPLOAD_ERR("bytes") "..." becomes one
// literal, the per-key prefix followed by the reader's own text.
#define UPLOAD_ERR(key) "invalid args `" key "` for command `upload_image`: "
#define FETCH_ERR(key) "invalid args `" key "` for command `api_fetch`: "

// Each row supplies every key before the one it breaks, so the expected texts show the keys are
// read in a fixed order (bytes, filename, mime, apiKey, apiBase) and the first problem wins. The
// last two rows pass every reader and only fail once the request is built.
TEST(NetworkArguments, ReadInOrderWithTheReaderTexts) {
  const std::pair<const char*, const char*> upload[] = {
      {"{}", UPLOAD_ERR("bytes") "command upload_image missing required key bytes"},
      {"null", UPLOAD_ERR("bytes") "command upload_image missing required key bytes"},
      {R"({"filename":"a","mime":"image/png","apiKey":"k","apiBase":"http://x"})",
       UPLOAD_ERR("bytes") "command upload_image missing required key bytes"},
      {R"({"bytes":null})", UPLOAD_ERR("bytes") "invalid type: null, expected a sequence"},
      {R"({"bytes":[256]})", UPLOAD_ERR("bytes") "invalid value: integer `256`, expected u8"},
      {R"({"bytes":[1]})", UPLOAD_ERR("filename") "command upload_image missing required key filename"},
      {R"({"bytes":[1],"filename":null})", UPLOAD_ERR("filename") "invalid type: null, expected a string"},
      {R"({"bytes":[],"filename":"a","mime":5})", UPLOAD_ERR("mime") "invalid type: integer `5`, expected a string"},
      {R"({"bytes":[1],"filename":"a","mime":"image/png"})",
       UPLOAD_ERR("apiKey") "command upload_image missing required key apiKey"},
      {R"({"bytes":[1],"filename":"a","mime":"image/png","apiKey":"k"})",
       UPLOAD_ERR("apiBase") "command upload_image missing required key apiBase"},
      {R"({"bytes":[1],"filename":"a","mime":"image/png","apiKey":"k","apiBase":true})",
       UPLOAD_ERR("apiBase") "invalid type: boolean `true`, expected a string"},
      {R"({"bytes":[1],"filename":"a","mime":"","apiKey":"k","apiBase":"http://127.0.0.1:1"})", "builder error"},
      {R"({"bytes":[1],"filename":"a","mime":"image/png","apiKey":"k","apiBase":""})", "builder error"},
  };
  // The argument text is streamed on failure so the failing row can be identified.
  for (const auto& [args, text] : upload) EXPECT_EQ(call("upload_image", args_of(args)), rejected(text)) << args;
  // A raw byte payload in place of an argument object is rejected at the first key read, bytes.
  EXPECT_EQ(call("upload_image", shell::RawBytes{{1, 2}}),
            rejected(UPLOAD_ERR("bytes") "command upload_image expected a value for key bytes but the IPC call used "
                                         "a bytes payload"));

  // The same table pattern for api_fetch, with keys read as method, url, body, bearer. The row
  // with body {} and bearer 5 reports body, showing body is read first. An unknown method text or
  // an unparseable url passes reading and fails later with its own text.
  const std::pair<const char*, const char*> fetch[] = {
      {"{}", FETCH_ERR("method") "command api_fetch missing required key method"},
      {R"({"url":"http://x/"})", FETCH_ERR("method") "command api_fetch missing required key method"},
      {R"({"method":null,"url":"http://x/"})", FETCH_ERR("method") "invalid type: null, expected a string"},
      {R"({"method":"GET"})", FETCH_ERR("url") "command api_fetch missing required key url"},
      {R"({"method":"GET","url":5})", FETCH_ERR("url") "invalid type: integer `5`, expected a string"},
      {R"({"method":"GET","url":"http://x/","body":5})",
       FETCH_ERR("body") "invalid type: integer `5`, expected a string"},
      {R"({"method":"GET","url":"http://x/","body":{},"bearer":5})",
       FETCH_ERR("body") "invalid type: map, expected a string"},
      {R"({"method":"GET","url":"http://x/","bearer":false})",
       FETCH_ERR("bearer") "invalid type: boolean `false`, expected a string"},
      {R"({"method":"bad method","url":"http://x/"})", "invalid HTTP method"},
      {R"({"method":"GET","url":"nope"})", "builder error"},
  };
  for (const auto& [args, text] : fetch) EXPECT_EQ(call("api_fetch", args_of(args)), rejected(text)) << args;
  EXPECT_EQ(call("api_fetch", shell::RawBytes{{1}}),
            rejected(FETCH_ERR("method") "command api_fetch expected a value for key method but the IPC call used a "
                                         "bytes payload"));
}

// Runs both commands end to end against one loopback server. Only the target /v1/images gets the
// upload reply; every other target gets the usage reply.
TEST(NetworkCommands, AnswersThroughTheDispatcher) {
  LoopbackServer server([](const RecordedRequest& r) {
    if (r.target == "/v1/images") return Reply::json(200, R"({"url":"https://cdn/x","id":7})");
    return Reply::json(200, R"({"plan":"Free"})");
  });
  const std::string url = server.url("/v1/usage");
  // A lower-case method is accepted, and the reply body comes back as a JSON string next to the
  // status.
  EXPECT_EQ(call("api_fetch", args_of(R"({"method":"get","url":")" + url + R"("})")),
            R"(resolved {"status":200,"body":"{\"plan\":\"Free\"}"})");
  // Null body and bearer count as absent, and the unknown key "x" is ignored.
  EXPECT_EQ(call("api_fetch", args_of(R"({"method":"POST","url":")" + url + R"(","body":null,"bearer":null,"x":1})")),
            R"(resolved {"status":200,"body":"{\"plan\":\"Free\"}"})");
  EXPECT_EQ(call("api_fetch", args_of(R"({"method":"POST","url":")" + url + R"(","body":"","bearer":"s"})")),
            R"(resolved {"status":200,"body":"{\"plan\":\"Free\"}"})");
  // Two fetches above plus the one before them.
  ASSERT_EQ(server.requests().size(), 3u);
  // The first two requests carried no body or bearer, so neither header may appear.
  for (std::size_t i : {0u, 1u}) {
    EXPECT_FALSE(server.requests()[i].header("content-type").has_value());
    EXPECT_FALSE(server.requests()[i].header("Authorization").has_value());
  }
  // The third request had body "", and an empty string still counts as a body, so content-type is
  // sent.
  EXPECT_EQ(server.requests()[2].header("content-type"), "application/json");
  EXPECT_EQ(server.requests()[2].header("Authorization"), "Bearer s");

  // Bytes as the page's typed array sends them, and as an array of numbers.
  const std::string origin = server.origin();
  // Built by hand because bytes must travel as a JsonValue::bytes value, which args_of cannot
  // produce from text.
  JsonValue binary = JsonValue::object();
  binary.set_member("bytes", JsonValue::bytes({0, 1, 2, 255}));
  for (const auto& [key, value] : {std::pair<const char*, std::string>{"filename", "a.png"},
                                   {"mime", "image/png"},
                                   {"apiKey", "k"},
                                   {"apiBase", origin}}) {
    binary.set_member(key, JsonValue::string(value));
  }
  // The server sent url before id, but the answer has id first, so the upload answer is rebuilt
  // rather than passed through.
  EXPECT_EQ(call("upload_image", binary), R"(resolved {"id":7,"url":"https://cdn/x"})");
  // apiBase ends in a slash here. The answer only matches the upload reply if the target was
  // exactly /v1/images, so no doubled slash is sent. The extra key is ignored.
  EXPECT_EQ(call("upload_image", args_of(R"({"bytes":[0,1,2,255],"filename":"a.png","mime":"image/png","apiKey":"k",)"
                                         R"("apiBase":")" +
                                         server.origin() + R"(/","extra":[]})")),
            R"(resolved {"id":7,"url":"https://cdn/x"})");
  // Three fetches plus the two uploads.
  ASSERT_EQ(server.requests().size(), 5u);
  for (std::size_t i : {3u, 4u}) {
    // The needle is the end of the part head, the four file bytes and the start of the closing
    // boundary. The explicit length 10 is needed because the literal holds a NUL at index 4 that
    // would otherwise end the string there.
    EXPECT_NE(server.requests()[i].body.find(std::string("\r\n\r\n\x00\x01\x02\xff\r\n--", 10)), std::string::npos);
  }
}

// Two calls hang on a server that never replies while 24 more go to one that does. All 24 must be
// answered while the two are still pending.
TEST(NetworkCommands, ACallThatNeverEndsHoldsOnlyItself) {
  // Reply::hang keeps the connection open without ever answering.
  LoopbackServer silent([](const RecordedRequest&) { return Reply::hang(); });
  LoopbackServer server([](const RecordedRequest&) { return Reply::json(200, "{}"); });

  CallRecorder stuck;
  ASSERT_TRUE(vantrel::main::invoke_handler(
      stuck.call("api_fetch", args_of(R"({"method":"GET","url":")" + silent.url("/never") + R"("})"))));
  CallRecorder stuck_upload;
  ASSERT_TRUE(vantrel::main::invoke_handler(stuck_upload.call(
      "upload_image", args_of(R"({"bytes":[1],"filename":"a","mime":"image/png","apiKey":"k","apiBase":")" +
                              silent.origin() + R"("})"))));
  // Waiting for both requests to reach the silent server puts the two calls in flight before any
  // other call starts.
  ASSERT_TRUE(silent.wait_for_requests(2));

  // Many more calls than warm workers: each is answered while the two wait.
  CallRecorder others;
  // Kept well above the number of calls a small fixed pool could hold, so a hung call blocking a
  // shared worker would leave some of these unanswered.
  constexpr std::size_t kCalls = 24;
  for (std::size_t i = 0; i < kCalls; ++i) {
    ASSERT_TRUE(vantrel::main::invoke_handler(
        others.call("api_fetch", args_of(R"({"method":"GET","url":")" + server.url("/ok") + R"("})"))));
  }
  const auto answers = others.wait_for(kCalls);
  ASSERT_EQ(answers.size(), kCalls);
  for (const auto& answer : answers) EXPECT_EQ(answer.json, R"({"status":200,"body":"{}"})");
  // The stuck calls must still be pending after the others have finished.
  EXPECT_TRUE(stuck.answers().empty());
  EXPECT_TRUE(stuck_upload.answers().empty());

  // When the connection ends, so do the calls, each with its own text.
  silent.stop();
  // Stopping the silent server ends both pending calls with a sending failure that names each
  // call's own URL. The upload's URL is apiBase plus /v1/images.
  auto fetch_answer = stuck.wait_for(1);
  auto upload_answer = stuck_upload.wait_for(1);
  ASSERT_EQ(fetch_answer.size(), 1u);
  ASSERT_EQ(upload_answer.size(), 1u);
  EXPECT_EQ(fetch_answer[0].json,
            shell::command_error_from_text("error sending request for url (" + silent.url("/never") + ")").json);
  EXPECT_EQ(upload_answer[0].json,
            shell::command_error_from_text("error sending request for url (" + silent.url("/v1/images") + ")").json);
}

}  // namespace
