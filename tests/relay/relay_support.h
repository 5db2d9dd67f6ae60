// What the relay's wire tests share: client settings with a test environment
// and the test authority's root, and the answers' texts.
#pragma once

#include <map>
#include <string>
#include <string_view>

#include "relay/client_settings.h"
#include "relay/loopback_server.h"

namespace vantrel::testing {

using Environment = std::map<std::string, std::string, std::less<>>;

// Trusts the test authority (or `roots`) and reads `environment` only.
inline relay::ClientSettings settings_with(Environment environment = {}, std::string_view roots = {}) {
  if (roots.empty()) roots = test_authority().root_pem;
  return {roots, [environment = std::move(environment)](std::string_view name) -> std::optional<std::string> {
            auto it = environment.find(name);
            if (it == environment.end()) return std::nullopt;
            return it->second;
          }};
}

}  // namespace vantrel::testing
