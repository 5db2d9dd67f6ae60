/*
 * Runs the configuration build on a dedicated pthread with an 8 MiB stack and blocks until it
 * finishes. The thread takes ownership of a heap-allocated ThreadStart. It writes either the built
 * context or the exception text into a shared ResultSlot. The caller joins the thread, then moves
 * the context out, or ends the process when none was built.
 */
#include "main/startup.h"

#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <optional>
#include <string>

#include "base/panic.h"
#include "shell/bridge/bridge_script.h"

namespace vantrel::main {
namespace {

constexpr std::size_t kStartupStack = 8 * 1024 * 1024;
constexpr const char* kStartupThreadName = "config-builder";  // "creates the generated config"

// Shared by the first thread and the start-up thread; whichever lets go last frees it.
struct ResultSlot {
  // Filled only when build returned; its absence after the join is the sign that build failed.
  std::optional<config::AppContext> context;
  std::optional<std::string> panic_message;
};

struct ThreadStart {
  std::shared_ptr<ResultSlot> slot;
  config::PackedAssets assets;
  BuildContext build;
};

std::string system_error(int code) {
  return "Os { code: " + std::to_string(code) + ", message: \"" + std::strerror(code) + "\" }";
}

void report_thread_panic(const std::string& message) {
  std::string report = "thread '" + std::string(kStartupThreadName) +
                       "' panicked while creating the generated "
                       "configuration:\n" +
                       message + "\n";
  std::fwrite(report.data(), 1, report.size(), stderr);
}

void* context_thread_main(void* raw) {
  // Owning the block here frees it on every path the thread takes, including the exception paths.
  std::unique_ptr<ThreadStart> start(static_cast<ThreadStart*>(raw));
  pthread_setname_np(pthread_self(), kStartupThreadName);
  try {
    // Any exception from build is caught below, so none escapes the thread function.
    start->slot->context.emplace(start->build(start->assets));
  } catch (const std::exception& e) {
    report_thread_panic(e.what());
    start->slot->panic_message = e.what();
  } catch (...) {
    report_thread_panic("unknown panic payload");
    start->slot->panic_message = "unknown panic payload";
  }
  return nullptr;
}

}  // namespace

config::AppContext build_app_context(config::PackedAssets assets) {
  return config::build_context(assets, shell::global_script_bundle());
}

config::AppContext build_context_on_startup_thread(config::PackedAssets assets, BuildContext build) {
  auto slot = std::make_shared<ResultSlot>();
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, kStartupStack);
  pthread_t thread;
  auto* start = new ThreadStart{slot, assets, build};
  int rc = pthread_create(&thread, &attr, context_thread_main, start);
  pthread_attr_destroy(&attr);
  if (rc != 0) {
    // The thread never started, so ownership of the block stayed with the creator.
    delete start;
    base::panic("unable to create thread with 8MiB stack: " + system_error(rc));
  }
  // The join comes before the slot is read, so the thread's writes are complete by then.
  if (int joined = pthread_join(thread, nullptr); joined != 0)
    base::panic("failed to join on thread: " + std::string(std::strerror(joined)));
  // An empty context means build threw; the thread has already printed the report to stderr.
  if (!slot->context) {
    std::fputs("the generated configuration panicked during creation\n", stderr);
    std::fflush(stderr);
    // Leaves without running exit handlers or static destructors, after stderr has been flushed by
    // hand.
    std::_Exit(base::kStartupFailureExitCode);
  }
  return std::move(*slot->context);
}

}  // namespace vantrel::main
