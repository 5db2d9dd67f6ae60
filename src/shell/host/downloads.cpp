#include "shell/host/downloads.h"

#include <fcntl.h>
#include <glib/gstdio.h>
#include <gtk/gtk.h>
#include <unistd.h>

#include <cerrno>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "shell/core/glib_owner.h"
#include "shell/core/save_name.h"

namespace vantrel::shell {
namespace {

// Data keys on a WebKitDownload: the name the page offered, and the file
// reserved for it.
constexpr const char* kOfferedName = "vantrel-offered-name";
constexpr const char* kReservedPath = "vantrel-reserved-path";
constexpr const char* kFallbackName = "download";
// Past this many taken variants something else is wrong with the folder.
constexpr unsigned kMaxVariants = 10000;

// The download attribute of the page's link to `url`: the row's own name,
// which WebKit's suggested name is not always (it drops a leading dot, for one).
constexpr const char* kLinkNameScript = R"js(
for (const a of document.querySelectorAll("a[download]")) {
  if (a.href === url) return a.getAttribute("download");
}
return null;
)js";

std::expected<std::string, std::string> download_folder() {
  const char* configured = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD);
  std::string folder = configured ? configured : std::string(g_get_home_dir()) + "/Downloads";
  if (g_mkdir_with_parents(folder.c_str(), 0755) != 0)
    return std::unexpected("下载文件夹 " + folder + " 无法创建：" + g_strerror(errno));
  return folder;
}

// Creates the first free variant of `name` in `folder`, so that no other save
// can take it and no existing file is ever written over; gives its path.
std::expected<std::string, std::string> reserve_file(const std::string& folder, const std::string& name) {
  long max = pathconf(folder.c_str(), _PC_NAME_MAX);
  if (max <= 0) max = 255;
  for (unsigned n = 0; n < kMaxVariants; ++n) {
    std::string path = folder + "/" + numbered_file_name(name, n, static_cast<std::size_t>(max));
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) {
      close(fd);
      return path;
    }
    if (errno != EEXIST) return std::unexpected(std::string(g_strerror(errno)));
  }
  return std::unexpected(std::string("没有可用的文件名"));
}

void show_save_failure(WebKitDownload* download, const std::string& name, const std::string& reason) {
  g_printerr("could not save %s: %s\n", name.c_str(), reason.c_str());
  GtkWidget* view = GTK_WIDGET(webkit_download_get_web_view(download));
  GtkWidget* top = view ? gtk_widget_get_toplevel(view) : nullptr;
  GtkWidget* dialog =
      gtk_message_dialog_new(GTK_IS_WINDOW(top) ? GTK_WINDOW(top) : nullptr, GTK_DIALOG_DESTROY_WITH_PARENT,
                             GTK_MESSAGE_ERROR, GTK_BUTTONS_CLOSE, "无法保存“%s”", name.c_str());
  gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "%s", reason.c_str());
  gtk_window_set_title(GTK_WINDOW(dialog), "保存失败");
  g_signal_connect(dialog, "response", G_CALLBACK(gtk_widget_destroy), nullptr);
  gtk_widget_show(dialog);
}

std::string offered_name(WebKitDownload* download, const char* suggested) {
  const char* offered = static_cast<const char*>(g_object_get_data(G_OBJECT(download), kOfferedName));
  const char* name = offered && *offered ? offered : suggested ? suggested : "";
  return single_file_name(name, kFallbackName);
}

gboolean on_decide_destination(WebKitDownload* download, const char* suggested, gpointer) {
  std::string name = offered_name(download, suggested);
  auto folder = download_folder();
  auto path = folder ? reserve_file(*folder, name) : std::unexpected(folder.error());
  if (!path) {
    show_save_failure(download, name, path.error());
    webkit_download_cancel(download);
    return TRUE;
  }
  g_object_set_data_full(G_OBJECT(download), kReservedPath, g_strdup(path->c_str()), g_free);
  OwnedText uri(g_filename_to_uri(path->c_str(), nullptr, nullptr));
  // The file is the one just reserved for this save, so WebKit may write it.
  webkit_download_set_allow_overwrite(download, TRUE);
  webkit_download_set_destination(download, uri.get());
  return TRUE;
}

// WebKit tells a write that failed half way (a full disk, a quota) only as a
// cancelled load. The system's own reason comes from asking it for the room
// the file needs, in an unnamed file of the same folder.
std::optional<std::string> room_refused(const std::string& folder, goffset size) {
  if (size <= 0) return std::nullopt;
  int fd = open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
  if (fd < 0) return std::nullopt;
  int refused = posix_fallocate(fd, 0, size);
  close(fd);
  if (refused == 0 || refused == EOPNOTSUPP || refused == EINVAL) return std::nullopt;
  return std::string(g_strerror(refused));
}

goffset expected_size(WebKitDownload* download) {
  WebKitURIResponse* response = webkit_download_get_response(download);
  guint64 length = response ? webkit_uri_response_get_content_length(response) : 0;
  if (length == 0) length = webkit_download_get_received_data_length(download) + 1;
  return static_cast<goffset>(length);
}

void on_failed(WebKitDownload* download, GError* error, gpointer) {
  // Cancelled: by the shell itself, which has said why.
  if (g_error_matches(error, WEBKIT_DOWNLOAD_ERROR, WEBKIT_DOWNLOAD_ERROR_CANCELLED_BY_USER)) return;
  const char* reserved = static_cast<const char*>(g_object_get_data(G_OBJECT(download), kReservedPath));
  std::string name =
      reserved ? std::string(OwnedText(g_path_get_basename(reserved)).get()) : offered_name(download, nullptr);
  // What WebKit leaves of a failed save is ours to remove: the reserved, empty file.
  std::optional<std::string> reason;
  if (reserved) {
    GStatBuf st;
    if (g_stat(reserved, &st) == 0 && st.st_size == 0) g_unlink(reserved);
    reason = room_refused(OwnedText(g_path_get_dirname(reserved)).get(), expected_size(download));
  }
  show_save_failure(download, name, reason.value_or(error->message));
}

void on_download_started(WebKitWebContext*, WebKitDownload* download, gpointer) {
  g_signal_connect(download, "decide-destination", G_CALLBACK(on_decide_destination), nullptr);
  g_signal_connect(download, "failed", G_CALLBACK(on_failed), nullptr);
}

struct LinkSave {
  Ref<WebKitWebView> view;
  std::string uri;
};

void on_link_name(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<LinkSave> save(static_cast<LinkSave*>(data));
  auto value = Ref<JSCValue>::adopt(
      webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, nullptr));
  OwnedText name(value && jsc_value_is_string(value.get()) ? jsc_value_to_string(value.get()) : nullptr);
  auto download = Ref<WebKitDownload>::adopt(webkit_web_view_download_uri(save->view.get(), save->uri.c_str()));
  if (download && name) g_object_set_data_full(G_OBJECT(download.get()), kOfferedName, name.release(), g_free);
}

}  // namespace

void save_downloads_of(WebKitWebContext* context) {
  g_signal_connect(context, "download-started", G_CALLBACK(on_download_started), nullptr);
}

void save_link_target(WebKitWebView* view, const char* uri) {
  GVariantDict args;
  g_variant_dict_init(&args, nullptr);
  g_variant_dict_insert(&args, "url", "s", uri);
  auto* save = new LinkSave{Ref<WebKitWebView>::retain(view), uri};
  webkit_web_view_call_async_javascript_function(view, kLinkNameScript, -1, g_variant_dict_end(&args), nullptr, nullptr,
                                                 nullptr, on_link_name, save);
}

}  // namespace vantrel::shell
