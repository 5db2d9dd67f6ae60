// Every command group of the shell and every command each group knows, with
// whether the group's default set grants it. This one table is where the
// permission tables come from and what the shell registers its handlers
// against, so the two cannot drift apart.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <span>
#include <string>
#include <string_view>

namespace vantrel::config {

// A built-in command's key: prefix, group, separator, command ("shell:window|title").
// The program's own commands have plain names and never start with the prefix.
inline constexpr std::string_view kBuiltinPrefix = "shell:";
// No group or command name in the catalogue contains this character, so each built-in key holds it
// exactly once, between group and command.
inline constexpr char kBuiltinSeparator = '|';

// One catalogue entry. The bare name goes into the built-in key as it is, and into permission
// identifiers with underscores turned to hyphens.
struct BuiltinCommand {
  std::string_view name;
  bool granted;  // a member of the group's default set
};

// The span views a catalogue array with static storage, so copying a group copies none of its
// commands.
struct BuiltinGroup {
  std::string_view name;
  std::span<const BuiltinCommand> commands;
};

namespace catalogue {

// Every entry gets an allow and a deny permission in its group's manifest. Only those made with
// granted also join the default set and get a key in the allowed table.
constexpr BuiltinCommand granted(std::string_view name) { return {name, true}; }
constexpr BuiltinCommand known(std::string_view name) { return {name, false}; }

// Entry order here becomes the order of the group's default-set list. The permission map and the
// allowed keys are sorted separately, so reordering entries changes only that list.
inline constexpr BuiltinCommand kApp[] = {
    granted("name"),
    granted("version"),
    granted("identifier"),
    granted("bundle_kind"),
    granted("shell_version"),
    granted("supports_multiple_windows"),
    granted("register_listener"),
    granted("remove_listener"),
    known("show"),
    known("hide"),
    known("default_window_icon"),
    known("data_stores"),
    known("remove_data_store"),
    known("set_theme"),
    known("set_dock_visibility"),
};

inline constexpr BuiltinCommand kEvent[] = {
    granted("emit"),
    granted("emit_to"),
    granted("listen"),
    granted("unlisten"),
};

inline constexpr BuiltinCommand kImage[] = {
    granted("from_rgba"), granted("from_bytes"), granted("from_path"), granted("rgba"), granted("size"),
};

inline constexpr BuiltinCommand kMenu[] = {
    granted("new"),
    granted("create_default"),
    granted("append"),
    granted("prepend"),
    granted("insert"),
    granted("remove"),
    granted("remove_at"),
    granted("items"),
    granted("get"),
    granted("popup"),
    granted("set_as_app_menu"),
    granted("set_as_window_menu"),
    granted("set_as_macos_window_menu"),
    granted("set_as_macos_help_menu"),
    granted("text"),
    granted("set_text"),
    granted("is_enabled"),
    granted("set_enabled"),
    granted("is_checked"),
    granted("set_checked"),
    granted("set_accelerator"),
    granted("set_icon"),
};

inline constexpr BuiltinCommand kPath[] = {
    granted("resolve_directory"), granted("resolve"), granted("normalize"), granted("join"),
    granted("dirname"),           granted("extname"), granted("basename"),  granted("is_absolute"),
};

inline constexpr BuiltinCommand kResources[] = {
    granted("close"),
};

inline constexpr BuiltinCommand kTray[] = {
    granted("new"),
    granted("get_by_id"),
    granted("remove_by_id"),
    granted("set_icon"),
    granted("set_menu"),
    granted("set_tooltip"),
    granted("set_title"),
    granted("set_visible"),
    granted("set_temp_dir"),
    granted("set_icon_as_template"),
    granted("set_icon_with_template"),
    granted("set_menu_on_left_click"),
};

// Only the first four, which read state or toggle developer tools, are granted. Creating, moving,
// resizing or closing web views stays outside the default set.
inline constexpr BuiltinCommand kWebview[] = {
    granted("list"),
    granted("position"),
    granted("size"),
    granted("toggle_devtools"),
    known("create"),
    known("create_window"),
    known("close"),
    known("show"),
    known("hide"),
    known("reparent"),
    known("print"),
    known("clear_browsing_data"),
    known("set_position"),
    known("set_size"),
    known("set_focus"),
    known("set_zoom"),
    known("set_background_color"),
    known("set_auto_resize"),
};

// The largest group: 78 commands, with the granted 28 listed first and the 50 known-only commands
// after them.
inline constexpr BuiltinCommand kWindow[] = {
    granted("list"),
    granted("title"),
    granted("inner_position"),
    granted("outer_position"),
    granted("inner_size"),
    granted("outer_size"),
    granted("scale_factor"),
    granted("theme"),
    granted("is_fullscreen"),
    granted("is_minimized"),
    granted("is_maximized"),
    granted("is_focused"),
    granted("is_decorated"),
    granted("is_resizable"),
    granted("is_maximizable"),
    granted("is_minimizable"),
    granted("is_closable"),
    granted("is_visible"),
    granted("is_enabled"),
    granted("is_always_on_top"),
    granted("current_monitor"),
    granted("primary_monitor"),
    granted("available_monitors"),
    granted("monitor_from_point"),
    granted("cursor_position"),
    granted("activity_name"),
    granted("scene_identifier"),
    granted("internal_toggle_maximize"),
    known("create"),
    known("close"),
    known("destroy"),
    known("show"),
    known("hide"),
    known("center"),
    known("maximize"),
    known("unmaximize"),
    known("minimize"),
    known("unminimize"),
    known("toggle_maximize"),
    known("start_dragging"),
    known("start_resize_dragging"),
    known("request_user_attention"),
    known("set_resizable"),
    known("set_maximizable"),
    known("set_minimizable"),
    known("set_closable"),
    known("set_title"),
    known("set_enabled"),
    known("set_decorations"),
    known("set_shadow"),
    known("set_effects"),
    known("set_always_on_top"),
    known("set_always_on_bottom"),
    known("set_visible_on_all_workspaces"),
    known("set_content_protected"),
    known("set_size"),
    known("set_min_size"),
    known("set_max_size"),
    known("set_size_constraints"),
    known("set_position"),
    known("set_fullscreen"),
    known("set_simple_fullscreen"),
    known("set_focus"),
    known("set_focusable"),
    known("set_icon"),
    known("set_skip_taskbar"),
    known("set_cursor_grab"),
    known("set_cursor_visible"),
    known("set_cursor_icon"),
    known("set_cursor_position"),
    known("set_ignore_cursor_events"),
    known("set_progress_bar"),
    known("set_badge_count"),
    known("set_badge_label"),
    known("set_overlay_icon"),
    known("set_title_bar_style"),
    known("set_theme"),
    known("set_background_color"),
};

}  // namespace catalogue

// In name order.
inline constexpr BuiltinGroup kBuiltinGroups[] = {
    {"app", catalogue::kApp},   {"event", catalogue::kEvent},     {"image", catalogue::kImage},
    {"menu", catalogue::kMenu}, {"path", catalogue::kPath},       {"resources", catalogue::kResources},
    {"tray", catalogue::kTray}, {"webview", catalogue::kWebview}, {"window", catalogue::kWindow},
};

// The umbrella manifest of the shell's core, and the order in which its default
// set names the nine groups' default sets.
inline constexpr std::string_view kCoreGroup = "core";
// Names every group's default set and the core one; default_set_reference appends it after a
// colon.
inline constexpr std::string_view kDefaultSetName = "default";
// Holds the nine names of kBuiltinGroups in a different order. core_manifest walks it, so this
// order is the order of references in core's default set.
inline constexpr std::array<std::string_view, 9> kCoreDefaultOrder = {"path",  "event",     "window", "webview", "app",
                                                                      "image", "resources", "menu",   "tray"};

// Does a linear scan over the groups and returns nullptr for an unknown name. It is constexpr,
// which lets the static_asserts below call it.
constexpr const BuiltinGroup* find_builtin_group(std::string_view name) {
  for (const BuiltinGroup& group : kBuiltinGroups)
    if (group.name == name) return &group;
  return nullptr;
}

// Dereferences the lookup unchecked, so the name must be an existing group; a constant-evaluated
// call with an unknown name does not compile.
constexpr std::size_t known_count(std::string_view group) { return find_builtin_group(group)->commands.size(); }

// Has the same precondition as known_count. It counts the entries whose granted flag is set, e.g.
// 8 of app's 15.
constexpr std::size_t granted_count(std::string_view group) {
  const auto commands = find_builtin_group(group)->commands;
  return static_cast<std::size_t>(
      std::count_if(commands.begin(), commands.end(), [](const BuiltinCommand& c) { return c.granted; }));
}

namespace catalogue {

// Uses strict less-than, so two groups with the same name also make this false.
constexpr bool groups_in_name_order() {
  for (std::size_t i = 1; i < std::size(kBuiltinGroups); ++i)
    if (!(kBuiltinGroups[i - 1].name < kBuiltinGroups[i].name)) return false;
  return true;
}

// Compares every pair within each group, cheap at compile time for at most 78 names. A duplicate
// would give two permissions the same identifier in group_manifest's map.
constexpr bool names_unique_in_every_group() {
  for (const BuiltinGroup& group : kBuiltinGroups)
    for (std::size_t i = 0; i < group.commands.size(); ++i)
      for (std::size_t j = i + 1; j < group.commands.size(); ++j)
        if (group.commands[i].name == group.commands[j].name) return false;
  return true;
}

// Sums over all groups: with granted_only it counts default-set members, otherwise every known
// command.
constexpr std::size_t total(bool granted_only) {
  std::size_t n = 0;
  for (const BuiltinGroup& group : kBuiltinGroups)
    n += granted_only ? granted_count(group.name) : group.commands.size();
  return n;
}

}  // namespace catalogue

// These asserts pin the catalogue's shape at compile time. Adding, removing or regranting a
// command changes a count and stops the build until the expected numbers here are updated.
static_assert(catalogue::groups_in_name_order());
static_assert(catalogue::names_unique_in_every_group());
static_assert(known_count("app") == 15 && granted_count("app") == 8);
static_assert(known_count("event") == 4 && granted_count("event") == 4);
static_assert(known_count("image") == 5 && granted_count("image") == 5);
static_assert(known_count("menu") == 22 && granted_count("menu") == 22);
static_assert(known_count("path") == 8 && granted_count("path") == 8);
static_assert(known_count("resources") == 1 && granted_count("resources") == 1);
static_assert(known_count("tray") == 12 && granted_count("tray") == 12);
static_assert(known_count("webview") == 18 && granted_count("webview") == 4);
static_assert(known_count("window") == 78 && granted_count("window") == 28);
// The 163 known commands yield 326 allow and deny permissions across the group manifests; the 92
// granted ones are exactly the keys of the allowed table.
static_assert(catalogue::total(false) == 163 && catalogue::total(true) == 92);

// "shell:" + group + "|" + command.
std::string builtin_command_key(std::string_view group, std::string_view command);

// Whether a command name carries the built-in prefix.
constexpr bool is_builtin_key(std::string_view key) { return key.starts_with(kBuiltinPrefix); }

// A permission identifier: "allow-" or "deny-" and the command name with
// hyphens for underscores ("allow-inner-size").
std::string allow_permission_id(std::string_view command);
// Builds the same shape as allow_permission_id with a different verb, e.g. "deny-emit".
std::string deny_permission_id(std::string_view command);

// "window:default": how the umbrella manifest names a group's default set.
std::string default_set_reference(std::string_view group);

}  // namespace vantrel::config
