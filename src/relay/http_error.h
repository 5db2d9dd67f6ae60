// The failures of the HTTP client, as the page reads them: the text of the
// kind, and " for url (<url>)" when the failure names a URL. What failed
// underneath (a resolver, socket or TLS message) is never part of it.
#pragma once

#include <optional>
#include <string>

namespace vantrel::relay {

enum class HttpErrorKind {
  Builder,   // "builder error"
  Request,   // "error sending request"
  Redirect,  // "error following redirect"
  Decode,    // "error decoding response body"
};

struct HttpError {
  HttpErrorKind kind;
  // The URL in its normal form, without user name and password.
  std::optional<std::string> url;

  std::string text() const;
};

}  // namespace vantrel::relay
