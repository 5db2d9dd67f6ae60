// The dispatcher end to end in this process: calls as the shell makes them,
// answers as the shell receives them.
#include <gtest/gtest.h>
#include <webp/encode.h>
#include <webp/types.h>

#include <thread>

#include "base/json.h"
#include "compress/compress.h"
#include "main/compress_answer.h"
#include "main/dispatcher.h"
#include "support/call_recorder.h"

namespace {

namespace base = vantrel::base;
namespace shell = vantrel::shell;

using base::JsonValue;
using vantrel::shell::CallResponse;
using vantrel::testing::CallRecorder;
using vantrel::testing::RecordedAnswer;

// A small lossless WebP with a gradient, as a dropped file's bytes.
std::vector<std::uint8_t> make_webp(int width, int height) {
  std::vector<std::uint8_t> rgba(static_cast<std::size_t>(width) * height * 4);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      std::uint8_t* p = &rgba[(static_cast<std::size_t>(y) * width + x) * 4];
      p[0] = static_cast<std::uint8_t>(x * 7);
      p[1] = static_cast<std::uint8_t>(y * 13);
      p[2] = static_cast<std::uint8_t>((x + y) * 3);
      p[3] = 255;
    }
  }
  std::uint8_t* out = nullptr;
  const std::size_t size = WebPEncodeLosslessRGBA(rgba.data(), width, height, width * 4, &out);
  std::vector<std::uint8_t> file(out, out + size);
  WebPFree(out);
  return file;
}

std::string json_array_of(const std::vector<std::uint8_t>& bytes) {
  std::string out;
  base::append_byte_array(out, bytes);
  return out;
}

shell::InvokeArgs args_of(std::string_view text) {
  auto value = base::parse_json(text);
  EXPECT_TRUE(value.has_value()) << text;
  return value.value_or(JsonValue());
}

// One call of a command through the dispatcher, answered before it returns.
RecordedAnswer dispatch(const std::string& command, shell::InvokeArgs args) {
  CallRecorder recorder;
  EXPECT_TRUE(vantrel::main::invoke_handler(recorder.call(command, std::move(args))));
  auto answers = recorder.answers();
  EXPECT_EQ(answers.size(), 1u) << command;
  return answers.empty() ? RecordedAnswer{} : answers.front();
}

std::string rejection(std::string_view text) { return vantrel::shell::command_error_from_text(text).json; }

// What the dispatcher must answer: the record of a direct compression.
std::string direct_answer(const std::vector<std::uint8_t>& data, float quality, bool lossless) {
  auto outcome = vantrel::compress::compress_to_webp(data, quality, lossless);
  if (auto* error = (outcome ? nullptr : &outcome.error())) {
    return rejection(vantrel::compress::compress_error_text(*error));
  }
  auto& image = (*outcome);
  const std::uint64_t size = image.data.size();
  return vantrel::main::compress_result_json({std::move(image.data), image.width, image.height, data.size(), size});
}

struct ArgCase {
  const char* name;
  const char* args;
  const char* rejection;
};

// Test listings show the arguments instead of the struct's bytes.
void PrintTo(const ArgCase& c, std::ostream* out) { *out << c.args; }

class CompressArguments : public ::testing::TestWithParam<ArgCase> {};

TEST_P(CompressArguments, RejectedWithTheReaderText) {
  RecordedAnswer answer = dispatch("compress_image", args_of(GetParam().args));
  EXPECT_EQ(answer.kind, CallResponse::Kind::Rejection) << GetParam().args;
  EXPECT_EQ(answer.json, rejection(GetParam().rejection)) << GetParam().args;
}

#define DATA_ERR "invalid args `data` for command `compress_image`: "
#define QUALITY_ERR "invalid args `quality` for command `compress_image`: "
#define LOSSLESS_ERR "invalid args `lossless` for command `compress_image`: "

