// The application group: what the running application is.
#include <cstdlib>
#include <string>

#include "config/version.h"
#include "shell/builtin/answers.h"
#include "shell/builtin/bundle_kind.h"
#include "shell/builtin/dispatch.h"
#include "shell/builtin/event_bus.h"
#include "shell/builtin/state.h"

namespace vantrel::shell::builtin {
namespace {

// A value the configuration leaves unset answers null rather than an empty text.
JsonValue optional_text(const std::optional<std::string>& text) {
  return text ? JsonValue::string(*text) : JsonValue::null();
}

BuiltinResult name(BuiltinCall& call) { return optional_text(call.host->context.config.product_name); }

BuiltinResult version(BuiltinCall& call) { return optional_text(call.host->context.config.version); }

BuiltinResult identifier(BuiltinCall& call) { return text_json(call.host->context.config.identifier); }

// The environment is read anew on each call; the answer is "appimage", "flatpak", "snap" or null.
BuiltinResult bundle(BuiltinCall&) {
  auto kind = bundle_kind([](std::string_view variable) -> std::optional<std::string> {
    const char* value = std::getenv(std::string(variable).c_str());
    return value ? std::optional<std::string>(value) : std::nullopt;
  });
  return optional_text(kind);
}

// The shell is this project's own and carries its version.
BuiltinResult shell_version(BuiltinCall&) { return text_json(VANTREL_VERSION_TEXT); }

// Answers true unconditionally.
BuiltinResult multiple_windows(BuiltinCall&) { return JsonValue::boolean(true); }

// Application events are the shell's to raise; on this platform it raises
// none, so a listener stays registered until it is removed or its page goes.
BuiltinResult register_listener(BuiltinCall& call) {
  // Both arguments are read before the name is checked, so a missing or malformed handler is
  // reported even when the event name is also bad.
  auto event = call.args.text("event");
  if (!event) return fail(event.error());
  auto handler = call.args.u32("handler");
  if (!handler) return fail(handler.error());
  if (auto valid = check_event_name(*event); !valid) return fail(valid.error());
  // The listener is recorded under the calling webview, and the id that listen hands out is the
  // answer the page later passes to remove_listener.
  const std::uint32_t id = builtin_state(call.host).app_listeners.listen(call.webview_id, *event, *handler);
  return JsonValue::unsigned_integer(id);
}

BuiltinResult remove_listener(BuiltinCall& call) {
  auto event = call.args.text("event");
  if (!event) return fail(event.error());
  auto id = call.args.u32("id");
  if (!id) return fail(id.error());
  // The event name is not checked here, and once both arguments are read the call answers null in
  // every case.
  builtin_state(call.host).app_listeners.unlisten(call.webview_id, *event, *id);
  return JsonValue::null();
}

}  // namespace

// Registers the commands under the "app" group; the second name is the one a call must give, so
// "bundle_kind" is served by bundle.
void add_app_commands(HandlerTable& table) {
  table.add("app", "name", name);
  table.add("app", "version", version);
  table.add("app", "identifier", identifier);
  table.add("app", "bundle_kind", bundle);
  table.add("app", "shell_version", shell_version);
  table.add("app", "supports_multiple_windows", multiple_windows);
  table.add("app", "register_listener", register_listener);
  table.add("app", "remove_listener", remove_listener);
}

}  // namespace vantrel::shell::builtin
