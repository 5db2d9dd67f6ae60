/*
 * Builds the application's compiled-in configuration record. build_context_with_version fills the
 * settings with the product name, version text and identifier, adds the single window from
 * main_window, and sets security and bundle defaults. It then moves a copy of the packed assets
 * into the record and parses the version text into a SemVer, throwing ConfigError if that fails.
 * Last, it attaches the permission tables, the default icon and the global script view.
 * build_context only forwards the compiled-in package version.
 */
#include "config/app_context.h"

#include <utility>

namespace vantrel::config {
namespace {

// Lives in .rodata; the record only points at it.
constexpr std::uint8_t kWindowIcon[32 * 32 * 4] = {
#include "config/window_icon.inc"
};

constexpr std::string_view kProductName = "Vantrel";
constexpr std::string_view kDescription = "Vantrel 桌面端（本地免费压缩）";
constexpr std::string_view kPackageName = "vantrel-desktop";
constexpr std::string_view kAuthors = "";

// The assertion pins the byte length of the UTF-8 text, not its character count, and the header
// records the same 41, so changing the description means updating both.
static_assert(kDescription.size() == 41);

// Every field is assigned, even where the value matches the value-initialized default, so the
// resulting window does not depend on the struct's member initializers.
WindowSettings main_window() {
  WindowSettings w;
  w.label = "main";
  w.create = true;
  w.start_page = "index.html";
  w.user_agent = std::nullopt;
  w.drag_drop_handler = false;
  w.center = false;
  w.x = std::nullopt;
  w.y = std::nullopt;
  w.width = 920;
  w.height = 680;
  w.min_width = 640;
  w.min_height = 480;
  w.max_width = std::nullopt;
  w.max_height = std::nullopt;
  w.prevent_overflow = std::nullopt;
  w.resizable = true;
  w.maximizable = true;
  w.minimizable = true;
  w.closable = true;
  w.title = "Vantrel — 本地图片压缩";
  w.fullscreen = false;
  w.focus = true;
  w.focusable = true;
  w.transparent = false;
  w.maximized = false;
  w.visible = true;
  w.decorations = true;
  w.always_on_bottom = false;
  w.always_on_top = false;
  w.visible_on_all_workspaces = false;
  w.content_protected = false;
  w.skip_taskbar = false;
  w.window_classname = std::nullopt;
  w.theme = std::nullopt;
  w.additional_browser_args = std::nullopt;
  w.shadow = true;
  w.window_effects = std::nullopt;
  w.incognito = false;
  w.parent = std::nullopt;
  w.proxy_url = std::nullopt;
  w.zoom_hotkeys_enabled = false;
  w.browser_extensions_enabled = false;
  w.use_https_scheme = false;
  w.devtools = std::nullopt;
  w.background_color = std::nullopt;
  w.background_throttling = std::nullopt;
  w.javascript_disabled = false;
  w.data_directory = std::nullopt;
  w.scroll_bar_style = ScrollBarStyle::Default;
  w.general_autofill_enabled = true;
  return w;
}

}  // namespace

// The span covers all 4096 bytes (32 × 32 pixels × 4 channels) and points into the constant array,
// so the image needs no owner and stays valid for the whole run.
RgbaImage default_window_icon() { return RgbaImage{std::span<const std::uint8_t>(kWindowIcon), 32, 32}; }

AppContext build_context(PackedAssets assets, std::string_view global_script_bundle) {
  return build_context_with_version(assets, global_script_bundle, kPackageVersion);
}

AppContext build_context_with_version(PackedAssets assets, std::string_view global_script_bundle,
                                      std::string_view version_text) {
  AppContext ctx;

  AppSettings& cfg = ctx.config;
  cfg.product_name = std::string(kProductName);
  cfg.main_binary_name = std::nullopt;
  cfg.version = std::string(version_text);
  cfg.identifier = std::string(kApplicationIdentifier);

  cfg.app.windows.push_back(main_window());
  cfg.app.security = SecuritySettings{};
  cfg.app.tray_icon = false;
  cfg.app.global_script_interface = true;

  cfg.build.frontend_dist = "../ui";
  cfg.build.dev_url = std::nullopt;
  cfg.bundle.icons = {"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png",
                      "icons/icon.png",  "icons/icon.ico",    "icons/icon.icns"};

  // The by-value argument is copied into the owning pointer, and the record holds the assets
  // through it from here on.
  ctx.assets = std::make_unique<const PackedAssets>(assets);

  ctx.package.name = std::string(kProductName);
  {
    // The view is copied to a string both for parse_semver and so the error text can quote what
    // was rejected, e.g. invalid package version "1.x" followed by the parser's reason.
    const std::string version_copy(version_text);
    auto parsed = parse_semver(version_copy);
    if (!parsed) throw ConfigError("invalid package version \"" + version_copy + "\": " + parsed.error());
    ctx.package.version = std::move(*parsed);
  }
  ctx.package.authors = kAuthors;
  ctx.package.description = kDescription;
  ctx.package.package_name = kPackageName;

  ctx.permissions = build_permission_tables();
  ctx.default_window_icon = default_window_icon();
  ctx.app_image = std::nullopt;
  // Isolation is set on the record itself as well as inside the security settings, and both take
  // the only form there is.
  ctx.isolation = IsolationForm::Plain;
  ctx.global_scripts = std::vector<std::string_view>{global_script_bundle};
  return ctx;
}

}  // namespace vantrel::config
