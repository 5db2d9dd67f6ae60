#include "relay/http_error.h"

namespace vantrel::relay {

std::string HttpError::text() const {
  std::string out;
  switch (kind) {
    case HttpErrorKind::Builder: out = "builder error"; break;
    case HttpErrorKind::Request: out = "error sending request"; break;
    case HttpErrorKind::Redirect: out = "error following redirect"; break;
    case HttpErrorKind::Decode: out = "error decoding response body"; break;
  }
  if (url) {
    out += " for url (";
    out += *url;
    out += ')';
  }
  return out;
}

}  // namespace vantrel::relay
