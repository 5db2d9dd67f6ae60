// The GTK/WebKit shell: builds the application from the record, runs the
// event loop, and lets WebKit's helpers finish before the process ends.
#include <glib-unix.h>
#include <gtk/gtk.h>
#include <sys/resource.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <variant>

#include "config/version.h"
#include "shell/bridge/bridge_extension_dir.h"
#include "shell/core/invoke_key.h"
#include "shell/core/profile_folder.h"
#include "shell/host/application.h"
#include "shell/host/shell.h"
#include "shell/host/webkit_install.h"

namespace vantrel::shell {
namespace {

// The page's stored data (history, sign-in) lives here; WebKit's disk cache
// goes with the user's other caches.
std::string profile_folder() { return std::string(g_get_user_data_dir()) + "/vantrel"; }
std::string cache_folder() { return std::string(g_get_user_cache_dir()) + "/vantrel"; }

// The windows, with every new web view's calls taken before its page runs.
void make_startup_windows(Application* app) {
  ensure_startup_windows(app);
  connect_command_bridge(app);
}

// Said over the first window, which goes on working: the page's storage
// then lives in memory only.
void warn_of_unwritable_profile(const std::string& folder, const std::string& why) {
  g_printerr("vantrel: the profile folder %s cannot be written (%s); history and sign-in will not be kept\n",
             folder.c_str(), why.c_str());
  GList* windows = gtk_window_list_toplevels();
  GtkWindow* parent = windows ? GTK_WINDOW(windows->data) : nullptr;
  g_list_free(windows);
  GtkWidget* dialog = gtk_message_dialog_new(parent, GTK_DIALOG_DESTROY_WITH_PARENT, GTK_MESSAGE_WARNING,
                                             GTK_BUTTONS_CLOSE, "压缩记录和登录状态将不会保留");
  gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog),
                                           "数据文件夹 %s 无法写入（%s）。本次的压缩记录和登录状态只保存在内存中，"
                                           "关闭程序后即会丢失。",
                                           folder.c_str(), why.c_str());
  gtk_window_set_title(GTK_WINDOW(dialog), "Vantrel");
  g_signal_connect(dialog, "response", G_CALLBACK(gtk_widget_destroy), nullptr);
  gtk_widget_show(dialog);
}

gboolean create_startup_windows(gpointer data) {
  auto* app = static_cast<Application*>(data);
  make_startup_windows(app);
  if (auto problem = profile_folder_problem(profile_folder())) warn_of_unwritable_profile(profile_folder(), *problem);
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
  webkit_application_info_set_version(info.get(), VANTREL_VERSION_MAJOR, VANTREL_VERSION_MINOR, VANTREL_VERSION_PATCH);
  webkit_automation_session_set_application_info(session, info.get());
  g_signal_connect(session, "create-web-view", G_CALLBACK(on_automation_create_webview), data);
}

Ref<WebKitWebContext> make_web_context(Application* app, const std::string& extension_dir) {
  std::string profile = profile_folder();
  std::string cache = cache_folder();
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

// A later start on the same profile asks for its windows.
gboolean on_window_request(gint, GIOCondition, gpointer data) {
  auto* app = static_cast<Application*>(data);
  while (app->profile_primary && app->profile_primary->take_request()) {
    make_startup_windows(app);  // the first start's, if the loop has not made them yet
    open_windows_of_a_start(app);
    connect_command_bridge(app);
    app->profile_primary->answer_request();
  }
  return G_SOURCE_CONTINUE;
}

// Serves the profile for every start on it, or hands this start over to the
// process that does. Without a lock folder this start goes on alone.
enum class Start { Serve, HandedOver };
Start claim_profile(Application* app) {
  auto claim = ProfileClaim::claim(profile_folder(), g_get_user_runtime_dir(), std::chrono::seconds(20));
  if (!claim) {
    g_printerr("vantrel: cannot learn whether another Vantrel serves %s (%s); going on alone\n",
               profile_folder().c_str(), claim.error().c_str());
    return Start::Serve;
  }
  if (std::holds_alternative<HandedOver>(*claim)) return Start::HandedOver;
  app->profile_primary.emplace(std::move(std::get<ProfilePrimary>(*claim)));
  app->window_requests = g_unix_fd_add(app->profile_primary->listen_fd(), G_IO_IN, on_window_request, app);
  return Start::Serve;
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
  return builder;
}

Builder& Builder::invoke_handler(InvokeHandler handler) {
  handler_ = handler;
  return *this;
}

Builder& Builder::image_decoder(ImageDecoder decoder) {
  decoder_ = decoder;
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
  if (claim_profile(&app) == Start::HandedOver) {
    g_printerr("vantrel: the Vantrel that serves %s opened this window\n", profile_folder().c_str());
    std::fflush(stderr);
    std::_Exit(0);
  }
  app.context = std::move(context);
  app.handler = handler_;
  app.builtins.decode_image = decoder_;
  app.first_invoke_key = std::move(invoke_key_);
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
