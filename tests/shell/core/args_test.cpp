/*
 * Checks the readers that pull typed arguments out of an IPC call, together with the error texts
 * they produce. InvokeArgs holds either a JsonValue or RawBytes, and args_of builds the former
 * from JSON text. Each reader takes the command name and key, so every failure renders as "invalid
 * args `key` for command `name`: detail". The detail names the value met, through found_text, and
 * what was expected. Parameterized suites pin found_text and the float reader to exact outputs,
 * including integer extremes, signed zero and overflow.
 */
#include "shell/core/args.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

namespace base = vantrel::base;
namespace shell = vantrel::shell;

using base::JsonValue;

// A parse failure is recorded as a test failure, and an empty JsonValue is returned so the caller
// still runs.
shell::InvokeArgs args_of(std::string_view text) {
  auto value = base::parse_json(text);
  EXPECT_TRUE(value.has_value()) << text;
  return value.value_or(JsonValue());
}

template <class T>
std::string error_text(const std::expected<T, shell::ArgumentError>& result) {
  if (result) return "<no error>";
  return shell::shell_error_text(result.error());
}

// command_error carries the same text serialized as a JSON string, with inner quotes escaped.
TEST(ArgumentErrorText, NamesKeyAndCommand) {
  EXPECT_EQ(shell::shell_error_text({"compress_image", "data", "some detail"}),
            "invalid args `data` for command `compress_image`: some detail");
  // The rejection is the same text as a JSON string.
  EXPECT_EQ(shell::command_error(shell::ArgumentError{"c", "k", "a \"quoted\" detail"}).json,
            R"("invalid args `k` for command `c`: a \"quoted\" detail")");
}

struct FoundCase {
  const char* name;
  const char* json;
  const char* found;
};

// gtest uses this to print a failing parameter, showing its JSON input.
void PrintTo(const FoundCase& c, std::ostream* out) { *out << c.json; }

class FoundText : public ::testing::TestWithParam<FoundCase> {};

// The name field becomes the instance name through the lambda at the end of the instantiation.
TEST_P(FoundText, NamesTheValueMet) {
  auto value = base::parse_json(GetParam().json);
  ASSERT_TRUE(value.has_value()) << GetParam().json;
  EXPECT_EQ(shell::found_text(*value), GetParam().found);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FoundText,
    ::testing::Values(
        FoundCase{"null", "null", "null"}, FoundCase{"true", "true", "boolean `true`"},
        FoundCase{"false", "false", "boolean `false`"}, FoundCase{"zero", "0", "integer `0`"},
        FoundCase{"integer", "256", "integer `256`"}, FoundCase{"negative", "-1", "integer `-1`"},
        FoundCase{"largest_unsigned", "18446744073709551615", "integer `18446744073709551615`"},
        FoundCase{"smallest_negative", "-9223372036854775808", "integer `-9223372036854775808`"},
        FoundCase{"float", "1.5", "floating point `1.5`"},
        FoundCase{"float_with_zero_fraction", "1.0", "floating point `1.0`"},
        FoundCase{"exponent", "1e2", "floating point `100.0`"}, FoundCase{"minus_zero", "-0", "integer `0`"},
        FoundCase{"float_minus_zero", "-0.0", "floating point `-0.0`"},
        FoundCase{"float_not_exact_in_binary", "82.7", "floating point `82.7`"},
        FoundCase{"small_float", "1e-7", "floating point `0.0000001`"},
        FoundCase{"exponent_with_fraction", "123.456e1", "floating point `1234.56`"},
        FoundCase{"large_float", "1e21", "floating point `1000000000000000000000.0`"},
        FoundCase{"string_of_digits", "\"90\"", "string \"90\""}, FoundCase{"empty_string", "\"\"", "string \"\""},
        FoundCase{"quote_and_backslash", R"("a\"b\\c")", R"(string "a\"b\\c")"},
        FoundCase{"line_feed_tab_return", R"("l1\nl2\tx\ry")", R"(string "l1\nl2\tx\ry")"},
        FoundCase{"control_characters", R"("\u0000\u001b\u007f\u0085")", R"(string "\0\u{1b}\u{7f}\u{85}")"},
        FoundCase{"zero_width_space", R"("zero\u200bwidth")", R"(string "zero\u{200b}width")"},
        FoundCase{"apostrophe_and_non_ascii", R"("it's é 中 😀")", R"(string "it's é 中 😀")"},
        FoundCase{"empty_array", "[]", "sequence"}, FoundCase{"array", "[1,2]", "sequence"},
        FoundCase{"array_of_string", "[\"a\"]", "sequence"}, FoundCase{"empty_object", "{}", "map"},
        FoundCase{"object", "{\"a\":1}", "map"}),
    [](const auto& case_info) { return std::string(case_info.param.name); });

