#include "shell/host/file_drop.h"

#include <fcntl.h>
#include <gio/gunixinputstream.h>
#include <glib/gstdio.h>
#include <gtk/gtk.h>
#include <libsoup/soup.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/json.h"
#include "shell/core/glib_owner.h"
#include "shell/core/invoke_key.h"
#include "shell/host/application.h"
#include "shell/host/local_page.h"

namespace vantrel::shell {
namespace {

constexpr const char* kDropsKey = "vantrel-file-drops";
constexpr const char* kTextType = "text/plain; charset=utf-8";

// Runs in the page: builds the DataTransfer of the dropped files and raises
// "drop" on the element under the drop point, as WebKit would. Each file's
// name, type and size are known at once, as a picked file's are; its
// contents are read from the app-local origin only when the page reads them,
// so that a large file costs nothing until then. A file that cannot be read
// fails its read with the reason, so that the page reports it as it reports
// any file it cannot read.
constexpr const char* kDropScript = R"js(
const dropped = JSON.parse(files).map((f) => {
  const file = new File([], f.name, {type: f.type, lastModified: f.modified});
  const read = async () => {
    let answer;
    try {
      answer = await fetch(f.url, {cache: "no-store"});
    } catch (e) {
      throw new DOMException("无法读取文件（" + (e && e.message ? e.message : String(e)) + "）", "NotReadableError");
    }
    if (!answer.ok) throw new DOMException(await answer.text(), "NotReadableError");
    return answer;
  };
  const stream = () => {
    const pipe = new TransformStream();
    read().then((answer) => answer.body.pipeTo(pipe.writable), (e) => pipe.writable.abort(e));
    return pipe.readable;
  };
  Object.defineProperties(file, {
    size: {value: f.size},
    arrayBuffer: {value: () => read().then((answer) => answer.arrayBuffer())},
    bytes: {value: () => read().then((answer) => answer.arrayBuffer()).then((buffer) => new Uint8Array(buffer))},
    text: {value: () => read().then((answer) => answer.text())},
    stream: {value: stream},
  });
  return file;
});
const transfer = new DataTransfer();
for (const file of dropped) transfer.items.add(file);
const target = document.elementFromPoint(x, y) || document.documentElement;
const drop = new DragEvent("drop", {bubbles: true, cancelable: true, composed: true, view: window,
                                     clientX: x, clientY: y, dataTransfer: transfer});
target.dispatchEvent(drop);
return drop.defaultPrevented;
)js";

GdkAtom uri_list_target() { return gdk_atom_intern_static_string("text/uri-list"); }

struct PendingDrop {
  Ref<GdkDragContext> context;
  double x = 0;  // CSS pixels in the view
  double y = 0;
};

// The handlers already on a signal of `object` (WebKit's own), left unblocked.
std::vector<gulong> handlers_of(gpointer object, const char* signal) {
  guint id = g_signal_lookup(signal, G_OBJECT_TYPE(object));
  std::vector<gulong> found;
  auto match = static_cast<GSignalMatchType>(G_SIGNAL_MATCH_ID | G_SIGNAL_MATCH_UNBLOCKED);
  while (gulong handler = g_signal_handler_find(object, match, id, 0, nullptr, nullptr, nullptr)) {
    g_signal_handler_block(object, handler);
    found.push_back(handler);
  }
  for (gulong handler : found) g_signal_handler_unblock(object, handler);
  return found;
}

void block_all(gpointer object, const std::vector<gulong>& handlers, bool block) {
  for (gulong handler : handlers) {
    if (block)
      g_signal_handler_block(object, handler);
    else
      g_signal_handler_unblock(object, handler);
  }
}

// The local files among the URIs of a URI list.
std::vector<std::string> local_files(GtkSelectionData* data) {
  std::vector<std::string> paths;
  gchar** uris = gtk_selection_data_get_uris(data);
  if (!uris) return paths;
  for (gchar** uri = uris; *uri; ++uri) {
    gchar* host = nullptr;
    OwnedText path(g_filename_from_uri(*uri, &host, nullptr));
    OwnedText owned_host(host);
    bool local = !host || !*host || g_ascii_strcasecmp(host, "localhost") == 0 ||
                 g_ascii_strcasecmp(host, g_get_host_name()) == 0;
    if (path && local) paths.emplace_back(path.get());
  }
  g_strfreev(uris);
  return paths;
}

// The media type a picked file of this name would have; none when unsure.
std::string media_type_of(const char* name) {
  gboolean uncertain = FALSE;
  OwnedText type(g_content_type_guess(name, nullptr, 0, &uncertain));
  if (!type || uncertain) return "";
  OwnedText mime(g_content_type_get_mime_type(type.get()));
  return mime ? mime.get() : "";
}

class FileDrops {
 public:
  explicit FileDrops(WebKitWebView* view)
      : view_(view),
        webkit_drop_(handlers_of(view, "drag-drop")),
        webkit_data_(handlers_of(view, "drag-data-received")) {
    // WebKit's drop comes after ours, and only when we pass a drop on.
    block_all(view_, webkit_drop_, true);
    own_drop_ = g_signal_connect(view_, "drag-drop", G_CALLBACK(on_drop), this);
    g_signal_connect(view_, "drag-data-received", G_CALLBACK(on_data), this);
    g_signal_connect(view_, "load-changed", G_CALLBACK(on_load_changed), this);
  }

