// Vantrel: compresses images to WebP on the user's machine.
#include "base/panic.h"
#include "config/packed_assets.h"
#include "main/dispatcher.h"
#include "main/image_decoder.h"
#include "main/startup.h"
#include "shell/host/shell.h"

int main() {
  namespace vm = vantrel::main;
  auto builder = vantrel::shell::Builder::with_defaults();
  builder.invoke_handler(vm::invoke_handler);
  builder.image_decoder(vm::decode_image);
  vantrel::config::AppContext context = vm::build_context_on_startup_thread(vantrel::config::packed_assets());
  // Running comes back only with an error; the process ends inside the loop.
  auto ran = std::move(builder).run(std::move(context));
  vantrel::base::panic("error while running the application: " + ran.error().message);
}
