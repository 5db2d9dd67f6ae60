// What the parts of the GTK host share: the running application and the
// helpers that answer a web view's request. Internal to the host.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "config/app_context.h"
#include "shell/bridge/bridge_channel.h"
#include "shell/bridge/local_origin.h"
#include "shell/builtin/state.h"
#include "shell/builtin/window_parts.h"
#include "shell/core/access.h"
#include "shell/core/call.h"
#include "shell/core/pending_calls.h"
#include "shell/core/profile_instance.h"
#include "shell/host/webkit_owner.h"

namespace vantrel::shell {

inline constexpr const char* kAssetScheme = "vantrel";
inline constexpr const char* kAutomationVariable = "VANTREL_WEBVIEW_AUTOMATION";

struct Application;

// Where every call goes once the bridge has read it and checked its key: the
// access check, then the shell's own handler of a built-in command or the
// program's handler of a plain name; a name the handler declines is refused
// as not found.
class CallRouter final : public CallTaker {
 public:
  explicit CallRouter(Application& app) : app_(app) {}
  std::uint64_t webview_id(WebKitWebView* view) override;
  PendingCalls& pending_calls() override;
  void take(CallSource source, std::string command, InvokeArgs args, CallResponder responder) override;

 private:
  Application& app_;
};

// Everything the running application owns; lives on the first thread's stack
// from run() until the process exits.
struct Application {
  config::AppContext context;
  // Every call's access check; holds the tables of `context` under its lock.
  GuardedTables permission_check{context.permissions};
  InvokeHandler handler = nullptr;
  // The key of the first window; each window has a key of its own.
  std::string first_invoke_key;
  bool webkit_found = false;
  bool automation = false;
  Ref<WebKitWebContext> web_context;
  builtin::WebViews webviews;
  // What the built-in commands see of the application, and what they keep
  // for its pages (resources, listeners, menus).
  builtin::Host builtins{context, webviews};
  // Calls from each web view's page that wait for their answer.
  PendingCalls pending_calls;
  CallRouter router{*this};
  std::uint64_t next_webview_id = 1;
  WebKitWebView* automation_view = nullptr;
  bool windows_created = false;
  int open_windows = 0;
  // This process serves the profile folder for every start on it; later
  // starts ask it for their windows.
  std::optional<ProfilePrimary> profile_primary;
  guint window_requests = 0;  // the main loop's watch of their requests
  // Why running failed, once it has: the process ends with it when the last
  // window is closed.
  std::optional<std::string> run_failure;
};

// Hands `body` to WebKit as the request's answer.
void finish_with(WebKitURISchemeRequest* request, OwnedBytes body, int status, const char* content_type);
// Bytes that own the moved text or vector, without a copy.
OwnedBytes bytes_from_string(std::string text);
OwnedBytes bytes_from_vector(std::vector<std::uint8_t> data);

// The app-local origin's request handler; `data` is the Application.
void on_asset_request(WebKitURISchemeRequest* request, gpointer data);

// Takes the command calls that the web-process extension sends from the
// pages of every web view made so far; a view is connected once.
void connect_command_bridge(Application* app);

// Makes the windows marked for creation at start-up, once.
void ensure_startup_windows(Application* app);
// Makes them again, for a later start on the same profile folder.
void open_windows_of_a_start(Application* app);

}  // namespace vantrel::shell
