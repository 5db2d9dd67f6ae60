// Why a network command failed, kept typed through the relay until the one
// place that writes the rejection text.
#pragma once

#include <expected>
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

// A command's outcome as it leaves the relay: the answer, or the error's text.
std::expected<std::string, std::string> with_error_text(std::expected<std::string, RelayError> outcome);

}  // namespace vantrel::relay
