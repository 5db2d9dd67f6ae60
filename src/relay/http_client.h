// The HTTP client that each network call makes for itself: HTTP/1.1 over
// libcurl, proxies read from the environment when it is made, server
// certificates checked against the roots it was given, redirects followed by
// its own rules. Nothing passes from one client to another.
#pragma once

#include <expected>
#include <string_view>

#include "relay/client_settings.h"
#include "relay/curl_handle.h"
#include "relay/http_error.h"
#include "relay/http_request.h"
#include "relay/proxy.h"

namespace vantrel::relay {

class HttpClient {
 public:
  static std::expected<HttpClient, HttpError> make(const ClientSettings& settings);

  // Sends the request, following redirects, and reads the final reply whole.
  // A body that cannot be read after the head arrived gives a reply with
  // body_complete false.
  std::expected<Response, HttpError> send(Request request);

 private:
  HttpClient(CurlHandle curl, ProxySettings proxies, std::string_view roots)
      : curl_(std::move(curl)), proxies_(std::move(proxies)), roots_(roots) {}

  CurlHandle curl_;
  ProxySettings proxies_;
  std::string_view roots_;
};

}  // namespace vantrel::relay
