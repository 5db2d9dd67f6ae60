// The app's half of the command bridge: each call arrives from the web-process
// extension as one message of the calling web view, with its body in a sealed
// memory file; its key is checked, its body read, and it is routed. The reply
// to the message is the call's one answer, or, for a wrong key, the word that
// the call is dropped, sent at once so that nothing of it is held.
#include <gio/gunixfdlist.h>

#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "shell/application.h"
#include "shell/bridge_answer.h"
#include "shell/bridge_messages.h"
#include "shell/bridge_request.h"
#include "shell/shared_file.h"

namespace vantrel::shell {
namespace {

using OwnedVariant = Owned<GVariant, g_variant_unref>;

bool on_local_origin(const char* url) {
  std::string_view u = url ? url : "";
  std::string_view origin = kLocalOrigin;
  return u.size() > origin.size() && u.starts_with(origin) && u[origin.size()] == '/';
}

std::uint64_t webview_id(Application* app, WebKitWebView* view) {
  for (auto& [id, known] : app->webviews)
    if (known == view) return id;
  return 0;
}

void reply(WebKitUserMessage* message, const char* name, GVariant* params = nullptr, GUnixFDList* fds = nullptr) {
  // A floating reply: sending takes it.
  webkit_user_message_send_reply(message, webkit_user_message_new_with_fd_list(name, params, fds));
}

// The answer, written on the thread that answers; sent from the event loop.
struct PendingReply {
  Ref<WebKitUserMessage> message;
  std::expected<SharedFile, std::string> body;
};

std::expected<SharedFile, std::string> answer_file(CallResponse response) {
  bool success = response.kind == CallResponse::Kind::Success;
  AnswerBody body = encode_answer_body(success, std::move(response.json));
  auto file = SharedFile::create("vantrel-answer");
  if (!file) return file;
  auto as_bytes = [](const std::string& s) {
    return std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(s.data()), s.size());
  };
  if (auto w = file->append(as_bytes(body.head)); !w) return std::unexpected(w.error());
  std::string().swap(body.head);
  if (auto w = file->append(as_bytes(body.tail)); !w) return std::unexpected(w.error());
  std::string().swap(body.tail);
  if (auto s = file->seal(); !s) return std::unexpected(s.error());
  return file;
}

gboolean deliver_reply(gpointer data) {
  std::unique_ptr<PendingReply> pending(static_cast<PendingReply*>(data));
  if (!pending->body) {
    reply(pending->message.get(), kUnsentReply,
          g_variant_new("(s)", ("the answer cannot be carried to the page: " + pending->body.error()).c_str()));
    return G_SOURCE_REMOVE;
  }
  auto fds = Ref<GUnixFDList>::adopt(g_unix_fd_list_new());
  if (g_unix_fd_list_append(fds.get(), pending->body->fd(), nullptr) < 0) {
    reply(pending->message.get(), kUnsentReply,
          g_variant_new("(s)", "the answer cannot be carried to the page: too many open files"));
    return G_SOURCE_REMOVE;
  }
  reply(pending->message.get(), kAnswerReply, nullptr, fds.get());
  return G_SOURCE_REMOVE;
}

// The answer callback of one call: the message's reference moves with the
// answer, so that it is let go on the event loop, not on a worker.
AnswerCallback answer_through(WebKitUserMessage* message) {
  return [message = Ref<WebKitUserMessage>::retain(message)](WebViewRef, const std::string&, CallResponse response,
                                                              std::uint32_t, std::uint32_t) mutable {
    auto* pending = new PendingReply{std::move(message), answer_file(std::move(response))};
    g_main_context_invoke(nullptr, deliver_reply, pending);
  };
}

// The call's body, mapped from its memory file.
std::expected<SealedView, std::string> call_body(WebKitUserMessage* message) {
  GUnixFDList* fds = webkit_user_message_get_fd_list(message);
  if (!fds || g_unix_fd_list_get_length(fds) != 1)
    return std::unexpected(std::string("the call came without its body"));
  int fd = g_unix_fd_list_get(fds, 0, nullptr);
  if (fd < 0) return std::unexpected(std::string("the call's body cannot be received"));
  SharedFile file = SharedFile::adopt(fd);
  auto view = SealedView::map(file);
  if (!view) return std::unexpected("the call's body cannot be read: " + view.error());
  return view;
}

void take_call(Application* app, WebKitWebView* view, WebKitUserMessage* message) {
  GVariant* params = webkit_user_message_get_parameters(message);
  if (!params || !g_variant_is_of_type(params, G_VARIANT_TYPE(kCallParameters))) {
    reply(message, kDroppedReply);
    return;
  }
  const char* key = nullptr;
  const char* url = nullptr;
  gboolean extension_says_local = FALSE;
  g_variant_get(params, "(&s&sb)", &key, &url, &extension_says_local);
  if (std::string_view(key) != app->invoke_key) {
    reply(message, kDroppedReply);
    return;
  }

  CallResponder responder;
  responder.webview = WebViewRef{webview_id(app, view)};
  responder.slot = std::make_shared<ResponseSlot>();
  responder.slot->answer = answer_through(message);

  auto body = call_body(message);
  if (!body) {
    reject_call(std::move(responder), body.error());
    return;
  }
  auto request = decode_bridge_request(body->bytes());
  body = std::unexpected(std::string());  // unmapped before the call runs
  if (!request) {
    reject_call(std::move(responder), request.error());
    return;
  }
  // The page is ours when the extension saw the calling frame on the app-local
  // origin, its URL says so, and the web view shows a page of that origin.
  bool local = extension_says_local && on_local_origin(url) && on_local_origin(webkit_web_view_get_uri(view));
  responder.command = request->command;
  responder.callback_id = request->callback_id;
  responder.error_id = request->error_id;
  route_call(app, CallSource{view, local}, std::move(request->command), std::move(request->args),
             std::move(responder));
}

gboolean on_user_message(WebKitWebView* view, WebKitUserMessage* message, gpointer data) {
  if (std::string_view(webkit_user_message_get_name(message)) != kCallMessage) return FALSE;
  take_call(static_cast<Application*>(data), view, message);
  return TRUE;
}

constexpr const char* kConnectedMark = "vantrel-command-bridge";

}  // namespace

void connect_command_bridge(Application* app) {
  for (auto& [id, view] : app->webviews) {
    if (g_object_get_data(G_OBJECT(view), kConnectedMark)) continue;
    g_object_set_data(G_OBJECT(view), kConnectedMark, GINT_TO_POINTER(1));
    g_signal_connect(view, "user-message-received", G_CALLBACK(on_user_message), app);
  }
}

}  // namespace vantrel::shell
