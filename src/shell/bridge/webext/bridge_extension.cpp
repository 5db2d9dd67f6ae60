// The web-process half of the command bridge, loaded by WebKit into every web
// process of the app. It gives each frame the native function that the bridge
// script calls, carries the call's bytes to the app inside the message or in a
// sealed memory file, and hands the answer back to the page as one byte array.
// Calls keep their order; those with a memory file go a few at a time.
//
// It trusts nothing the page says about where it is: the document URL sent
// with a call is the one WebKit has for the calling frame, and only from the
// document that the function was made for. The app checks it again.
#include <gio/gunixfdlist.h>
#include <sys/mman.h>
#include <webkit2/webkit-web-extension.h>

#include <cstdint>
#include <cstring>
#include <deque>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>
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

// A call on its way: the page's settle function, kept until the reply comes,
// and the number of its memory file (0 for none).
struct PendingCall {
  Ref<JSCValue> settle;
  guint64 file = 0;
};

// Bytes in pages of their own, given back to the system when they go: freed
// heap blocks of this size would mostly stay with the process. Without the
// memory, data() is null.
class HeldBytes {
 public:
  HeldBytes() = default;
  explicit HeldBytes(std::size_t size) {
    if (size == 0) return;
    void* p = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) return;
    data_ = static_cast<std::uint8_t*>(p);
    size_ = size;
  }
  HeldBytes(HeldBytes&& other) noexcept
      : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)) {}
  HeldBytes& operator=(HeldBytes&& other) noexcept {
    std::swap(data_, other.data_);
    std::swap(size_, other.size_);
    return *this;
  }
  HeldBytes(const HeldBytes&) = delete;
  HeldBytes& operator=(const HeldBytes&) = delete;
  ~HeldBytes() {
    if (data_) munmap(data_, size_);
  }

  std::uint8_t* data() const { return data_; }
  std::size_t size() const { return size_; }

 private:
  std::uint8_t* data_ = nullptr;
  std::size_t size_ = 0;
};

// A call that waits in this process for its turn, its body copied out of the
// page's arrays as they were when it was made.
struct WaitingCall {
  std::string key;
  std::string url;
  bool local = false;
  HeldBytes body;
  Ref<JSCValue> settle;
};

// The calls of one page: those with a memory file that the app has not yet
// taken out of WebKit's queues, and those that wait for their turn, in order.
struct PageCalls {
  std::unordered_set<guint64> files_on_their_way;
  std::deque<WaitingCall> waiting;
  guint64 last_file = 0;
};

constexpr const char* kPageCallsKey = "vantrel-page-calls";

PageCalls& calls_of(WebKitWebPage* page) {
  auto* calls = static_cast<PageCalls*>(g_object_get_data(G_OBJECT(page), kPageCallsKey));
  if (!calls) {
    calls = new PageCalls;
    g_object_set_data_full(G_OBJECT(page), kPageCallsKey, calls,
                           [](gpointer data) { delete static_cast<PageCalls*>(data); });
  }
  return *calls;
}

// Whether a call of this size may leave once nothing waits before it: one
// inside its message may, one with a file only while fewer than
// kFilesOnTheirWay are on their way.
bool may_leave(const PageCalls& calls, std::size_t size) {
  return vantrel::shell::travels_inline(size) || calls.files_on_their_way.size() < vantrel::shell::kFilesOnTheirWay;
}

void send_waiting(WebKitWebPage* page);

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

// A call's file is out of WebKit's queues: the next waiting call may go.
void file_arrived(WebKitWebPage* page, guint64 file) {
  if (file != 0 && calls_of(page).files_on_their_way.erase(file) != 0) send_waiting(page);
}

