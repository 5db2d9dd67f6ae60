// The event group: the shell's event bus between pages.
#include <string>

#include "shell/builtin/answers.h"
#include "shell/builtin/dispatch.h"
#include "shell/builtin/page_channel.h"
#include "shell/builtin/state.h"
#include "shell/builtin/window_parts.h"

namespace vantrel::shell::builtin {
namespace {

// Hands {"event","id","payload"} to every listener that `reaches` lets through.
template <class Filter>
void deliver(Host* host, const std::string& event, const JsonValue& payload, Filter reaches) {
  // The loop runs over the copy that listeners_of returns, in registration order.
  BuiltinState& state = builtin_state(host);
  for (const Listener& listener : state.events.listeners_of(event)) {
    if (!reaches(listener)) continue;
    // The payload is copied into each message, and "id" is the listener id that listen answered,
    // not the page's handler id.
    JsonValue message = JsonValue::object(
        {{"event", JsonValue::string(event)}, {"id", JsonValue::unsigned_integer(listener.id)}, {"payload", payload}});
    // The message is addressed by the listener's web view, that view's current page as
    // current_page reports it, and the page's callback id.
    send_to_page(host, PageCallback{listener.webview, current_page(host, listener.webview), listener.handler}, message);
  }
}

BuiltinResult emit(BuiltinCall& call) {
  auto event = call.args.text("event");
  if (!event) return fail(event.error());
  auto payload = call.args.value("payload");
  if (!payload) return fail(payload.error());
  // All arguments are read before the name is checked, so a missing argument is reported ahead of
  // a bad name.
  if (auto valid = check_event_name(*event); !valid) return fail(valid.error());
  // The filter lets everything through, so every listener of the event is reached, in every web
  // view, the caller's included.
  deliver(call.host, *event, *payload, [](const Listener&) { return true; });
  return JsonValue::null();
}

// The target is a label: of the listener's web view or of its window.
BuiltinResult emit_to(BuiltinCall& call) {
  auto target = call.args.text("target");
  if (!target) return fail(target.error());
  auto event = call.args.text("event");
  if (!event) return fail(event.error());
  auto payload = call.args.value("payload");
  if (!payload) return fail(payload.error());
  if (auto valid = check_event_name(*event); !valid) return fail(valid.error());
  Host* host = call.host;
  // A listener matches when the label of its web view or of that view's window equals the target;
  // a listener whose view is no longer in the host's list is skipped.
  deliver(host, *event, *payload, [&](const Listener& listener) {
    WebKitWebView* view = find_webview(host->webviews, listener.webview);
    if (!view) return false;
    return widget_label(GTK_WIDGET(view)) == *target || widget_label(GTK_WIDGET(window_of(view))) == *target;
  });
  return JsonValue::null();
}

BuiltinResult listen(BuiltinCall& call) {
  auto event = call.args.text("event");
  if (!event) return fail(event.error());
  auto handler = call.args.u32("handler");
  if (!handler) return fail(handler.error());
  if (auto valid = check_event_name(*event); !valid) return fail(valid.error());
  // The answer is the new listener's id, which the page must pass back to unlisten.
  return JsonValue::unsigned_integer(builtin_state(call.host).events.listen(call.webview_id, *event, *handler));
}

BuiltinResult unlisten(BuiltinCall& call) {
  auto event = call.args.text("event");
  if (!event) return fail(event.error());
  auto id = call.args.u32("id");
  if (!id) return fail(id.error());
  // The event name is not checked here; an id that does not match is simply ignored and the answer
  // is still null.
  builtin_state(call.host).events.unlisten(call.webview_id, *event, *id);
  return JsonValue::null();
}

}  // namespace

void add_event_commands(HandlerTable& table) {
  table.add("event", "emit", emit);
  table.add("event", "emit_to", emit_to);
  table.add("event", "listen", listen);
  table.add("event", "unlisten", unlisten);
}

}  // namespace vantrel::shell::builtin
