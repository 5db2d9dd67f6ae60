// Vantrel: compresses images to WebP on the user's machine.
#include "config/packed_assets.h"
#include "main/dispatcher.h"
#include "main/startup.h"
#include "base/panic.h"
#include "shell/shell.h"

int main() {
  using namespace vantrel;
  auto builder = shell::Builder::with_defaults();
  builder.invoke_handler(main::invoke_handler);
  config::AppContext context = main::build_context_on_startup_thread(config::packed_assets());
  shell::ShellError error = std::move(builder).run(std::move(context));
  base::panic("error while running the application: " + error.message);
}
