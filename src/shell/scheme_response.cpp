// Answers to the web view's requests on the shell's schemes.
#include <libsoup/soup.h>

#include <memory>
#include <utility>

#include "shell/application.h"

namespace vantrel::shell {
// Moves the string to the heap and lets the GBytes point at that buffer; the free function deletes
// the string when the last reference to the bytes goes, so the caller's text needs no longer
// lifetime.
GBytes* bytes_from_string(std::string text) {
  auto* owned = new std::string(std::move(text));
  return g_bytes_new_with_free_func(owned->data(), owned->size(),
                                    [](gpointer p) { delete static_cast<std::string*>(p); }, owned);
}

// The same for a byte vector: it stays on the heap until the GBytes releases it.
GBytes* bytes_from_vector(std::vector<std::uint8_t> data) {
  auto* owned = new std::vector<std::uint8_t>(std::move(data));
  return g_bytes_new_with_free_func(owned->data(), owned->size(),
                                    [](gpointer p) { delete static_cast<std::vector<std::uint8_t>*>(p); },
                                    owned);
}

// Consumes the caller's reference to body, which is dropped at the end once the memory stream
// holds its own. With cors set, any origin may read the response and it is not cached.
void finish_with(WebKitURISchemeRequest* request, GBytes* body, int status, const char* content_type,
                 bool cors) {
  GInputStream* stream = g_memory_input_stream_new_from_bytes(body);
  WebKitURISchemeResponse* response =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(body)));
  webkit_uri_scheme_response_set_status(response, status, nullptr);
  webkit_uri_scheme_response_set_content_type(response, content_type);
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", content_type);
  if (cors) {
    soup_message_headers_append(headers, "Access-Control-Allow-Origin", "*");
    soup_message_headers_append(headers, "Cache-Control", "no-store");
  }
  webkit_uri_scheme_response_set_http_headers(response, headers);  // takes ownership
  webkit_uri_scheme_request_finish_with_response(request, response);
  // With the request finished, this function's own references are released.
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(body);
}

}  // namespace vantrel::shell
