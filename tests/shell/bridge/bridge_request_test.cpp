/*
 * Tests decode_bridge_request on bodies built by body below. Each body is a 4-byte little-endian
 * header length, then a JSON header, then the blobs' bytes in order. The header names the command
 * (cmd), the callback and error ids (cb, err), a raw flag, the args, and a blobs list of [path,
 * length] pairs. Each blob lands in args at its path, where a null must stand; with raw true and
 * an empty path the whole argument becomes RawBytes. Bodies that break this form, or whose header
 * the JSON reader refuses, are refused with a non-empty reason.
 */
#include "shell/bridge/bridge_request.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace vantrel::shell {
namespace {

using base::JsonValue;

// Builds a body the way the bridge script does.
std::vector<std::uint8_t> body(const std::string& header, const std::vector<std::vector<std::uint8_t>>& blobs = {}) {
  std::vector<std::uint8_t> out;
  // Only the header is reserved for; blob bytes grow the vector as they are appended.
  out.reserve(4 + header.size());
  const auto n = static_cast<std::uint32_t>(header.size());
  // The length goes low byte first, so a 300-byte header gives 44, 1, 0, 0.
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(n >> (8 * i)));
  out.insert(out.end(), header.begin(), header.end());
  for (const auto& b : blobs) out.insert(out.end(), b.begin(), b.end());
  return out;
}

TEST(BridgeRequest, ByteBuffersLandWhereTheyStood) {
  std::vector<std::uint8_t> photo(300000);
  // The photo holds a pattern rather than one repeated byte, so bytes taken from a wrong offset
  // would not compare equal.
  for (std::size_t i = 0; i < photo.size(); ++i) photo[i] = static_cast<std::uint8_t>(i * 7);
  auto env = decode_bridge_request(body(
      R"({"cmd":"compress_image","cb":3,"err":4,"raw":false,)"
      R"("args":{"data":null,"quality":82,"nested":{"list":[1,null,"x"]}},"blobs":[[["data"],300000],[["nested","list",1],2]]})",
      {photo, {9, 8}}));
  ASSERT_TRUE(env);
  EXPECT_EQ(env->command, "compress_image");
  EXPECT_EQ(env->callback_id, 3u);
  EXPECT_EQ(env->error_id, 4u);
  const auto& args = std::get<JsonValue>(env->args);
  ASSERT_TRUE(args.find_member("data")->is_bytes());
  EXPECT_EQ(args.find_member("data")->as_bytes(), photo);
  EXPECT_EQ(args.find_member("quality")->as_unsigned(), 82u);
  // Path steps that are numbers index arrays: list[1] held null and now holds the second blob.
  const JsonValue* second = args.find_member("nested")->find_member("list")->element(1);
  ASSERT_TRUE(second && second->is_bytes());
  EXPECT_EQ(second->as_bytes(), (std::vector<std::uint8_t>{9, 8}));
}

TEST(BridgeRequest, WholeArgumentAsBytesIsARawPayload) {
  auto env =
      decode_bridge_request(body(R"({"cmd":"x","cb":1,"err":2,"raw":true,"args":null,"blobs":[[[],3]]})", {{1, 2, 3}}));
  ASSERT_TRUE(env);
  ASSERT_TRUE(std::holds_alternative<shell::RawBytes>(env->args));
  EXPECT_EQ(std::get<shell::RawBytes>(env->args).bytes, (std::vector<std::uint8_t>{1, 2, 3}));
}

TEST(BridgeRequest, BodiesNotMadeByTheBridgeAreRefused) {
  // In order, the cases are: no length at all, a length cut short, a declared length far past the
  // body, a header that is no JSON, and headers broken as marked. The last one names a member that
  // args lack.
  const std::vector<std::vector<std::uint8_t>> cases = {
      {},
      {1, 0, 0},
      {255, 255, 255, 255, '{', '}'},
      body("not json"),
      body(R"({"cb":1,"err":2,"args":{}})"),                                            // no name
      body(R"({"cmd":"x","cb":-1,"err":2,"args":{}})"),                                 // bad id
      body(R"({"cmd":"x","cb":1,"err":2,"args":{},"blobs":[[["a"],5]]})", {{1}}),       // short blob
      body(R"({"cmd":"x","cb":1,"err":2,"args":{"a":1},"blobs":[[["a"],1]]})", {{1}}),  // slot not null
      body(R"({"cmd":"x","cb":1,"err":2,"args":{},"blobs":[[["missing"],1]]})", {{1}}),
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    auto request = decode_bridge_request(cases[i]);
    ASSERT_FALSE(request) << "case " << i;
    EXPECT_FALSE(request.error().empty()) << "case " << i;
  }
}

// Honest calls that the JSON reader cannot take are refused with its reason,
// so that the page's promise is rejected rather than left pending.
TEST(BridgeRequest, ArgumentsTheReaderRefusesGiveAReason) {
  // Builds 1100 levels of nesting inside the arguments, used by the third refused header.
  std::string deep = R"({"data":[],"v":)" + std::string(1100, '[') + "1" + std::string(1100, ']') + "}";
  const std::vector<std::string> headers = {
      R"({"cmd":"compress_image","cb":1,"err":2,"raw":false,"args":{"note":"\ud800"},"blobs":[]})",
      R"({"cmd":"compress_\udc00","cb":1,"err":2,"raw":false,"args":{},"blobs":[]})",
      R"({"cmd":"compress_image","cb":1,"err":2,"raw":false,"args":)" + deep + R"(,"blobs":[]})",
  };
  for (const std::string& header : headers) {
    auto request = decode_bridge_request(body(header));
    ASSERT_FALSE(request) << header.substr(0, 80);
    EXPECT_TRUE(request.error().starts_with("the call's header is no JSON: ")) << request.error();
  }
}

}  // namespace
}  // namespace vantrel::shell
