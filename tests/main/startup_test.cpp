#include "main/startup.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "config/packed_assets.h"

namespace vantrel::main {
namespace {

config::AppContext panicking_build(config::PackedAssets) { throw std::runtime_error("version text is broken"); }

TEST(StartupThread, BuildsTheRecordOnAThreadOfItsOwn) {
  config::AppContext context = build_context_on_startup_thread(config::packed_assets());
  ASSERT_EQ(context.config.app.windows.size(), 1u);
  EXPECT_EQ(context.config.app.windows[0].label, "main");
  ASSERT_TRUE(context.global_scripts);
  EXPECT_EQ(context.global_scripts->size(), 1u);
}

TEST(StartupThreadDeathTest, APanicWhileBuildingEndsWith101) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(build_context_on_startup_thread(config::packed_assets(), panicking_build), testing::ExitedWithCode(101),
              "thread 'config-builder' panicked.*\nversion text is broken\n"
              "the generated configuration panicked during creation");
}

// The thread body sees the stack it was promised.
config::AppContext deep_build(config::PackedAssets assets) {
  volatile char big[6 * 1024 * 1024];
  big[0] = 1;
  big[sizeof big - 1] = big[0];
  return build_app_context(assets);
}

TEST(StartupThread, HasAnEightMebibyteStack) {
  config::AppContext context = build_context_on_startup_thread(config::packed_assets(), deep_build);
  EXPECT_EQ(context.config.app.windows.size(), 1u);
}

}  // namespace
}  // namespace vantrel::main
