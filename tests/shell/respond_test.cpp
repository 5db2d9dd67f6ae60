/*
 * Runs the same answer checks against shell/call.h. A single answer carries the responder's
 * webview, command and ids, and it empties the slot's callback. A rejection arrives as its text
 * quoted as a JSON string. A second answer through a copy of a responder aborts with "resolver
 * consumed".
 */
#include <gtest/gtest.h>

#include "support/call_recorder.h"
#include "shell/call.h"

namespace {

using vantrel::shell::CallResponse;
using vantrel::testing::CallRecorder;

TEST(Respond, AnswersOnceWithTheResponderParts) {
  CallRecorder recorder;
  auto responder = recorder.responder("compress_image", 11, 12);
  vantrel::shell::ipc_send_response(responder, CallResponse::success("{\"a\":1}"));
  auto answers = recorder.answers();
  ASSERT_EQ(answers.size(), 1u);
  // 42 is the webview id that CallRecorder gives every responder; 11 and 12 come from the
  // responder call above.
  EXPECT_EQ(answers[0].webview.id, 42u);
  EXPECT_EQ(answers[0].command, "compress_image");
  EXPECT_EQ(answers[0].kind, CallResponse::Kind::Success);
  EXPECT_EQ(answers[0].json, "{\"a\":1}");
  EXPECT_EQ(answers[0].callback_id, 11u);
  EXPECT_EQ(answers[0].error_id, 12u);
  EXPECT_FALSE(responder.slot->answer.has_value());
}

TEST(Respond, RejectionIsTheTextAsAJsonString) {
  CallRecorder recorder;
  vantrel::shell::reject_call(recorder.responder("nope"), "Command nope not found");
  vantrel::shell::reject_call(recorder.responder("x"), "line\n\"quoted\" \\ 中");
  auto answers = recorder.answers();
  ASSERT_EQ(answers.size(), 2u);
  EXPECT_EQ(answers[0].kind, CallResponse::Kind::Rejection);
  EXPECT_EQ(answers[0].json, "\"Command nope not found\"");
  // The expected text escapes the newline, the quotes and the backslash, and keeps 中 as its raw
  // bytes.
  EXPECT_EQ(answers[1].json, "\"line\\n\\\"quoted\\\" \\\\ 中\"");
}

TEST(RespondDeathTest, SecondAnswerThroughAnyCopyAborts) {
  // The threadsafe style runs the death check in a fresh run of the binary, whose output must
  // contain "resolver consumed".
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        CallRecorder recorder;
        auto responder = recorder.responder("compress_image");
        auto copy = responder;
        vantrel::shell::reject_call(std::move(responder), "first");
        vantrel::shell::reject_call(std::move(copy), "second");
      },
      "resolver consumed");
}

}  // namespace
