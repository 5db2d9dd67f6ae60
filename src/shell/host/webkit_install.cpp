/*
 * Checks that WebKit's two helper programs exist and can be run, and shows a modal error dialog
 * for when they cannot. The folder searched is WEBKIT_EXEC_PATH when it is set and non-empty, else
 * the folder fixed at build time.
 */
#include "shell/host/webkit_install.h"

#include <gtk/gtk.h>
#include <unistd.h>

#include <cstdlib>

#include "shell/core/glib_owner.h"

#ifndef VANTREL_WEBKIT_EXEC_DIR
#error "VANTREL_WEBKIT_EXEC_DIR must name WebKit's helper folder"
#endif

namespace vantrel::shell {

bool webkit_helpers_found() {
  const char* env = std::getenv("WEBKIT_EXEC_PATH");
  // An empty WEBKIT_EXEC_PATH counts as unset, so the build-time folder is used.
  std::string dir = env && *env ? env : VANTREL_WEBKIT_EXEC_DIR;
  for (const char* helper : {"WebKitWebProcess", "WebKitNetworkProcess"}) {
    std::string path = dir + "/" + helper;
    // X_OK asks whether this user may run the file; the first helper that fails ends the check
    // with false.
    if (access(path.c_str(), X_OK) != 0) return false;
  }
  return true;
}

void show_missing_webkit_dialog() {
  static constexpr const char* kInstallPage = "https://packages.debian.org/bookworm/libwebkit2gtk-4.1-0";
  // No message text yet: it is set below as markup, so that the install page can be a link.
  GtkWidget* dialog = gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, GTK_MESSAGE_ERROR, GTK_BUTTONS_OK, nullptr);
  gtk_window_set_title(GTK_WINDOW(dialog), "Error");
  // GTK 3 no longer draws the message type's icon by itself; the error icon
  // is given by hand.
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  GtkWidget* icon = gtk_image_new_from_icon_name("dialog-error", GTK_ICON_SIZE_DIALOG);
  gtk_widget_set_valign(icon, GTK_ALIGN_START);
  gtk_message_dialog_set_image(GTK_MESSAGE_DIALOG(dialog), icon);
  G_GNUC_END_IGNORE_DEPRECATIONS
  gtk_widget_show(icon);
  // The address is escaped before it goes into the markup, so its characters cannot break the link
  // element.
  OwnedText markup(g_markup_printf_escaped(
      "Could not find the WebKitGTK Runtime.\n\n"
      "Make sure it is installed or download it from <a href=\"%s\">%s</a>\n\n"
      "You may have it installed on another user account, but it is not available for this one.",
      kInstallPage, kInstallPage));
  gtk_message_dialog_set_markup(GTK_MESSAGE_DIALOG(dialog), markup.get());
  gtk_dialog_run(GTK_DIALOG(dialog));
  gtk_widget_destroy(dialog);
}

}  // namespace vantrel::shell
