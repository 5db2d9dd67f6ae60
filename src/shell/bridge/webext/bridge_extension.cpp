// The web-process half of the command bridge, loaded by WebKit into every web
// process of the app. It gives each frame the native function that the bridge
// script calls, carries the call's bytes to the app in a sealed memory file,
// and hands the answer's memory file back to the page as one byte array.
//
// It trusts nothing the page says about where it is: the document URL sent
// with a call is the one WebKit has for the calling frame, and only from the
// document that the function was made for. The app checks it again.
#include <gio/gunixfdlist.h>
#include <webkit2/webkit-web-extension.h>

#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "shell/bridge/bridge_messages.h"
#include "shell/bridge/local_origin.h"
#include "shell/bridge/message_body.h"
#include "shell/core/glib_owner.h"

namespace {

using vantrel::shell::IncomingBody;
using vantrel::shell::OutgoingBody;
using vantrel::shell::OwnedError;
using vantrel::shell::OwnedText;
using vantrel::shell::OwnedVariant;
using vantrel::shell::Ref;

// The page side calls window.__vantrel_native__(key, parts, settle): `parts`
// are byte arrays that make up the call's body, `settle` is called once with
// the answer's bytes, or with null and a text when the answer could not come.
constexpr const char* kNativeFunction = "__vantrel_native__";

// Given by the app when it loads the extension: "vantrel://localhost".
std::string g_local_origin;

// What one frame's native function knows: the page and the frame it was made
// for, held weakly so that the function does not keep either alive.
class FrameHook {
 public:
  FrameHook(WebKitWebPage* page, WebKitFrame* frame) {
    g_weak_ref_init(&page_, page);
    g_weak_ref_init(&frame_, frame);
  }
  ~FrameHook() {
    g_weak_ref_clear(&page_);
    g_weak_ref_clear(&frame_);
  }
  FrameHook(const FrameHook&) = delete;
  FrameHook& operator=(const FrameHook&) = delete;

  Ref<WebKitWebPage> page() { return Ref<WebKitWebPage>::adopt(static_cast<WebKitWebPage*>(g_weak_ref_get(&page_))); }
  Ref<WebKitFrame> frame() { return Ref<WebKitFrame>::adopt(static_cast<WebKitFrame*>(g_weak_ref_get(&frame_))); }

