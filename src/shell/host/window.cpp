// The main window and its web view, made from the window settings.
#include <string>
#include <utility>

#include "base/panic.h"
#include "shell/bridge/bridge_channel.h"
#include "shell/bridge/bridge_script.h"
#include "shell/builtin/page_callbacks.h"
#include "shell/builtin/state.h"
#include "shell/builtin/window_parts.h"
#include "shell/core/invoke_key.h"
#include "shell/host/application.h"
#include "shell/host/downloads.h"
#include "shell/host/file_drop.h"
#include "shell/host/local_page.h"
#include "shell/host/web_process_recovery.h"
#include "shell/host/webkit_install.h"

namespace vantrel::shell {
namespace {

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

// A link of the packed page to one of its own results: saved, never shown in
// place of the page.
bool saves_local_result(WebKitWebView* view, WebKitPolicyDecision* decision) {
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  std::string blob_prefix = std::string("blob:") + kLocalOrigin + "/";
  if (!uri || !shows_local_page(view) || !g_str_has_prefix(uri, blob_prefix.c_str())) return false;
  webkit_policy_decision_ignore(decision);
  save_link_target(view, uri);
  return true;
}

gboolean on_decide_policy(WebKitWebView* view, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                          gpointer) {
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) return saves_local_result(view, decision);
  if (type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) return FALSE;
  open_in_browser(view,
                  webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision)));
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

// The page (window.close()) or automation asked the web view to close.
void on_webview_close(WebKitWebView* view, gpointer) {
  if (GtkWidget* top = gtk_widget_get_toplevel(GTK_WIDGET(view)); GTK_IS_WINDOW(top)) gtk_widget_destroy(top);
}

void on_window_destroy(GtkWidget*, gpointer data) {
  auto* app = static_cast<Application*>(data);
  if (--app->open_windows > 0) return;
  // From now on a later start waits for this process to end, then serves
  // the profile itself.
  if (app->window_requests) g_source_remove(std::exchange(app->window_requests, 0));
  if (app->profile_primary) app->profile_primary->stop_listening();
  gtk_main_quit();
}

// A closed window's view: no call of its pages is answered any more.
void on_webview_destroy(GtkWidget* widget, gpointer data) {
  auto* app = static_cast<Application*>(data);
  WebKitWebView* view = WEBKIT_WEB_VIEW(widget);
  std::erase_if(app->webviews, [&](const auto& entry) {
    if (entry.second != view) return false;
    app->pending_calls.drop_all(WebViewRef{entry.first});
    return true;
  });
  if (app->automation_view == view) app->automation_view = nullptr;
}

Ref<GdkPixbuf> window_icon(const config::AppContext& context) {
  if (!context.default_window_icon) return {};
  const auto& icon = *context.default_window_icon;
  // The pixels are constant data of the program: referenced, not copied.
  OwnedBytes pixels(g_bytes_new_static(icon.rgba.data(), icon.rgba.size()));
  return Ref<GdkPixbuf>::adopt(gdk_pixbuf_new_from_bytes(pixels.get(), GDK_COLORSPACE_RGB, TRUE, 8,
                                                         static_cast<int>(icon.width), static_cast<int>(icon.height),
                                                         static_cast<int>(icon.width) * 4));
}

WebKitWebView* create_webview(Application* app) {
  // The first window takes the key the shell was made with; every later one
  // a fresh key, which only its own pages know.
  std::string key = app->first_invoke_key.empty() ? make_invoke_key() : std::exchange(app->first_invoke_key, {});
  auto content = Ref<WebKitUserContentManager>::adopt(webkit_user_content_manager_new());
  auto add_script = [&content](const std::string& source) {
    OwnedUserScript script(webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                                                  WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr));
    webkit_user_content_manager_add_script(content.get(), script.get());
  };
  add_script(bridge_script_with_key(key));
  if (app->context.config.app.global_script_interface && app->context.global_scripts)
    for (std::string_view bundle : *app->context.global_scripts) add_script(std::string(bundle));
  // The page's callback registry, which events and menu actions reach.
  const std::string callbacks_source(builtin::page_callbacks_script());
  OwnedUserScript callbacks(webkit_user_script_new(callbacks_source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                   WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr));
  webkit_user_content_manager_add_script(content.get(), callbacks.get());

  auto settings = Ref<WebKitSettings>::adopt(webkit_settings_new());
  webkit_settings_set_enable_developer_extras(settings.get(), FALSE);
  webkit_settings_set_javascript_can_access_clipboard(settings.get(), FALSE);

  // A floating reference: the window that the view is put into takes it.
  auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", app->web_context.get(),
                                            "user-content-manager", content.get(), "settings", settings.get(),
                                            "is-controlled-by-automation", app->automation ? TRUE : FALSE, nullptr));
  set_invoke_key(view, key);
  app->webviews.emplace(app->next_webview_id++, view);
  accept_file_drops(view);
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
[[noreturn]] void setup_failed(std::string_view error) { base::panic("Failed to setup app: " + std::string(error)); }

void create_window(Application* app, const config::WindowSettings& w) {
  if (!app->webkit_found) {
    show_missing_webkit_dialog();
    setup_failed(kMissingRuntimeText);
  }
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  if (!window) setup_failed("the window could not be created");
  gtk_widget_set_name(window, w.label.c_str());
  apply_window_settings(GTK_WINDOW(window), w);
  if (Ref<GdkPixbuf> icon = window_icon(app->context)) gtk_window_set_icon(GTK_WINDOW(window), icon.get());
  WebKitWebView* view = create_webview(app);
  if (!view) setup_failed("the web view could not be created");
  if (app->automation && !app->automation_view) app->automation_view = view;
  // The web view fills the window; a menu bar, when a page installs one, goes above it.
  GtkWidget* content = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  gtk_container_add(GTK_CONTAINER(window), content);
  gtk_box_pack_end(GTK_BOX(content), GTK_WIDGET(view), TRUE, TRUE, 0);
  builtin::set_menu_bar_slot(GTK_WINDOW(window), GTK_BOX(content));
  // The main window's web view carries the window's label.
  builtin::set_widget_label(window, w.label);
  builtin::set_widget_label(GTK_WIDGET(view), w.label);
  builtin::attach_webview(&app->builtins, view);
  g_signal_connect(view, "close", G_CALLBACK(on_webview_close), nullptr);
  g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), nullptr);
  g_signal_connect(view, "create", G_CALLBACK(on_create), nullptr);
  g_signal_connect(window, "destroy", G_CALLBACK(on_window_destroy), app);
  g_signal_connect(view, "destroy", G_CALLBACK(on_webview_destroy), app);
  ++app->open_windows;
  std::string url = std::string(kLocalOrigin) + "/" + w.start_page;
  recover_ended_web_processes(app, view, url);
  webkit_web_view_load_uri(view, url.c_str());
  if (w.visible) gtk_widget_show_all(window);
  if (w.visible && w.focus) gtk_window_present(GTK_WINDOW(window));
}

}  // namespace
void ensure_startup_windows(Application* app) {
  if (app->windows_created) return;
  app->windows_created = true;
  save_downloads_of(app->web_context.get());
  open_windows_of_a_start(app);
}

void open_windows_of_a_start(Application* app) {
  for (const config::WindowSettings& w : app->context.config.app.windows)
    if (w.create) create_window(app, w);
}

}  // namespace vantrel::shell
