// The one handler of the page's commands: compress_image, upload_image and
// api_fetch. Keeps no state; every call is independent.
#pragma once

#include "shell/core/call.h"

namespace vantrel::main {

// True when the name is one of the three commands: the call has been answered
// (compress_image) or its task will answer it. False for any other name: the
// call is released unanswered and the shell refuses it.
bool invoke_handler(shell::InvokeCall call);

// The call-once form the shell may hold; does exactly what invoke_handler does.
bool invoke_handler_entry(shell::InvokeCall call);

// Move the call into a task on the shell's shared runtime; the task answers it.
void spawn_upload_task(shell::InvokeCall call);
void spawn_fetch_task(shell::InvokeCall call);

}  // namespace vantrel::main
