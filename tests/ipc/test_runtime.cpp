// A stand-in for the shell's task runtime where the shell library is not
// built: one thread per task.
#include <thread>

#include "shell/runtime.h"

namespace vantrel::shell {
namespace {

class ThreadPerTask final : public TaskRuntime {
 public:
  void spawn(std::function<void()> task) override { std::thread(std::move(task)).detach(); }
};

}  // namespace

TaskRuntime& shared_runtime() {
  static ThreadPerTask runtime;
  return runtime;
}

}  // namespace vantrel::shell
