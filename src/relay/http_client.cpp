/*
 * Sends a request hop by hop over one libcurl handle, following redirects in a loop until a reply
 * is not followed. make creates the handle and reads the proxy settings once, and every hop of
 * send reuses them with the given roots. The redirect decision is made from each head inside the
 * body callback, which also sets `target` for the loop to act on.
 */
#include "relay/http_client.h"

#include "relay/curl_transfer.h"
#include "relay/redirect.h"

namespace vantrel::relay {
namespace {

bool is_http_scheme(const url::Url& url) { return url.scheme() == "http" || url.scheme() == "https"; }

}  // namespace

std::expected<HttpClient, HttpError> HttpClient::make(const ClientSettings& settings) {
  CurlHandle curl;
  if (!curl.valid()) return std::unexpected(HttpError{HttpErrorKind::Builder, std::nullopt});
  return HttpClient(std::move(curl), ProxySettings::from_environment(settings.environment), settings.root_certificates);
}

std::expected<Response, HttpError> HttpClient::send(Request request) {
  std::size_t redirects = 0;
  for (;;) {
    // Checked on every pass, so a redirect to another scheme fails here and names the redirected
    // URL.
    if (!is_http_scheme(request.url)) {
      return std::unexpected(HttpError{HttpErrorKind::Builder, url_text_for_errors(request.url)});
    }
    // The redirect is known from the head, so the body of a reply that is
    // followed is never read.
    std::optional<url::Url> target;
    const BodyWanted body_wanted = [&](const ReplyHead& head) {
      target = redirect_target(head.status, head.location, request);
      return !target;
    };
    auto reply = perform_hop(curl_, request, proxies_.proxy_for(request.url), roots_, body_wanted);
    if (!reply) return std::unexpected(std::move(reply.error()));

    if (!target) {
      Response response;
      response.status = reply->head.status;
      response.url = std::move(request.url);
      response.body = std::move(reply->body);
      response.body_complete = reply->body_complete;
      return response;
    }

    // The count is checked before the request is rewritten, so the error names the URL whose reply
    // asked for one redirect too many.
    if (++redirects > kMaxRedirects) {
      return std::unexpected(HttpError{HttpErrorKind::Redirect, url_text_for_errors(request.url)});
    }
    redirect_request(request, reply->head.status, *target);
  }
}

}  // namespace vantrel::relay
