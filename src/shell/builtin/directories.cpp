/*
 * Resolves the named directories a page can ask for, following the XDG base-directory variables
 * with fallbacks under HOME, and the user's user-dirs.dirs file. Every lookup goes through a
 * DirectoryContext, whose environment lookup, file reader, application identifier and executable
 * path process_directory_context fills from the running process, so a test can pass its own.
 * well_known_directory picks the rule for a name and answers a normalized path or an error text.
 */
#include "shell/builtin/directories.h"

#include <unistd.h>

#include <array>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "shell/builtin/paths.h"

namespace vantrel::shell::builtin {
namespace {

// Each of these 23 names has a branch in well_known_directory; directory_names hands the list out
// as it stands.
constexpr std::array<std::string_view, 23> kNames = {
    "home",     "config",   "data",       "local_data", "cache",          "runtime",   "temp",   "executable",
    "font",     "desktop",  "document",   "download",   "audio",          "picture",   "video",  "public",
    "template", "resource", "app_config", "app_data",   "app_local_data", "app_cache", "app_log"};

std::optional<std::string> absolute_variable(const DirectoryContext& context, std::string_view name) {
  // The base-directory rules ignore relative values.
  auto value = context.environment(name);
  // An unset or relative value counts as unset, so XDG_CONFIG_HOME=conf falls back like an unset
  // one.
  if (value && path_is_absolute(*value)) return normalize_path(*value);
  return std::nullopt;
}

std::expected<std::string, std::string> home(const DirectoryContext& context) {
  if (auto value = absolute_variable(context, "HOME")) return *value;
  return std::unexpected(std::string("no home directory is known: HOME is not set"));
}

// $VARIABLE, else the fallback under the home directory.
std::expected<std::string, std::string> base_directory(const DirectoryContext& context, std::string_view variable,
                                                       std::string_view under_home) {
  // With XDG_CONFIG_HOME unset and HOME=/home/u, config joins /home/u and ".config"; without a
  // usable HOME the home error passes through.
  if (auto value = absolute_variable(context, variable)) return *value;
  auto h = home(context);
  if (!h) return h;
  const std::string parts[] = {*h, std::string(under_home)};
  return join_paths(parts);
}

// One XDG_<NAME>_DIR="..." line of user-dirs.dirs; the value is absolute or
// starts with $HOME, as the file's own rules say.
std::optional<std::string> user_directory(const DirectoryContext& context, std::string_view entry) {
  // user-dirs.dirs sits in the config directory, found by the same rule; a missing config
  // directory or unreadable file gives nothing, the same as a missing entry.
  auto config = base_directory(context, "XDG_CONFIG_HOME", ".config");
  if (!config) return std::nullopt;
  auto text = context.read_file(*config + "/user-dirs.dirs");
  if (!text) return std::nullopt;
  const std::string wanted = "XDG_" + std::string(entry) + "_DIR=";
  std::istringstream lines(*text);
  std::string line;
  std::optional<std::string> found;
  // Every line is read and each valid match overwrites the one before, so the last valid line for
  // the entry wins.
  while (std::getline(lines, line)) {
    std::string_view rest(line);
    while (!rest.empty() && (rest.front() == ' ' || rest.front() == '\t')) rest.remove_prefix(1);
    if (!rest.starts_with(wanted)) continue;
    rest.remove_prefix(wanted.size());
    // The value runs from the opening quote to the next one; no escapes are read, and an unquoted
    // value is skipped.
    if (rest.size() < 2 || rest.front() != '"') continue;
    const std::size_t close = rest.find('"', 1);
    if (close == std::string_view::npos) continue;
    std::string_view value = rest.substr(1, close - 1);
    // "$HOME/Music" becomes the home directory plus "/Music", bare "$HOME" is home itself, and
    // "$HOMEx" is skipped since the next character must be "/".
    if (value.starts_with("$HOME")) {
      auto h = home(context);
      if (!h) continue;
      value.remove_prefix(5);
      if (!value.empty() && value.front() != '/') continue;
      found = normalize_path(*h + std::string(value));
    } else if (path_is_absolute(value)) {
      found = normalize_path(value);
    }
  }
  return found;
}

std::expected<std::string, std::string> named_user_directory(const DirectoryContext& context, std::string_view name,
                                                             std::string_view entry) {
  if (auto found = user_directory(context, entry)) return *found;
  // The desktop has a fall-back of its own; the other folders exist only when named.
  if (entry == "DESKTOP") {
    auto h = home(context);
    if (!h) return h;
    return normalize_path(*h + "/Desktop");
  }
  return std::unexpected("no " + std::string(name) + " directory is set in the user's user-dirs.dirs");
}

std::expected<std::string, std::string> app_directory(std::expected<std::string, std::string> base,
                                                      const DirectoryContext& context, std::string_view below = {}) {
  // The base's error passes through unchanged; otherwise the identifier and the optional last part
  // are joined below it.
  if (!base) return base;
  const std::string parts[] = {*base, context.app_identifier, std::string(below)};
  return join_paths(parts);
}

}  // namespace

DirectoryContext process_directory_context(std::string app_identifier) {
  DirectoryContext context;
  context.environment = [](std::string_view name) -> std::optional<std::string> {
    const char* value = std::getenv(std::string(name).c_str());
    if (!value) return std::nullopt;
    return std::string(value);
  };
  context.read_file = [](const std::string& path) -> std::optional<std::string> {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  };
  context.app_identifier = std::move(app_identifier);
  char buffer[4096];
  // readlink adds no terminating zero, so the length it returns bounds the copy; on failure
  // executable stays empty and "resource" later fails.
  const ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (n > 0) context.executable.assign(buffer, static_cast<std::size_t>(n));
  return context;
}

std::span<const std::string_view> directory_names() { return kNames; }

std::expected<std::string, std::string> well_known_directory(std::string_view name, const DirectoryContext& context) {
  if (name == "home") return home(context);
  if (name == "config") return base_directory(context, "XDG_CONFIG_HOME", ".config");
  // "data" and "local_data" resolve the same, as do "app_data" and "app_local_data" below.
  if (name == "data" || name == "local_data") return base_directory(context, "XDG_DATA_HOME", ".local/share");
  if (name == "cache") return base_directory(context, "XDG_CACHE_HOME", ".cache");
  // "executable" is XDG_BIN_HOME, else .local/bin under home.
  if (name == "executable") return base_directory(context, "XDG_BIN_HOME", ".local/bin");
  if (name == "font") {
    auto data = base_directory(context, "XDG_DATA_HOME", ".local/share");
    if (!data) return data;
    return normalize_path(*data + "/fonts");
  }
  // The runtime directory has no fallback, while temp falls back to /tmp when TMPDIR is unset or
  // relative.
  if (name == "runtime") {
    if (auto value = absolute_variable(context, "XDG_RUNTIME_DIR")) return *value;
    return std::unexpected(std::string("no runtime directory is known: XDG_RUNTIME_DIR is not set"));
  }
  if (name == "temp") {
    if (auto value = absolute_variable(context, "TMPDIR")) return *value;
    return std::string("/tmp");
  }
  if (name == "desktop") return named_user_directory(context, name, "DESKTOP");
  if (name == "document") return named_user_directory(context, name, "DOCUMENTS");
  if (name == "download") return named_user_directory(context, name, "DOWNLOAD");
  if (name == "audio") return named_user_directory(context, name, "MUSIC");
  if (name == "picture") return named_user_directory(context, name, "PICTURES");
  if (name == "video") return named_user_directory(context, name, "VIDEOS");
  if (name == "public") return named_user_directory(context, name, "PUBLICSHARE");
  if (name == "template") return named_user_directory(context, name, "TEMPLATES");
  if (name == "resource") {
    // The page and its assets are packed into the executable: its folder is
    // where the application's resources are.
    if (context.executable.empty()) return std::unexpected(std::string("the executable's path is not known"));
    return path_dirname(context.executable);
  }
  if (name == "app_config") return app_directory(base_directory(context, "XDG_CONFIG_HOME", ".config"), context);
  if (name == "app_data" || name == "app_local_data")
    return app_directory(base_directory(context, "XDG_DATA_HOME", ".local/share"), context);
  if (name == "app_cache") return app_directory(base_directory(context, "XDG_CACHE_HOME", ".cache"), context);
  // Logs go one level deeper than the other app folders: the state base, the identifier, then
  // "logs".
  if (name == "app_log")
    return app_directory(base_directory(context, "XDG_STATE_HOME", ".local/state"), context, "logs");
  // Only names outside kNames end here.
  return std::unexpected("unknown directory `" + std::string(name) + "`");
}

}  // namespace vantrel::shell::builtin
