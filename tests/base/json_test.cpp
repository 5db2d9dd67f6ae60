/*
 * Tests the JSON parser and writer through their public functions. Numbers keep the kind they were
 * written in (Unsigned, Negative or Float), and text that is no JSON or nests too deeply is
 * refused with a message. Arrays whose elements are all integers from 0 to 255 are packed into a
 * bytes value that still compares equal to the plain array. The writer escapes strings, turns
 * invalid UTF-8 into U+FFFD, keeps floats recognisable as floats, and can sort keys.
 */
#include "base/json.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <ostream>
#include <string>

namespace vantrel::base {
// Failures show the JSON, not the bytes of the object.
void PrintTo(const JsonValue& value, std::ostream* os) { *os << to_compact_json(value); }
}  // namespace vantrel::base

namespace {

using vantrel::base::JsonValue;
using vantrel::base::parse_json;
using vantrel::base::parse_json_in_place;
using vantrel::base::to_compact_json;
using vantrel::base::write_json_string;
using Kind = JsonValue::Kind;

// On failure it records the text and the error but returns a null value, so the calling test keeps
// running.
JsonValue parsed(std::string_view text) {
  auto value = parse_json(text);
  EXPECT_TRUE(value.has_value()) << text << ": " << (value ? "" : value.error());
  return value.value_or(JsonValue());
}

struct NumberCase {
  const char* name;
  const char* text;
  Kind kind;
  const char* written;  // compact JSON of the parsed value
};

// gtest uses this to show a failing case by its JSON text.
void PrintTo(const NumberCase& c, std::ostream* out) { *out << c.text; }

class JsonNumbers : public ::testing::TestWithParam<NumberCase> {};

TEST_P(JsonNumbers, KeepTheFormTheyWereWrittenIn) {
  const NumberCase& c = GetParam();
  JsonValue value = parsed(c.text);
  EXPECT_EQ(value.kind(), c.kind) << c.text;
  EXPECT_EQ(to_compact_json(value), c.written) << c.text;
}

// The name field becomes each case's test name, so names must be unique identifiers. For example,
// "1e2" is a Float written "100.0", "-0" is the Unsigned 0, and 18446744073709551616, one past the
// largest unsigned, becomes a Float.
INSTANTIATE_TEST_SUITE_P(
    Cases, JsonNumbers,
    ::testing::Values(
        NumberCase{"zero", "0", Kind::Unsigned, "0"}, NumberCase{"unsigned", "90", Kind::Unsigned, "90"},
        NumberCase{"largest_unsigned", "18446744073709551615", Kind::Unsigned, "18446744073709551615"},
        NumberCase{"negative", "-1", Kind::Negative, "-1"},
        NumberCase{"smallest_negative", "-9223372036854775808", Kind::Negative, "-9223372036854775808"},
        NumberCase{"float_with_zero_fraction", "90.0", Kind::Float, "90.0"},
        NumberCase{"float", "1.5", Kind::Float, "1.5"},
        NumberCase{"float_not_exact_in_binary", "0.1", Kind::Float, "0.1"},
        NumberCase{"exponent", "1e2", Kind::Float, "100.0"},
        NumberCase{"capital_exponent", "1E300", Kind::Float, "1e+300"},
        NumberCase{"negative_exponent", "-2.5e-3", Kind::Float, "-0.0025"},
        // "-0" is the integer 0; integers beyond 64 bits are doubles.
        NumberCase{"minus_zero", "-0", Kind::Unsigned, "0"},
        NumberCase{"past_largest_unsigned", "18446744073709551616", Kind::Float, "18446744073709551616.0"},
        NumberCase{"past_smallest_negative", "-9223372036854775809", Kind::Float, "-9223372036854775808.0"},
        NumberCase{"beyond_64_bits", "100000000000000000000000", Kind::Float, "1e+23"}),
    [](const auto& case_info) { return std::string(case_info.param.name); });

TEST(JsonParse, RefusesWhatIsNoJson) {
  for (const char* text : {"", " ", "[1,]", "{", "{\"a\":1,}", "1 2", "[1] x", "tru", "\"abc", "01", "1.", "-", "1e400",
                           "[1e400]", "{\"a\" 1}", "nul", "\"\\ud800\"", "\"\xff\"", "'a'"}) {
    auto value = parse_json(text);
    ASSERT_FALSE(value.has_value()) << text;
    EXPECT_FALSE(value.error().empty()) << text;
  }
}

// 5000 levels must fail with an error rather than a stack overflow, while 500 must still parse, so
// the depth limit lies between the two.
TEST(JsonParse, DeepNestingFailsWithoutCrashing) {
  std::string deep(5000, '[');
  deep += std::string(5000, ']');
  EXPECT_FALSE(parse_json(deep).has_value());
  std::string fine(500, '[');
  fine += std::string(500, ']');
  EXPECT_TRUE(parse_json(fine).has_value());
}

TEST(JsonParse, StringsAreUnescaped) {
  // An escaped surrogate pair and the raw UTF-8 for the same characters must decode to identical
  // bytes.
  JsonValue value = parsed(R"(["a\"b\\c\/\b\f\n\r\t", "\u00e9\ud83d\ude00", "é😀", ""])");
  ASSERT_TRUE(value.is_array());
  EXPECT_EQ(value.as_array()[0].as_string(), "a\"b\\c/\b\f\n\r\t");
  EXPECT_EQ(value.as_array()[1].as_string(), "\xC3\xA9\xF0\x9F\x98\x80");
  EXPECT_EQ(value.as_array()[2].as_string(), "\xC3\xA9\xF0\x9F\x98\x80");
  EXPECT_EQ(value.as_array()[3].as_string(), "");
}

