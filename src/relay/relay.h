// The cloud relay: the two network commands with their arguments already
// read. Each call makes its own HTTP client and keeps nothing afterwards.
// Failures stay typed inside (relay_error.h) and become the page's text only
// here, on the way out. No GTK and no shell here.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "relay/client_settings.h"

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
// ascending key order) for a 2xx status, else the error text.
std::expected<std::string, std::string> upload_image(UploadRequest request, const ClientSettings& settings);

// Performs the request. Gives {"status":…,"body":…} as JSON text for any
// reply, else the error text.
std::expected<std::string, std::string> api_fetch(FetchRequest request, const ClientSettings& settings);

}  // namespace vantrel::relay
