/*
 * Covers how calls are answered. ipc_send_response hands the responder's webview, command,
 * callback id and error id to the slot's callback once, and reject_call sends its text as a JSON
 * string. PendingCalls drops the still-waiting calls of a view that is gone. RestartBudget decides
 * whether another restart is allowed, and a second answer through any copy of a responder aborts.
 * CallRecorder builds responders whose slot callbacks record every answer for the checks.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <vector>

#include "shell/core/call.h"
#include "shell/core/pending_calls.h"
#include "shell/core/restart_budget.h"
#include "support/call_recorder.h"

namespace {

using vantrel::shell::CallResponse;
using vantrel::testing::CallRecorder;

TEST(Respond, AnswersOnceWithTheResponderParts) {
  CallRecorder recorder;
  auto responder = recorder.responder("compress_image", 11, 12);
  vantrel::shell::ipc_send_response(responder, CallResponse::success("{\"a\":1}"));
  auto answers = recorder.answers();
  ASSERT_EQ(answers.size(), 1u);
  // 42 is the webview id that CallRecorder gives every responder; 11 and 12 are the ids passed to
  // responder above.
  EXPECT_EQ(answers[0].webview.id, 42u);
  EXPECT_EQ(answers[0].command, "compress_image");
  EXPECT_EQ(answers[0].kind, CallResponse::Kind::Success);
  EXPECT_EQ(answers[0].json, "{\"a\":1}");
  EXPECT_EQ(answers[0].callback_id, 11u);
  EXPECT_EQ(answers[0].error_id, 12u);
  // Once the answer has been sent, the slot's callback is empty; this is what the death test below
  // relies on to catch a second answer.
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
  // The newline, the quotes and the backslash are escaped, while the non-ASCII character passes
  // through as its UTF-8 bytes.
  EXPECT_EQ(answers[1].json, "\"line\\n\\\"quoted\\\" \\\\ 中\"");
}

// A page that is gone drops the calls that still wait: their callbacks (and
// what they hold) are let go at once, a later answer is let go unseen, and
// the calls of other views and those answered already are left alone.
TEST(PendingCalls, DroppedWhenTheirPageIsGone) {
  CallRecorder recorder;
  vantrel::shell::PendingCalls pending;
  auto held = std::make_shared<int>(0);
  auto waiting = recorder.responder("upload_image");
  // The recorder's callback is wrapped in one that also captures held, so a weak_ptr can show
  // whether dropping the call released the callback after the test's own reference is reset.
  waiting.slot->answer = [held, inner = std::move(*waiting.slot->answer)](auto&&... args) { inner(args...); };
  auto answered = recorder.responder("api_fetch");
  auto other_view = recorder.responder("api_fetch");
  // The first argument is the view: two calls wait on view 1 and one waits on view 2.
  pending.add({1}, waiting.slot);
  pending.add({1}, answered.slot);
  pending.add({2}, other_view.slot);
  // Answering this call before the drop leaves only one call of view 1 still waiting, which is why
  // drop_all returns 1.
  vantrel::shell::ipc_send_response(answered, CallResponse::success("1"));
  const std::weak_ptr<int> callback_state = held;
  held.reset();

  EXPECT_EQ(pending.drop_all({1}), 1u);
  EXPECT_TRUE(callback_state.expired()) << "the dropped call's callback is let go";
  EXPECT_TRUE(vantrel::shell::call_dropped(waiting));
  EXPECT_FALSE(vantrel::shell::call_dropped(other_view));
  // The late answer to the dropped call never reaches the recorder, so only "1" and "2" are
  // recorded, in the order they were sent.
  vantrel::shell::ipc_send_response(waiting, CallResponse::success("late"));
  vantrel::shell::ipc_send_response(other_view, CallResponse::success("2"));
  auto answers = recorder.answers();
  ASSERT_EQ(answers.size(), 2u);
  EXPECT_EQ(answers[0].json, "1");
  EXPECT_EQ(answers[1].json, "2");
  // Dropping the same view a second time finds nothing left to drop.
  EXPECT_EQ(pending.drop_all({1}), 0u);
}

TEST(RestartBudget, TheThirdEndWithinAMinuteIsTheLast) {
  using namespace std::chrono_literals;
  // A fixed base time; each case feeds its end times in order to a fresh budget, and only the
  // verdict on the last end is compared.
  const auto t = vantrel::shell::RestartBudget::Clock::time_point{} + 1h;
  struct Case {
    const char* name;
    std::vector<std::chrono::seconds> ends;  // after t
    bool last_allowed;
  };
  const std::vector<Case> cases = {
      {"one end", {0s}, true},
      {"two quick ends", {0s, 1s}, true},
      {"three within a minute", {0s, 30s, 59s}, false},
      {"the first has left the minute", {0s, 30s, 60s}, true},
      {"a fourth after a long calm", {0s, 1s, 200s, 201s}, true},
      {"then a third again", {0s, 1s, 200s, 201s, 202s}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    vantrel::shell::RestartBudget budget;
    bool allowed = true;
    // Ends at 0, 30 and 59 s put three ends inside one minute, so the third is refused. At 0, 30
    // and 60 s the third is allowed, so an end exactly a minute old no longer counts. After the
    // calm, 200 s and 201 s pass and 202 s is refused, because old ends drop out of the window.
    for (auto end : c.ends) allowed = budget.allows_restart(t + end);
    EXPECT_EQ(allowed, c.last_allowed);
  }
}

TEST(RespondDeathTest, SecondAnswerThroughAnyCopyAborts) {
  // The threadsafe style runs the death check in a fresh run of the test binary, and the expected
  // text "resolver consumed" must appear in what the dying run writes.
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
