// The access check of every command call, after the invoke key: which calls
// may go on, and the rules that let them. No GTK: tested without a display.
#pragma once

#include <expected>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config/permission_tables.h"

namespace vantrel::shell {

// Where a call comes from, as the access check sees it.
struct CallOrigin {
  bool local = false;              // the packed page on the app-local origin
  std::string_view url;            // the page's address; remote rules match it
  std::string_view window_label;   // the calling window
  std::string_view webview_label;  // the calling web view
};

// The rules of the allow table that let `origin` call `key`, or none when no
// rule does or a rule of the deny table takes the access away.
std::optional<std::vector<config::AccessRule>> resolve_access(const config::PermissionTables& tables,
                                                              std::string_view key, const CallOrigin& origin);

// A call that may go on, with the rules that applied: none for a plain name
// that was not checked.
struct Admitted {
  std::optional<std::vector<config::AccessRule>> access;
};

// "Command " + key + " not allowed by ACL".
std::string refusal_text(std::string_view key);

// A built-in key always needs access; a plain name only from a remote page or
// when the tables check the program's own commands. A refusal gives its text.
std::expected<Admitted, std::string> admit_call(const config::PermissionTables& tables, std::string_view key,
                                                const CallOrigin& origin);

// The shell's hold on the tables for the whole run: every check takes the one
// lock for the lookup and lets it go before the call is dispatched.
class GuardedTables {
 public:
  explicit GuardedTables(const config::PermissionTables& tables) : tables_(tables) {}
  GuardedTables(const GuardedTables&) = delete;
  GuardedTables& operator=(const GuardedTables&) = delete;

  std::expected<Admitted, std::string> admit(std::string_view key, const CallOrigin& origin) const {
    std::lock_guard<std::mutex> hold(lock_);
    return admit_call(tables_, key, origin);
  }

 private:
  const config::PermissionTables& tables_;
  mutable std::mutex lock_;
};

}  // namespace vantrel::shell
