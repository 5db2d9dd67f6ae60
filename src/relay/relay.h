// The cloud relay: the two network commands with their arguments already
// read. Each call makes its own HTTP client and keeps nothing afterwards.
// Failures stay typed (relay_error.h) until the caller that answers the page
// writes their text. No GTK and no shell here.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "relay/client_settings.h"
#include "relay/relay_error.h"

namespace vantrel::relay {

struct UploadRequest {
  std::vector<std::uint8_t> bytes;
  std::string filename;
  std::string mime;
  std::string api_key;
  std::string api_base;
};

struct FetchRequest {
  std::string method;
  std::string url;
  std::optional<std::string> body;
  std::optional<std::string> bearer;
};

// POSTs the file as a multipart form to api_base + "/v1/images". Gives the
// service's JSON reply written again as compact JSON (object members in
// ascending key order) for a 2xx status, else why not.
std::expected<std::string, RelayError> upload_image(UploadRequest request, const ClientSettings& settings);

// Performs the request. Gives {"status":…,"body":…} as JSON text for any
// reply, else why not.
std::expected<std::string, RelayError> api_fetch(FetchRequest request, const ClientSettings& settings);

}  // namespace vantrel::relay
