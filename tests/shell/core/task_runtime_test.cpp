/*
 * Checks shared_task_runtime().spawn in two ways: a new task still runs while many earlier tasks
 * are blocked, and each of many spawned tasks runs exactly once. Each test waits at most 30
 * seconds for its result.
 */
#include "shell/core/task_runtime.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <set>
#include <thread>

namespace vantrel::shell {
namespace {

using namespace std::chrono_literals;

TEST(TaskRuntime, HungTasksNeverHoldUpTheNext) {
  // More hung tasks than any fixed pool of this machine would have workers.
  std::promise<void> release;
  std::shared_future<void> gate = release.get_future().share();
  // There are twice the hardware threads plus four blocked tasks, all waiting on one shared future
  // that is released only at the end, so the next task can run only if blocked tasks do not use up
  // every worker.
  unsigned hung = std::thread::hardware_concurrency() * 2 + 4;
  for (unsigned i = 0; i < hung; ++i) shared_task_runtime().spawn([gate] { gate.wait(); });

  std::promise<std::thread::id> ran;
  auto done = ran.get_future();
  shared_task_runtime().spawn([&ran] { ran.set_value(std::this_thread::get_id()); });
  ASSERT_EQ(done.wait_for(30s), std::future_status::ready);
  // The task ran on another thread, not inline on the test thread inside spawn.
  EXPECT_NE(done.get(), std::this_thread::get_id());
  release.set_value();
}

TEST(TaskRuntime, RunsEveryTaskOnce) {
  std::atomic<int> count{0};
  std::mutex m;
  std::set<int> seen;
  std::promise<void> all;
  constexpr int kTasks = 200;
  for (int i = 0; i < kTasks; ++i)
    shared_task_runtime().spawn([&, i] {
      {
        std::lock_guard lock(m);
        seen.insert(i);
      }
      // The increment that reaches kTasks fulfils the promise; if any task ran twice, the count
      // would reach kTasks while seen still lacked some index.
      if (++count == kTasks) all.set_value();
    });
  ASSERT_EQ(all.get_future().wait_for(30s), std::future_status::ready);
  EXPECT_EQ(seen.size(), static_cast<std::size_t>(kTasks));
}

}  // namespace
}  // namespace vantrel::shell