void on_reply(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<PendingCall> call(static_cast<PendingCall*>(data));
  // A reply without the app's word of arrival (the app had no handler, say)
  // also ends the file's way.
  file_arrived(WEBKIT_WEB_PAGE(source), call->file);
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

std::size_t total_size(const std::vector<Part>& parts) {
  std::size_t size = 0;
  for (const Part& part : parts) size += part.size;
  return size;
}

// The call's body in one piece, inside the message or in a sealed memory file.
std::expected<OutgoingBody, std::string> call_body(const std::vector<Part>& parts) {
  auto body = OutgoingBody::make(total_size(parts), "vantrel-call");
  if (!body) return body;
  for (const Part& part : parts)
    if (auto written = body->append({part.data, part.size}); !written) return std::unexpected(written.error());
  if (auto finished = body->finish(); !finished) return std::unexpected(finished.error());
  return body;
}

// Sends one call whose body is made; a body in a file is counted on its way.
std::expected<void, std::string> send_call(WebKitWebPage* page, const char* key, const std::string& url, bool local,
                                           const OutgoingBody& body, Ref<JSCValue> settle) {
  auto fds = body.descriptors();
  if (!fds) return std::unexpected(fds.error());
  PageCalls& calls = calls_of(page);
  const guint64 file = fds->get() ? ++calls.last_file : 0;
  GVariant* params = g_variant_new("(ssb@ayt)", key, url.c_str(), local ? TRUE : FALSE, body.inline_value(), file);
  auto message = Ref<WebKitUserMessage>::adopt(WEBKIT_USER_MESSAGE(
      g_object_ref_sink(webkit_user_message_new_with_fd_list(vantrel::shell::kCallMessage, params, fds->get()))));
  if (file != 0) calls.files_on_their_way.insert(file);
  webkit_web_page_send_message_to_view(page, message.get(), nullptr, on_reply,
                                       new PendingCall{std::move(settle), file});
  return {};
}

// Sends the calls that wait, in order, as far as their turn has come.
void send_waiting(WebKitWebPage* page) {
  PageCalls& calls = calls_of(page);
  while (!calls.waiting.empty() && may_leave(calls, calls.waiting.front().body.size())) {
    WaitingCall call = std::move(calls.waiting.front());
    calls.waiting.pop_front();
    const std::vector<Part> parts{Part{call.body.data(), call.body.size()}};
    auto body = call_body(parts);
    call.body = HeldBytes();
    auto sent = body ? send_call(page, call.key.c_str(), call.url, call.local, *body, call.settle)
                     : std::expected<void, std::string>(std::unexpected(body.error()));
    if (!sent) settle_with_text(call.settle.get(), sent.error());
  }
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
  const bool local = vantrel::shell::on_origin(url, g_local_origin);

  auto parts = body_parts(static_cast<JSCValue*>(args->pdata[1]));
  if (!parts) {
    jsc_context_throw(context, parts.error().c_str());
    return;
  }
  // A key that is no text is a missing key: the app drops the call.
  auto* key_value = static_cast<JSCValue*>(args->pdata[0]);
  OwnedText key(jsc_value_is_string(key_value) ? jsc_value_to_string(key_value) : g_strdup(""));
  auto settle = Ref<JSCValue>::retain(JSC_VALUE(args->pdata[2]));

  PageCalls& calls = calls_of(page.get());
  if (!calls.waiting.empty() || !may_leave(calls, total_size(*parts))) {
    // Its turn has not come: the bytes as they are now wait here, in memory.
    WaitingCall waiting{key.get(), std::move(url), local, HeldBytes(total_size(*parts)), std::move(settle)};
    if (waiting.body.size() != total_size(*parts)) {
      jsc_context_throw(context, "no memory to hold the call's body");
      return;
    }
    std::size_t at = 0;
    for (const Part& part : *parts) {
      std::memcpy(waiting.body.data() + at, part.data, part.size);
      at += part.size;
    }
    calls.waiting.push_back(std::move(waiting));
    return;
  }
  auto body = call_body(*parts);
  if (!body) {
    jsc_context_throw(context, body.error().c_str());
    return;
  }
  if (auto sent = send_call(page.get(), key.get(), url, local, *body, std::move(settle)); !sent)
    jsc_context_throw(context, sent.error().c_str());
}

// The app's word that a call's memory file is out of WebKit's queues.
gboolean on_page_message(WebKitWebPage* page, WebKitUserMessage* message, gpointer) {
  if (std::string_view(webkit_user_message_get_name(message)) != vantrel::shell::kArrivedMessage) return FALSE;
  GVariant* params = webkit_user_message_get_parameters(message);
  if (params && g_variant_is_of_type(params, G_VARIANT_TYPE("(t)"))) {
    guint64 file = 0;
    g_variant_get(params, "(t)", &file);
    file_arrived(page, file);
  }
  return TRUE;
}

void on_page_created(WebKitWebExtension*, WebKitWebPage* page, gpointer) {
  g_signal_connect(page, "user-message-received", G_CALLBACK(on_page_message), nullptr);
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

extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize_with_user_data(WebKitWebExtension* extension,
                                                                               const GVariant* user_data) {
  auto* data = const_cast<GVariant*>(user_data);
  if (data && g_variant_is_of_type(data, G_VARIANT_TYPE_STRING)) g_local_origin = g_variant_get_string(data, nullptr);
  g_signal_connect(webkit_script_world_get_default(), "window-object-cleared", G_CALLBACK(on_window_object_cleared),
                   nullptr);
  g_signal_connect(extension, "page-created", G_CALLBACK(on_page_created), nullptr);
}
