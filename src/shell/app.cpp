// The GTK/WebKit side of the shell: builds the application from the record,
// creates the window and its web view when the loop starts, serves the packed
// page on vantrel://localhost and carries command calls over vantrel-ipc://.
#include <gtk/gtk.h>
#include <libsoup/soup.h>
#include <pthread.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "config/asset_protocol.h"
#include "shell/bridge_envelope.h"
#include "shell/bridge_script.h"
#include "shell/invoke_key.h"
#include "shell/panic.h"
#include "shell/shell.h"
#include "shell/webview_runtime.h"

namespace vantrel::shell {
namespace {

constexpr const char* kAssetScheme = "vantrel";
constexpr const char* kIpcScheme = "vantrel-ipc";
constexpr const char* kLocalOrigin = "vantrel://localhost";
constexpr const char* kAutomationVariable = "VANTREL_WEBVIEW_AUTOMATION";

// Everything the running application owns; lives on the first thread's stack
// from run() until the process exits.
struct Application {
  config::AppContext context;
  InvokeHandler handler = nullptr;
  std::string init_script;
  std::string invoke_key;
  bool runtime_found = false;
  bool automation = false;
  WebKitWebContext* web_context = nullptr;
  std::unordered_map<std::uint64_t, WebKitWebView*> webviews;
  std::uint64_t next_webview_id = 1;
  WebKitWebView* automation_view = nullptr;
  bool windows_created = false;
  int open_windows = 0;
  // Calls that carried a wrong key: never answered, kept so that WebKit does
  // not see them dropped.
  std::vector<WebKitURISchemeRequest*> dropped;
};

GBytes* bytes_from_string(std::string text) {
  auto* owned = new std::string(std::move(text));
  return g_bytes_new_with_free_func(owned->data(), owned->size(),
                                    [](gpointer p) { delete static_cast<std::string*>(p); }, owned);
}

GBytes* bytes_from_vector(std::vector<std::uint8_t> data) {
  auto* owned = new std::vector<std::uint8_t>(std::move(data));
  return g_bytes_new_with_free_func(owned->data(), owned->size(),
                                    [](gpointer p) { delete static_cast<std::vector<std::uint8_t>*>(p); },
                                    owned);
}

void finish_with(WebKitURISchemeRequest* request, GBytes* body, int status, const char* content_type,
                 bool cors) {
  GInputStream* stream = g_memory_input_stream_new_from_bytes(body);
  WebKitURISchemeResponse* response =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(body)));
  webkit_uri_scheme_response_set_status(response, status, nullptr);
  webkit_uri_scheme_response_set_content_type(response, content_type);
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", content_type);
  if (cors) {
    soup_message_headers_append(headers, "Access-Control-Allow-Origin", "*");
    soup_message_headers_append(headers, "Cache-Control", "no-store");
  }
  webkit_uri_scheme_response_set_http_headers(response, headers);  // takes ownership
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(body);
}

// ---- the app-local origin ----

void on_asset_request(WebKitURISchemeRequest* request, gpointer data) {
  auto* app = static_cast<Application*>(data);
  const char* path = webkit_uri_scheme_request_get_path(request);
  config::AssetAnswer answer = config::answer_asset_request(*app->context.assets, path ? path : "");
  finish_with(request, bytes_from_vector(std::move(answer.body)), answer.status, answer.content_type.c_str(),
              false);
}

// ---- the command bridge ----

std::vector<std::uint8_t> read_request_body(WebKitURISchemeRequest* request) {
  std::vector<std::uint8_t> body;
  GInputStream* stream = webkit_uri_scheme_request_get_http_body(request);
  if (!stream) return body;
  std::size_t used = 0;
  std::size_t chunk = 1 << 16;
  for (;;) {
    if (body.size() - used < chunk) body.resize(used + chunk);
    gssize n = g_input_stream_read(stream, body.data() + used, chunk, nullptr, nullptr);
    if (n <= 0) break;
    used += static_cast<std::size_t>(n);
    if (chunk < (std::size_t{1} << 22)) chunk *= 2;
  }
  body.resize(used);
  g_object_unref(stream);
  return body;
}