// The output is the shortest digits that read back as the same double, laid out without an
// exponent. 1e300 becomes 301 digits plus ".0", and 5e-324 becomes 323 zeros after the point, then
// 5. 0.1 + 0.2 needs all 17 significant digits, because a shorter form names a different double.
TEST(FloatDisplay, ShortestPositionalDigits) {
  EXPECT_EQ(shell::float_display_text(1e300), "1" + std::string(300, '0') + ".0");
  EXPECT_EQ(shell::float_display_text(5e-324), "0." + std::string(323, '0') + "5");
  EXPECT_EQ(shell::float_display_text(0.1 + 0.2), "0.30000000000000004");
  EXPECT_EQ(shell::float_display_text(-1234.5), "-1234.5");
  EXPECT_EQ(shell::float_display_text(0.0), "0.0");
}

// Bytes arrive either as a JSON array of integers or as a bytes value set on the object. Each
// element must be an integer from 0 to 255. The first bad one, here the string "x", fails the
// whole read with u8 as the expected type.
TEST(ArgBytes, ReadsArraysAndBytesValues) {
  auto from_array = shell::ipc_arg_bytes("compress_image", "data", args_of(R"({"data":[0,1,2,255,"x"]})"));
  EXPECT_EQ(error_text(from_array),
            "invalid args `data` for command `compress_image`: invalid type: string \"x\", expected u8");

  JsonValue object = JsonValue::object();
  object.set_member("data", JsonValue::bytes({9, 8, 7}));
  auto from_bytes = shell::ipc_arg_bytes("compress_image", "data", shell::InvokeArgs(object));
  ASSERT_TRUE(from_bytes);
  EXPECT_EQ(from_bytes.value(), (std::vector<std::uint8_t>{9, 8, 7}));

  // An array held element by element, as a caller may build one.
  object.set_member("data", JsonValue::array({JsonValue::unsigned_integer(0), JsonValue::unsigned_integer(255)}));
  auto from_elements = shell::ipc_arg_bytes("upload_image", "data", shell::InvokeArgs(object));
  ASSERT_TRUE(from_elements);
  EXPECT_EQ(from_elements.value(), (std::vector<std::uint8_t>{0, 255}));

  // An empty array is valid and gives an empty vector.
  auto empty = shell::ipc_arg_bytes("compress_image", "data", args_of(R"({"data":[]})"));
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty.value().empty());
}

// Taking gives what reading gives; bytes that crossed in binary are moved, so
// the call no longer holds a second copy of a large file.
TEST(ArgBytes, TakingMovesBinaryBytesOut) {
  JsonValue object = JsonValue::object();
  object.set_member("data", JsonValue::bytes(std::vector<std::uint8_t>(1000, 7)));
  shell::InvokeArgs args(object);
  auto taken = shell::ipc_take_bytes("compress_image", "data", args);
  ASSERT_TRUE(taken);
  EXPECT_EQ(taken.value(), std::vector<std::uint8_t>(1000, 7));
  // The taken member stays in the object as empty bytes, so find_member still finds it.
  EXPECT_TRUE(std::get<JsonValue>(args).find_member("data")->as_bytes().empty());

  shell::InvokeArgs array = args_of(R"({"data":[1,2]})");
  // An array source is converted as ipc_arg_bytes would convert it.
  EXPECT_EQ(shell::ipc_take_bytes("compress_image", "data", array).value(), (std::vector<std::uint8_t>{1, 2}));
  shell::InvokeArgs bad = args_of(R"({"data":[256]})");
  // 256 has the right type but is out of range, so it fails as an invalid value rather than an
  // invalid type.
  EXPECT_EQ(error_text(shell::ipc_take_bytes("compress_image", "data", bad)),
            "invalid args `data` for command `compress_image`: invalid value: integer `256`, expected u8");
  shell::InvokeArgs raw = shell::RawBytes{{1}};
  // A RawBytes payload has no keys, so taking by key fails.
  EXPECT_FALSE(shell::ipc_take_bytes("upload_image", "bytes", raw));
}

