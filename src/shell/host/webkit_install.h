// Whether WebKit's helper processes can be found, and the dialog shown when not.
#pragma once

#include <string>

namespace vantrel::shell {

// WebKit looks for its helper processes in WEBKIT_EXEC_PATH when that is set,
// else in the folder it was built with; the web view cannot start without them.
bool webkit_helpers_found();

// Blocks until the user dismisses it. Needs GTK initialised.
void show_missing_webkit_dialog();

inline constexpr const char* kMissingRuntimeText = "Could not find the webview runtime, make sure it is installed";

}  // namespace vantrel::shell
