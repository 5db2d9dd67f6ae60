/*
 * Drops ends at least a window old, records this one, and allows a restart while fewer than three
 * remain.
 */
#include "shell/core/restart_budget.h"

namespace vantrel::shell {

bool RestartBudget::allows_restart(Clock::time_point now) {
  while (!ends_.empty() && now - ends_.front() >= kWindow) ends_.pop_front();
  ends_.push_back(now);
  return ends_.size() < static_cast<std::size_t>(kMaxEnds);
}

}  // namespace vantrel::shell
