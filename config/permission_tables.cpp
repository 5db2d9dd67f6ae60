/*
 * Builds the permission tables from the built-in command catalogue. The core manifest's default
 * set references each group's default set, and each group manifest holds an allow and a deny
 * permission per command. The allowed table maps each granted command's key to one rule for local
 * pages in the main window, and every other table stays empty.
 */
#include "config/permission_tables.h"

#include <algorithm>
#include <utility>

#include "config/builtin_commands.h"

namespace vantrel::config {
namespace {

GroupManifest core_manifest() {
  GroupManifest core;
  core.default_set.identifier = std::string(kDefaultSetName);
  // References follow kCoreDefaultOrder, so the first is "path:default".
  for (std::string_view group : kCoreDefaultOrder) core.default_set.permissions.push_back(default_set_reference(group));
  return core;
}

// Two permissions per command, an allow and a deny, inserted in identifier
// order; the default set lists the allow permissions of the granted commands.
GroupManifest group_manifest(const BuiltinGroup& group) {
  std::vector<GroupPermission> permissions;
  permissions.reserve(group.commands.size() * 2);
  for (const BuiltinCommand& command : group.commands) {
    GroupPermission allow;
    allow.identifier = allow_permission_id(command.name);
    allow.allowed_commands = {std::string(command.name)};
    permissions.push_back(std::move(allow));
    GroupPermission deny;
    deny.identifier = deny_permission_id(command.name);
    deny.denied_commands = {std::string(command.name)};
    permissions.push_back(std::move(deny));
  }
  // Sorting lets each insert below land at the map's end, where the end hint makes it cheap. All
  // "allow-" identifiers then precede all "deny-" ones.
  std::sort(permissions.begin(), permissions.end(),
            [](const GroupPermission& a, const GroupPermission& b) { return a.identifier < b.identifier; });

  GroupManifest manifest;
  for (GroupPermission& permission : permissions) {
    std::string id = permission.identifier;
    // The key is copied before the permission is moved, since moving first would leave the
    // identifier unspecified.
    manifest.permissions.emplace_hint(manifest.permissions.end(), std::move(id), std::move(permission));
  }
  manifest.default_set.identifier = std::string(kDefaultSetName);
  for (const BuiltinCommand& command : group.commands)
    if (command.granted) manifest.default_set.permissions.push_back(allow_permission_id(command.name));
  return manifest;
}

// The one rule every granted command has: local pages in the window "main".
AccessRule main_window_rule() {
  AccessRule rule;
  rule.origin = LocalOrigin{};
  rule.window_patterns = {std::string(kMainWindowLabel)};
  return rule;
}

}  // namespace

PermissionTables build_permission_tables() {
  PermissionTables tables;
  tables.manifests.emplace(std::string(kCoreGroup), core_manifest());
  for (const BuiltinGroup& group : kBuiltinGroups)
    tables.manifests.emplace(std::string(group.name), group_manifest(group));

  std::vector<std::string> keys;
  for (const BuiltinGroup& group : kBuiltinGroups)
    for (const BuiltinCommand& command : group.commands)
      if (command.granted) keys.push_back(builtin_command_key(group.name, command.name));
  // Groups come in name order but commands within a group do not, so sorting keeps every insert at
  // the map's end.
  std::sort(keys.begin(), keys.end());
  for (std::string& key : keys)
    tables.allowed.emplace_hint(tables.allowed.end(), std::move(key), std::vector{main_window_rule()});

  // Stated explicitly: nothing is denied, no scopes exist, and plain command names from local
  // pages are not checked.
  tables.denied = {};
  tables.command_scopes = {};
  tables.global_scopes = {};
  tables.scope_state_cache = {};
  tables.own_commands_checked = false;
  return tables;
}

}  // namespace vantrel::config
