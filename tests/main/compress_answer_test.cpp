#include "main/compress_answer.h"

#include <gtest/gtest.h>

#include <limits>

#include "base/json.h"
#include "support/call_recorder.h"

namespace {

using vantrel::main::compress_result_json;
using vantrel::main::CompressResult;
using vantrel::shell::CallResponse;
using vantrel::testing::CallRecorder;

TEST(CompressResultJson, ExactCompactText) {
  EXPECT_EQ(compress_result_json(CompressResult{{82, 73, 70, 70}, 1, 2, 10, 4}),
            R"({"bytes":[82,73,70,70],"width":1,"height":2,"original_size":10,"optimized_size":4})");
  EXPECT_EQ(compress_result_json(CompressResult{{}, 0, 0, 0, 0}),
            R"({"bytes":[],"width":0,"height":0,"original_size":0,"optimized_size":0})");
  constexpr auto u32max = std::numeric_limits<std::uint32_t>::max();
  constexpr auto u64max = std::numeric_limits<std::uint64_t>::max();
  EXPECT_EQ(compress_result_json(CompressResult{{0, 9, 10, 99, 100, 255}, u32max, 8000, u64max, 6}),
            R"({"bytes":[0,9,10,99,100,255],"width":4294967295,"height":8000,)"
            R"("original_size":18446744073709551615,"optimized_size":6})");
}

TEST(CompressResultResponse, TheWebpCrossesAsBytesBesideTheSameRecord) {
  CallResponse response = vantrel::main::compress_result_response(CompressResult{{82, 73, 70, 70}, 1, 2, 10, 4});
  EXPECT_EQ(response.kind, CallResponse::Kind::Success);
  EXPECT_EQ(response.json, R"({"bytes":null,"width":1,"height":2,"original_size":10,"optimized_size":4})");
  ASSERT_EQ(response.byte_members.size(), 1u);
  EXPECT_EQ(response.byte_members[0].name, "bytes");
  EXPECT_EQ(response.byte_members[0].bytes, (std::vector<std::uint8_t>{82, 73, 70, 70}));
}

TEST(RespondCompressResult, SuccessIsTheRecordAndRejectionPassesUnchanged) {
  CallRecorder recorder;
  vantrel::main::respond_compress_result(recorder.responder("compress_image", 3, 4),
                                         CompressResult{{1, 2}, 5, 6, 7, 2});
  vantrel::main::respond_compress_result(
      recorder.responder("compress_image", 5, 6),
      std::unexpected(vantrel::shell::command_error_from_text("image too large: 8001x600")));
  auto answers = recorder.answers();
  ASSERT_EQ(answers.size(), 2u);
  EXPECT_EQ(answers[0].kind, CallResponse::Kind::Success);
  EXPECT_EQ(answers[0].json, R"({"bytes":[1,2],"width":5,"height":6,"original_size":7,"optimized_size":2})");
  EXPECT_EQ(answers[0].byte_members, std::vector<std::string>{"bytes"});
  EXPECT_EQ(answers[0].callback_id, 3u);
  EXPECT_EQ(answers[1].kind, CallResponse::Kind::Rejection);
  EXPECT_EQ(answers[1].json, "\"image too large: 8001x600\"");
  EXPECT_EQ(answers[1].error_id, 6u);
}

}  // namespace
