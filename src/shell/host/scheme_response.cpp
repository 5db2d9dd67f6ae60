// Answers to the web view's requests on the shell's schemes.
#include <libsoup/soup.h>

#include <memory>
#include <utility>

#include "shell/host/application.h"

namespace vantrel::shell {
namespace {

// GBytes over a moved container: the container is freed with the bytes.
template <class Container>
OwnedBytes bytes_owning(Container content) {
  auto* owned = new Container(std::move(content));
  return OwnedBytes(g_bytes_new_with_free_func(
      owned->data(), owned->size(), [](gpointer p) { delete static_cast<Container*>(p); }, owned));
}

}  // namespace

OwnedBytes bytes_from_string(std::string text) { return bytes_owning(std::move(text)); }

OwnedBytes bytes_from_vector(std::vector<std::uint8_t> data) { return bytes_owning(std::move(data)); }

void finish_with(WebKitURISchemeRequest* request, OwnedBytes body, int status, const char* content_type) {
  auto stream = Ref<GInputStream>::adopt(g_memory_input_stream_new_from_bytes(body.get()));
  auto response = Ref<WebKitURISchemeResponse>::adopt(
      webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(g_bytes_get_size(body.get()))));
  webkit_uri_scheme_response_set_status(response.get(), status, nullptr);
  webkit_uri_scheme_response_set_content_type(response.get(), content_type);
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", content_type);
  webkit_uri_scheme_response_set_http_headers(response.get(), headers);  // takes the headers over
  webkit_uri_scheme_request_finish_with_response(request, response.get());
}

}  // namespace vantrel::shell
