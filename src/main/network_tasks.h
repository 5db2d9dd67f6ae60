// The bodies of the upload_image and api_fetch tasks. Each runs on a worker
// thread of the shared runtime, reads its own arguments and answers its call.
#pragma once

#include "shell/core/call.h"

namespace vantrel::main {

void run_upload_task(shell::InvokeCall call);
void run_fetch_task(shell::InvokeCall call);

}  // namespace vantrel::main
