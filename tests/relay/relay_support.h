// What the relay's wire tests share: client settings with a test environment
// and the test authority's root, and short ways to make the two calls.
#pragma once

#include <algorithm>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "relay/client_settings.h"
#include "relay/loopback_server.h"
#include "relay/relay.h"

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

// The answer's JSON text, or the error's text prefixed with "error: ".
inline std::string outcome(const std::expected<std::string, relay::RelayError>& result) {
  return result ? *result : "error: " + relay::error_text(result.error());
}

inline std::string failure(std::string_view text) { return "error: " + std::string(text); }

inline relay::UploadRequest upload_to(std::string api_base, std::vector<std::uint8_t> bytes = {1, 2, 3},
                                      std::string filename = "a.png", std::string mime = "image/png",
                                      std::string key = "token-1") {
  return {std::move(bytes), std::move(filename), std::move(mime), std::move(key), std::move(api_base)};
}

inline relay::FetchRequest fetch_of(std::string method, std::string url, std::optional<std::string> body = {},
                                    std::optional<std::string> bearer = {}) {
  return {std::move(method), std::move(url), std::move(body), std::move(bearer)};
}

// The {"status":…,"body":…} answer the fetch gives.
inline std::string fetched(int status, std::string_view body_json) {
  return "{\"status\":" + std::to_string(status) + ",\"body\":" + std::string(body_json) + "}";
}

// The request's field names, lower case and sorted.
inline std::vector<std::string> field_names(const RecordedRequest& request) {
  std::vector<std::string> names;
  for (std::string name : request.header_names()) {
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
    names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace vantrel::testing