INSTANTIATE_TEST_SUITE_P(
    Cases, CompressArguments,
    ::testing::Values(
        ArgCase{"empty_object", "{}", DATA_ERR "command compress_image missing required key data"},
        ArgCase{"null", "null", DATA_ERR "command compress_image missing required key data"},
        ArgCase{"array", "[1,2,3]", DATA_ERR "command compress_image missing required key data"},
        ArgCase{"key_case_matters", R"({"Data":[1]})", DATA_ERR "command compress_image missing required key data"},
        ArgCase{"data_null", R"({"data":null})", DATA_ERR "invalid type: null, expected a sequence"},
        ArgCase{"data_object", R"({"data":{}})", DATA_ERR "invalid type: map, expected a sequence"},
        ArgCase{"data_string", R"({"data":"abc"})", DATA_ERR "invalid type: string \"abc\", expected a sequence"},
        ArgCase{"data_boolean", R"({"data":true})", DATA_ERR "invalid type: boolean `true`, expected a sequence"},
        ArgCase{"data_integer", R"({"data":12})", DATA_ERR "invalid type: integer `12`, expected a sequence"},
        ArgCase{"byte_above_255", R"({"data":[256]})", DATA_ERR "invalid value: integer `256`, expected u8"},
        ArgCase{"negative_byte", R"({"data":[-1]})", DATA_ERR "invalid value: integer `-1`, expected u8"},
        ArgCase{"fractional_byte", R"({"data":[1.5]})", DATA_ERR "invalid type: floating point `1.5`, expected u8"},
        ArgCase{"byte_written_as_float", R"({"data":[1,2,1.0]})",
                DATA_ERR "invalid type: floating point `1.0`, expected u8"},
        ArgCase{"byte_minus_zero", R"({"data":[0,-0.0]})", DATA_ERR "invalid type: floating point `-0.0`, expected u8"},
        ArgCase{"null_byte", R"({"data":[1,null]})", DATA_ERR "invalid type: null, expected u8"},
        ArgCase{"string_byte", R"({"data":[1,"2"]})", DATA_ERR "invalid type: string \"2\", expected u8"},
        ArgCase{"array_byte", R"({"data":[[1]]})", DATA_ERR "invalid type: sequence, expected u8"},
        ArgCase{"byte_past_64_bits", R"({"data":[99999999999999999999]})",
                DATA_ERR "invalid type: floating point `100000000000000000000.0`, expected u8"},
        // The first failure ends the call.
        ArgCase{"data_checked_first", R"({"data":[256],"quality":"90","lossless":1})",
                DATA_ERR "invalid value: integer `256`, expected u8"},
        ArgCase{"quality_without_data", R"({"quality":true})",
                DATA_ERR "command compress_image missing required key data"},
        ArgCase{"quality_checked_before_lossless", R"({"data":[1],"quality":"90","lossless":1})",
                QUALITY_ERR "invalid type: string \"90\", expected f32"},
        ArgCase{"quality_boolean", R"({"data":[1],"quality":true})",
                QUALITY_ERR "invalid type: boolean `true`, expected f32"},
        ArgCase{"quality_array", R"({"data":[1],"quality":[90]})", QUALITY_ERR "invalid type: sequence, expected f32"},
        ArgCase{"quality_object", R"({"data":[1],"quality":{}})", QUALITY_ERR "invalid type: map, expected f32"},
        ArgCase{"lossless_integer", R"({"data":[1],"lossless":1})",
                LOSSLESS_ERR "invalid type: integer `1`, expected a boolean"},
        ArgCase{"lossless_string", R"({"data":[1],"lossless":"true"})",
                LOSSLESS_ERR "invalid type: string \"true\", expected a boolean"},
        ArgCase{"lossless_float", R"({"data":[1],"lossless":0.5})",
                LOSSLESS_ERR "invalid type: floating point `0.5`, expected a boolean"},
        // Arguments that were read reach the compression, which refuses these.
        ArgCase{"empty_data_reaches_the_decoder", R"({"data":[]})",
                "decode failed: The image format could not be determined"},
        ArgCase{"null_options_reach_the_decoder", R"({"data":[1,2,3],"quality":null,"lossless":null})",
                "decode failed: The image format could not be determined"}),
    [](const auto& case_info) { return std::string(case_info.param.name); });

