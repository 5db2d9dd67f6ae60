// The desktop shell: window, event loop, web view, app-local origin, command
// bridge and task runtime, on GTK 3 and WebKitGTK. The program talks to it only
// through this header and the core's call.h and image_decoder.h; nothing here
// exposes GTK.
#pragma once

#include <expected>
#include <string>

#include "config/app_context.h"
#include "shell/core/call.h"
#include "shell/core/image_decoder.h"

namespace vantrel::shell {

// An error while building the application, handed back to the caller of run().
struct ShellError {
  std::string message;
};

class Builder {
 public:
  // The shell's defaults: a fresh invoke key for the first window (each later
  // window gets one of its own), and a command handler that takes no command.
  static Builder with_defaults();

  Builder& invoke_handler(InvokeHandler handler);
  // What the built-in image commands decode files with; without one they
  // decode nothing.
  Builder& image_decoder(ImageDecoder decoder);

  // Builds the application from the record and runs the event loop. Closing the
  // last window ends the process with exit code 0; a window or web view that
  // cannot be created ends it with exit code 101. Comes back only with an
  // error: while building the application, or, once the last window is
  // closed, when a page could not be kept showing. Success never returns.
  std::expected<void, ShellError> run(config::AppContext context) &&;

  const std::string& invoke_key() const { return invoke_key_; }

 private:
  Builder() = default;
  std::string invoke_key_;
  InvokeHandler handler_ = nullptr;
  ImageDecoder decoder_ = nullptr;
};

}  // namespace vantrel::shell