 private:
  GWeakRef page_;
  GWeakRef frame_;
};

// A call on its way: the page's settle function, kept until the reply comes.
struct PendingCall {
  Ref<JSCValue> settle;
};

void call_settle(JSCValue* settle, JSCValue* first, const char* text) {
  JSCContext* context = jsc_value_get_context(settle);
  auto second = Ref<JSCValue>::adopt(text ? jsc_value_new_string(context, text) : jsc_value_new_undefined(context));
  auto ignored = Ref<JSCValue>::adopt(
      jsc_value_function_call(settle, JSC_TYPE_VALUE, first, JSC_TYPE_VALUE, second.get(), G_TYPE_NONE));
}

void settle_with_text(JSCValue* settle, const std::string& text) {
  auto null = Ref<JSCValue>::adopt(jsc_value_new_null(jsc_value_get_context(settle)));
  call_settle(settle, null.get(), text.c_str());
}

// The answer's bytes, copied once into a new array: a script buffer cannot
// wrap the message or a memory file itself. A file is read, not mapped, so
// that the answer is not resident twice in this process.
void settle_with_answer(JSCValue* settle, WebKitUserMessage* reply) {
  GVariant* params = webkit_user_message_get_parameters(reply);
  OwnedVariant value(params && g_variant_is_of_type(params, G_VARIANT_TYPE(vantrel::shell::kAnswerParameters))
                         ? g_variant_get_child_value(params, 0)
                         : nullptr);
  auto body = IncomingBody::take(value.get(), webkit_user_message_get_fd_list(reply));
  if (!body) {
    settle_with_text(settle, "the command bridge's answer cannot be read: " + body.error());
    return;
  }
  auto size = body->size();
  if (!size) {
    settle_with_text(settle, "the command bridge's answer cannot be read: " + size.error());
    return;
  }
  auto array =
      Ref<JSCValue>::adopt(jsc_value_new_typed_array(jsc_value_get_context(settle), JSC_TYPED_ARRAY_UINT8, *size));
  gsize length = 0;
  auto* data = static_cast<std::uint8_t*>(jsc_value_typed_array_get_data(array.get(), &length));
  if (auto copied = body->copy_to({data, length}); !copied) {
    settle_with_text(settle, "the command bridge's answer cannot be read: " + copied.error());
    return;
  }
  body = std::unexpected(std::string());
  call_settle(settle, array.get(), nullptr);
}

void on_reply(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<PendingCall> call(static_cast<PendingCall*>(data));
  GError* raw_error = nullptr;
  auto reply = Ref<WebKitUserMessage>::adopt(
      webkit_web_page_send_message_to_view_finish(WEBKIT_WEB_PAGE(source), result, &raw_error));
  OwnedError error(raw_error);
  if (!reply) {
    settle_with_text(call->settle.get(), std::string("the command bridge lost the call: ") + error->message);
    return;
  }
  std::string_view name = webkit_user_message_get_name(reply.get());
  if (name == vantrel::shell::kDroppedReply) return;  // never settled, as the app decided
  if (name == vantrel::shell::kAnswerReply) {
    settle_with_answer(call->settle.get(), reply.get());
    return;
  }
  GVariant* params = webkit_user_message_get_parameters(reply.get());
  if (name == vantrel::shell::kUnsentReply && params && g_variant_is_of_type(params, G_VARIANT_TYPE("(s)"))) {
    const char* text = nullptr;
    g_variant_get(params, "(&s)", &text);
    settle_with_text(call->settle.get(), text);
    return;
  }
  settle_with_text(call->settle.get(), "the command bridge's answer is of no known kind");
}

struct Part {
  const std::uint8_t* data;
  gsize size;
};

// The parts of the call's body, as the script gave them.
std::expected<std::vector<Part>, std::string> body_parts(JSCValue* parts) {
  auto length_value = Ref<JSCValue>::adopt(jsc_value_object_get_property(parts, "length"));
  std::int32_t count = jsc_value_to_int32(length_value.get());
  std::vector<Part> found;
  for (std::int32_t i = 0; i < count; ++i) {
    auto part = Ref<JSCValue>::adopt(jsc_value_object_get_property_at_index(parts, static_cast<guint>(i)));
    Part p{nullptr, 0};
    if (jsc_value_is_typed_array(part.get())) {
      p.data = static_cast<const std::uint8_t*>(jsc_value_typed_array_get_data(part.get(), nullptr));
      p.size = jsc_value_typed_array_get_size(part.get());
    } else if (jsc_value_is_array_buffer(part.get())) {
      p.data = static_cast<const std::uint8_t*>(jsc_value_array_buffer_get_data(part.get(), &p.size));
    } else {
      return std::unexpected(std::string("a part of the call's body is no byte array"));
    }
    // The array stays alive: the script's list holds it until the call returns.
    if (p.size) found.push_back(p);
  }
  return found;
}

// The call's body in one piece, inside the message or in a sealed memory file.
std::expected<OutgoingBody, std::string> call_body(JSCValue* parts) {
  auto found = body_parts(parts);
  if (!found) return std::unexpected(found.error());
  std::size_t size = 0;
  for (const Part& part : *found) size += part.size;
  auto body = OutgoingBody::make(size, "vantrel-call");
  if (!body) return body;
  for (const Part& part : *found)
    if (auto written = body->append({part.data, part.size}); !written) return std::unexpected(written.error());
  if (auto finished = body->finish(); !finished) return std::unexpected(finished.error());
  return body;
}

// The native function: window.__vantrel_native__(key, parts, settle).
void native_call(GPtrArray* args, gpointer data) {
  auto* hook = static_cast<FrameHook*>(data);
  JSCContext* context = jsc_context_get_current();
  if (args->len < 3 || !jsc_value_is_array(static_cast<JSCValue*>(args->pdata[1])) ||
      !jsc_value_is_function(static_cast<JSCValue*>(args->pdata[2]))) {
    jsc_context_throw_with_name(context, "TypeError", "expected a key, a list of byte arrays and a function");
    return;
  }
  Ref<WebKitWebPage> page = hook->page();
  Ref<WebKitFrame> frame = hook->frame();
  if (!page || !frame) {
    jsc_context_throw(context, "the frame of this call is gone");
    return;
  }
  // A function kept from a document that the frame has left must not speak
  // with the URL of the document that followed it.
  auto current = Ref<JSCContext>::adopt(
      webkit_frame_get_js_context_for_script_world(frame.get(), webkit_script_world_get_default()));
  if (current.get() != context) {
    jsc_context_throw(context, "this document is no longer shown");
    return;
  }
  const char* uri = webkit_frame_get_uri(frame.get());
  std::string url = uri ? uri : "";

  auto body = call_body(static_cast<JSCValue*>(args->pdata[1]));
  if (!body) {
    jsc_context_throw(context, body.error().c_str());
    return;
  }
  auto fds = body->descriptors();
  if (!fds) {
    jsc_context_throw(context, fds.error().c_str());
    return;
  }
  // A key that is no text is a missing key: the app drops the call.
  auto* key_value = static_cast<JSCValue*>(args->pdata[0]);
  OwnedText key(jsc_value_is_string(key_value) ? jsc_value_to_string(key_value) : g_strdup(""));
  GVariant* params = g_variant_new("(ssb@ay)", key.get(), url.c_str(),
                                   vantrel::shell::on_origin(url, g_local_origin) ? TRUE : FALSE, body->inline_value());
  auto message = Ref<WebKitUserMessage>::adopt(WEBKIT_USER_MESSAGE(
      g_object_ref_sink(webkit_user_message_new_with_fd_list(vantrel::shell::kCallMessage, params, fds->get()))));
  auto* call = new PendingCall{Ref<JSCValue>::retain(JSC_VALUE(args->pdata[2]))};
  webkit_web_page_send_message_to_view(page.get(), message.get(), nullptr, on_reply, call);
}

void on_window_object_cleared(WebKitScriptWorld* world, WebKitWebPage* page, WebKitFrame* frame, gpointer) {
  auto context = Ref<JSCContext>::adopt(webkit_frame_get_js_context_for_script_world(frame, world));
  auto function = Ref<JSCValue>::adopt(jsc_value_new_function_variadic(
      context.get(), kNativeFunction, G_CALLBACK(native_call), new FrameHook(page, frame),
      [](gpointer hook) { delete static_cast<FrameHook*>(hook); }, G_TYPE_NONE));
  auto global = Ref<JSCValue>::adopt(jsc_context_get_global_object(context.get()));
  // Writable and configurable: the page may wrap it, as it may wrap anything of
  // its own; what it sends is checked on the way.
  jsc_value_object_define_property_data(
      global.get(), kNativeFunction,
      static_cast<JSCValuePropertyFlags>(JSC_VALUE_PROPERTY_CONFIGURABLE | JSC_VALUE_PROPERTY_WRITABLE),
      function.get());
}

}  // namespace

extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize_with_user_data(WebKitWebExtension*,
                                                                               const GVariant* user_data) {
  auto* data = const_cast<GVariant*>(user_data);
  if (data && g_variant_is_of_type(data, G_VARIANT_TYPE_STRING)) g_local_origin = g_variant_get_string(data, nullptr);
  g_signal_connect(webkit_script_world_get_default(), "window-object-cleared", G_CALLBACK(on_window_object_cleared),
                   nullptr);
}
