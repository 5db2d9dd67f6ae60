// One HTTP request as the client sends it, and the reply it gives back.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "relay/http_error.h"
#include "url/url.h"

namespace vantrel::relay {

// Header fields in the order they were added; names compare without case.
class Headers {
 public:
  void add(std::string name, std::string value) { fields_.emplace_back(std::move(name), std::move(value)); }
  // Replaces every field of that name by one.
  void set(std::string_view name, std::string value);
  void remove(std::string_view name);
  bool contains(std::string_view name) const;
  const std::vector<std::pair<std::string, std::string>>& fields() const { return fields_; }

 private:
  std::vector<std::pair<std::string, std::string>> fields_;
};

// A body that goes out as a stream of chunks under a length known
// beforehand. It is read once, so a request carrying it cannot be sent again.
class BodyStream {
 public:
  virtual ~BodyStream() = default;
  virtual std::uint64_t length() const = 0;
  // Copies the next bytes into `out`; 0 at the end. Called from inside
  // libcurl, so it must not throw.
  virtual std::size_t read(std::span<char> out) = 0;
};

// No body, a body held whole in memory (sent again after a 307 or 308), or a stream.
using RequestBody = std::variant<std::monostate, std::string, std::unique_ptr<BodyStream>>;

struct Request {
  std::string method;
  url::Url url;  // never with a user name or password
  Headers headers;
  RequestBody body;
};

struct Response {
  std::uint16_t status = 0;
  url::Url url;
  std::string body;
  // False when the head arrived but reading the body failed; `body` is then empty.
  bool body_complete = true;
};

// The URL parsed as an absolute URL and refused without a host; a user name
// or password in it moves into a Basic authorization header.
std::expected<Request, HttpError> begin_request(std::string method, std::string_view url_text);

// Adds Authorization "Bearer <token>" beside any Authorization already there.
// A control byte other than tab in the value refuses the request.
std::expected<void, HttpError> add_bearer(Request& request, std::string_view token);

// The URL in its normal form with its user name and password left out, as
// error texts name it.
std::string url_text_for_errors(const url::Url& url);

}  // namespace vantrel::relay
