// The path group: well-known directories and path arithmetic.
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "shell/builtin/answers.h"
#include "shell/builtin/directories.h"
#include "shell/builtin/dispatch.h"
#include "shell/builtin/paths.h"
#include "shell/builtin/state.h"

namespace vantrel::shell::builtin {
namespace {

// Starts at 4096 bytes and doubles while getcwd reports ERANGE; any other failure gives "/".
std::string current_directory() {
  std::vector<char> buffer(4096);
  while (getcwd(buffer.data(), buffer.size()) == nullptr) {
    if (errno != ERANGE) return "/";
    buffer.resize(buffer.size() * 2);
  }
  return buffer.data();
}

BuiltinResult resolve_directory(BuiltinCall& call) {
  auto name = call.args.text("directory");
  if (!name) return fail(name.error());
  auto below = call.args.optional_text("path");
  if (!below) return fail(below.error());
  auto directory = well_known_directory(*name, builtin_state(call.host).directories);
  if (!directory) return fail(directory.error());
  // Without `path`, the directory alone is the answer.
  if (!*below) return text_json(*directory);
  // Joined, not resolved: an absolute `path` stays below the directory.
  const std::string parts[] = {*directory, **below};
  return text_json(join_paths(parts));
}

BuiltinResult resolve(BuiltinCall& call) {
  auto paths = call.args.text_list("paths");
  if (!paths) return fail(paths.error());
  // Relative paths resolve against the process's working directory, read anew on each call.
  return text_json(resolve_paths(*paths, current_directory()));
}

BuiltinResult normalize(BuiltinCall& call) {
  auto path = call.args.text("path");
  if (!path) return fail(path.error());
  return text_json(normalize_path(*path));
}

BuiltinResult join(BuiltinCall& call) {
  auto paths = call.args.text_list("paths");
  if (!paths) return fail(paths.error());
  return text_json(join_paths(*paths));
}

BuiltinResult dirname(BuiltinCall& call) {
  auto path = call.args.text("path");
  if (!path) return fail(path.error());
  return text_json(path_dirname(*path));
}

BuiltinResult extname(BuiltinCall& call) {
  auto path = call.args.text("path");
  if (!path) return fail(path.error());
  return text_json(path_extname(*path));
}

BuiltinResult basename(BuiltinCall& call) {
  auto path = call.args.text("path");
  if (!path) return fail(path.error());
  auto suffix = call.args.optional_text("ext");
  if (!suffix) return fail(suffix.error());
  // The suffix is passed only when the call gives one.
  return text_json(*suffix ? path_basename(*path, **suffix) : path_basename(*path));
}

BuiltinResult is_absolute(BuiltinCall& call) {
  auto path = call.args.text("path");
  if (!path) return fail(path.error());
  return JsonValue::boolean(path_is_absolute(*path));
}

}  // namespace

// Registers each path command under the "path" group.
void add_path_commands(HandlerTable& table) {
  table.add("path", "resolve_directory", resolve_directory);
  table.add("path", "resolve", resolve);
  table.add("path", "normalize", normalize);
  table.add("path", "join", join);
  table.add("path", "dirname", dirname);
  table.add("path", "extname", extname);
  table.add("path", "basename", basename);
  table.add("path", "is_absolute", is_absolute);
}

}  // namespace vantrel::shell::builtin
