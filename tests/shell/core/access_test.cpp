/*
 * Checks how admit_call and resolve_access decide whether a command key may run for a given page,
 * window and web view. The tables are either the program's built ones or small ones made in place.
 * Each Case names a key, a packed local page or a remote one, the window and web view labels, and
 * the expected outcome. expect_decisions turns each case into a CallOrigin and compares the
 * result. The file also queries GuardedTables from several threads and checks wildcard_match on
 * its own.
 */
#include "shell/core/access.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "config/permission_tables.h"
#include "shell/core/wildcard.h"

namespace vantrel::shell {
namespace {

enum class Page { Local, Remote };
// Refused means admit_call fails with the ACL message. Unchecked means the call is admitted
// without an access list and left to the handler. Ruled means it is admitted with an access list
// holding exactly one rule.
enum class Outcome { Refused, Unchecked, Ruled };

struct Case {
  const char* key;
  Page page;
  const char* window;
  const char* webview;
  Outcome outcome;
};

// The remote page's address, which the pattern in RemoteRulesMatchThePagesAddress is written to
// match.
constexpr const char* kRemoteUrl = "http://127.0.0.1:8000/page.html";

// Local pages get the packed page's address and remote ones get kRemoteUrl, so the first field and
// the address always agree.
CallOrigin origin_of(const Case& c) {
  return CallOrigin{c.page == Page::Local, c.page == Page::Local ? "vantrel://localhost/index.html" : kRemoteUrl,
                    c.window, c.webview};
}

void expect_decisions(const config::PermissionTables& tables, const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    // The trace names the key, page and labels so that a failure among many rows points to its
    // row.
    SCOPED_TRACE(std::string(c.key) + (c.page == Page::Local ? " local " : " remote ") + c.window + "/" + c.webview);
    auto admitted = admit_call(tables, c.key, origin_of(c));
    switch (c.outcome) {
      case Outcome::Refused:
        ASSERT_FALSE(admitted.has_value());
        // The refusal text embeds the key verbatim.
        EXPECT_EQ(admitted.error(), "Command " + std::string(c.key) + " not allowed by ACL");
        break;
      case Outcome::Unchecked:
        ASSERT_TRUE(admitted.has_value());
        EXPECT_FALSE(admitted->access.has_value());
        break;
      case Outcome::Ruled:
        ASSERT_TRUE(admitted.has_value());
        ASSERT_TRUE(admitted->access.has_value());
        EXPECT_EQ(admitted->access->size(), 1u);
        break;
    }
  }
}

// In "main", the packed page may read the title and sizes and use the tray, but may set or create
// nothing. Any other window label is refused for built-ins, even near misses such as "mainx" or
// "Main". A remote page is refused everything. Plain names without the "shell:" prefix pass
// unchecked from the packed page, even unknown or empty ones. The prefix test is case-sensitive,
// so "Shell:window|title" counts as a plain name.
TEST(AccessCheck, DecisionsOfThisProgramsTables) {
  const config::PermissionTables tables = config::build_permission_tables();
  using enum Outcome;
  expect_decisions(tables, {
                               // Reading the window's title and size from the packed page in "main".
                               {"shell:window|title", Page::Local, "main", "main", Ruled},
                               {"shell:window|inner_size", Page::Local, "main", "main", Ruled},
                               {"shell:window|outer_size", Page::Local, "main", "main", Ruled},
                               // Setting the title, creating a window or a web view, zooming: not granted.
                               {"shell:window|set_title", Page::Local, "main", "main", Refused},
                               {"shell:window|create", Page::Local, "main", "main", Refused},
                               {"shell:webview|create", Page::Local, "main", "main", Refused},
                               {"shell:webview|create_window", Page::Local, "main", "main", Refused},
                               {"shell:webview|set_zoom", Page::Local, "main", "main", Refused},
                               // Granted tray commands pass the tables (they reach no handler later).
                               {"shell:tray|new", Page::Local, "main", "main", Ruled},
                               // Keys that no table names, or that only look like one.
                               {"shell:window|no_such", Page::Local, "main", "main", Refused},
                               {"shell:nowhere|title", Page::Local, "main", "main", Refused},
                               {"shell:", Page::Local, "main", "main", Refused},
                               {"shell:window|title ", Page::Local, "main", "main", Refused},
                               // Any other window: every built-in refused, whatever the web view's label.
                               {"shell:window|title", Page::Local, "other", "main", Refused},
                               {"shell:window|title", Page::Local, "other", "other", Refused},
                               {"shell:window|title", Page::Local, "", "", Refused},
                               {"shell:window|title", Page::Local, "mainx", "main", Refused},
                               {"shell:window|title", Page::Local, "Main", "main", Refused},
                               // The web view's label does not matter in "main": no rule names one.
                               {"shell:window|title", Page::Local, "main", "anything", Ruled},
                               // A remote page in "main": everything refused, the program's three included.
                               {"shell:window|title", Page::Remote, "main", "main", Refused},
                               {"compress_image", Page::Remote, "main", "main", Refused},
                               {"upload_image", Page::Remote, "main", "main", Refused},
                               {"api_fetch", Page::Remote, "main", "main", Refused},
                               {"no_such_command", Page::Remote, "main", "main", Refused},
                               // Plain names from the packed page are not checked, in any window; the
                               // handler decides (unknown names: "not found").
                               {"compress_image", Page::Local, "main", "main", Unchecked},
                               {"upload_image", Page::Local, "main", "main", Unchecked},
                               {"api_fetch", Page::Local, "main", "main", Unchecked},
                               {"compress_image", Page::Local, "other", "other", Unchecked},
                               {"no_such_command", Page::Local, "main", "main", Unchecked},
                               {"", Page::Local, "main", "main", Unchecked},
                               {"Shell:window|title", Page::Local, "main", "main", Unchecked},
                           });
}

// Shorthand for an AccessRule with the given origin, window patterns and web view patterns,
// leaving the fourth field as std::nullopt.
config::AccessRule rule(config::OriginKind origin, std::vector<std::string> windows,
                        std::vector<std::string> webviews = {}) {
  return config::AccessRule{std::move(origin), std::move(windows), std::move(webviews), std::nullopt};
}

// Once own_commands_checked is set, plain names are checked like built-ins. compress_image is
// allowed only in "main" by the added rule. upload_image has no entry, so it is refused instead of
// passing unchecked.
TEST(AccessCheck, OwnCommandsCheckedWhenTheTablesSaySo) {
  config::PermissionTables tables = config::build_permission_tables();
  tables.own_commands_checked = true;
  tables.allowed["compress_image"] = {rule(config::LocalOrigin{}, {"main"})};
  using enum Outcome;
  expect_decisions(tables, {
                               {"compress_image", Page::Local, "main", "main", Ruled},
                               {"compress_image", Page::Local, "other", "other", Refused},
                               {"upload_image", Page::Local, "main", "main", Refused},
                               {"shell:window|title", Page::Local, "main", "main", Ruled},
                           });
}

TEST(AccessCheck, RemoteRulesMatchThePagesAddress) {
  config::PermissionTables tables;
  tables.allowed["shell:window|title"] = {rule(config::RemoteOrigin{"http://127.0.0.1:*/*"}, {"main"})};
  tables.allowed["upload_image"] = {rule(config::RemoteOrigin{"https://example.org/*"}, {"*"})};
  using enum Outcome;
  expect_decisions(tables, {
                               {"shell:window|title", Page::Remote, "main", "main", Ruled},
                               // A remote rule never speaks for the packed page.
                               {"shell:window|title", Page::Local, "main", "main", Refused},
                               {"upload_image", Page::Remote, "main", "main", Refused},
                               // Local plain names stay unchecked.
                               {"upload_image", Page::Local, "main", "main", Unchecked},
                           });
}

// A rule admits when the window matches one of its window patterns or the web view matches one of
// its web view patterns. "settings" passes by window and "main-2" by web view. "main" fails both,
// since "main-*" needs the dash.
TEST(AccessCheck, WebviewPatternsOrWindowPatterns) {
  config::PermissionTables tables;
  tables.allowed["shell:webview|size"] = {rule(config::LocalOrigin{}, {"settings"}, {"main-*"})};
  using enum Outcome;
  expect_decisions(tables, {
                               {"shell:webview|size", Page::Local, "settings", "x", Ruled},
                               {"shell:webview|size", Page::Local, "other", "main-2", Ruled},
                               {"shell:webview|size", Page::Local, "other", "main", Refused},
                           });
}

// A matching deny rule removes access before any allow rule counts, so title is refused in "main".
// A deny rule for another window leaves inner_size allowed.
TEST(AccessCheck, DenyRulesTakeAccessAwayFirst) {
  config::PermissionTables tables = config::build_permission_tables();
  tables.denied["shell:window|title"] = {rule(config::LocalOrigin{}, {"main"})};
  tables.denied["shell:window|inner_size"] = {rule(config::LocalOrigin{}, {"elsewhere"})};
  using enum Outcome;
  expect_decisions(tables, {
                               {"shell:window|title", Page::Local, "main", "main", Refused},
                               {"shell:window|inner_size", Page::Local, "main", "main", Ruled},
                           });
}

// resolve_access returns every allow rule that applies, in table order, and leaves out the rest.
// The remote rule does not apply to a local origin, so only main_rule and any_rule come back.
TEST(AccessCheck, TheRulesThatAppliedComeWithTheCall) {
  config::PermissionTables tables;
  const auto main_rule = rule(config::LocalOrigin{}, {"main"});
  const auto any_rule = rule(config::LocalOrigin{}, {"*"});
  const auto remote_rule = rule(config::RemoteOrigin{"*"}, {"*"});
  tables.allowed["shell:window|title"] = {main_rule, remote_rule, any_rule};
  auto access = resolve_access(tables, "shell:window|title", CallOrigin{true, "", "main", "main"});
  ASSERT_TRUE(access.has_value());
  EXPECT_EQ(*access, (std::vector<config::AccessRule>{main_rule, any_rule}));
}

// Four threads query the same GuardedTables in a loop, with one question expected to pass and one
// to fail. Each wrong answer bumps an atomic counter, which must end at zero once all threads are
// joined.
TEST(AccessCheck, GuardedTablesAnswerFromManyThreads) {
  const config::PermissionTables tables = config::build_permission_tables();
  const GuardedTables guarded(tables);
  std::vector<std::thread> threads;
  threads.reserve(4);
  std::atomic<int> wrong{0};
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 2000; ++i) {
        if (!guarded.admit("shell:window|title", CallOrigin{true, "", "main", "main"})) ++wrong;
        if (guarded.admit("shell:window|set_title", CallOrigin{true, "", "main", "main"})) ++wrong;
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(wrong.load(), 0);
}

struct Wild {
  const char* pattern;
  const char* text;
  bool matches;
};

TEST(Wildcard, StarsAndLiterals) {
  const Wild cases[] = {
      {"main", "main", true},
      {"main", "Main", false},
      {"main", "mai", false},
      {"main", "mainx", false},
      {"*", "", true},
      {"*", "anything", true},
      {"", "", true},
      {"", "x", false},
      {"ma*", "main", true},
      {"*in", "main", true},
      {"m*n", "main", true},
      {"m*n", "mai", false},
      {"a*b*c", "aXbYc", true},
      {"a*b*c", "aXcYb", false},
      {"**", "x", true},
      {"a*a", "a", false},
      {"*.example.org/*", "https://www.example.org/p", true},
      {"*.example.org/*", "https://example.org/p", false},
      {"https://*.example.org/*", "https://www.example.org/p", true},
      {"m?in", "main", false},
      {"m?in", "m?in", true},
  };
  for (const Wild& w : cases) EXPECT_EQ(wildcard_match(w.pattern, w.text), w.matches) << w.pattern << " ~ " << w.text;
}

}  // namespace
}  // namespace vantrel::shell
