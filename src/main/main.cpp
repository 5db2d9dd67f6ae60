// Vantrel: compresses images to WebP on the user's machine.
#include "config/packed_assets.h"
#include "main/dispatcher.h"
#include "main/startup.h"
#include "shell/panic.h"
#include "shell/shell.h"

int main() {
  using namespace vantrel;
  auto builder = shell::Builder::with_defaults();
  builder.invoke_handler(app::invoke_handler);
  config::AppContext context = app::build_context_on_startup_thread(config::packed_assets());
  shell::ShellError error = std::move(builder).run(std::move(context));
  shell::panic("error while running the application: " + error.message);
}
