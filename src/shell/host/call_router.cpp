// Where every call goes once the transport has read it and checked its key:
// the access check, then the shell's own handler of a built-in command or the
// program's handler of a plain name.
#include <string>
#include <utility>

#include "config/builtin_commands.h"
#include "shell/builtin/dispatch.h"
#include "shell/builtin/window_parts.h"
#include "shell/host/application.h"

namespace vantrel::shell {

std::uint64_t CallRouter::webview_id(WebKitWebView* view) { return builtin::webview_id(app_.webviews, view); }

PendingCalls& CallRouter::pending_calls() { return app_.pending_calls; }

void CallRouter::take(CallSource source, std::string command, InvokeArgs args, CallResponder responder) {
  // The labels and the address come from the web view itself, not from
  // anything the page sends.
  const char* uri = source.webview ? webkit_web_view_get_uri(source.webview) : nullptr;
  const CallOrigin origin{source.local_page, uri ? std::string_view(uri) : std::string_view(),
                          builtin::widget_label(GTK_WIDGET(builtin::window_of(source.webview))),
                          builtin::widget_label(source.webview ? GTK_WIDGET(source.webview) : nullptr)};
  auto admitted = app_.permission_check.admit(command, origin);
  if (!admitted) {
    reject_call(std::move(responder), admitted.error());
    return;
  }

  if (config::is_builtin_key(command)) {
    builtin::run_builtin(&app_.builtins, source.webview, command, args, std::move(responder), admitted->access);
    return;
  }

  // The shell keeps its own copy of the responder and the name, for refusing a
  // call that the handler declines.
  CallResponder own = responder;
  InvokeCall call;
  call.message.webview = responder.webview;
  call.message.command = std::move(command);
  call.message.args = std::move(args);
  call.responder = std::move(responder);
  call.access = std::move(admitted->access);
  bool taken = app_.handler && app_.handler(std::move(call));
  if (taken) return;
  const std::string text = "Command " + own.command + " not found";
  reject_call(std::move(own), text);
}

void connect_command_bridge(Application* app) {
  for (auto& [id, view] : app->webviews) connect_command_bridge(view, app->router);
}

}  // namespace vantrel::shell