TEST(CompressImage, RawBytesPayloadIsRefused) {
  RecordedAnswer answer = dispatch("compress_image", shell::RawBytes{make_webp(4, 4)});
  EXPECT_EQ(answer.kind, CallResponse::Kind::Rejection);
  EXPECT_EQ(answer.json, rejection(DATA_ERR "command compress_image expected a value for key data but the IPC call "
                                            "used a bytes payload"));
}

TEST(CompressImage, AnswersAsADirectCompression) {
  const std::vector<std::uint8_t> webp = make_webp(48, 32);
  const std::string data = json_array_of(webp);
  struct Case {
    std::string args;
    float quality;
    bool lossless;
  };
  const Case cases[] = {
      {R"({"data":)" + data + "}", 82.0f, false},
      {R"({"data":)" + data + R"(,"quality":null,"lossless":null})", 82.0f, false},
      {R"({"lossless":false,"quality":82.7,"data":)" + data + "}", 82.7f, false},
      {R"({"data":)" + data + R"(,"quality":90})", 90.0f, false},
      {R"({"data":)" + data + R"(,"quality":90.0})", 90.0f, false},
      {R"({"data":)" + data + R"(,"quality":0})", 0.0f, false},
      {R"({"data":)" + data + R"(,"quality":1000})", 1000.0f, false},
      {R"({"data":)" + data + R"(,"lossless":true})", 82.0f, true},
      // Other members, and keys that differ in case, are ignored.
      {R"({"data":)" + data + R"(,"Quality":5,"LOSSLESS":true,"extra":{"x":[1]}})", 82.0f, false},
  };
  for (const Case& c : cases) {
    RecordedAnswer answer = dispatch("compress_image", args_of(c.args));
    EXPECT_EQ(answer.kind, CallResponse::Kind::Success) << answer.json.substr(0, 200);
    EXPECT_EQ(answer.json, direct_answer(webp, c.quality, c.lossless)) << c.quality << " " << c.lossless;
  }
}

TEST(CompressImage, DataGivenInBinaryIsReadLikeTheArray) {
  const std::vector<std::uint8_t> webp = make_webp(20, 20);
  JsonValue args = JsonValue::object();
  args.set_member("data", JsonValue::bytes(webp));
  args.set_member("quality", JsonValue::unsigned_integer(75));
  RecordedAnswer binary = dispatch("compress_image", args);
  RecordedAnswer text = dispatch("compress_image", args_of(R"({"data":)" + json_array_of(webp) + R"(,"quality":75})"));
  EXPECT_EQ(binary.kind, CallResponse::Kind::Success);
  EXPECT_EQ(binary.json, text.json);
}

TEST(CompressImage, SizesAgreeWithTheBytes) {
  const std::vector<std::uint8_t> webp = make_webp(64, 40);
  RecordedAnswer answer = dispatch("compress_image", args_of(R"({"data":)" + json_array_of(webp) + "}"));
  ASSERT_EQ(answer.kind, CallResponse::Kind::Success);
  auto record = base::parse_json(answer.json);
  ASSERT_TRUE(record.has_value());
  const auto& members = record->as_object();
  ASSERT_EQ(members.size(), 5u);
  const char* order[] = {"bytes", "width", "height", "original_size", "optimized_size"};
  for (std::size_t i = 0; i < 5; ++i) EXPECT_EQ(members[i].first, order[i]);
  ASSERT_TRUE(record->find_member("bytes")->is_bytes());
  const auto& bytes = record->find_member("bytes")->as_bytes();
  EXPECT_EQ(record->find_member("width")->as_unsigned(), 64u);
  EXPECT_EQ(record->find_member("height")->as_unsigned(), 40u);
  EXPECT_EQ(record->find_member("original_size")->as_unsigned(), webp.size());
  EXPECT_EQ(record->find_member("optimized_size")->as_unsigned(), bytes.size());
  EXPECT_EQ(std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + 4),
            (std::vector<std::uint8_t>{'R', 'I', 'F', 'F'}));
}

TEST(CompressImage, TooLargeIsRefusedWithItsText) {
  JsonValue args = JsonValue::object();
  args.set_member("data", JsonValue::bytes(make_webp(8001, 2)));
  RecordedAnswer answer = dispatch("compress_image", args);
  EXPECT_EQ(answer.kind, CallResponse::Kind::Rejection);
  EXPECT_EQ(answer.json, rejection("image too large: 8001x2"));
}

