#include "shell/core/task_runtime.h"

#include <pthread.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace vantrel::shell {
namespace {

// A pool that keeps a few warm workers and starts another whenever every worker
// is busy, so that a task that hangs (a stalled upload) never holds up the next.
class ElasticRuntime final : public TaskRuntime {
 public:
  explicit ElasticRuntime(unsigned warm) : warm_(warm) {}

  void spawn(std::function<void()> task) override {
    std::unique_lock lock(mutex_);
    queue_.push_back(std::move(task));
    if (idle_ > queue_.size() - 1) {
      wake_.notify_one();
      return;
    }
    ++threads_;
    lock.unlock();
    std::thread([this] { work(); }).detach();
  }

 private:
  void work() {
    pthread_setname_np(pthread_self(), "vantrel-task");
    std::unique_lock lock(mutex_);
    for (;;) {
      while (queue_.empty()) {
        ++idle_;
        bool woke = wake_.wait_for(lock, std::chrono::seconds(30), [this] { return !queue_.empty(); });
        --idle_;
        if (!woke && threads_ > warm_) {
          --threads_;
          return;
        }
      }
      auto task = std::move(queue_.front());
      queue_.pop_front();
      lock.unlock();
      task();
      task = nullptr;
      lock.lock();
    }
  }

  const unsigned warm_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> queue_;
  std::size_t idle_ = 0;
  unsigned threads_ = 0;
};

}  // namespace

TaskRuntime& shared_task_runtime() {
  // Never destroyed: its workers may still be running when the process exits.
  static TaskRuntime* runtime = new ElasticRuntime(std::max(2u, std::thread::hardware_concurrency()));
  return *runtime;
}

}  // namespace vantrel::shell
