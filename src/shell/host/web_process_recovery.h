// A window whose web process ends (killed, crashed, out of memory) shows its
// page again, as after a start; one whose process keeps ending is closed
// with a message. Internal to the GTK side of the shell.
#pragma once

#include <string>

#include "shell/host/application.h"

namespace vantrel::shell {

void recover_ended_web_processes(Application* app, WebKitWebView* view, std::string page_url);

}  // namespace vantrel::shell
