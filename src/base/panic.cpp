/*
 * Writes a panic report to standard error that names the calling thread and the source position,
 * then ends the process with code 101. It exits through std::_Exit, which skips atexit handlers
 * and static destructors, so stderr is flushed by hand first.
 */
#include "base/panic.h"

#include <pthread.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace vantrel::base {

void panic(std::string_view message, std::source_location where) {
  char name[32] = "?";
  pthread_getname_np(pthread_self(), name, sizeof name);
  std::string report = "thread '" + std::string(name) + "' panicked at " + where.file_name() + ":" +
                       std::to_string(where.line()) + ":" + std::to_string(where.column()) + ":\n" +
                       std::string(message) + "\n";
  std::fwrite(report.data(), 1, report.size(), stderr);
  std::fflush(stderr);
  std::_Exit(kStartupFailureExitCode);
}

}  // namespace vantrel::base
