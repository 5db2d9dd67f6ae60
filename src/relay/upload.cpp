// upload_image: one file to the cloud service's image endpoint.
#include <memory>

#include "base/json.h"
#include "relay/http_client.h"
#include "relay/media_type.h"
#include "relay/multipart.h"
#include "relay/relay.h"
#include "relay/relay_error.h"

namespace vantrel::relay {
namespace {

std::string images_url(std::string_view api_base) {
  while (!api_base.empty() && api_base.back() == '/') api_base.remove_suffix(1);
  std::string url(api_base);
  url += "/v1/images";
  return url;
}

std::expected<std::string, RelayError> upload(UploadRequest upload, const ClientSettings& settings) {
  auto media_type = parse_media_type(upload.mime);
  // An unparsable MIME type fails as a builder error before any client or connection is made.
  if (!media_type) return std::unexpected(HttpError{HttpErrorKind::Builder, std::nullopt});
  auto form = std::make_unique<MultipartForm>(make_boundary(), upload.filename, *media_type, std::move(upload.bytes));

  auto client = HttpClient::make(settings);
  if (!client) return std::unexpected(client.error());

  auto request = begin_request("POST", images_url(upload.api_base));
  if (!request) return std::unexpected(request.error());
  if (auto bearer = add_bearer(*request, upload.api_key); !bearer) return std::unexpected(bearer.error());
  // The content type and the length are read from the form before it is moved into the body, after
  // which form holds nothing.
  request->headers.add("Content-Type", form->content_type());
  request->headers.add("Content-Length", std::to_string(form->length()));
  request->body = std::move(form);

  auto response = client->send(std::move(*request));
  if (!response) return std::unexpected(response.error());
  const bool success = response->status >= 200 && response->status <= 299;
  // A body that did not arrive whole fails as a decoding error, whatever the status was.
  if (!response->body_complete) return std::unexpected(HttpError{HttpErrorKind::Decode, std::nullopt});

  // The reply is JSON whatever the status; anything else is a decoding failure.
  auto reply = base::parse_json_in_place(response->body);
  if (!reply) return std::unexpected(HttpError{HttpErrorKind::Decode, std::nullopt});
  // For a non-2xx reply, the refusal carries error.code only when that is a string; any other
  // shape gives a refusal without a code.
  if (!success) {
    const base::JsonValue* error = reply->find_member("error");
    const base::JsonValue* code = error ? error->find_member("code") : nullptr;
    if (code && code->is_string()) return std::unexpected(UploadRefused{code->as_string()});
    return std::unexpected(UploadRefused{});
  }
  std::string answer;
  answer.reserve(128);
  // Sorting the keys makes the answer's text depend only on the reply's content, not on its member
  // order.
  base::append_compact_json(answer, *reply, /*sort_keys=*/true);
  return answer;
}

}  // namespace

std::expected<std::string, RelayError> upload_image(UploadRequest request, const ClientSettings& settings) {
  return upload(std::move(request), settings);
}

}  // namespace vantrel::relay
