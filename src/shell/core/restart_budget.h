// How often the page may be loaded again after its web process ended: a
// process that keeps dying (a crash at start, memory that runs out at once)
// is given up on instead of being restarted forever.
#pragma once

#include <chrono>
#include <deque>

namespace vantrel::shell {

class RestartBudget {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr int kMaxEnds = 3;
  static constexpr std::chrono::seconds kWindow{60};

  // Records one end of the process at `now`: false when it is the third
  // within a minute, and the page is not to be loaded again.
  bool allows_restart(Clock::time_point now);

 private:
  std::deque<Clock::time_point> ends_;
};

}  // namespace vantrel::shell
