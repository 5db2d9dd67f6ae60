// The well-known directories, from the XDG base directories and the user's
// user-dirs.dirs, as the desktop and its other programs find them.
#pragma once

#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace vantrel::shell::builtin {

// What the directories are computed from; the shell fills it from the process,
// tests from a table.
struct DirectoryContext {
  std::function<std::optional<std::string>(std::string_view name)> environment;
  std::function<std::optional<std::string>(const std::string& path)> read_file;
  std::string app_identifier;  // the application's own folders are named after it
  std::string executable;      // the running executable's path
};

DirectoryContext process_directory_context(std::string app_identifier);

// The names a page asks for, in the order a list of them is shown.
std::span<const std::string_view> directory_names();

// The directory, or the text of why there is none ("unknown directory `x`", or a
// user directory that the user's settings do not name).
std::expected<std::string, std::string> well_known_directory(std::string_view name, const DirectoryContext& context);

}  // namespace vantrel::shell::builtin
