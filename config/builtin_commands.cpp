/*
 * Builds the string forms used by the permission tables and by command dispatch. These are
 * built-in command keys, allow and deny permission identifiers, and references to a group's
 * default set.
 */
#include "config/builtin_commands.h"

#include <algorithm>

namespace vantrel::config {

std::string builtin_command_key(std::string_view group, std::string_view command) {
  std::string key;
  key.reserve(kBuiltinPrefix.size() + group.size() + 1 + command.size());
  key += kBuiltinPrefix;
  key += group;
  key += kBuiltinSeparator;
  key += command;
  return key;
}

namespace {

std::string permission_id(std::string_view verb, std::string_view command) {
  std::string id(verb);
  id += '-';
  id += command;
  // Only the command part is rewritten, starting just past the verb and its hyphen; verb "allow"
  // with command "inner_size" gives "allow-inner-size", while a name without underscores stays as
  // it is.
  std::replace(id.begin() + static_cast<std::ptrdiff_t>(verb.size()) + 1, id.end(), '_', '-');
  return id;
}

}  // namespace

std::string allow_permission_id(std::string_view command) { return permission_id("allow", command); }
std::string deny_permission_id(std::string_view command) { return permission_id("deny", command); }

std::string default_set_reference(std::string_view group) {
  return std::string(group) + ":" + std::string(kDefaultSetName);
}

}  // namespace vantrel::config
