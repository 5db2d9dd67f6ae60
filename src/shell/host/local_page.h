// Whether a web view shows the packed page on the app-local origin. Internal
// to the GTK side of the shell.
#pragma once

#include <webkit2/webkit2.h>

#include "shell/bridge/local_origin.h"

namespace vantrel::shell {

inline bool shows_local_page(WebKitWebView* view) {
  const char* uri = view ? webkit_web_view_get_uri(view) : nullptr;
  return uri && on_local_origin(uri);
}

}  // namespace vantrel::shell
