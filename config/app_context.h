// The application's whole configuration, compiled in. `build_context` makes it
// once per start on the start-up thread; the shell owns it from then on.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "config/packed_assets.h"
#include "config/permission_tables.h"
#include "config/semver.h"
#include "config/version.h"

namespace vantrel::config {

inline constexpr std::string_view kApplicationIdentifier = "app.vantrel.desktop";
inline constexpr std::string_view kPackageVersion = VANTREL_VERSION_TEXT;

// --- window ----------------------------------------------------------------

// Keep-on-screen policy: on/off, or on with a margin.
struct PreventOverflow {
  bool enabled = false;
  std::optional<std::uint32_t> margin_width;
  std::optional<std::uint32_t> margin_height;
};

enum class Theme { Light, Dark };

struct Color {
  std::uint8_t r = 0, g = 0, b = 0, a = 0;
};

struct WindowEffect {
  std::string effect;
  std::optional<std::string> state;
  std::optional<double> radius;
  std::optional<Color> color;
};

enum class BackgroundThrottling { Disabled, Suspend, Throttle };
enum class ScrollBarStyle { Default, FluentOverlay };

// The one window, 50 settings in record order (the values are set by
// build_context). Lengths and positions are logical pixels; an empty optional
// leaves the matter to the shell.
struct WindowSettings {
  std::string label{};                                          // 1
  bool create{};                                                // 2 created at start-up
  std::string start_page{};                                     // 3 path among the packed assets
  std::optional<std::string> user_agent{};                      // 4
  bool drag_drop_handler{};                                     // 5 the shell handles file drops itself
  bool center{};                                                // 6
  std::optional<double> x{};                                    // 7
  std::optional<double> y{};                                    // 8
  double width{};                                               // 9
  double height{};                                              // 10
  std::optional<double> min_width{};                            // 11
  std::optional<double> min_height{};                           // 12
  std::optional<double> max_width{};                            // 13
  std::optional<double> max_height{};                           // 14
  std::optional<PreventOverflow> prevent_overflow{};            // 15
  bool resizable{};                                             // 16
  bool maximizable{};                                           // 17
  bool minimizable{};                                           // 18
  bool closable{};                                              // 19
  std::string title{};                                          // 20
  bool fullscreen{};                                            // 21
  bool focus{};                                                 // 22 takes focus when shown
  bool focusable{};                                             // 23
  bool transparent{};                                           // 24
  bool maximized{};                                             // 25
  bool visible{};                                               // 26
  bool decorations{};                                           // 27
  bool always_on_bottom{};                                      // 28
  bool always_on_top{};                                         // 29
  bool visible_on_all_workspaces{};                             // 30
  bool content_protected{};                                     // 31
  bool skip_taskbar{};                                          // 32
  std::optional<std::string> window_classname{};                // 33
  std::optional<Theme> theme{};                                 // 34
  std::optional<std::string> additional_browser_args{};         // 35
  bool shadow{};                                                // 36
  std::optional<std::vector<WindowEffect>> window_effects{};    // 37
  bool incognito{};                                             // 38 private browsing data
  std::optional<std::string> parent{};                          // 39 parent window label
  std::optional<std::string> proxy_url{};                       // 40
  bool zoom_hotkeys_enabled{};                                  // 41
  bool browser_extensions_enabled{};                            // 42
  bool use_https_scheme{};                                      // 43
  std::optional<bool> devtools{};                               // 44
  std::optional<Color> background_color{};                      // 45
  std::optional<BackgroundThrottling> background_throttling{};  // 46
  bool javascript_disabled{};                                   // 47
  std::optional<std::string> data_directory{};                  // 48
  ScrollBarStyle scroll_bar_style{};                            // 49
  bool general_autofill_enabled{};                              // 50
};

// --- application settings --------------------------------------------------

struct AssetProtocolSettings {
  bool enabled = false;
  std::vector<std::string> scope;
};

enum class IsolationForm { Plain };

struct SecuritySettings {
  std::optional<std::string> csp;                            // none
  std::optional<std::string> dev_csp;                        // none
  std::vector<std::pair<std::string, std::string>> headers;  // no extra response headers
  std::vector<std::string> capabilities;                     // none inline
  AssetProtocolSettings asset_protocol;
  bool dangerous_disable_asset_csp_modification = false;
  bool freeze_prototype = false;
  IsolationForm isolation = IsolationForm::Plain;
};

struct AppSection {
  std::vector<WindowSettings> windows;
  SecuritySettings security;
  bool tray_icon = false;               // none
  bool global_script_interface = true;  // window.vantrel is injected
};

struct BuildSettings {
  std::string frontend_dist;           // "../ui", relative to config/
  std::optional<std::string> dev_url;  // none
};

struct BundleSettings {
  std::vector<std::string> icons;  // six paths, in order
};

struct AppSettings {
  std::optional<std::string> product_name;
  std::optional<std::string> main_binary_name;
  std::optional<std::string> version;
  std::string identifier;
  AppSection app;
  BuildSettings build;
  BundleSettings bundle;
  std::map<std::string, std::string> plugins;  // empty
};

// --- the rest of the record ------------------------------------------------

struct PackageIdentity {
  std::string name;
  SemVer version;
  std::string_view authors;
  std::string_view description;   // constant data, 41 bytes
  std::string_view package_name;  // constant data
};

// A view of constant pixel data, rows top first, R G B A per pixel.
struct RgbaImage {
  std::span<const std::uint8_t> rgba;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

struct AppContext {
  AppSettings config;
  std::unique_ptr<const PackedAssets> assets;  // the one owner
  std::optional<RgbaImage> default_window_icon;
  std::optional<RgbaImage> app_image;  // absent
  PackageIdentity package;
  IsolationForm isolation = IsolationForm::Plain;
  PermissionTables permissions;
  // Script texts the shell injects at document start, before the page's own
  // script. Views of constant data owned by whoever passed them in.
  std::optional<std::vector<std::string_view>> global_scripts;
};

// The 32 x 32 default window icon: 4096 bytes of constant data, pixel for
// pixel the first image of icons/icon.ico.
RgbaImage default_window_icon();

// A version text that is not a valid semantic version.
class ConfigError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Builds the record. `global_script_bundle` is the shell's script that creates
// `window.vantrel`; the shell owns its text, so it is passed in here (it must
// outlive the record) and becomes the one entry of `global_scripts`.
// Throws ConfigError if the package version does not parse; with the compiled-in
// "0.1.0" it never does. The start-up thread turns a throw into exit code 101.
AppContext build_context(PackedAssets assets, std::string_view global_script_bundle);

// The same with another version text, so the failure path can be exercised.
AppContext build_context_with_version(PackedAssets assets, std::string_view global_script_bundle,
                                      std::string_view version_text);

}  // namespace vantrel::config
