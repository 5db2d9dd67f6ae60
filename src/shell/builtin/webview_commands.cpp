// The web-view group: the window's web views, their place and size, and the
// developer tools.
#include <algorithm>
#include <string>
#include <vector>

#include "shell/builtin/answers.h"
#include "shell/builtin/dispatch.h"
#include "shell/builtin/window_parts.h"

namespace vantrel::shell::builtin {
namespace {

BuiltinResult list(BuiltinCall& call) {
  std::vector<std::pair<std::uint64_t, WebKitWebView*>> views(call.host->webviews.begin(), call.host->webviews.end());
  std::sort(views.begin(), views.end());
  JsonValue::Array out;
  for (const auto& [id, view] : views) {
    out.push_back(JsonValue::object({
        {"label", JsonValue::string(std::string(widget_label(GTK_WIDGET(view))))},
        {"window_label", JsonValue::string(std::string(widget_label(GTK_WIDGET(window_of(view)))))},
    }));
  }
  return JsonValue::array(std::move(out));
}

// Where the web view lies inside its window, in physical pixels.
BuiltinResult position(BuiltinCall& call) {
  auto view = target_webview(call);
  if (!view) return fail(view.error());
  GtkWidget* widget = GTK_WIDGET(*view);
  GtkWidget* top = gtk_widget_get_toplevel(widget);
  int x = 0, y = 0;
  if (top != widget) gtk_widget_translate_coordinates(widget, top, 0, 0, &x, &y);
  const int scale = gtk_widget_get_scale_factor(widget);
  return position_json(std::int64_t{x} * scale, std::int64_t{y} * scale);
}

BuiltinResult size(BuiltinCall& call) {
  auto view = target_webview(call);
  if (!view) return fail(view.error());
  GtkWidget* widget = GTK_WIDGET(*view);
  const int scale = gtk_widget_get_scale_factor(widget);
  const int width = std::max(0, gtk_widget_get_allocated_width(widget));
  const int height = std::max(0, gtk_widget_get_allocated_height(widget));
  return size_json(std::uint64_t(width) * scale, std::uint64_t(height) * scale);
}

constexpr const char* kInspectorOpenKey = "vantrel-inspector-open";

// However the inspector closes (this command, or its own close button), the
// developer extras go off with it.
void on_inspector_closed(WebKitWebInspector* inspector, gpointer view) {
  g_object_set_data(G_OBJECT(inspector), kInspectorOpenKey, nullptr);
  webkit_settings_set_enable_developer_extras(webkit_web_view_get_settings(WEBKIT_WEB_VIEW(view)), FALSE);
}

// Opens the inspector, or closes it when it is open. The web view's developer
// extras are on only while it is.
BuiltinResult toggle_devtools(BuiltinCall& call) {
  auto view = target_webview(call);
  if (!view) return fail(view.error());
  WebKitWebInspector* inspector = webkit_web_view_get_inspector(*view);
  if (g_object_get_data(G_OBJECT(inspector), kInspectorOpenKey)) {
    webkit_web_inspector_close(inspector);
    on_inspector_closed(inspector, *view);
    return JsonValue::null();
  }
  if (!g_object_get_data(G_OBJECT(inspector), "vantrel-inspector-watched")) {
    g_object_set_data(G_OBJECT(inspector), "vantrel-inspector-watched", GINT_TO_POINTER(1));
    g_signal_connect(inspector, "closed", G_CALLBACK(on_inspector_closed), *view);
  }
  webkit_settings_set_enable_developer_extras(webkit_web_view_get_settings(*view), TRUE);
  g_object_set_data(G_OBJECT(inspector), kInspectorOpenKey, GINT_TO_POINTER(1));
  webkit_web_inspector_show(inspector);
  return JsonValue::null();
}

}  // namespace

void add_webview_commands(HandlerTable& table) {
  table.add("webview", "list", list);
  table.add("webview", "position", position);
  table.add("webview", "size", size);
  table.add("webview", "toggle_devtools", toggle_devtools);
}

}  // namespace vantrel::shell::builtin
