// The shell's channel to pages: a value handed to one of the page's
// callbacks, in the order sent. Events and menu actions travel on it; it
// needs no command of its own, since the shell runs the callback in the page.
#pragma once

#include <cstdint>

#include "base/json.h"

namespace vantrel::shell::builtin {

struct Host;

// A callback of one page in one web view.
struct PageCallback {
  std::uint64_t webview = 0;
  std::uint64_t page = 0;
  std::uint32_t handler = 0;
};

// Nothing happens when the web view is gone or shows another page by now.
void send_to_page(Host* host, const PageCallback& callback, const base::JsonValue& value);

}  // namespace vantrel::shell::builtin
