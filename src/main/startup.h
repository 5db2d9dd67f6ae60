// Building the configuration on a start-up thread of its own.
#pragma once

#include "config/app_context.h"

namespace vantrel::main {

using BuildContext = config::AppContext (*)(config::PackedAssets assets);

// The program's own build: the record with the shell's global script bundle.
config::AppContext build_app_context(config::PackedAssets assets);

// Runs `build` on a named thread with an 8 MiB stack and waits for it. Every
// failure ends the process with exit code 101: the thread cannot be created or
// joined, or `build` throws (the start-up thread's panic).
config::AppContext build_context_on_startup_thread(config::PackedAssets assets, BuildContext build = build_app_context);

}  // namespace vantrel::main
