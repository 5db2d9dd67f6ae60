// The resources group: closing what the shell holds for a page.
#include "shell/builtin/answers.h"
#include "shell/builtin/dispatch.h"
#include "shell/builtin/state.h"

namespace vantrel::shell::builtin {
namespace {

BuiltinResult close(BuiltinCall& call) {
  auto rid = call.args.u32("rid");
  if (!rid) return fail(rid.error());
  if (auto closed = builtin_state(call.host).resources.close(*rid); !closed) return fail(closed.error());
  return JsonValue::null();
}

}  // namespace

void add_resource_commands(HandlerTable& table) { table.add("resources", "close", close); }

}  // namespace vantrel::shell::builtin
