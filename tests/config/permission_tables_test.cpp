/*
 * Checks the permission tables built from the catalogue of built-in command groups. They hold one
 * manifest per group plus an umbrella manifest, an allow and a deny permission for each command,
 * and an allowed table that grants only the catalogue's granted commands. Every test reads the
 * single instance that tables() builds once. The expected counts tie together: the known commands
 * of the nine groups add up to 163, which gives 326 permissions, and their granted commands add up
 * to 92, the size of the allowed table. The same allowed table must also reach the record that
 * build_context returns.
 */
#include "config/permission_tables.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "config/app_context.h"
#include "config/builtin_commands.h"
#include "test_support.h"

namespace vantrel::config {
namespace {

// Built on the first call and then shared by every test in the binary.
const PermissionTables& tables() {
  static const PermissionTables built = build_permission_tables();
  return built;
}

// One group's expectations: how many catalogue commands it knows and how many of them its default
// set grants.
struct GroupCounts {
  std::string group;
  std::size_t known;
  std::size_t granted;
};

TEST(PermissionTables, TenManifestsWithTheCountsOfEveryGroup) {
  const std::vector<GroupCounts> expected = {
      {"app", 15, 8},      {"event", 4, 4},  {"image", 5, 5},    {"menu", 22, 22},   {"path", 8, 8},
      {"resources", 1, 1}, {"tray", 12, 12}, {"webview", 18, 4}, {"window", 78, 28},
  };
  // There are ten manifests: the nine groups below plus the umbrella checked in the next test.
  ASSERT_EQ(tables().manifests.size(), 10u);
  std::size_t permissions = 0;
  for (const GroupCounts& g : expected) {
    SCOPED_TRACE(g.group);
    const GroupManifest& manifest = tables().manifests.at(g.group);
    // Each known command gives two permissions, allow and deny, so window must hold 156.
    EXPECT_EQ(manifest.permissions.size(), 2 * g.known);
    EXPECT_EQ(manifest.default_set.permissions.size(), g.granted);
    EXPECT_EQ(manifest.default_set.identifier, "default");
    EXPECT_EQ(manifest.default_set.description, "");
    EXPECT_TRUE(manifest.permission_sets.empty());
    EXPECT_FALSE(manifest.global_scope_schema.has_value());
    permissions += manifest.permissions.size();
  }
  EXPECT_EQ(permissions, 326u);
}

TEST(PermissionTables, UmbrellaNamesTheNineDefaultSetsInOrder) {
  const GroupManifest& core = tables().manifests.at("core");
  EXPECT_TRUE(core.permissions.empty());
  // The umbrella names each group's default set as group:default in this fixed order, which is not
  // alphabetical.
  EXPECT_EQ(
      core.default_set.permissions,
      (std::vector<std::string>{"path:default", "event:default", "window:default", "webview:default", "app:default",
                                "image:default", "resources:default", "menu:default", "tray:default"}));
}

// Every command has one allow and one deny permission naming it alone, and
// the default set lists allow permissions of granted commands only.
TEST(PermissionTables, EachCommandHasItsAllowAndDenyPermission) {
  for (const BuiltinGroup& group : kBuiltinGroups) {
    const GroupManifest& manifest = tables().manifests.at(std::string(group.name));
    std::set<std::string> granted;
    for (const BuiltinCommand& command : group.commands) {
      SCOPED_TRACE(std::string(group.name) + "|" + std::string(command.name));
      const GroupPermission& allow = manifest.permissions.at(allow_permission_id(command.name));
      EXPECT_EQ(allow.allowed_commands, std::vector<std::string>{std::string(command.name)});
      EXPECT_TRUE(allow.denied_commands.empty());
      const GroupPermission& deny = manifest.permissions.at(deny_permission_id(command.name));
      EXPECT_EQ(deny.denied_commands, std::vector<std::string>{std::string(command.name)});
      EXPECT_TRUE(deny.allowed_commands.empty());
      // Neither permission may carry a description, a scope, a platform list or a version.
      for (const GroupPermission* p : {&allow, &deny}) {
        EXPECT_FALSE(p->description || p->allowed_scope || p->denied_scope || p->platforms || p->version);
      }
      if (command.granted) granted.insert(allow_permission_id(command.name));
    }
    const auto& members = manifest.default_set.permissions;
    // The comparison is done on sets, so the order of the default set is not checked here.
    EXPECT_EQ(std::set<std::string>(members.begin(), members.end()), granted) << group.name;
  }
}

TEST(PermissionTables, PermissionIdentifiers) {
  // Underscores in a command name become hyphens after the allow- or deny- prefix.
  EXPECT_EQ(allow_permission_id("inner_size"), "allow-inner-size");
  EXPECT_EQ(deny_permission_id("set_title"), "deny-set-title");
  EXPECT_EQ(builtin_command_key("window", "title"), "shell:window|title");
  EXPECT_TRUE(is_builtin_key("shell:tray|new"));
  // Only keys with the exact lowercase shell: prefix count as built-in, and a bare command name
  // does not.
  EXPECT_FALSE(is_builtin_key("compress_image"));
  EXPECT_FALSE(is_builtin_key("Shell:window|title"));
}

TEST(PermissionTables, NinetyTwoEntriesOfTheOneRuleInKeyOrder) {
  const AccessTable& allowed = tables().allowed;
  ASSERT_EQ(allowed.size(), 92u);
  // Every allowed key must map to this one rule and to nothing else.
  const AccessRule rule{LocalOrigin{}, {"main"}, {}, std::nullopt};
  std::vector<std::string> keys;
  for (const auto& [key, rules] : allowed) {
    EXPECT_EQ(rules, std::vector<AccessRule>{rule}) << key;
    keys.push_back(key);
  }
  // Iterating the table must yield its keys in sorted order.
  EXPECT_TRUE(std::is_sorted(keys.begin(), keys.end()));
  EXPECT_EQ(keys.front(), "shell:app|bundle_kind");
  EXPECT_EQ(keys.back(), "shell:window|title");

  // Exactly the granted commands of the catalogue, and none of the others.
  for (const BuiltinGroup& group : kBuiltinGroups)
    for (const BuiltinCommand& command : group.commands)
      EXPECT_EQ(allowed.contains(builtin_command_key(group.name, command.name)), command.granted)
          << group.name << "|" << command.name;
}

TEST(PermissionTables, EverythingElseIsEmpty) {
  EXPECT_TRUE(tables().denied.empty());
  EXPECT_TRUE(tables().command_scopes.empty());
  EXPECT_TRUE(tables().global_scopes.empty());
  EXPECT_TRUE(tables().scope_state_cache.empty());
  // own_commands_checked must start false right after the tables are built.
  EXPECT_FALSE(tables().own_commands_checked);
}

TEST(PermissionTables, TheProgramsCommandsAreInNoTable) {
  // These names carry no shell: prefix and must appear in neither the allowed nor the denied
  // table.
  for (const char* name : {"compress_image", "upload_image", "api_fetch"}) {
    EXPECT_FALSE(tables().allowed.contains(name));
    EXPECT_FALSE(tables().denied.contains(name));
  }
}

TEST(PermissionTables, TheRecordCarriesThem) {
  // The context must carry the same allowed table and all ten manifests.
  const AppContext context = build_context(packed_assets(), "");
  EXPECT_EQ(context.permissions.allowed, tables().allowed);
  EXPECT_EQ(context.permissions.manifests.size(), 10u);
}

}  // namespace
}  // namespace vantrel::config
