// One hop of a request over libcurl: the request as it stands is sent, no
// redirect followed, and the reply read.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "relay/curl_handle.h"
#include "relay/http_error.h"
#include "relay/http_request.h"
#include "relay/proxy.h"
#include "url/url.h"

namespace vantrel::relay {

struct HopReply {
  std::uint16_t status = 0;
  // Where a redirect reply sends the request next (redirect_target); its body
  // is then not read.
  std::optional<url::Url> redirect;
  std::string body;
  bool body_complete = true;
};

// Fails with "error sending request" for the request's URL when no complete
// reply head arrived, and with "builder error" when libcurl refuses a setting.
std::expected<HopReply, HttpError> perform_hop(CurlHandle& curl, const Request& request, const Proxy* proxy,
                                               std::string_view root_certificates);

}  // namespace vantrel::relay
