/*
 * Builds outgoing requests: begin_request parses the URL and moves any credentials into a Basic
 * header, add_bearer appends a Bearer header, and Headers keeps its fields in order with
 * case-blind name lookups.
 */
#include "relay/http_request.h"

#include <algorithm>

#include "relay/ascii.h"
#include "relay/basic_auth.h"

namespace vantrel::relay {

// The replacement is appended at the end, not put where the old field was.
void Headers::set(std::string_view name, std::string value) {
  remove(name);
  add(std::string(name), std::move(value));
}

void Headers::remove(std::string_view name) {
  std::erase_if(fields_, [&](const auto& field) { return equals_ignoring_case(field.first, name); });
}

bool Headers::contains(std::string_view name) const {
  return std::any_of(fields_.begin(), fields_.end(),
                     [&](const auto& field) { return equals_ignoring_case(field.first, name); });
}

std::string url_text_for_errors(const url::Url& url) { return url.without_credentials().href(); }

std::expected<Request, HttpError> begin_request(std::string method, std::string_view url_text) {
  auto parsed = url::parse(url_text);
  // A URL that does not parse gives an error with no URL, while one without a host names its
  // credential-free form.
  if (!parsed) return std::unexpected(HttpError{HttpErrorKind::Builder, std::nullopt});
  if (parsed->host_kind() == url::HostKind::None || parsed->host_kind() == url::HostKind::Empty) {
    return std::unexpected(HttpError{HttpErrorKind::Builder, url_text_for_errors(*parsed)});
  }
  Request request;
  request.method = std::move(method);
  // A user name or a password alone is enough. The Basic header is added here first, so a Bearer
  // header from add_bearer comes after it.
  if (!parsed->username().empty() || !parsed->password().empty()) {
    request.headers.add("Authorization", basic_authorization(parsed->username(), parsed->password()));
    request.url = parsed->without_credentials();
  } else {
    request.url = std::move(*parsed);
  }
  return request;
}

std::expected<void, HttpError> add_bearer(Request& request, std::string_view token) {
  std::string value = "Bearer ";
  value += token;
  // The whole value is scanned, the "Bearer " prefix included. Bytes of 0x80 and above pass, and a
  // token "a\nb" is refused.
  const bool refused = std::any_of(value.begin(), value.end(), [](char ch) {
    const unsigned char c = static_cast<unsigned char>(ch);
    return (c < 0x20 && c != '\t') || c == 0x7f;
  });
  if (refused) return std::unexpected(HttpError{HttpErrorKind::Builder, std::nullopt});
  request.headers.add("Authorization", std::move(value));
  return {};
}

}  // namespace vantrel::relay