// The page is ours when both the calling frame's origin and the web view's
// page are on the app-local origin.
bool call_is_local(WebKitURISchemeRequest* request) {
  WebKitWebView* view = webkit_uri_scheme_request_get_web_view(request);
  const char* page = view ? webkit_web_view_get_uri(view) : nullptr;
  std::string prefix = std::string(kLocalOrigin) + "/";
  if (!page || std::string_view(page).substr(0, prefix.size()) != prefix) return false;
  SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request);
  const char* origin = headers ? soup_message_headers_get_one(headers, "Origin") : nullptr;
  return !origin || std::string_view(origin) == kLocalOrigin;
}

std::uint64_t webview_id(Application* app, WebKitWebView* view) {
  for (auto& [id, known] : app->webviews)
    if (known == view) return id;
  return 0;
}

struct PendingAnswer {
  WebKitURISchemeRequest* request;
  std::string body;
};

gboolean deliver_answer(gpointer data) {
  std::unique_ptr<PendingAnswer> pending(static_cast<PendingAnswer*>(data));
  finish_with(pending->request, bytes_from_string(std::move(pending->body)), 200, "application/octet-stream",
              true);
  g_object_unref(pending->request);
  return G_SOURCE_REMOVE;
}

// The answer callback of one call: encodes the answer on the answering thread
// and carries it to the page on the event loop.
AnswerCallback answer_through(WebKitURISchemeRequest* request) {
  g_object_ref(request);
  return [request](WebViewRef, const std::string&, CallResponse response, std::uint32_t, std::uint32_t) {
    bool success = response.kind == CallResponse::Kind::Success;
    auto* pending = new PendingAnswer{request, encode_answer_body(success, std::move(response.json))};
    g_main_context_invoke(nullptr, deliver_answer, pending);
  };
}

void on_ipc_request(WebKitURISchemeRequest* request, gpointer data) {
  auto* app = static_cast<Application*>(data);
  const char* method = webkit_uri_scheme_request_get_http_method(request);
  if (!method || std::string_view(method) != "POST") {
    GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_SUPPORTED, "command calls are POST requests");
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    return;
  }
  std::optional<BridgeEnvelope> envelope = decode_bridge_envelope(read_request_body(request));
  if (!envelope || envelope->invoke_key != app->invoke_key) {
    g_object_ref(request);
    app->dropped.push_back(request);
    return;
  }

  WebKitWebView* view = webkit_uri_scheme_request_get_web_view(request);
  CallResponder responder;
  responder.webview = WebViewRef{webview_id(app, view)};
  responder.command = envelope->command;
  responder.slot = std::make_shared<ResponseSlot>();
  responder.slot->answer = answer_through(request);
  responder.callback_id = envelope->callback_id;
  responder.error_id = envelope->error_id;

  if (!call_is_local(request)) {
    reject_call(std::move(responder), "Command " + envelope->command + " not allowed by ACL");
    return;
  }

  // The shell keeps its own copy of the responder and the name, for refusing a
  // call that the handler declines.
  CallResponder own = responder;
  InvokeCall call;
  call.message.webview = responder.webview;
  call.message.command = envelope->command;
  call.message.args = std::move(envelope->args);
  call.responder = std::move(responder);
  bool taken = app->handler && app->handler(std::move(call));
  if (!taken) reject_call(std::move(own), "Command " + own.command + " not found");
}

// ---- window and web view ----

// A link opened in a new window (a public image link, say) goes to the
// user's browser; the window keeps showing the page and no second view is made.
void open_in_browser(WebKitWebView* view, WebKitNavigationAction* action) {
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  if (!uri || !(g_str_has_prefix(uri, "https://") || g_str_has_prefix(uri, "http://"))) return;
  GtkWidget* top = gtk_widget_get_toplevel(GTK_WIDGET(view));
  gtk_show_uri_on_window(GTK_IS_WINDOW(top) ? GTK_WINDOW(top) : nullptr, uri, GDK_CURRENT_TIME, nullptr);
}

GtkWidget* on_create(WebKitWebView* view, WebKitNavigationAction* action, gpointer) {
  open_in_browser(view, action);
  return nullptr;
}

