#include "shell/builtin/state.h"

#include "shell/application.h"
#include "shell/builtin/window_parts.h"

namespace vantrel::shell::builtin {
namespace {

void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
  if (event != WEBKIT_LOAD_COMMITTED) return;
  auto* app = static_cast<Application*>(data);
  BuiltinState& state = builtin_state(app);
  const std::uint64_t id = webview_id(app, view);
  ++state.pages[id];
  state.events.forget_webview(id);
  state.app_listeners.forget_webview(id);
}

}  // namespace

BuiltinState& builtin_state(Application* app) {
  if (!app->builtins) {
    app->builtins = std::make_shared<BuiltinState>();
    app->builtins->directories = process_directory_context(app->context.config.identifier);
  }
  return *app->builtins;
}

std::uint64_t current_page(Application* app, std::uint64_t webview) { return builtin_state(app).pages[webview]; }

void attach_webview(Application* app, WebKitWebView* view) {
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), app);
}

}  // namespace vantrel::shell::builtin