  // The path of a dropped file the page reads, for as long as the page that
  // got it is shown.
  std::optional<std::string> path_of(const std::string& token) const {
    auto it = files_.find(token);
    if (it == files_.end() || !shows_local_page(view_)) return std::nullopt;
    return it->second;
  }

 private:
  // A new document holds none of the files dropped on the one before.
  static void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self) {
    if (event == WEBKIT_LOAD_COMMITTED) static_cast<FileDrops*>(self)->files_.clear();
  }

  static gboolean on_drop(GtkWidget*, GdkDragContext* context, gint x, gint y, guint time, gpointer self) {
    return static_cast<FileDrops*>(self)->drop(context, x, y, time);
  }

  static void on_data(GtkWidget*, GdkDragContext* context, gint, gint, GtkSelectionData* data, guint, guint time,
                      gpointer self) {
    static_cast<FileDrops*>(self)->data_received(context, data, time);
  }

  // Ours: files from another program, onto the packed page. A URI list seen
  // while WebKit read the drag that held no file leaves the drop to WebKit.
  bool takes(GdkDragContext* context) const {
    if (!shows_local_page(view_) || gtk_drag_get_source_widget(context)) return false;
    if (!g_list_find(gdk_drag_context_list_targets(context), uri_list_target())) return false;
    return !(seen_.get() == context && !seen_files_);
  }

  gboolean drop(GdkDragContext* context, gint x, gint y, guint time) {
    if (!takes(context)) return pass_on(context, x, y, time);
    end_pending();
    double zoom = webkit_web_view_get_zoom_level(view_);
    if (zoom <= 0) zoom = 1;
    pending_ = PendingDrop{Ref<GdkDragContext>::retain(context), x / zoom, y / zoom};
    // The answer is ours: WebKit, which did not see the drop, must not take it.
    block_all(view_, webkit_data_, true);
    gtk_drag_get_data(GTK_WIDGET(view_), context, uri_list_target(), time);
    return TRUE;
  }

  gboolean pass_on(GdkDragContext* context, gint x, gint y, guint time) {
    if (webkit_drop_.empty()) return FALSE;
    block_all(view_, webkit_drop_, false);
    g_signal_handler_block(view_, own_drop_);
    gboolean handled = FALSE;
    g_signal_emit_by_name(view_, "drag-drop", context, x, y, time, &handled);
    g_signal_handler_unblock(view_, own_drop_);
    block_all(view_, webkit_drop_, true);
    return handled;
  }

  void end_pending() {
    if (!pending_) return;
    pending_.reset();
    block_all(view_, webkit_data_, false);
  }

  void data_received(GdkDragContext* context, GtkSelectionData* data, guint time) {
    if (gtk_selection_data_get_target(data) != uri_list_target()) return;
    std::vector<std::string> paths = local_files(data);
    if (!pending_ || pending_->context.get() != context) {
      seen_ = Ref<GdkDragContext>::retain(context);
      seen_files_ = !paths.empty();
      return;
    }
    PendingDrop drop = std::move(*pending_);
    end_pending();
    gtk_drag_finish(context, !paths.empty(), FALSE, time);
    if (!paths.empty()) hand_to_page(paths, drop.x, drop.y);
  }

