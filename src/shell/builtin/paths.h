// Path arithmetic on POSIX paths, purely on the text: nothing here looks at
// the file system, so ".." is taken away lexically and links are not followed.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace vantrel::shell::builtin {

// Separators collapsed, "." dropped, ".." taking away the segment before it
// (above the root it vanishes; above a relative start it stays); no trailing
// separator but on the root. The empty path is ".".
std::string normalize_path(std::string_view path);

// The segments joined with "/" and normalised; empty segments are skipped, no
// segment gives ".".
std::string join_paths(std::span<const std::string> segments);

// The segments taken as `cd` would take them, from `cwd`: the last absolute
// segment starts afresh. Always absolute and normalised.
std::string resolve_paths(std::span<const std::string> segments, std::string_view cwd);

// Everything before the last segment: "/a/b/c" gives "/a/b", "a" gives ".",
// "/" gives "/". Trailing separators do not count.
std::string path_dirname(std::string_view path);

// The last segment's extension with its dot (".gz" of "a.tar.gz"); none for
// "a", ".profile" or "..", and "." for "a.".
std::string path_extname(std::string_view path);

// The last segment, less `suffix` when it ends in it and is longer than it.
std::string path_basename(std::string_view path, std::optional<std::string_view> suffix = std::nullopt);

bool path_is_absolute(std::string_view path);

}  // namespace vantrel::shell::builtin
