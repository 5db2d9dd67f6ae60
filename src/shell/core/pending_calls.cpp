#include "shell/core/pending_calls.h"

#include <algorithm>

namespace vantrel::shell {

void PendingCalls::add(WebViewRef view, const std::shared_ptr<ResponseSlot>& slot) {
  ViewCalls& calls = views_[view.id];
  // Answered calls leave expired entries; sweeping when the list has doubled
  // keeps adding constant on average.
  if (calls.slots.size() >= calls.prune_at) {
    std::erase_if(calls.slots, [](const auto& weak) { return weak.expired(); });
    calls.prune_at = std::max<std::size_t>(64, 2 * calls.slots.size());
  }
  calls.slots.push_back(slot);
}

std::size_t PendingCalls::drop_all(WebViewRef view) {
  auto found = views_.find(view.id);
  if (found == views_.end()) return 0;
  std::vector<std::weak_ptr<ResponseSlot>> slots = std::move(found->second.slots);
  views_.erase(found);
  std::size_t dropped = 0;
  for (const auto& weak : slots)
    if (auto slot = weak.lock(); slot && drop_call(*slot)) ++dropped;
  return dropped;
}

}  // namespace vantrel::shell
