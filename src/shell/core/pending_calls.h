// The calls of each web view that wait for their answer, so that when the
// page behind a view is gone (its web process died) they are let go at once.
// Used on the event-loop thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "shell/core/call.h"

namespace vantrel::shell {

class PendingCalls {
 public:
  void add(WebViewRef view, const std::shared_ptr<ResponseSlot>& slot);
  // Drops every call of the view still waiting; gives how many there were.
  std::size_t drop_all(WebViewRef view);

 private:
  struct ViewCalls {
    std::vector<std::weak_ptr<ResponseSlot>> slots;
    std::size_t prune_at = 64;
  };
  std::unordered_map<std::uint64_t, ViewCalls> views_;
};

}  // namespace vantrel::shell
