// Where every call goes once the transport has read it and checked its key.
#include <string>
#include <utility>

#include "shell/application.h"

namespace vantrel::shell {

void route_call(Application* app, CallSource source, std::string command, InvokeArgs args,
                CallResponder responder) {
  // The program's commands are in no permission table: from any page but the
  // packed one they are refused.
  if (!source.local_page) {
    reject_call(std::move(responder), "Command " + command + " not allowed by ACL");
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
  bool taken = app->handler && app->handler(std::move(call));
  if (!taken) reject_call(std::move(own), "Command " + own.command + " not found");
}

}  // namespace vantrel::shell
