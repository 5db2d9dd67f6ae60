/*
 * Checks that make_invoke_key gives 32 lowercase hex characters that differ between two calls.
 * Also checks that bridge_script_with_key embeds the given key as a quoted string and leaves no
 * @INVOKE_KEY@ placeholder.
 */
#include "shell/bridge/bridge_script.h"

#include <gtest/gtest.h>

#include <string>

#include "shell/core/invoke_key.h"

namespace vantrel::shell {
namespace {

TEST(InvokeKey, IsFreshHexEveryTime) {
  std::string a = make_invoke_key(), b = make_invoke_key();
  EXPECT_EQ(a.size(), 32u);
  EXPECT_EQ(a.find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_NE(a, b);
}

TEST(BridgeScript, CarriesTheKeyAndNoPlaceholder) {
  std::string script = bridge_script_with_key("0123456789abcdef0123456789abcdef");
  EXPECT_NE(script.find("\"0123456789abcdef0123456789abcdef\""), std::string::npos);
  EXPECT_EQ(script.find("@INVOKE_KEY@"), std::string::npos);
}

}  // namespace
}  // namespace vantrel::shell
