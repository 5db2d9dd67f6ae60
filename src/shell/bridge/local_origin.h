// The app-local origin, which serves the packed page, and the one check of
// whether a document is on it. Both processes of the bridge use it: the app
// and the web-process extension; no GLib here.
#pragma once

#include <string_view>

namespace vantrel::shell {

inline constexpr const char* kLocalOrigin = "vantrel://localhost";

// Whether `url` is a document of `origin`: the origin, then its path. Nothing
// is on an empty origin.
bool on_origin(std::string_view url, std::string_view origin);

inline bool on_local_origin(std::string_view url) { return on_origin(url, kLocalOrigin); }

}  // namespace vantrel::shell
