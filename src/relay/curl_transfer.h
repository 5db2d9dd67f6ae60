// One hop of a request over libcurl: the request as it stands is sent, no
// redirect followed, and the reply read. What a reply means (a redirect, say)
// is the caller's to decide; the hop only reports it.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "relay/curl_handle.h"
#include "relay/http_error.h"
#include "relay/http_request.h"
#include "relay/proxy.h"

namespace vantrel::relay {

// The final head of a reply; interim (1xx) heads are passed over.
struct ReplyHead {
  std::uint16_t status = 0;
  // The first Location field, without the white space around it.
  std::optional<std::string> location;
};

struct HopReply {
  ReplyHead head;
  std::string body;
  // False when reading the body failed; `body` is then empty.
  bool body_complete = true;
};

// Asked once, as soon as the head is in: true to read the body, false to end
// the transfer there and leave the body unread (a redirect to be followed).
// It runs inside libcurl and must not throw.
using BodyWanted = std::function<bool(const ReplyHead& head)>;

// Fails with "error sending request" for the request's URL when no complete
// reply head arrived, and with "builder error" when libcurl refuses a setting.
std::expected<HopReply, HttpError> perform_hop(CurlHandle& curl, const Request& request, const Proxy* proxy,
                                               std::string_view root_certificates, const BodyWanted& body_wanted);

}  // namespace vantrel::relay
