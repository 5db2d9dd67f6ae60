// Files dragged from another program onto the packed page. WebKitGTK no longer
// hands the files of such a drop to a page, so the shell takes these drops on
// the web view itself: it asks the source for its URI list, and raises the
// page's own drop event at the drop point with the files in its DataTransfer,
// each with its name, type and size, its contents read from the app-local
// origin only when the page reads them. Every other drag (text,
// links, drags that start in the page, any drag over another page) stays
// WebKit's, and so do the enter, over and leave events of all drags. Internal
// to the GTK side of the shell.
#pragma once

#include <webkit2/webkit2.h>

#include <string_view>

namespace vantrel::shell {

// Where the page reads a dropped file: this path on the app-local origin and
// the file's token, good while the page that got the drop is shown.
inline constexpr std::string_view kDroppedFilePath = "/.vantrel/dropped/";

// Takes drops of files from other programs on `view`; call once, right after
// the view is made.
void accept_file_drops(WebKitWebView* view);

// Answers the page's request for a dropped file when the request's path is
// under kDroppedFilePath, and tells whether it was.
bool answer_dropped_file(WebKitURISchemeRequest* request);

}  // namespace vantrel::shell
