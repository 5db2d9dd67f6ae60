// The app's half of the command bridge: each call arrives from the web-process
// extension as one message of the calling web view, with its body inside it
// or in a sealed memory file; its key is checked, its body read, and it is
// routed. The reply to the message is the call's one answer, or, for a wrong
// key, the word that the call is dropped, sent at once so that nothing of it
// is held. A call that carried a memory file is said to have arrived.
#include "shell/bridge/bridge_channel.h"

#include <gio/gunixfdlist.h>

#include <expected>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "shell/bridge/bridge_answer.h"
#include "shell/bridge/bridge_messages.h"
#include "shell/bridge/bridge_request.h"
#include "shell/bridge/local_origin.h"
#include "shell/bridge/message_body.h"
#include "shell/core/glib_owner.h"

namespace vantrel::shell {
namespace {

constexpr const char* kInvokeKeyData = "vantrel-invoke-key";
constexpr const char* kConnectedMark = "vantrel-command-bridge";

const char* invoke_key_of(WebKitWebView* view) {
  return static_cast<const char*>(g_object_get_data(G_OBJECT(view), kInvokeKeyData));
}

void reply(WebKitUserMessage* message, const char* name, GVariant* params = nullptr, GUnixFDList* fds = nullptr) {
  // A floating reply: sending takes it.
  webkit_user_message_send_reply(message, webkit_user_message_new_with_fd_list(name, params, fds));
}

void reply_unsent(WebKitUserMessage* message, const std::string& why) {
  reply(message, kUnsentReply, g_variant_new("(s)", ("the answer cannot be carried to the page: " + why).c_str()));
}

// The answer, written on the thread that answers; sent from the event loop.
struct PendingReply {
  Ref<WebKitUserMessage> message;
  std::expected<OutgoingBody, std::string> body;
};

std::expected<OutgoingBody, std::string> answer_body(CallResponse response) {
  AnswerBody answer = encode_answer_body(std::move(response));
  auto body = OutgoingBody::make(answer.size(), "vantrel-answer");
  if (!body) return body;
  auto as_bytes = [](const std::string& s) {
    return std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(s.data()), s.size());
  };
  if (auto w = body->append(as_bytes(answer.head)); !w) return std::unexpected(w.error());
  std::string().swap(answer.head);
  for (auto& tail : answer.tails) {
    if (auto w = body->append(tail); !w) return std::unexpected(w.error());
    std::vector<std::uint8_t>().swap(tail);
  }
  if (auto f = body->finish(); !f) return std::unexpected(f.error());
  return body;
}

gboolean deliver_reply(gpointer data) {
  std::unique_ptr<PendingReply> pending(static_cast<PendingReply*>(data));
  if (!pending->body) {
    reply_unsent(pending->message.get(), pending->body.error());
    return G_SOURCE_REMOVE;
  }
  auto fds = pending->body->descriptors();
  if (!fds) {
    reply_unsent(pending->message.get(), fds.error());
    return G_SOURCE_REMOVE;
  }
  GVariant* value = pending->body->inline_value();
  reply(pending->message.get(), kAnswerReply, g_variant_new_tuple(&value, 1), fds->get());
  return G_SOURCE_REMOVE;
}

// The answer callback of one call: the message's reference moves with the
// answer, so that it is let go on the event loop, not on a worker.
AnswerCallback answer_through(WebKitUserMessage* message) {
  return [message = Ref<WebKitUserMessage>::retain(message)](WebViewRef, const std::string&, CallResponse response,
                                                             std::uint32_t, std::uint32_t) mutable {
    auto* pending = new PendingReply{std::move(message), answer_body(std::move(response))};
    g_main_context_invoke(nullptr, deliver_reply, pending);
  };
}

void take_call(CallTaker& taker, WebKitWebView* view, WebKitUserMessage* message) {
  GVariant* params = webkit_user_message_get_parameters(message);
  if (!params || !g_variant_is_of_type(params, G_VARIANT_TYPE(kCallParameters))) {
    reply(message, kDroppedReply);
    return;
  }
  const char* key = nullptr;
  const char* url = nullptr;
  gboolean extension_says_local = FALSE;
  g_variant_get(params, "(&s&sb@ayt)", &key, &url, &extension_says_local, nullptr, nullptr);
  const char* own_key = invoke_key_of(view);
  if (!own_key || std::string_view(key) != own_key) {
    reply(message, kDroppedReply);
    return;
  }

  CallResponder responder;
  responder.webview = WebViewRef{taker.webview_id(view)};
  responder.slot = std::make_shared<ResponseSlot>();
  responder.slot->answer = answer_through(message);
  taker.pending_calls().add(responder.webview, responder.slot);

  // The body's memory file, if any, is mapped and closed here: a call that
  // waits holds no descriptor.
  OwnedVariant inline_body(g_variant_get_child_value(params, 3));
  auto body = IncomingBody::take(inline_body.get(), webkit_user_message_get_fd_list(message));
  inline_body.reset();
  if (!body) {
    reject_call(std::move(responder), "the call's body cannot be read: " + body.error());
    return;
  }
  auto bytes = body->view();
  if (!bytes) {
    reject_call(std::move(responder), "the call's body cannot be read: " + bytes.error());
    return;
  }
  auto request = decode_bridge_request(*bytes);
  body = std::unexpected(std::string());  // let go before the call runs
  if (!request) {
    reject_call(std::move(responder), request.error());
    return;
  }
  // The page is ours when the extension saw the calling frame on the app-local
  // origin, its URL says so, and the web view shows a page of that origin.
  const char* shown = webkit_web_view_get_uri(view);
  bool local = extension_says_local && on_local_origin(url) && shown && on_local_origin(shown);
  responder.command = request->command;
  responder.callback_id = request->callback_id;
  responder.error_id = request->error_id;
  taker.take(CallSource{view, local}, std::move(request->command), std::move(request->args), std::move(responder));
}

// The number of the memory file that a call carries, 0 when it carries none.
guint64 file_number(WebKitUserMessage* message) {
  GVariant* params = webkit_user_message_get_parameters(message);
  GUnixFDList* fds = webkit_user_message_get_fd_list(message);
  if (!params || !g_variant_is_of_type(params, G_VARIANT_TYPE(kCallParameters)) || !fds ||
      g_unix_fd_list_get_length(fds) == 0)
    return 0;
  guint64 number = 0;
  g_variant_get_child(params, 4, "t", &number);
  return number;
}

// Tells the page that a call's memory file is out of WebKit's queues, so that
// it may send the next call that has one.
void say_arrived(WebKitWebView* view, guint64 number) {
  webkit_web_view_send_message_to_page(view, webkit_user_message_new(kArrivedMessage, g_variant_new("(t)", number)),
                                       nullptr, nullptr, nullptr);
}

gboolean on_user_message(WebKitWebView* view, WebKitUserMessage* message, gpointer data) {
  if (std::string_view(webkit_user_message_get_name(message)) != kCallMessage) return FALSE;
  const guint64 file = file_number(message);
  take_call(*static_cast<CallTaker*>(data), view, message);
  // Whatever became of the call, its file has arrived.
  if (file != 0) say_arrived(view, file);
  return TRUE;
}

}  // namespace

void set_invoke_key(WebKitWebView* view, const std::string& key) {
  g_object_set_data_full(G_OBJECT(view), kInvokeKeyData, g_strdup(key.c_str()), g_free);
}

void connect_command_bridge(WebKitWebView* view, CallTaker& taker) {
  if (g_object_get_data(G_OBJECT(view), kConnectedMark)) return;
  g_object_set_data(G_OBJECT(view), kConnectedMark, GINT_TO_POINTER(1));
  g_signal_connect(view, "user-message-received", G_CALLBACK(on_user_message), &taker);
}

}  // namespace vantrel::shell
