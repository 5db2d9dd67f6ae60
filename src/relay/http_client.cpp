#include "relay/http_client.h"

#include <vector>

#include "relay/curl_transfer.h"
#include "relay/redirect.h"

namespace vantrel::relay {
namespace {

bool is_http_scheme(const url::Url& url) { return url.scheme() == "http" || url.scheme() == "https"; }

}  // namespace

std::expected<HttpClient, HttpError> HttpClient::make(const ClientSettings& settings) {
  CurlHandle curl;
  if (!curl.valid()) return std::unexpected(HttpError{HttpErrorKind::Builder, std::nullopt});
  return HttpClient(std::move(curl), ProxySettings::from_environment(settings.environment),
                    settings.root_certificates);
}

std::expected<Response, HttpError> HttpClient::send(Request request) {
  std::vector<url::Url> visited;
  for (;;) {
    if (!is_http_scheme(request.url)) {
      return std::unexpected(HttpError{HttpErrorKind::Builder, url_text_for_errors(request.url)});
    }
    auto reply = perform_hop(curl_, request, proxies_.proxy_for(request.url), roots_);
    if (!reply) return std::unexpected(std::move(reply.error()));

    if (!reply->redirect) {
      Response response;
      response.status = reply->status;
      response.url = std::move(request.url);
      response.body = std::move(reply->body);
      response.body_complete = reply->body_complete;
      return response;
    }

    visited.push_back(request.url);
    if (visited.size() > kMaxRedirects) {
      return std::unexpected(HttpError{HttpErrorKind::Redirect, url_text_for_errors(request.url)});
    }
    redirect_request(request, reply->status, *reply->redirect);
  }
}

}  // namespace vantrel::relay