// A required text key must be present and must hold a string, empty allowed. Null or a number is
// an invalid type. A missing key has its own message and is matched case-sensitively, so "S" does
// not find "s". The optional reader maps missing and null to no value but still refuses other
// types, such as the array under "b".
TEST(ArgText, RequiredAndOptional) {
  const shell::InvokeArgs args = args_of(R"({"s":"text","e":"","n":null,"i":5,"b":[1]})");
  EXPECT_EQ(shell::ipc_arg_text("api_fetch", "s", args).value(), "text");
  EXPECT_EQ(shell::ipc_arg_text("api_fetch", "e", args).value(), "");
  EXPECT_EQ(error_text(shell::ipc_arg_text("api_fetch", "n", args)),
            "invalid args `n` for command `api_fetch`: invalid type: null, expected a string");
  EXPECT_EQ(error_text(shell::ipc_arg_text("api_fetch", "i", args)),
            "invalid args `i` for command `api_fetch`: invalid type: integer `5`, expected a string");
  EXPECT_EQ(error_text(shell::ipc_arg_text("api_fetch", "url", args)),
            "invalid args `url` for command `api_fetch`: command api_fetch missing required key url");
  EXPECT_EQ(error_text(shell::ipc_arg_text("api_fetch", "S", args)),
            "invalid args `S` for command `api_fetch`: command api_fetch missing required key S");

  EXPECT_EQ(shell::ipc_arg_optional_text("api_fetch", "s", args).value(), "text");
  EXPECT_EQ(shell::ipc_arg_optional_text("api_fetch", "e", args).value(), "");
  EXPECT_FALSE(shell::ipc_arg_optional_text("api_fetch", "n", args).value().has_value());
  EXPECT_FALSE(shell::ipc_arg_optional_text("api_fetch", "missing", args).value().has_value());
  EXPECT_EQ(error_text(shell::ipc_arg_optional_text("api_fetch", "b", args)),
            "invalid args `b` for command `api_fetch`: invalid type: sequence, expected a string");

  // Arguments that are no object: the key is missing.
  EXPECT_EQ(error_text(shell::ipc_arg_text("api_fetch", "url", args_of("[\"x\"]"))),
            "invalid args `url` for command `api_fetch`: command api_fetch missing required key url");
  // An optional read from arguments that are not an object finds nothing rather than failing.
  EXPECT_FALSE(shell::ipc_arg_optional_text("api_fetch", "body", args_of("\"x\"")).value().has_value());
}

// The readers need keyed JSON, so a RawBytes payload fails each one with a message naming the key
// and the bytes payload. The optional float and bool readers fail too, rather than reporting no
// value.
TEST(ArgReaders, RefuseABytesPayload) {
  const shell::InvokeArgs raw = shell::RawBytes{{1, 2, 3}};
  const std::string detail = " but the IPC call used a bytes payload";
  EXPECT_EQ(
      error_text(shell::ipc_arg_bytes("upload_image", "bytes", raw)),
      "invalid args `bytes` for command `upload_image`: command upload_image expected a value for key bytes" + detail);
  EXPECT_EQ(error_text(shell::ipc_arg_text("api_fetch", "url", raw)),
            "invalid args `url` for command `api_fetch`: command api_fetch expected a value for key url" + detail);
  EXPECT_EQ(error_text(shell::ipc_arg_optional_text("api_fetch", "body", raw)),
            "invalid args `body` for command `api_fetch`: command api_fetch expected a value for key body" + detail);
  EXPECT_FALSE(shell::ipc_arg_optional_f32("compress_image", "quality", raw));
  EXPECT_FALSE(shell::ipc_arg_optional_bool("compress_image", "lossless", raw));
}

