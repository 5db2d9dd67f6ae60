/*
 * Decides whether a command call may go on. admit_call first settles whether the key needs
 * checking at all, then resolve_access looks the key up in the deny table and the allow table,
 * keeping each rule whose origin and window or web view label patterns fit the caller. One fitting
 * deny rule refuses the call whatever the allow table says. Otherwise the fitting allow rules are
 * returned, and an empty set refuses.
 */
#include "shell/core/access.h"

#include <algorithm>
#include <variant>

#include "config/builtin_commands.h"
#include "shell/core/wildcard.h"

namespace vantrel::shell {
namespace {

// A local rule fits only the packed page. A remote rule never fits the packed page; for any other
// page its URL pattern must match the page's address.
bool origin_matches(const config::OriginKind& kind, const CallOrigin& origin) {
  if (std::holds_alternative<config::LocalOrigin>(kind)) return origin.local;
  return !origin.local && wildcard_match(std::get<config::RemoteOrigin>(kind).url_pattern, origin.url);
}

bool any_matches(const std::vector<std::string>& patterns, std::string_view label) {
  return std::any_of(patterns.begin(), patterns.end(),
                     [label](const std::string& pattern) { return wildcard_match(pattern, label); });
}

// The origin must fit, and so must at least one window pattern or one web view pattern. A rule
// whose two pattern lists are both empty therefore never fits.
bool rule_matches(const config::AccessRule& rule, const CallOrigin& origin) {
  return origin_matches(rule.origin, origin) && (any_matches(rule.window_patterns, origin.window_label) ||
                                                 any_matches(rule.webview_patterns, origin.webview_label));
}

std::vector<config::AccessRule> matching_rules(const config::AccessTable& table, std::string_view key,
                                               const CallOrigin& origin) {
  std::vector<config::AccessRule> kept;
  auto entry = table.find(key);
  if (entry == table.end()) return kept;
  for (const config::AccessRule& rule : entry->second)
    if (rule_matches(rule, origin)) kept.push_back(rule);
  return kept;
}

}  // namespace

std::optional<std::vector<config::AccessRule>> resolve_access(const config::PermissionTables& tables,
                                                              std::string_view key, const CallOrigin& origin) {
  // The deny table is read first, so a denial wins even where allow rules would also fit.
  if (!matching_rules(tables.denied, key, origin).empty()) return std::nullopt;
  std::vector<config::AccessRule> kept = matching_rules(tables.allowed, key, origin);
  if (kept.empty()) return std::nullopt;
  return kept;
}

std::string refusal_text(std::string_view key) { return "Command " + std::string(key) + " not allowed by ACL"; }

std::expected<Admitted, std::string> admit_call(const config::PermissionTables& tables, std::string_view key,
                                                const CallOrigin& origin) {
  // Only a plain name called from the packed page can skip the check, and only while the tables
  // leave the program's own commands unchecked. It is then admitted with no rules.
  const bool checked = config::is_builtin_key(key) || tables.own_commands_checked || !origin.local;
  if (!checked) return Admitted{};
  auto access = resolve_access(tables, key, origin);
  if (!access) return std::unexpected(refusal_text(key));
  return Admitted{std::move(access)};
}

}  // namespace vantrel::shell