TEST(JsonParse, ArraysOfBytesArePacked) {
  EXPECT_TRUE(parsed("[0,1,255]").is_bytes());
  EXPECT_EQ(parsed("[0,1,255]").as_bytes(), (std::vector<std::uint8_t>{0, 1, 255}));
  // Anything else stays an array, with every element as it was written.
  EXPECT_TRUE(parsed("[]").is_array());
  // Each text stops packing: 256 is out of byte range, -1 is negative, 1.0 is a float, and null, a
  // nested array or a string is no integer.
  for (const char* text : {"[1,256]", "[1,-1]", "[1,1.0]", "[1,null]", "[1,[2]]", "[\"a\",1]"}) {
    JsonValue value = parsed(text);
    EXPECT_TRUE(value.is_array()) << text;
    EXPECT_EQ(to_compact_json(value), text);
  }
  // Packing applies to each array on its own, so an inner array of small integers is packed even
  // when the outer one is not.
  JsonValue nested = parsed("[1,[2,3]]");
  EXPECT_EQ(nested.as_array()[0].kind(), Kind::Unsigned);
  EXPECT_TRUE(nested.as_array()[1].is_bytes());
  // A packed array equals the array it stands for.
  EXPECT_EQ(parsed("[7,8]"), JsonValue::array({JsonValue::unsigned_integer(7), JsonValue::unsigned_integer(8)}));
  // Equality compares kinds, so a Float 8 differs from the Unsigned 8 it would match in value.
  EXPECT_NE(parsed("[7,8]"), JsonValue::array({JsonValue::unsigned_integer(7), JsonValue::floating(8)}));
}

TEST(JsonParse, RepeatedKeyKeepsItsPlaceAndTakesTheLastValue) {
  EXPECT_EQ(to_compact_json(parsed(R"({"a":1,"b":2,"a":3})")), R"({"a":3,"b":2})");
  // The same for an object big enough to be indexed.
  std::string text = "{";
  // This makes 40 distinct keys, and the two repeats after them must add no members.
  for (int i = 0; i < 40; ++i) text += "\"k" + std::to_string(i) + "\":" + std::to_string(i) + ",";
  text += "\"k3\":\"again\",\"k39\":null}";
  JsonValue value = parsed(text);
  ASSERT_EQ(value.as_object().size(), 40u);
  // "k3" stays at index 3, its first place, while holding the later value.
  EXPECT_EQ(value.as_object()[3].first, "k3");
  EXPECT_EQ(*value.find_member("k3"), JsonValue::string("again"));
  EXPECT_TRUE(value.find_member("k39")->is_null());
  EXPECT_EQ(*value.find_member("k38"), JsonValue::unsigned_integer(38));
}

TEST(JsonParse, InPlaceLeavesTheBufferAsItWas) {
  std::string buffer = R"({"data":[1,2,3],"quality":90})";
  const std::string copy = buffer;
  // The parse may work inside the buffer, but when it returns, the text must be byte for byte as
  // before.
  auto value = parse_json_in_place(buffer);
  ASSERT_TRUE(value.has_value());
  EXPECT_EQ(buffer, copy);
  EXPECT_EQ(to_compact_json(*value), copy);
}

