// The shell's own handlers of its built-in commands, and how a call that the
// access check let through reaches one. Internal to the GTK side of the shell.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.h"
#include "shell/builtin/arg_readers.h"
#include "shell/builtin/state.h"
#include "shell/core/call.h"

namespace vantrel::shell::builtin {

// One call of a built-in command, on the event-loop thread.
struct BuiltinCall {
  Host* host;
  WebKitWebView* webview;  // the calling web view
  GtkWindow* window;       // its window
  std::uint64_t webview_id;
  std::string_view key;
  ArgReader args;
  const std::optional<std::vector<AccessRule>>& access;  // the rules that let the call through
};

// The answer as a JSON value, or the text of the rejection.
using BuiltinResult = std::expected<base::JsonValue, std::string>;
using BuiltinHandler = BuiltinResult (*)(BuiltinCall& call);

inline std::unexpected<std::string> fail(const ArgumentError& error) {
  return std::unexpected(shell_error_text(error));
}
inline std::unexpected<std::string> fail(std::string text) { return std::unexpected(std::move(text)); }

// The window or web view that the call's optional `label` names, else the caller's.
std::expected<GtkWindow*, std::string> target_window(BuiltinCall& call);
std::expected<WebKitWebView*, std::string> target_webview(BuiltinCall& call);

class HandlerTable {
 public:
  // Only commands of the shell's own catalogue can have a handler.
  void add(std::string_view group, std::string_view command, BuiltinHandler handler);
  BuiltinHandler find(std::string_view key) const;

 private:
  std::map<std::string, BuiltinHandler, std::less<>> handlers_;
};

// Every group the shell registers: all but the tray.
void add_app_commands(HandlerTable& table);
void add_event_commands(HandlerTable& table);
void add_image_commands(HandlerTable& table);
void add_menu_commands(HandlerTable& table);
void add_path_commands(HandlerTable& table);
void add_resource_commands(HandlerTable& table);
void add_webview_commands(HandlerTable& table);
void add_window_commands(HandlerTable& table);
// The window group's monitor and cursor queries.
void add_monitor_commands(HandlerTable& table);

// Runs the handler of `key` and answers the call once; a key without a handler
// (the tray's) is refused with "Command <key> not found".
void run_builtin(Host* host, WebKitWebView* webview, const std::string& key, const InvokeArgs& args,
                 CallResponder responder, const std::optional<std::vector<AccessRule>>& access);

}  // namespace vantrel::shell::builtin
