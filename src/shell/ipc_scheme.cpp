// The command bridge: calls arrive as POST requests on vantrel-ipc://localhost
// and are answered through their responders, from whichever thread.
#include <libsoup/soup.h>

#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "shell/application.h"
#include "shell/bridge_answer.h"
#include "shell/bridge_request.h"

namespace vantrel::shell {
namespace {

std::vector<std::uint8_t> read_request_body(WebKitURISchemeRequest* request) {
  std::vector<std::uint8_t> body;
  // The request hands over a reference of its own.
  auto stream = Ref<GInputStream>::adopt(webkit_uri_scheme_request_get_http_body(request));
  if (!stream) return body;
  std::size_t used = 0;
  std::size_t chunk = 1 << 16;
  for (;;) {
    if (body.size() - used < chunk) body.resize(used + chunk);
    gssize n = g_input_stream_read(stream.get(), body.data() + used, chunk, nullptr, nullptr);
    if (n <= 0) break;
    used += static_cast<std::size_t>(n);
    if (chunk < (std::size_t{1} << 22)) chunk *= 2;
  }
  body.resize(used);
  return body;
}

// The page is ours when both the calling frame's origin and the web view's
// page are on the app-local origin.
bool call_is_local(WebKitURISchemeRequest* request) {
  WebKitWebView* view = webkit_uri_scheme_request_get_web_view(request);
  const char* page = view ? webkit_web_view_get_uri(view) : nullptr;
  std::string prefix = std::string(kLocalOrigin) + "/";
  if (!page || std::string_view(page).substr(0, prefix.size()) != prefix) return false;
  SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request);
  const char* origin = headers ? soup_message_headers_get_one(headers, "Origin") : nullptr;
  return !origin || std::string_view(origin) == kLocalOrigin;
}

std::uint64_t webview_id(Application* app, WebKitWebView* view) {
  for (auto& [id, known] : app->webviews)
    if (known == view) return id;
  return 0;
}

struct PendingAnswer {
  Ref<WebKitURISchemeRequest> request;
  std::string body;
};

gboolean deliver_answer(gpointer data) {
  std::unique_ptr<PendingAnswer> pending(static_cast<PendingAnswer*>(data));
  finish_with(pending->request.get(), bytes_from_string(std::move(pending->body)), 200,
              "application/octet-stream", true);
  return G_SOURCE_REMOVE;
}

// The answer callback of one call: encodes the answer on the answering thread
// and carries it to the page on the event loop. The request's reference moves
// with the answer, so that it is let go on the event loop, not on a worker.
AnswerCallback answer_through(WebKitURISchemeRequest* request) {
  return [request = Ref<WebKitURISchemeRequest>::retain(request)](WebViewRef, const std::string&,
                                                                   CallResponse response, std::uint32_t,
                                                                   std::uint32_t) mutable {
    bool success = response.kind == CallResponse::Kind::Success;
    auto* pending = new PendingAnswer{std::move(request), encode_answer_body(success, std::move(response.json))};
    g_main_context_invoke(nullptr, deliver_answer, pending);
  };
}

}  // namespace

void on_ipc_request(WebKitURISchemeRequest* request, gpointer data) {
  auto* app = static_cast<Application*>(data);
  const char* method = webkit_uri_scheme_request_get_http_method(request);
  if (!method || std::string_view(method) != "POST") {
    OwnedError error(g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_SUPPORTED, "command calls are POST requests"));
    webkit_uri_scheme_request_finish_error(request, error.get());
    return;
  }
  auto envelope = decode_bridge_request(read_request_body(request));
  if (!envelope || envelope->invoke_key != app->invoke_key) {
    app->dropped.push_back(Ref<WebKitURISchemeRequest>::retain(request));
    return;
  }

  WebKitWebView* view = webkit_uri_scheme_request_get_web_view(request);
  CallResponder responder;
  responder.webview = WebViewRef{webview_id(app, view)};
  responder.command = envelope->command;
  responder.slot = std::make_shared<ResponseSlot>();
  responder.slot->answer = answer_through(request);
  responder.callback_id = envelope->callback_id;
  responder.error_id = envelope->error_id;
  route_call(app, CallSource{view, call_is_local(request)}, std::move(envelope->command), std::move(envelope->args),
             std::move(responder));
}

}  // namespace vantrel::shell
