/*
 * Checks the AppContext that build_context makes from the packed assets and a script bundle. It
 * covers the fixed product and package data, the single main window's settings and the security,
 * build and bundle sections. It also checks that the scripts, assets and window icon point at the
 * constant data rather than at copies. The icon's pixels are compared with the 32x32 PNG decoded
 * from the source tree. A malformed version string must throw ConfigError naming both the input
 * and the reason.
 */
#include "config/app_context.h"

#include <gtest/gtest.h>

#include "test_support.h"

namespace vantrel::config {
namespace {

// Compared by address further down, so it must be the same object that build_context receives.
constexpr std::string_view kBundle = "window.vantrel = {};";

class BuiltContext : public ::testing::Test {
 protected:
  // Each test gets a freshly built context.
  AppContext ctx = build_context(packed_assets(), kBundle);
  // at(0) throws when there is no window, so OneMainWindow checks the count before calling it.
  const WindowSettings& window() const { return ctx.config.app.windows.at(0); }
};

TEST_F(BuiltContext, ProductAndPackage) {
  EXPECT_EQ(ctx.config.product_name, "Vantrel");
  EXPECT_FALSE(ctx.config.main_binary_name.has_value());
  EXPECT_EQ(ctx.config.version, "0.1.0");
  EXPECT_EQ(ctx.config.identifier, "app.vantrel.desktop");
  EXPECT_EQ(ctx.package.name, "Vantrel");
  // Version 0.1.0 with both trailing parts empty.
  EXPECT_EQ(ctx.package.version, (SemVer{0, 1, 0, {}, {}}));
  EXPECT_TRUE(ctx.package.authors.empty());
  EXPECT_EQ(ctx.package.description, "Vantrel 桌面端（本地免费压缩）");
  // size() counts UTF-8 bytes, not characters, so this fixes the exact encoding of the non-ASCII
  // literal; the title check below works the same way.
  EXPECT_EQ(ctx.package.description.size(), 41u);
  EXPECT_EQ(ctx.package.package_name, "vantrel-desktop");
}

TEST_F(BuiltContext, OneMainWindow) {
  ASSERT_EQ(ctx.config.app.windows.size(), 1u);
  const WindowSettings& w = window();
  EXPECT_EQ(w.label, "main");
  EXPECT_TRUE(w.create);
  EXPECT_EQ(w.start_page, "index.html");
  EXPECT_EQ(w.title, "Vantrel — 本地图片压缩");
  EXPECT_EQ(w.title.size(), 30u);
  EXPECT_EQ(w.width, 920);
  EXPECT_EQ(w.height, 680);
  EXPECT_EQ(w.min_width, 640);
  EXPECT_EQ(w.min_height, 480);
  // All four optional fields are unset.
  EXPECT_FALSE(w.max_width || w.max_height || w.x || w.y);
  EXPECT_FALSE(w.center);
  EXPECT_FALSE(w.drag_drop_handler);
  EXPECT_TRUE(w.resizable && w.maximizable && w.minimizable && w.closable);
  EXPECT_TRUE(w.visible && w.decorations && w.focus && w.focusable && w.shadow);
  EXPECT_FALSE(w.fullscreen || w.maximized || w.always_on_top || w.always_on_bottom || w.skip_taskbar);
  EXPECT_FALSE(w.transparent || w.incognito || w.use_https_scheme || w.javascript_disabled);
  EXPECT_FALSE(w.user_agent || w.proxy_url || w.data_directory || w.background_color || w.devtools);
  EXPECT_TRUE(w.general_autofill_enabled);
  EXPECT_EQ(w.scroll_bar_style, ScrollBarStyle::Default);
}

TEST_F(BuiltContext, SettingsSections) {
  const SecuritySettings& sec = ctx.config.app.security;
  EXPECT_FALSE(sec.csp || sec.dev_csp);
  EXPECT_TRUE(sec.headers.empty() && sec.capabilities.empty());
  EXPECT_FALSE(sec.asset_protocol.enabled);
  EXPECT_TRUE(ctx.config.app.global_script_interface);
  EXPECT_FALSE(ctx.config.app.tray_icon);
  EXPECT_EQ(ctx.config.build.frontend_dist, "../ui");
  EXPECT_TRUE(ctx.config.plugins.empty());
  const std::vector<std::string> icons = {"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png",
                                          "icons/icon.png",  "icons/icon.ico",    "icons/icon.icns"};
  EXPECT_EQ(ctx.config.bundle.icons, icons);
  // Each listed icon must exist under the source directory, so the list cannot name a file that is
  // absent.
  for (const std::string& icon : icons) EXPECT_TRUE(std::filesystem::exists(testing::source_dir() / icon)) << icon;
  EXPECT_FALSE(ctx.permissions.own_commands_checked);
  EXPECT_FALSE(ctx.app_image.has_value());
}

TEST_F(BuiltContext, ReferencesConstantDataInPlace) {
  ASSERT_TRUE(ctx.global_scripts.has_value());
  ASSERT_EQ(ctx.global_scripts->size(), 1u);
  // Pointer equality shows that the script is the bundle's own memory, not a copy.
  EXPECT_EQ((*ctx.global_scripts)[0].data(), kBundle.data());

  ASSERT_TRUE(ctx.assets);
  EXPECT_EQ(ctx.assets->entries.data(), packed_assets().entries.data());
  EXPECT_NE(ctx.assets->find("/logo.png"), nullptr);

  ASSERT_TRUE(ctx.default_window_icon.has_value());
  const RgbaImage& icon = *ctx.default_window_icon;
  EXPECT_EQ(icon.width, 32u);
  EXPECT_EQ(icon.height, 32u);
  // 32 × 32 pixels × 4 bytes = 4096.
  EXPECT_EQ(icon.rgba.size(), 4096u);
  EXPECT_EQ(icon.rgba.data(), default_window_icon().rgba.data());
}

TEST_F(BuiltContext, WindowIconIsThe32PixelIcon) {
  const RgbaImage& icon = *ctx.default_window_icon;
  std::vector<std::uint8_t> pixels(icon.rgba.begin(), icon.rgba.end());
  testing::DecodedPng png = testing::decode_png(testing::read_file(testing::source_dir() / "icons/32x32.png"));
  EXPECT_EQ(png.width, 32u);
  EXPECT_EQ(pixels, png.rgba);
  // Every fourth byte from index 3 is alpha. ASSERT stops at the first pixel that is not opaque
  // instead of reporting each one.
  for (std::size_t i = 3; i < pixels.size(); i += 4) ASSERT_EQ(pixels[i], 255);
}

TEST(BuildContext, BadVersionThrowsWithTheParseError) {
  try {
    // "0.01.0" has a leading zero in its second part, and the message must carry both the input
    // and that reason.
    build_context_with_version(packed_assets(), kBundle, "0.01.0");
    FAIL() << "no throw";
  } catch (const ConfigError& e) {
    EXPECT_NE(std::string(e.what()).find("0.01.0"), std::string::npos) << e.what();
    EXPECT_NE(std::string(e.what()).find("leading zero"), std::string::npos) << e.what();
  }
}

}  // namespace
}  // namespace vantrel::config
