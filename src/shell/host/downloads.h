// Saving files through WebKit's download handling, as a browser does: into the
// user's download folder, under a free name, never over an existing file, and
// with a message to the user when a save fails. Internal to the GTK side.
#pragma once

#include <webkit2/webkit2.h>

namespace vantrel::shell {

// Every download of the context is saved this way.
void save_downloads_of(WebKitWebContext* context);

// The page followed a link to one of its in-memory results (a blob: address):
// saves it under the link's download name, as a download of its own rather
// than as a navigation, so that each of several quick clicks saves its file.
void save_link_target(WebKitWebView* view, const char* uri);

}  // namespace vantrel::shell