struct FloatCase {
  const char* name;
  const char* json;
  float expected;
};

void PrintTo(const FloatCase& c, std::ostream* out) { *out << c.json; }

class ArgF32 : public ::testing::TestWithParam<FloatCase> {};

// Every value rounds to the nearest float with no clamping. 16777217 lies between two floats and
// rounds to 16777216. Values past the largest float become infinity only beyond the rounding
// midpoint. Tiny values underflow to a zero that keeps their sign.
TEST_P(ArgF32, NearestFloatNeverClamped) {
  const std::string text = std::string(R"({"quality":)") + GetParam().json + "}";
  auto result = shell::ipc_arg_optional_f32("compress_image", "quality", args_of(text));
  ASSERT_TRUE(result) << error_text(result);
  ASSERT_TRUE(result.value().has_value());
  const float got = *result.value();
  const float want = GetParam().expected;
  // signbit is checked as well, because -0.0f == 0.0f would otherwise hide a lost sign.
  EXPECT_TRUE(got == want && std::signbit(got) == std::signbit(want)) << GetParam().json << " gave " << got;
}

constexpr float kInf = std::numeric_limits<float>::infinity();

INSTANTIATE_TEST_SUITE_P(
    Cases, ArgF32,
    ::testing::Values(
        FloatCase{"integer", "90", 90.0f}, FloatCase{"float_with_zero_fraction", "90.0", 90.0f},
        FloatCase{"float_not_exact_in_binary", "82.7", 82.7f}, FloatCase{"zero", "0", 0.0f},
        FloatCase{"above_a_hundred", "1000", 1000.0f}, FloatCase{"negative", "-5", -5.0f},
        FloatCase{"minus_zero", "-0.0", -0.0f}, FloatCase{"exponent", "0.5e2", 50.0f},
        // integers round to the nearest float
        FloatCase{"integer_between_floats", "16777217", 16777216.0f},
        FloatCase{"largest_unsigned", "18446744073709551615", 18446744073709551616.0f},
        FloatCase{"smallest_negative", "-9223372036854775808", -9223372036854775808.0f},
        FloatCase{"largest_float", "3.4028234663852886e38", std::numeric_limits<float>::max()},
        FloatCase{"rounds_down_to_largest_float", "3.4028235677973362e38", std::numeric_limits<float>::max()},
        FloatCase{"rounds_up_to_infinity", "3.4028235677973366e38", kInf},
        FloatCase{"past_the_float_range", "1e39", kInf}, FloatCase{"negative_past_the_float_range", "-1e300", -kInf},
        FloatCase{"underflows_to_zero", "1e-50", 0.0f}, FloatCase{"underflows_to_minus_zero", "-1e-50", -0.0f}),
    [](const auto& case_info) { return std::string(case_info.param.name); });

// Missing or null keys, and arguments that are not an object at all, read as no value for both
// optional readers.
TEST(ArgOptional, MissingAndNullGiveNoValue) {
  for (const char* text : {"{}", R"({"quality":null,"lossless":null})", "[1,2]", "null", "\"x\""}) {
    auto quality = shell::ipc_arg_optional_f32("compress_image", "quality", args_of(text));
    auto lossless = shell::ipc_arg_optional_bool("compress_image", "lossless", args_of(text));
    ASSERT_TRUE(quality && lossless) << text;
    EXPECT_FALSE(quality.value().has_value()) << text;
    EXPECT_FALSE(lossless.value().has_value()) << text;
  }
  // A present boolean comes back as it is, false included.
  EXPECT_EQ(shell::ipc_arg_optional_bool("compress_image", "lossless", args_of(R"({"lossless":true})")).value(),
            std::optional<bool>(true));
  EXPECT_EQ(shell::ipc_arg_optional_bool("compress_image", "lossless", args_of(R"({"lossless":false})")).value(),
            std::optional<bool>(false));
}

}  // namespace
