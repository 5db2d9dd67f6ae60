// api_fetch: one request on the page's behalf, answered with status and body.
#include "base/json.h"
#include "relay/http_client.h"
#include "relay/http_method.h"
#include "relay/relay.h"
#include "relay/relay_error.h"
#include "text/utf8.h"

namespace vantrel::relay {
namespace {

std::expected<std::string, RelayError> fetch(FetchRequest fetch, const ClientSettings& settings) {
  // Checked before any client exists: a bad method sends nothing.
  auto method = parse_method(fetch.method);
  if (!method) return std::unexpected(InvalidMethod{});

  auto client = HttpClient::make(settings);
  if (!client) return std::unexpected(client.error());

  auto request = begin_request(std::move(*method), fetch.url);
  if (!request) return std::unexpected(request.error());
  if (fetch.bearer) {
    if (auto bearer = add_bearer(*request, *fetch.bearer); !bearer) return std::unexpected(bearer.error());
  }
  if (fetch.body) {
    request->headers.add("content-type", "application/json");
    // Held in memory, so a 307 or 308 sends it again.
    request->body = std::move(*fetch.body);
  }

  auto response = client->send(std::move(*request));
  if (!response) return std::unexpected(response.error());

  // A body that could not be read is an empty one here, not a failure.
  const std::string body = text::utf8_lossy(response->body_complete ? response->body : std::string());
  std::string answer;
  answer.reserve(128 + body.size());
  answer += "{\"status\":";
  answer += std::to_string(response->status);
  answer += ",\"body\":";
  base::write_json_string(answer, body);
  answer += '}';
  return answer;
}

}  // namespace

std::expected<std::string, RelayError> api_fetch(FetchRequest request, const ClientSettings& settings) {
  return fetch(std::move(request), settings);
}

}  // namespace vantrel::relay