gboolean on_decide_policy(WebKitWebView* view, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                          gpointer) {
  if (type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) return FALSE;
  open_in_browser(view, webkit_navigation_policy_decision_get_navigation_action(
                            WEBKIT_NAVIGATION_POLICY_DECISION(decision)));
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

// The page (window.close()) or automation asked the web view to close.
void on_webview_close(WebKitWebView* view, gpointer) {
  if (GtkWidget* top = gtk_widget_get_toplevel(GTK_WIDGET(view)); GTK_IS_WINDOW(top)) gtk_widget_destroy(top);
}

void on_window_destroy(GtkWidget*, gpointer data) {
  auto* app = static_cast<Application*>(data);
  if (--app->open_windows == 0) gtk_main_quit();
}

GdkPixbuf* window_icon(const config::AppContext& context) {
  if (!context.default_window_icon) return nullptr;
  const auto& icon = *context.default_window_icon;
  GBytes* pixels = g_bytes_new_static(icon.rgba.data(), icon.rgba.size());
  GdkPixbuf* pixbuf = gdk_pixbuf_new_from_bytes(pixels, GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(icon.width),
                                                static_cast<int>(icon.height), static_cast<int>(icon.width) * 4);
  g_bytes_unref(pixels);
  return pixbuf;
}

WebKitWebView* create_webview(Application* app) {
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  auto add_script = [content](const std::string& source) {
    WebKitUserScript* script =
        webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(content, script);
    webkit_user_script_unref(script);
  };
  add_script(app->init_script);
  if (app->context.config.app.global_script_interface && app->context.global_scripts)
    for (std::string_view bundle : *app->context.global_scripts) add_script(std::string(bundle));

  WebKitSettings* settings = webkit_settings_new();
  webkit_settings_set_enable_developer_extras(settings, FALSE);
  webkit_settings_set_javascript_can_access_clipboard(settings, FALSE);

  auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", app->web_context,
                                            "user-content-manager", content, "settings", settings,
                                            "is-controlled-by-automation", app->automation ? TRUE : FALSE,
                                            nullptr));
  g_object_unref(settings);
  g_object_unref(content);
  app->webviews.emplace(app->next_webview_id++, view);
  return view;
}

void apply_window_settings(GtkWindow* window, const config::WindowSettings& w) {
  gtk_window_set_title(window, w.title.c_str());
  gtk_window_set_default_size(window, static_cast<int>(w.width), static_cast<int>(w.height));
  if (w.min_width || w.min_height || w.max_width || w.max_height) {
    GdkGeometry hints{};
    int mask = 0;
    if (w.min_width || w.min_height) {
      hints.min_width = static_cast<int>(w.min_width.value_or(0));
      hints.min_height = static_cast<int>(w.min_height.value_or(0));
      mask |= GDK_HINT_MIN_SIZE;
    }
    if (w.max_width || w.max_height) {
      hints.max_width = static_cast<int>(w.max_width.value_or(G_MAXSHORT));
      hints.max_height = static_cast<int>(w.max_height.value_or(G_MAXSHORT));
      mask |= GDK_HINT_MAX_SIZE;
    }
    gtk_window_set_geometry_hints(window, nullptr, &hints, static_cast<GdkWindowHints>(mask));
  }
  if (w.center) gtk_window_set_position(window, GTK_WIN_POS_CENTER);
  if (w.x && w.y) gtk_window_move(window, static_cast<int>(*w.x), static_cast<int>(*w.y));
  gtk_window_set_resizable(window, w.resizable);
  gtk_window_set_deletable(window, w.closable);
  gtk_window_set_decorated(window, w.decorations);
  gtk_window_set_keep_above(window, w.always_on_top);
  gtk_window_set_keep_below(window, w.always_on_bottom);
  gtk_window_set_skip_taskbar_hint(window, w.skip_taskbar);
  gtk_window_set_focus_on_map(window, w.focus);
  gtk_window_set_accept_focus(window, w.focusable);
  if (w.visible_on_all_workspaces) gtk_window_stick(window);
  if (w.maximized) gtk_window_maximize(window);
  if (w.fullscreen) gtk_window_fullscreen(window);
}

// Failure 5 of start-up: the window or its web view cannot be made.
[[noreturn]] void setup_failed(std::string_view error) {
  panic("Failed to setup app: " + std::string(error));
}

