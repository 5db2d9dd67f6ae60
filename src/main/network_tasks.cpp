#include "main/network_tasks.h"

#include <utility>

namespace vantrel::main {

// The cloud relay is not built yet: both commands are routed but refused.
void run_upload_task(shell::InvokeCall call) {
  shell::reject_call(std::move(call.responder), "upload_image is not available yet");
}

void run_fetch_task(shell::InvokeCall call) {
  shell::reject_call(std::move(call.responder), "api_fetch is not available yet");
}

}  // namespace vantrel::main
