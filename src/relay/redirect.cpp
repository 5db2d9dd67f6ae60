/*
 * Follows a redirect in two steps: redirect_target decides from the status, the Location and the
 * request whether there is a next hop and where it goes, and redirect_request then rewrites the
 * same request in place for it. Call them in that order, since the target is resolved against
 * request.url, which redirect_request replaces.
 */
#include "relay/redirect.h"

#include "text/utf8.h"

namespace vantrel::relay {
namespace {

// Empties the body and drops every header that described it, so the next hop announces no body.
void drop_body(Request& request) {
  request.body = std::monostate{};
  for (std::string_view name : {"Content-Type", "Content-Length", "Content-Encoding", "Transfer-Encoding"}) {
    request.headers.remove(name);
  }
}

bool same_host_and_port(const url::Url& a, const url::Url& b) {
  return a.host() == b.host() && a.port_or_default() == b.port_or_default();
}

}  // namespace

std::optional<url::Url> redirect_target(std::uint16_t status, std::optional<std::string_view> location,
                                        const Request& request) {
  switch (status) {
    case 301:
    case 302:
    case 303: break;
    case 307:
    case 308:
      // A body held as a stream ends the chain here, since these codes keep the method and the
      // body.
      if (std::holds_alternative<std::unique_ptr<BodyStream>>(request.body)) return std::nullopt;
      break;
    default: return std::nullopt;
  }
  if (!location || !text::is_valid_utf8(*location)) return std::nullopt;
  auto target = url::parse(*location, &request.url);
  if (!target) return std::nullopt;
  return std::move(*target);
}

void redirect_request(Request& request, std::uint16_t status, const url::Url& target) {
  if (status == 301 || status == 302) {
    if (request.method == "POST") {
      request.method = "GET";
      drop_body(request);
    }
  } else if (status == 303) {
    if (request.method != "HEAD") request.method = "GET";
    drop_body(request);
  }

  // The page that sent us on, unless that would tell a plain http server
  // where an https request went.
  if (request.url.scheme() == "https" && target.scheme() == "http") {
    request.headers.remove("Referer");
  } else {
    std::string referer = request.url.href();
    referer.resize(referer.size() - request.url.hash().size());
    request.headers.set("Referer", std::move(referer));
  }

  // Only the host and the effective port are compared; a change of scheme alone keeps the
  // credentials.
  if (!same_host_and_port(request.url, target)) {
    for (std::string_view name : {"Authorization", "Cookie", "cookie2", "Proxy-Authorization", "WWW-Authenticate"}) {
      request.headers.remove(name);
    }
  }
  request.url = target.without_credentials();
}

}  // namespace vantrel::relay