struct NameCase {
  const char* case_name;
  std::string command;
};

void PrintTo(const NameCase& c, std::ostream* out) { *out << ::testing::PrintToString(c.command); }

class NotACommand : public ::testing::TestWithParam<NameCase> {};

TEST_P(NotACommand, DeclinedUnansweredSoTheShellRefusesIt) {
  const std::string& name = GetParam().command;
  CallRecorder recorder;
  auto call = recorder.call(name, args_of(R"({"data":[1,2]})"));
  auto shell_copy = call.responder;
  EXPECT_FALSE(vantrel::main::invoke_handler(std::move(call)));
  EXPECT_TRUE(recorder.answers().empty());
  // The shell's own copy of the responder is still good for its refusal.
  vantrel::shell::reject_call(std::move(shell_copy), "Command " + name + " not found");
  auto answers = recorder.answers();
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_EQ(answers[0].json, rejection("Command " + name + " not found"));
}

INSTANTIATE_TEST_SUITE_P(
    Names, NotACommand,
    ::testing::Values(NameCase{"empty", ""}, NameCase{"capital_first_letter", "Compress_image"},
                      NameCase{"upper_case", "COMPRESS_IMAGE"}, NameCase{"one_letter_short", "compress_imag"},
                      NameCase{"one_letter_more", "compress_images"}, NameCase{"first_word", "compress"},
                      NameCase{"trailing_space", "compress_image "},
                      NameCase{"trailing_nul", std::string("compress_image\0", 15)},
                      NameCase{"upload_capital_last_letter", "upload_imagE"},
                      NameCase{"upload_one_letter_more", "upload_images"}, NameCase{"upload_first_word", "upload"},
                      NameCase{"fetch_capital_first_letter", "Api_fetch"},
                      NameCase{"fetch_one_letter_short", "api_fetc"}, NameCase{"fetch_digit_more", "api_fetch2"},
                      NameCase{"plugin_command", "plugin:app|version"}, NameCase{"hyphen", "compress-image"}),
    [](const auto& case_info) { return std::string(case_info.param.case_name); });

TEST(NetworkCommands, MovedIntoATaskThatAnswers) {
  for (const char* name : {"upload_image", "api_fetch"}) {
    CallRecorder recorder;
    std::thread::id answered_on;
    auto call = recorder.call(name, args_of("{}"));
    // Note the thread the answer comes from.
    auto record = std::move(*call.responder.slot->answer);
    call.responder.slot->answer = [&answered_on, record](auto webview, const std::string& command,
                                                         CallResponse response, auto cb, auto err) {
      answered_on = std::this_thread::get_id();
      record(webview, command, std::move(response), cb, err);
    };
    EXPECT_TRUE(vantrel::main::invoke_handler(std::move(call)));
    auto answers = recorder.wait_for(1);
    ASSERT_EQ(answers.size(), 1u) << name;
    EXPECT_EQ(answers[0].kind, CallResponse::Kind::Rejection) << name;
    EXPECT_EQ(answers[0].command, name);
    EXPECT_NE(answered_on, std::this_thread::get_id()) << name;
  }
}

TEST(NetworkCommands, EntryDoesWhatTheHandlerDoes) {
  CallRecorder recorder;
  EXPECT_TRUE(vantrel::main::invoke_handler_entry(recorder.call("api_fetch", args_of("{}"))));
  EXPECT_EQ(recorder.wait_for(1).size(), 1u);
  EXPECT_FALSE(vantrel::main::invoke_handler_entry(recorder.call("api", args_of("{}"))));
  RecordedAnswer answer = [] {
    CallRecorder r;
    EXPECT_TRUE(vantrel::main::invoke_handler_entry(r.call("compress_image", shell::InvokeArgs(JsonValue()))));
    return r.answers().at(0);
  }();
  EXPECT_EQ(answer.json, rejection(DATA_ERR "command compress_image missing required key data"));
}

}  // namespace
