/*
 * Keeps the shell's bookkeeping on the GTK objects themselves: labels and the menu bar box are
 * stored as object data under fixed keys. Windows and web views are found again by scanning GTK's
 * toplevel list or the WebViews map. Lookups return the first match, and nullptr or 0 when there
 * is none.
 */
#include "shell/builtin/window_parts.h"

#include <string>

namespace vantrel::shell::builtin {
namespace {

constexpr const char* kLabelKey = "vantrel-label";
constexpr const char* kMenuBarSlotKey = "vantrel-menu-bar-slot";

}  // namespace

void set_widget_label(GtkWidget* widget, std::string_view label) {
  // The label is copied with g_strndup, so the caller's view need not outlive the call; g_free
  // releases the copy when it is replaced or the widget is finalised.
  g_object_set_data_full(G_OBJECT(widget), kLabelKey, g_strndup(label.data(), label.size()), g_free);
}

std::string_view widget_label(GtkWidget* widget) {
  if (!widget) return {};
  const auto* label = static_cast<const char*>(g_object_get_data(G_OBJECT(widget), kLabelKey));
  return label ? std::string_view(label) : std::string_view();
}

// Stored without a destroy function, so setting the slot takes no reference to the box.
void set_menu_bar_slot(GtkWindow* window, GtkBox* box) { g_object_set_data(G_OBJECT(window), kMenuBarSlotKey, box); }

GtkBox* menu_bar_slot(GtkWindow* window) {
  return static_cast<GtkBox*>(g_object_get_data(G_OBJECT(window), kMenuBarSlotKey));
}

GtkWindow* window_of(WebKitWebView* view) {
  if (!view) return nullptr;
  GtkWidget* top = gtk_widget_get_toplevel(GTK_WIDGET(view));
  // gtk_widget_get_toplevel returns the topmost ancestor, which is not a GtkWindow while the view
  // is not placed in one, so the answer is nullptr.
  return GTK_IS_WINDOW(top) ? GTK_WINDOW(top) : nullptr;
}

std::vector<GtkWindow*> labelled_windows() {
  std::vector<GtkWindow*> windows;
  GList* all = gtk_window_list_toplevels();
  for (GList* at = all; at; at = at->next) {
    auto* window = GTK_WINDOW(at->data);
    // Windows without a label are left out, so only the shell's own windows take part in lookups.
    if (!widget_label(GTK_WIDGET(window)).empty()) windows.push_back(window);
  }
  g_list_free(all);  // the list holds no references of its own
  return windows;
}

GtkWindow* find_window(std::string_view label) {
  for (GtkWindow* window : labelled_windows())
    if (widget_label(GTK_WIDGET(window)) == label) return window;
  return nullptr;
}

std::uint64_t webview_id(const WebViews& webviews, WebKitWebView* view) {
  for (const auto& [id, known] : webviews)
    if (known == view) return id;
  // A linear search by value over the map; a view that is not in it gives 0.
  return 0;
}

WebKitWebView* find_webview(const WebViews& webviews, std::uint64_t id) {
  auto found = webviews.find(id);
  return found == webviews.end() ? nullptr : found->second;
}

WebKitWebView* find_webview(const WebViews& webviews, std::string_view label) {
  for (const auto& [id, view] : webviews)
    if (widget_label(GTK_WIDGET(view)) == label) return view;
  return nullptr;
}

WebKitWebView* webview_in(const WebViews& webviews, GtkWindow* window) {
  for (const auto& [id, view] : webviews)
    if (window_of(view) == window) return view;
  return nullptr;
}

}  // namespace vantrel::shell::builtin