void create_window(Application* app, const config::WindowSettings& w) {
  if (!app->runtime_found) {
    show_missing_runtime_dialog();
    setup_failed(kMissingRuntimeText);
  }
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  if (!window) setup_failed("the window could not be created");
  gtk_widget_set_name(window, w.label.c_str());
  apply_window_settings(GTK_WINDOW(window), w);
  if (GdkPixbuf* icon = window_icon(app->context)) {
    gtk_window_set_icon(GTK_WINDOW(window), icon);
    g_object_unref(icon);
  }
  WebKitWebView* view = create_webview(app);
  if (!view) setup_failed("the web view could not be created");
  if (app->automation) app->automation_view = view;
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
  g_signal_connect(view, "close", G_CALLBACK(on_webview_close), nullptr);
  g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), nullptr);
  g_signal_connect(view, "create", G_CALLBACK(on_create), nullptr);
  g_signal_connect(window, "destroy", G_CALLBACK(on_window_destroy), app);
  ++app->open_windows;
  std::string url = std::string(kLocalOrigin) + "/" + w.start_page;
  webkit_web_view_load_uri(view, url.c_str());
  if (w.visible) gtk_widget_show_all(window);
  if (w.visible && w.focus) gtk_window_present(GTK_WINDOW(window));
}

void ensure_startup_windows(Application* app) {
  if (app->windows_created) return;
  app->windows_created = true;
  for (const config::WindowSettings& w : app->context.config.app.windows)
    if (w.create) create_window(app, w);
}

gboolean create_startup_windows(gpointer data) {
  ensure_startup_windows(static_cast<Application*>(data));
  return G_SOURCE_REMOVE;
}

// ---- automation ----

// The driver asks for the browsing context it will drive: the main window's
// web view, made now if the loop has not reached it yet.
WebKitWebView* on_automation_create_webview(WebKitAutomationSession*, gpointer data) {
  auto* app = static_cast<Application*>(data);
  ensure_startup_windows(app);
  return app->automation_view;
}

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, "Vantrel");
  webkit_application_info_set_version(info, 0, 1, 0);
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  g_signal_connect(session, "create-web-view", G_CALLBACK(on_automation_create_webview), data);
}

WebKitWebContext* make_web_context(Application* app) {
  std::string profile = std::string(g_get_user_data_dir()) + "/vantrel";
  std::string cache = profile + "/cache";
  WebKitWebsiteDataManager* data = webkit_website_data_manager_new(
      "base-data-directory", profile.c_str(), "base-cache-directory", cache.c_str(), nullptr);
  WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(data);
  g_object_unref(data);

  webkit_web_context_register_uri_scheme(context, kAssetScheme, on_asset_request, app, nullptr);
  webkit_web_context_register_uri_scheme(context, kIpcScheme, on_ipc_request, app, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, kAssetScheme);
  webkit_security_manager_register_uri_scheme_as_secure(security, kIpcScheme);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kIpcScheme);

  if (app->automation) {
    webkit_web_context_set_automation_allowed(context, TRUE);
    g_signal_connect(context, "automation-started", G_CALLBACK(on_automation_started), app);
  }
  return context;
}

bool has_child_processes() {
  GDir* tasks = g_dir_open("/proc/self/task", 0, nullptr);
  if (!tasks) return false;
  bool any = false;
  while (const char* tid = g_dir_read_name(tasks)) {
    std::string path = std::string("/proc/self/task/") + tid + "/children";
    gchar* children = nullptr;
    if (g_file_get_contents(path.c_str(), &children, nullptr, nullptr)) {
      any = any || (children[0] != '\0' && children[0] != '\n');
      g_free(children);
    }
    if (any) break;
  }
  g_dir_close(tasks);
  return any;
}

// WebKit's network process writes the page's local storage a moment after a
// change; leaving before it has shut down would lose the last records. Let go
// of the web context and give the helper processes a short while to finish.
void shut_down_web_processes(WebKitWebContext* context) {
  g_object_unref(context);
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

ShellError Builder::run(config::AppContext context) && {
  if (getpid() != gettid()) return {"the event loop must be created on the main thread"};
  if (!gtk_init_check(nullptr, nullptr)) return {"failed to initialize GTK: cannot open display"};

  Application app;
  app.context = std::move(context);
  app.handler = handler_;
  app.init_script = std::move(bridge_script_);
  app.invoke_key = std::move(invoke_key_);
  app.runtime_found = webview_runtime_found();
  const char* automation = std::getenv(kAutomationVariable);
  app.automation = automation && std::string_view(automation) == "true";
  app.web_context = make_web_context(&app);

  g_idle_add(create_startup_windows, &app);
  gtk_main();
  shut_down_web_processes(app.web_context);
  std::fflush(stdout);
  std::fflush(stderr);
  std::_Exit(0);
}

}  // namespace vantrel::shell
