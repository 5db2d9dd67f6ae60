/*
 * Tests encode_answer_body on CallResponse values. A plain answer comes out as one letter, o for
 * success or e for rejection, followed by its JSON text. An answer with byte members comes out in
 * a binary form, which decode_answer here turns back into a JsonValue. joined glues the head and
 * tails of an AnswerBody into the text the page receives.
 */
#include "shell/bridge/bridge_answer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/json.h"

namespace vantrel::shell {
namespace {

using base::JsonValue;

// Makes a JSON array of n values (i*37)%256, all in byte range; for example n = 3 gives [0,37,74].
std::string numbers(std::size_t n) {
  std::string out = "[";
  for (std::size_t i = 0; i < n; ++i) out += (i ? "," : "") + std::to_string(i * 37 % 256);
  return out + "]";
}

std::string joined(const AnswerBody& body) {
  std::string out = body.head;
  for (const auto& tail : body.tails) out.append(tail.begin(), tail.end());
  // The body's size() must equal the head plus all tails.
  EXPECT_EQ(out.size(), body.size());
  return out;
}

// Undoes the body the way the bridge script does: the value, with each byte
// member as a bytes value.
JsonValue decode_answer(const std::string& body, bool* success) {
  // The binary form is b, then o or another letter for success, then a 4-byte little-endian header
  // length n, then the header JSON {value, blobs}, then the blobs' bytes in blob order. For
  // example, n = 300 is stored as 44, 1, 0, 0.
  if (body[0] != 'b') {
    *success = body[0] == 'o';
    auto value = base::parse_json(body.substr(1));
    EXPECT_TRUE(value) << body;
    return value.value_or(JsonValue());
  }
  *success = body[1] == 'o';
  std::uint32_t n = 0;
  for (int i = 0; i < 4; ++i) n |= static_cast<std::uint32_t>(static_cast<unsigned char>(body[2 + i])) << (8 * i);
  auto head = base::parse_json(body.substr(6, n));
  EXPECT_TRUE(head);
  JsonValue value = *head->find_member("value");
  std::size_t at = 6 + n;
  for (const JsonValue& blob : head->find_member("blobs")->as_array()) {
    // Only the first step of each blob's path is read, so this decoder handles byte members at the
    // top level only.
    const std::string& name = blob.element(0)->element(0)->as_string();
    const std::size_t length = blob.element(1)->as_unsigned();
    JsonValue* member = value.find_member(name);
    // Each byte member must stand as null in the header's value.
    EXPECT_TRUE(member && member->is_null()) << name;
    const auto from = body.begin() + static_cast<std::ptrdiff_t>(at);
    if (member) *member = JsonValue::bytes(std::vector<std::uint8_t>(from, from + static_cast<std::ptrdiff_t>(length)));
    at += length;
  }
  // Every byte after the header must belong to some blob.
  EXPECT_EQ(at, body.size());
  return value;
}

// Answers without byte members reach the page as the JSON text they are,
// whatever arrays of small numbers they hold.
TEST(AnswerBody, PlainAnswersAreTheirJsonText) {
  const std::vector<std::string> texts = {
      R"({"status":200,"body":"ok"})",
      R"({"url":"u","a":)" + numbers(300) + "}",
      numbers(1000),
      R"({"nested":[)" + numbers(600) + "]}",
  };
  for (const std::string& text : texts) {
    EXPECT_EQ(joined(encode_answer_body(CallResponse::success(text))), "o" + text);
  }
  const std::string rejection = R"("decode failed: The image format could not be determined")";
  // A rejection is marked e and carries its JSON text the same way.
  EXPECT_EQ(joined(encode_answer_body(CallResponse::rejection(CommandError{rejection}))), "e" + rejection);
}

TEST(AnswerBody, ByteMembersTravelAsBytes) {
  struct Case {
    const char* name;
    std::string json;
    std::vector<ByteMember> members;
  };
  std::vector<Case> cases;
  cases.push_back({"compress record",
                   R"({"bytes":null,"width":3,"height":4,"original_size":9,"optimized_size":5})",
                   {{"bytes", {82, 73, 70, 70, 0}}}});
  cases.push_back({"empty bytes", R"({"bytes":null,"n":0})", {{"bytes", {}}}});
  // The 70000-byte member is longer than 65535 bytes, and its name holds a quote that the header
  // must escape.
  cases.push_back({"two members, a name to escape",
                   R"({"a\"b":null,"c":null,"d":[1,2]})",
                   {{"a\"b", std::vector<std::uint8_t>(70000, 9)}, {"c", {255}}}});
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    JsonValue want = *base::parse_json(c.json);
    // The expected value is the JSON with each named null replaced by that member's bytes.
    for (const ByteMember& m : c.members) *want.find_member(m.name) = JsonValue::bytes(m.bytes);
    const std::string body = joined(encode_answer_body(CallResponse::success_with_bytes(c.json, c.members)));
    ASSERT_EQ(body[0], 'b');
    bool success = false;
    JsonValue got = decode_answer(body, &success);
    EXPECT_TRUE(success);
    EXPECT_EQ(got, want);
    for (const ByteMember& m : c.members) EXPECT_TRUE(got.find_member(m.name)->is_bytes());
  }
}

}  // namespace
}  // namespace vantrel::shell
