#include "shell/builtin/page_channel.h"

#include <string>

#include "shell/builtin/page_callbacks.h"
#include "shell/builtin/state.h"
#include "shell/builtin/window_parts.h"

namespace vantrel::shell::builtin {

void send_to_page(Host* host, const PageCallback& callback, const base::JsonValue& value) {
  WebKitWebView* view = find_webview(host->webviews, callback.webview);
  if (!view || current_page(host, callback.webview) != callback.page) return;
  const std::string script = callback_invocation(callback.handler, value);
  // Scripts run in the order they are handed over, so values arrive in order.
  webkit_web_view_evaluate_javascript(view, script.data(), static_cast<gssize>(script.size()), nullptr, nullptr,
                                      nullptr, nullptr, nullptr);
}

}  // namespace vantrel::shell::builtin
