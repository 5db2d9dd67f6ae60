/*
 * Tests encode_answer_body(success, json) on JSON text. Long arrays of byte-range numbers, written
 * in compact form with no white space, are lifted out of the text into a binary body starting with
 * b; anything else keeps the text form. decode_answer puts each lifted array back as bytes at its
 * path and writes the value out as JSON again, so the tests compare parsed values. A single
 * element that is no byte, or white space inside the list, keeps the whole list in the text.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "base/json.h"
#include "shell/bridge_answer.h"

namespace vantrel::shell {
namespace {

using base::JsonValue;

struct AnswerCase {
  const char* name;
  std::string json;
  bool binary;
};

// Gives byte-range values from start in steps of 37; for example numbers(2, 1) gives [1,38].
std::string numbers(std::size_t n, unsigned start = 0) {
  std::string out = "[";
  for (std::size_t i = 0; i < n; ++i) out += (i ? "," : "") + std::to_string((start + i * 37) % 256);
  return out + "]";
}

// Undoes encode_answer_body the way the bridge script does, back to JSON text.
std::string decode_answer(const std::string& body, bool* success) {
  if (body[0] != 'b') {
    *success = body[0] == 'o';
    return body.substr(1);
  }
  *success = body[1] == 'o';
  std::uint32_t n = 0;
  for (int i = 0; i < 4; ++i) n |= static_cast<std::uint32_t>(static_cast<unsigned char>(body[2 + i])) << (8 * i);
  auto head = base::parse_json(body.substr(6, n));
  EXPECT_TRUE(head);
  // The value sits inside a holder so that an empty path, which takes no step, lets slot replace
  // the whole answer.
  JsonValue holder = JsonValue::object();
  holder.set_member("value", *head->find_member("value"));
  std::size_t at = 6 + n;
  for (const JsonValue& blob : head->find_member("blobs")->as_array()) {
    JsonValue* slot = holder.find_member("value");
    const JsonValue& path = *blob.element(0);
    auto step = [&](const JsonValue& part) {
      slot = part.is_string() ? slot->find_member(part.as_string()) : slot->element(part.as_unsigned());
    };
    // A path comes either as a bytes value, each byte an array index, or as an array of member
    // names and indexes.
    if (path.is_bytes())
      for (auto index : path.as_bytes()) step(JsonValue::unsigned_integer(index));
    else
      for (const JsonValue& part : path.as_array()) step(part);
    std::size_t len = blob.element(1)->as_unsigned();
    *slot = JsonValue::bytes(std::vector<std::uint8_t>(body.begin() + at, body.begin() + at + len));
    at += len;
  }
  // All bytes after the header must be used up.
  EXPECT_EQ(at, body.size());
  return base::to_compact_json(*holder.find_member("value"));
}

// The text the page receives is the head, then the tail.
std::string joined(const AnswerBody& body) { return body.head + body.tail; }

TEST(AnswerBody, CarriesTheSameValue) {
  // Lists of 257 to 5000 elements are lifted here, while one of 100 stays. The not-bytes case is
  // [9, then a 1999-digit number]. The four-digits case puts a number above 255 into the second
  // list only, so the first list is still lifted. Brackets and escapes inside strings must not
  // start or end a list.
  const std::vector<AnswerCase> cases = {
      {"small answer stays text", R"({"status":200,"body":"ok"})", false},
      {"a rejection", R"("decode failed: The image format could not be determined")", false},
      {"compress result", R"({"bytes":)" + numbers(5000) + R"(,"width":3,"height":4,"original_size":9,"optimized_size":5000})",
       true},
      {"nested and several", R"({"a":[{"k\"ey":)" + numbers(300, 1) + R"(},)" + numbers(400, 2) + R"(],"b":[1,2]})",
       true},
      {"whole answer is an array", numbers(1000), true},
      {"short arrays stay", R"({"a":)" + numbers(100) + R"(,"pad":")" + std::string(600, 'x') + R"("})", false},
      {"not bytes", "[" + std::string(2000, '9').insert(1, ",") + "]", false},
      {"floats and negatives stay", "[" + numbers(600).substr(1, 1000) + ",-1,1.5]", false},
      {"text that is no JSON", "plain words " + std::string(600, 'y'), false},
      // One element that is no byte keeps the whole array in the text, wherever it stands.
      {"above 255 last", numbers(600).insert(numbers(600).size() - 1, ",256"), false},
      {"above 255 first", "[256," + numbers(600).substr(1), false},
      {"four digits in the second", "[" + numbers(300) + "," + numbers(300).insert(150, "1000,") + "]", true},
      {"a negative inside", "[" + numbers(300).substr(1, 400) + ",-0," + numbers(300).substr(1), false},
      {"a leading zero is no JSON", "[" + numbers(300).substr(1, 400) + ",07," + numbers(300).substr(1), false},
      {"white space the writers never write", "[1, " + numbers(600).substr(1), false},
      {"strings with brackets and escapes before the bytes",
       R"({"note":"a \"[1,2]\" \\","bytes":)" + numbers(700) + R"(,"after":"]"})", true},
      {"nothing after the bytes", numbers(257), true},
      {"empty arrays beside", R"({"a":[],"b":)" + numbers(300) + R"(,"c":[[]]})", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string body = joined(encode_answer_body(true, c.json));
    EXPECT_EQ(body[0] == 'b', c.binary);
    bool success = false;
    std::string back = decode_answer(body, &success);
    EXPECT_TRUE(success);
    auto want = base::parse_json(c.json);
    // Text that is no JSON, such as a list with a leading zero, must come back character for
    // character.
    if (want) {
      auto got = base::parse_json(back);
      ASSERT_TRUE(got);
      EXPECT_EQ(*got, *want);
    } else {
      EXPECT_EQ(back, c.json);
    }
  }
  // With success false, the decoded flag must say failure, whichever form the body takes.
  bool success = true;
  decode_answer(joined(encode_answer_body(false, numbers(300))), &success);
  EXPECT_FALSE(success);
}

// The block-wise reading of byte lists against the JSON reader, on random
// lists placed at random offsets, some with one element that is no byte.
TEST(AnswerBody, LiftsExactlyTheByteListsOfRandomAnswers) {
  // A fixed seed makes every round repeat from run to run.
  std::mt19937 rng(20240611);
  // The spoilers are values above 255, negatives, fractions, exponents, leading zeros, a string,
  // null, an empty array, and elements with white space. 01 and 00 make the whole text invalid
  // JSON.
  const std::vector<std::string> not_bytes = {"256", "999", "1000", "-1", "1.5", "1e2", "01", "00", "\"7\"", "null",
                                              "[]", " 7", "7 "};
  for (int round = 0; round < 3000; ++round) {
    SCOPED_TRACE(round);
    // Each list has 256 to 955 elements.
    const std::size_t count = 256 + rng() % 700;
    std::vector<std::string> elements;
    for (std::size_t i = 0; i < count; ++i) elements.push_back(std::to_string(rng() % 256));
    const bool spoiled = rng() % 2 == 0;
    if (spoiled) elements[rng() % count] = not_bytes[rng() % not_bytes.size()];
    std::string list = "[";
    for (std::size_t i = 0; i < count; ++i) list += (i ? "," : "") + elements[i];
    list += "]";
    // Spaces between the colon and the list are allowed and do not stop the lift.
    const std::string before = std::string(rng() % 40, ' ');
    const std::string json = R"({"pad":")" + std::string(rng() % 70, 'p') + R"(","bytes":)" + before + list +
                             R"(,"tail":")" + std::string(rng() % 70, 't') + R"("})";
    const auto want = base::parse_json(json);
    const std::string body = joined(encode_answer_body(true, json));
    if (!want) {  // a leading zero: no JSON at all, so the text goes as it is
      EXPECT_EQ(body, "o" + json);
      continue;
    }
    // White space around an element is JSON but not the writers' form: such
    // a list stays in the text, as does every list with an element that is no
    // byte.
    EXPECT_EQ(body[0] == 'b', !spoiled);
    bool success = false;
    auto got = base::parse_json(decode_answer(body, &success));
    ASSERT_TRUE(got);
    EXPECT_EQ(*got, *want);
  }
}

}  // namespace
}  // namespace vantrel::shell
