// Owners of the WebKit boxed types the UI process holds.
#pragma once

#include <webkit2/webkit2.h>

#include "shell/core/glib_owner.h"

namespace vantrel::shell {

using OwnedUserScript = Owned<WebKitUserScript, webkit_user_script_unref>;
using OwnedApplicationInfo = Owned<WebKitApplicationInfo, webkit_application_info_unref>;

}  // namespace vantrel::shell