  void hand_to_page(const std::vector<std::string>& paths, double x, double y) {
    if (!shows_local_page(view_)) return;
    base::JsonValue list = base::JsonValue::array();
    for (const std::string& path : paths) {
      std::string token = make_invoke_key();
      OwnedText name(g_filename_display_basename(path.c_str()));
      GStatBuf st;
      std::int64_t modified = 0;
      std::uint64_t size = 0;  // a file that cannot be read has nothing to read
      if (g_stat(path.c_str(), &st) == 0) {
        modified = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1000000;
        if (S_ISREG(st.st_mode)) size = static_cast<std::uint64_t>(st.st_size);
      }
      base::JsonValue file = base::JsonValue::object();
      file.set_member("url", base::JsonValue::string(std::string(kDroppedFilePath) + token));
      file.set_member("name", base::JsonValue::string(name.get()));
      file.set_member("type", base::JsonValue::string(media_type_of(name.get())));
      file.set_member("modified", base::JsonValue::integer(modified));
      file.set_member("size", base::JsonValue::unsigned_integer(size));
      list.as_array().push_back(std::move(file));
      files_.emplace(std::move(token), path);
    }
    GVariantDict args;
    g_variant_dict_init(&args, nullptr);
    g_variant_dict_insert(&args, "x", "d", x);
    g_variant_dict_insert(&args, "y", "d", y);
    g_variant_dict_insert(&args, "files", "s", base::to_compact_json(list).c_str());
    webkit_web_view_call_async_javascript_function(view_, kDropScript, -1, g_variant_dict_end(&args), nullptr, nullptr,
                                                   nullptr, on_handed, nullptr);
  }

  static void on_handed(GObject* view, GAsyncResult* result, gpointer) {
    GError* error = nullptr;
    auto value = Ref<JSCValue>::adopt(
        webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view), result, &error));
    OwnedError owned(error);
    if (owned) g_printerr("dropped files did not reach the page: %s\n", owned->message);
  }

  WebKitWebView* view_;
  std::vector<gulong> webkit_drop_;
  std::vector<gulong> webkit_data_;
  gulong own_drop_ = 0;
  std::optional<PendingDrop> pending_;
  Ref<GdkDragContext> seen_;
  bool seen_files_ = false;
  std::unordered_map<std::string, std::string> files_;  // token -> path
};

void answer_text(WebKitURISchemeRequest* request, int status, std::string text) {
  finish_with(request, bytes_from_string(std::move(text)), status, kTextType);
}

std::string unreadable(std::string_view why) { return "无法读取文件（" + std::string(why) + "）"; }

}  // namespace

void accept_file_drops(WebKitWebView* view) {
  g_object_set_data_full(G_OBJECT(view), kDropsKey, new FileDrops(view),
                         [](gpointer drops) { delete static_cast<FileDrops*>(drops); });
}

bool answer_dropped_file(WebKitURISchemeRequest* request) {
  const char* path = webkit_uri_scheme_request_get_path(request);
  if (!path || !std::string_view(path).starts_with(kDroppedFilePath)) return false;
  WebKitWebView* view = webkit_uri_scheme_request_get_web_view(request);
  auto* drops = view ? static_cast<FileDrops*>(g_object_get_data(G_OBJECT(view), kDropsKey)) : nullptr;
  std::optional<std::string> file = drops ? drops->path_of(path + kDroppedFilePath.size()) : std::nullopt;
  if (!file) {
    answer_text(request, 404, unreadable("已不可用"));
    return true;
  }
  int fd = open(file->c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    answer_text(request, 500, unreadable(g_strerror(errno)));
    return true;
  }
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    answer_text(request, 500, unreadable("不是普通文件"));
    return true;
  }
  // WebKit reads the file from the stream as the page takes it: whole, and
  // off the event loop.
  auto stream = Ref<GInputStream>::adopt(g_unix_input_stream_new(fd, TRUE));
  auto response = Ref<WebKitURISchemeResponse>::adopt(webkit_uri_scheme_response_new(stream.get(), st.st_size));
  webkit_uri_scheme_response_set_status(response.get(), 200, nullptr);
  webkit_uri_scheme_response_set_content_type(response.get(), "application/octet-stream");
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Cache-Control", "no-store");
  webkit_uri_scheme_response_set_http_headers(response.get(), headers);  // takes the headers over
  webkit_uri_scheme_request_finish_with_response(request, response.get());
  return true;
}

}  // namespace vantrel::shell