TEST(JsonWrite, StringEscapes) {
  struct Case {
    std::string in, out;
  };
  const Case cases[] = {
      {"plain", "\"plain\""},
      {"q\"b\\s/", R"("q\"b\\s/")"},
      {"\b\f\n\r\t", R"("\b\f\n\r\t")"},
      {std::string("\x00\x01\x1f", 3), R"("\u0000\u0001\u001f")"},
      {"\x7f", "\"\x7f\""},
      {"\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80", "\"\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80\""},
      // Invalid UTF-8: each maximal broken piece becomes one U+FFFD.
      {"a\xff"
       "b",
       "\"a\xEF\xBF\xBD"
       "b\""},
      {"\xE2\x82", "\"\xEF\xBF\xBD\""},
      {"\xED\xA0\x80", "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""},
      {"\xC0\xAF", "\"\xEF\xBF\xBD\xEF\xBF\xBD\""},
      {"\xF4\x90\x80\x80", "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""},
  };
  // In the invalid cases, a truncated "\xE2\x82" gives one U+FFFD. An encoded surrogate gives
  // three, an overlong "\xC0\xAF" gives two, and a sequence above U+10FFFF gives four.
  for (const Case& c : cases) {
    std::string out;
    write_json_string(out, c.in);
    EXPECT_EQ(out, c.out);
  }
}

TEST(JsonWrite, FloatsStayFloatsAndNonFiniteBecomesNull) {
  // A whole float keeps ".0" and -0.0 keeps its sign, so both read back as Float. The smallest
  // subnormal is written in exponent form.
  EXPECT_EQ(to_compact_json(JsonValue::floating(1.0)), "1.0");
  EXPECT_EQ(to_compact_json(JsonValue::floating(82.7)), "82.7");
  EXPECT_EQ(to_compact_json(JsonValue::floating(-0.0)), "-0.0");
  EXPECT_EQ(to_compact_json(JsonValue::floating(5e-324)), "5e-324");
  // JSON has no infinity or NaN, so the writer puts null there instead.
  EXPECT_EQ(to_compact_json(JsonValue::floating(std::numeric_limits<double>::infinity())), "null");
  EXPECT_EQ(to_compact_json(JsonValue::floating(std::nan(""))), "null");
  // Shortest form still reads back to the same double.
  for (double d : {0.1, 1.0 / 3.0, 123456789.125, 1e-300, 2.2250738585072014e-308, 1.7976931348623157e308}) {
    // Each double, down to the smallest normal and up to the largest finite one, must come back
    // from its written text exactly.
    JsonValue back = parsed(to_compact_json(JsonValue::floating(d)));
    ASSERT_EQ(back.kind(), Kind::Float);
    EXPECT_EQ(back.as_float(), d);
  }
}

TEST(JsonWrite, CompactRoundTripAndSortedKeys) {
  const std::string text =
      R"({"z":[1,2,{"c":null,"b":false}],"a":"x\"y","n":-5,"f":1.5,"t":true,"e":{},"l":[],"u":"é"})";
  JsonValue value = parsed(text);
  // Without sorting, members come out in insertion order, so the text round-trips unchanged.
  EXPECT_EQ(to_compact_json(value), text);
  // With true, keys are sorted at every depth: the nested "c","b" becomes "b","c" too.
  EXPECT_EQ(to_compact_json(value, true),
            R"({"a":"x\"y","e":{},"f":1.5,"l":[],"n":-5,"t":true,"u":"é","z":[1,2,{"b":false,"c":null}]})");
  // Objects that differ only in member order compare equal.
  EXPECT_EQ(parsed(to_compact_json(value, true)), parsed(to_compact_json(value)));
  // Keys order by their bytes: upper case before lower case, multi-byte last.
  EXPECT_EQ(to_compact_json(parsed(R"({"é":1,"b":2,"B":3,"":4})"), true), R"({"":4,"B":3,"b":2,"é":1})");
}

TEST(JsonWrite, BytesAreWrittenAsArraysOfNumbers) {
  std::vector<std::uint8_t> all(256);
  std::string expected = "[";
  for (int i = 0; i < 256; ++i) {
    all[i] = static_cast<std::uint8_t>(i);
    expected += std::to_string(i) + (i < 255 ? "," : "]");
  }
  EXPECT_EQ(to_compact_json(JsonValue::bytes(all)), expected);
  EXPECT_EQ(to_compact_json(JsonValue::bytes({})), "[]");
  EXPECT_EQ(to_compact_json(JsonValue::bytes({0})), "[0]");
  // Parsing the written text packs it again into an equal bytes value.
  EXPECT_EQ(parsed(expected), JsonValue::bytes(all));
}

TEST(JsonValueAccess, BytesCanBePutAtAPath) {
  // As the bridge does: a null placeholder replaced by the buffer it stood for.
  JsonValue args = parsed(R"({"file":{"data":null,"name":"a.png"},"list":[null,1]})");
  JsonValue* data = args.find_member("file")->find_member("data");
  ASSERT_NE(data, nullptr);
  *data = JsonValue::bytes({1, 2});
  *args.find_member("list")->element(0) = JsonValue::bytes({3});
  // element returns nullptr past the end, and find_member returns it for a missing key. Keys match
  // case-sensitively, so "File" is not found.
  EXPECT_EQ(args.find_member("list")->element(2), nullptr);
  EXPECT_EQ(args.find_member("nope"), nullptr);
  EXPECT_EQ(args.find_member("File"), nullptr);
  // A new key is appended at the end, while replacing "list" keeps it in its second place.
  args.set_member("extra", JsonValue::string("x"));
  args.set_member("list", JsonValue::null());
  EXPECT_EQ(to_compact_json(args), R"({"file":{"data":[1,2],"name":"a.png"},"list":null,"extra":"x"})");
}

}  // namespace
