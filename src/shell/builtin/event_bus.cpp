/*
 * Records which page callback, in which web view, listens to which named event, in one flat list
 * kept in registration order. listen hands out ids from a counter that starts at 1 and grows by
 * one, so an id is not handed out again until the 32-bit counter wraps. unlisten removes a
 * listener only when its id, web view and event all match. forget_webview drops every listener of
 * one view, and listeners_of copies out the matches for an event.
 */
#include "shell/builtin/event_bus.h"

#include <algorithm>
#include <utility>

namespace vantrel::shell::builtin {

std::expected<void, std::string> check_event_name(std::string_view name) {
  // For example "app:ready/v-2" passes, while "a b" fails on the space and "" fails on being
  // empty; any non-ASCII byte also fails.
  const bool valid = !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '/' ||
           c == ':' || c == '_';
  });
  if (valid) return {};
  return std::unexpected(std::string(
      "Event name must include only alphanumeric characters, `-`, `/`, `:` and `_`, and must not be empty"));
}

std::uint32_t EventBus::listen(std::uint64_t webview, std::string event, std::uint32_t handler) {
  const std::uint32_t id = next_++;
  listeners_.push_back(Listener{id, webview, std::move(event), handler});
  return id;
}

void EventBus::unlisten(std::uint64_t webview, std::string_view event, std::uint32_t id) {
  std::erase_if(listeners_, [&](const Listener& l) { return l.id == id && l.webview == webview && l.event == event; });
}

void EventBus::forget_webview(std::uint64_t webview) {
  std::erase_if(listeners_, [&](const Listener& l) { return l.webview == webview; });
}

// The matches are copied out, so the caller can loop over them while listeners are added or
// removed.
std::vector<Listener> EventBus::listeners_of(std::string_view event) const {
  std::vector<Listener> found;
  for (const Listener& l : listeners_)
    if (l.event == event) found.push_back(l);
  return found;
}

}  // namespace vantrel::shell::builtin
