// The main window's grant, stored only in resolved form: the group manifests
// and the tables of allowed and denied commands that the shell consults for
// every call. Built once at start-up and never changed.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/json.h"

namespace vantrel::config {

// Which pages a rule speaks for: those the shell serves from the packed assets,
// or pages elsewhere whose address matches a wildcard pattern.
struct LocalOrigin {
  bool operator==(const LocalOrigin&) const = default;
};
struct RemoteOrigin {
  std::string url_pattern;
  bool operator==(const RemoteOrigin&) const = default;
};
using OriginKind = std::variant<LocalOrigin, RemoteOrigin>;

// A key into the command scope table.
using ScopeRef = std::uint64_t;

// One rule: the call's origin must match, and its window label one of the
// window patterns or its web-view label one of the web-view patterns.
struct AccessRule {
  OriginKind origin;
  std::vector<std::string> window_patterns;
  std::vector<std::string> webview_patterns;
  std::optional<ScopeRef> scope;
  bool operator==(const AccessRule&) const = default;
};

// Command key to its rules. std::less<> so that a lookup takes a string_view.
using AccessTable = std::map<std::string, std::vector<AccessRule>, std::less<>>;

struct ScopeValues {
  std::vector<base::JsonValue> allowed;
  std::vector<base::JsonValue> denied;
};

struct PermissionSet {
  std::string identifier;
  std::string description;
  std::vector<std::string> permissions;  // permission identifiers
};
using DefaultSet = PermissionSet;

struct GroupPermission {
  std::string identifier;
  std::vector<std::string> allowed_commands;
  std::vector<std::string> denied_commands;
  std::optional<std::string> description;
  std::optional<std::vector<base::JsonValue>> allowed_scope;
  std::optional<std::vector<base::JsonValue>> denied_scope;
  std::optional<std::vector<std::string>> platforms;
  std::optional<std::uint64_t> version;
};

struct GroupManifest {
  DefaultSet default_set;
  std::map<std::string, GroupPermission> permissions;  // by identifier
  std::map<std::string, PermissionSet> permission_sets;
  std::optional<base::JsonValue> global_scope_schema;
};

struct PermissionTables {
  std::map<std::string, GroupManifest> manifests;  // by group name
  AccessTable allowed;
  AccessTable denied;
  std::map<ScopeRef, ScopeValues> command_scopes;
  std::map<std::string, ScopeValues> global_scopes;  // by group name
  std::map<ScopeRef, base::JsonValue> scope_state_cache;
  // Whether a plain command name is checked against the tables also when the
  // page is local.
  bool own_commands_checked = false;
};

// The tables of this program: the umbrella manifest, the nine group manifests,
// the granted commands open to local pages in the window "main", nothing else.
PermissionTables build_permission_tables();

// The label of the one window that the tables name.
inline constexpr std::string_view kMainWindowLabel = "main";

}  // namespace vantrel::config
