// The labels of windows and web views, and the place above a window's web
// view where its menu bar goes. Internal to the GTK side of the shell.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdint>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace vantrel::shell::builtin {

// A window's or web view's label, as the window settings name it; "" when it has none.
void set_widget_label(GtkWidget* widget, std::string_view label);
std::string_view widget_label(GtkWidget* widget);

// The box the window's content lives in: a menu bar goes at its top.
void set_menu_bar_slot(GtkWindow* window, GtkBox* box);
GtkBox* menu_bar_slot(GtkWindow* window);

// The window that holds the web view, if any.
GtkWindow* window_of(WebKitWebView* view);

// The shell's windows (those with a label), in the order GTK lists them.
std::vector<GtkWindow*> labelled_windows();
GtkWindow* find_window(std::string_view label);

// The shell's web views, by the number calls carry.
using WebViews = std::unordered_map<std::uint64_t, WebKitWebView*>;
std::uint64_t webview_id(const WebViews& webviews, WebKitWebView* view);
WebKitWebView* find_webview(const WebViews& webviews, std::uint64_t id);
WebKitWebView* find_webview(const WebViews& webviews, std::string_view label);
// The first web view inside `window`.
WebKitWebView* webview_in(const WebViews& webviews, GtkWindow* window);

}  // namespace vantrel::shell::builtin
