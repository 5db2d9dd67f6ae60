// Why a network command failed, kept typed through the relay up to the
// caller that writes the rejection text.
#pragma once

#include <optional>
#include <string>
#include <variant>

#include "relay/http_error.h"

namespace vantrel::relay {

// The fetch's method is no HTTP method: "invalid HTTP method".
struct InvalidMethod {};

// The service turned an upload down: the code it gave, as it gave it, or
// "upload_failed" when it gave none.
struct UploadRefused {
  std::optional<std::string> code;
};

using RelayError = std::variant<HttpError, InvalidMethod, UploadRefused>;

// The text the page reads.
std::string error_text(const RelayError& error);

}  // namespace vantrel::relay
