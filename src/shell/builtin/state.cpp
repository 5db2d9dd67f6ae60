/*
 * Creates the per-host state on first request and follows navigations. Each committed load in an
 * attached web view moves that view's page counter on and drops the listeners that both event
 * buses hold for the view.
 */
#include "shell/builtin/state.h"

#include "shell/builtin/window_parts.h"

namespace vantrel::shell::builtin {
namespace {

void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
  if (event != WEBKIT_LOAD_COMMITTED) return;
  auto* host = static_cast<Host*>(data);
  BuiltinState& state = builtin_state(host);
  const std::uint64_t id = webview_id(host->webviews, view);
  // operator[] creates the entry at 0 first, so a view's first committed load makes its page 1.
  ++state.pages[id];
  state.events.forget_webview(id);
  state.app_listeners.forget_webview(id);
}

}  // namespace

BuiltinState& builtin_state(Host* host) {
  if (!host->state) {
    host->state = std::make_unique<BuiltinState>();
    host->state->directories = process_directory_context(host->context.config.identifier);
  }
  return *host->state;
}

std::uint64_t current_page(Host* host, std::uint64_t webview) { return builtin_state(host).pages[webview]; }

void attach_webview(Host* host, WebKitWebView* view) {
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), host);
}

}  // namespace vantrel::shell::builtin
