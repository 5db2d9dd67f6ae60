// The GTK/WebKit shell: builds the application from the record, runs the
// event loop, and lets WebKit's helpers finish before the process ends.
#include <gtk/gtk.h>
#include <sys/resource.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>

#include "config/version.h"
#include "shell/application.h"
#include "shell/bridge_extension_dir.h"
#include "shell/bridge_script.h"
#include "shell/invoke_key.h"
#include "shell/shell.h"
#include "shell/webkit_install.h"

namespace vantrel::shell {
namespace {

// The windows, with every new web view's calls taken before its page runs.
void make_startup_windows(Application* app) {
  ensure_startup_windows(app);
  connect_command_bridge(app);
}

gboolean create_startup_windows(gpointer data) {
  make_startup_windows(static_cast<Application*>(data));
  return G_SOURCE_REMOVE;
}

// ---- automation ----

// The driver asks for the browsing context it will drive: the main window's
// web view, made now if the loop has not reached it yet.
WebKitWebView* on_automation_create_webview(WebKitAutomationSession*, gpointer data) {
  auto* app = static_cast<Application*>(data);
  make_startup_windows(app);
  return app->automation_view;
}

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
  OwnedApplicationInfo info(webkit_application_info_new());
  webkit_application_info_set_name(info.get(), "Vantrel");
  webkit_application_info_set_version(info.get(), VANTREL_VERSION_MAJOR, VANTREL_VERSION_MINOR,
                                      VANTREL_VERSION_PATCH);
  webkit_automation_session_set_application_info(session, info.get());
  g_signal_connect(session, "create-web-view", G_CALLBACK(on_automation_create_webview), data);
}

Ref<WebKitWebContext> make_web_context(Application* app, const std::string& extension_dir) {
  std::string profile = std::string(g_get_user_data_dir()) + "/vantrel";
  std::string cache = profile + "/cache";
  auto data = Ref<WebKitWebsiteDataManager>::adopt(webkit_website_data_manager_new(
      "base-data-directory", profile.c_str(), "base-cache-directory", cache.c_str(), nullptr));
  auto owned = Ref<WebKitWebContext>::adopt(webkit_web_context_new_with_website_data_manager(data.get()));
  WebKitWebContext* context = owned.get();

  webkit_web_context_register_uri_scheme(context, kAssetScheme, on_asset_request, app, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, kAssetScheme);

  // The command bridge's web-process half. Under WebKit's sandbox the web
  // process sees only folders given to it, so its folder is given, read-only.
  webkit_web_context_set_web_extensions_directory(context, extension_dir.c_str());
  webkit_web_context_set_web_extensions_initialization_user_data(context, g_variant_new_string(kLocalOrigin));
  webkit_web_context_add_path_to_sandbox(context, extension_dir.c_str(), TRUE);

  if (app->automation) {
    webkit_web_context_set_automation_allowed(context, TRUE);
    g_signal_connect(context, "automation-started", G_CALLBACK(on_automation_started), app);
  }
  return owned;
}

// A page may have thousands of calls on their way, and WebKit's processes
// open many files of their own: the soft limit on open files is often far
// below what the system allows. WebKit's processes inherit the raised one.
void raise_open_file_limit() {
  struct rlimit limit;
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur >= limit.rlim_max) return;
  limit.rlim_cur = limit.rlim_max;
  setrlimit(RLIMIT_NOFILE, &limit);
}

bool has_child_processes() {
  OwnedDir tasks(g_dir_open("/proc/self/task", 0, nullptr));
  if (!tasks) return false;
  while (const char* tid = g_dir_read_name(tasks.get())) {
    std::string path = std::string("/proc/self/task/") + tid + "/children";
    gchar* contents = nullptr;
    if (!g_file_get_contents(path.c_str(), &contents, nullptr, nullptr)) continue;
    OwnedText children(contents);
    if (children.get()[0] != '\0' && children.get()[0] != '\n') return true;
  }
  return false;
}

// WebKit's network process writes the page's local storage a moment after a
// change; leaving before it has shut down would lose the last records. Let go
// of the web context and give the helper processes a short while to finish.
void shut_down_web_processes(Ref<WebKitWebContext> context) {
  context = {};
  gint64 deadline = g_get_monotonic_time() + 3 * G_USEC_PER_SEC;
  while (has_child_processes() && g_get_monotonic_time() < deadline) {
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
    g_usleep(5000);
  }
}

}  // namespace

Builder Builder::with_defaults() {
  Builder builder;
  builder.invoke_key_ = make_invoke_key();
  builder.bridge_script_ = bridge_script_with_key(builder.invoke_key_);
  return builder;
}

Builder& Builder::invoke_handler(InvokeHandler handler) {
  handler_ = handler;
  return *this;
}

std::expected<void, ShellError> Builder::run(config::AppContext context) && {
  auto refuse = [](const char* why) { return std::unexpected(ShellError{why}); };
  if (getpid() != gettid()) return refuse("the event loop must be created on the main thread");
  raise_open_file_limit();
  if (!gtk_init_check(nullptr, nullptr)) return refuse("failed to initialize GTK: cannot open display");
  auto extension_dir = find_bridge_extension_dir();
  if (!extension_dir) return std::unexpected(ShellError{extension_dir.error()});

  Application app;
  app.context = std::move(context);
  app.handler = handler_;
  app.init_script = std::move(bridge_script_);
  app.invoke_key = std::move(invoke_key_);
  app.webkit_found = webkit_helpers_found();
  const char* automation = std::getenv(kAutomationVariable);
  app.automation = automation && std::string_view(automation) == "true";
  app.web_context = make_web_context(&app, *extension_dir);

  g_idle_add(create_startup_windows, &app);
  gtk_main();
  shut_down_web_processes(std::move(app.web_context));
  if (app.run_failure) return std::unexpected(ShellError{*app.run_failure});
  std::fflush(stdout);
  std::fflush(stderr);
  std::_Exit(0);
}

}  // namespace vantrel::shell
