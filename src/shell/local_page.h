// Whether a web view shows the packed page on the app-local origin. Internal
// to the GTK side of the shell.
#pragma once

#include <webkit2/webkit2.h>

#include <string_view>

#include "shell/application.h"

namespace vantrel::shell {

inline bool shows_local_page(WebKitWebView* view) {
  const char* uri = view ? webkit_web_view_get_uri(view) : nullptr;
  std::string_view origin = kLocalOrigin;
  return uri && std::string_view(uri).starts_with(origin) && std::string_view(uri).substr(origin.size()).starts_with("/");
}

}  // namespace vantrel::shell
