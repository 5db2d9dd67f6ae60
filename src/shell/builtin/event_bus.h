// Page listeners of named events: which page callback hears which event.
// Used on the event-loop thread only.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel::shell::builtin {

struct Listener {
  std::uint32_t id = 0;
  std::uint64_t webview = 0;  // where the callback lives
  std::string event;
  std::uint32_t handler = 0;  // the page's callback id
};

// Event names are non-empty and made of ASCII letters, digits, "-", "/", ":"
// and "_", so that they read the same everywhere they are written.
std::expected<void, std::string> check_event_name(std::string_view name);

class EventBus {
 public:
  std::uint32_t listen(std::uint64_t webview, std::string event, std::uint32_t handler);
  // Only the web view that registered a listener takes it away; an id that is
  // not (or no longer) there is no error.
  void unlisten(std::uint64_t webview, std::string_view event, std::uint32_t id);
  // A page that goes away (or navigates) takes its callbacks with it.
  void forget_webview(std::uint64_t webview);

  // Every listener of `event`, in the order they were registered.
  std::vector<Listener> listeners_of(std::string_view event) const;

  std::size_t size() const { return listeners_.size(); }

 private:
  std::vector<Listener> listeners_;
  std::uint32_t next_ = 1;
};

}  // namespace vantrel::shell::builtin
