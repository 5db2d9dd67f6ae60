/*
 * Smoke test that runs api_fetch and upload_image against a plain loopback server, then api_fetch
 * against an HTTPS one, and checks the JSON text each returns. The raw requests each server
 * recorded, and the ALPN names offered to the HTTPS server, are only printed for a person to read.
 * They are not asserted.
 */
#include <gtest/gtest.h>

#include "relay/relay.h"
#include "relay/relay_support.h"

namespace {
using namespace vantrel::testing;
namespace relay = vantrel::relay;

TEST(Smoke, FetchAndUpload) {
  LoopbackServer server([](const RecordedRequest& r) { return Reply::json(200, R"({"b":1,"a":"x"})"); });
  auto answer = relay::api_fetch({"get", server.url("/v1/usage"), std::nullopt, "tok"}, settings_with());
  ASSERT_TRUE(answer.has_value()) << answer.error();
  // The reply's body rides as an unparsed string, so its member order b, a survives here, while
  // the upload answer below comes back with a before b.
  EXPECT_EQ(*answer, R"({"status":200,"body":"{\"b\":1,\"a\":\"x\"}"})");
  auto up = relay::upload_image({{1, 2, 3}, "a.png", "image/PNG", "key", server.origin() + "///"}, settings_with());
  ASSERT_TRUE(up.has_value()) << up.error();
  EXPECT_EQ(*up, R"({"a":"x","b":1})");
  for (auto& r : server.requests()) std::cout << r.raw << "\n-----\n";
  LoopbackServer tls({LoopbackServer::Transport::Https}, [](const RecordedRequest& r) { return Reply::json(200, "[1]"); });
  answer = relay::api_fetch({"POST", tls.url("/x"), "{}", std::nullopt}, settings_with());
  ASSERT_TRUE(answer.has_value()) << answer.error();
  EXPECT_EQ(*answer, R"({"status":200,"body":"[1]"})");
  for (auto& r : tls.requests()) { std::cout << r.raw << "\n-----\n"; for (auto& a : r.alpn_offered) std::cout << "alpn " << a << "\n"; }
}
}  // namespace
