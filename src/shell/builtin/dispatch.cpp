/*
 * Routes each built-in command call to its handler and answers it exactly once. A static table
 * maps catalogue keys to handler functions and is filled on first use by every group's add
 * function. Registering a command that the configuration catalogue lacks panics while the table is
 * built. run_builtin looks the key up and builds a BuiltinCall from the host, the calling web
 * view, its window and id, the key and the wrapped arguments. It then runs the handler and sends
 * either the compact JSON answer or the rejection text to the responder.
 */
#include "shell/builtin/dispatch.h"

#include <utility>

#include "base/panic.h"
#include "config/builtin_commands.h"
#include "shell/builtin/window_parts.h"

namespace vantrel::shell::builtin {
namespace {

// True only when the group exists in the configuration catalogue and lists a command of exactly
// this name. An unknown group gives false, so add then panics.
bool in_catalogue(std::string_view group, std::string_view command) {
  const config::BuiltinGroup* found = config::find_builtin_group(group);
  if (!found) return false;
  for (const config::BuiltinCommand& known : found->commands)
    if (known.name == command) return true;
  return false;
}

const HandlerTable& handlers() {
  // A function-local static, so the lambda runs once, on the first lookup; any uncatalogued
  // registration panics at that moment rather than at startup.
  static const HandlerTable table = [] {
    HandlerTable t;
    add_app_commands(t);
    add_event_commands(t);
    add_image_commands(t);
    add_menu_commands(t);
    add_path_commands(t);
    add_resource_commands(t);
    add_webview_commands(t);
    add_window_commands(t);
    return t;
  }();
  return table;
}

}  // namespace

std::expected<GtkWindow*, std::string> target_window(BuiltinCall& call) {
  // A label argument that is present but unreadable is rejected; an absent label falls back to the
  // calling window, which a call from no window cannot give.
  auto label = call.args.optional_text("label");
  if (!label) return fail(label.error());
  if (!*label) {
    if (!call.window) return fail(std::string("the call comes from no window"));
    return call.window;
  }
  if (GtkWindow* window = find_window(**label)) return window;
  return fail("window `" + **label + "` not found");
}

std::expected<WebKitWebView*, std::string> target_webview(BuiltinCall& call) {
  auto label = call.args.optional_text("label");
  if (!label) return fail(label.error());
  if (!*label) {
    if (!call.webview) return fail(std::string("the call comes from no web view"));
    return call.webview;
  }
  // Web views are searched by label in the host's own list, windows through find_window.
  if (WebKitWebView* view = find_webview(call.host->webviews, **label)) return view;
  return fail("web view `" + **label + "` not found");
}

void HandlerTable::add(std::string_view group, std::string_view command, BuiltinHandler handler) {
  if (!in_catalogue(group, command))
    base::panic("no built-in command " + std::string(command) + " in group " + std::string(group));
  // std::map::emplace keeps an existing entry, so registering the same key twice leaves the first
  // handler in place.
  handlers_.emplace(config::builtin_command_key(group, command), handler);
}

BuiltinHandler HandlerTable::find(std::string_view key) const {
  // The map's transparent std::less<> lets a string_view key be looked up without building a
  // std::string.
  auto found = handlers_.find(key);
  return found == handlers_.end() ? nullptr : found->second;
}

void run_builtin(Host* host, WebKitWebView* webview, const std::string& key, const InvokeArgs& args,
                 CallResponder responder, const std::optional<std::vector<AccessRule>>& access) {
  // Keys with no registered handler are refused here, before any arguments are read.
  BuiltinHandler handler = handlers().find(key);
  if (!handler) {
    reject_call(std::move(responder), "Command " + key + " not found");
    return;
  }
  // The call refers to the caller's access rules rather than holding its own, and lives only until
  // the handler returns.
  BuiltinCall call{host,  webview, window_of(webview), webview_id(host->webviews, webview), key, ArgReader(key, args),
                   access};
  BuiltinResult result = handler(call);
  if (result) {
    ipc_send_response(std::move(responder), CallResponse::success(base::to_compact_json(*result)));
  } else {
    reject_call(std::move(responder), result.error());
  }
}

}  // namespace vantrel::shell::builtin
