// The shell's asynchronous task runtime: worker threads for tasks that must not
// hold the event-loop thread. Created on first use, lives until the process ends.
#pragma once

#include <functional>

namespace vantrel::shell {

class TaskRuntime {
 public:
  virtual ~TaskRuntime() = default;
  // Runs the task on a worker thread. A task that never ends never delays
  // another: when no worker is idle, a new one is started.
  virtual void spawn(std::function<void()> task) = 0;
};

// The one runtime of the process, made under a one-time initialisation.
TaskRuntime& shared_task_runtime();

}  // namespace vantrel::shell
