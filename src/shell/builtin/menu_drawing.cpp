/*
 * Turns the menu model into GTK widgets and turns a chosen item back into actions and page
 * messages. fill walks a node's items and draw_item builds one widget for each, recursing into
 * submenus and tying a heap-allocated Choice to each item's activate signal. draw_menu_bar keeps
 * the drawn bar and its accelerator group per window in the host's MenuBars, and tears the old bar
 * down before drawing again. popup_menu builds a one-off menu that destroys itself from an idle
 * callback after it closes. on_chosen updates check items in the model, performs predefined
 * actions and forwards a JSON message to the page's callback.
 */
#include "shell/builtin/menu_drawing.h"

#include <webkit2/webkit2.h>

#include <algorithm>
#include <string>

#include "shell/builtin/page_channel.h"
#include "shell/builtin/state.h"
#include "shell/builtin/window_parts.h"
#include "shell/core/glib_owner.h"

namespace vantrel::shell::builtin {
namespace {

// Menu icons are drawn at the size of the text beside them.
constexpr int kIconSize = 16;

// Everything an item's activate handler needs; the destroy notifier given to g_signal_connect_data
// deletes it when the handler is disconnected, as when the item is destroyed.
struct Choice {
  Host* host;
  std::weak_ptr<MenuNode> node;  // the model may drop the item while it is shown
  GtkWindow* window;
};

// A one-shot idle source, since returning G_SOURCE_REMOVE stops it after the first run.
gboolean refresh_later(gpointer data) {
  refresh_menu_bars(static_cast<Host*>(data));
  return G_SOURCE_REMOVE;
}

// Calls `off` when the GDK window already has `flag`, otherwise `on`; a window with no GdkWindow
// yet counts as unset, so it gets `on`.
void toggle_window_state(GtkWindow* window, GdkWindowState flag, void (*on)(GtkWindow*), void (*off)(GtkWindow*)) {
  GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window));
  const bool set = gdk && (gdk_window_get_state(gdk) & flag);
  (set ? off : on)(window);
}

// A null window does nothing. Editing commands go to the window's web view and do nothing when it
// has none; window actions go straight to GTK.
void perform(Host* host, GtkWindow* window, PredefinedAction action) {
  if (!window) return;
  WebKitWebView* view = webview_in(host->webviews, window);
  auto edit = [view](const char* command) {
    if (view) webkit_web_view_execute_editing_command(view, command);
  };
  switch (action) {
    // A separator is only drawn and has nothing to do.
    case PredefinedAction::Separator: return;
    case PredefinedAction::Copy: return edit(WEBKIT_EDITING_COMMAND_COPY);
    case PredefinedAction::Cut: return edit(WEBKIT_EDITING_COMMAND_CUT);
    case PredefinedAction::Paste: return edit(WEBKIT_EDITING_COMMAND_PASTE);
    case PredefinedAction::SelectAll: return edit(WEBKIT_EDITING_COMMAND_SELECT_ALL);
    case PredefinedAction::Undo: return edit(WEBKIT_EDITING_COMMAND_UNDO);
    case PredefinedAction::Redo: return edit(WEBKIT_EDITING_COMMAND_REDO);
    case PredefinedAction::Minimize: return gtk_window_iconify(window);
    case PredefinedAction::Maximize:
      return toggle_window_state(window, GDK_WINDOW_STATE_MAXIMIZED, gtk_window_maximize, gtk_window_unmaximize);
    case PredefinedAction::Fullscreen:
      return toggle_window_state(window, GDK_WINDOW_STATE_FULLSCREEN, gtk_window_fullscreen, gtk_window_unfullscreen);
    case PredefinedAction::CloseWindow: return gtk_window_close(window);
    case PredefinedAction::Quit:
      // Quit closes every labelled window one by one rather than ending the process here.
      for (GtkWindow* each : labelled_windows()) gtk_window_close(each);
      return;
    case PredefinedAction::About: {
      const auto& config = host->context.config;
      // A missing product name or version shows as empty text; the property list ends with
      // nullptr, as the varargs call requires.
      gtk_show_about_dialog(window, "program-name", config.product_name.value_or("").c_str(), "version",
                            config.version.value_or("").c_str(), "logo", gtk_window_get_icon(window), nullptr);
      return;
    }
  }
}

// Locking the weak pointer means an item dropped from the model after drawing is ignored; submenu
// headers send nothing. The message is the id and rid, e.g. {"id":"save","rid":3}, with "checked"
// added for check items.
void on_chosen(GtkMenuItem* item, gpointer data) {
  const auto* choice = static_cast<const Choice*>(data);
  std::shared_ptr<MenuNode> node = choice->node.lock();
  if (!node || node->kind() == MenuKind::Submenu) return;
  JsonValue message =
      JsonValue::object({{"id", JsonValue::string(node->id)}, {"rid", JsonValue::unsigned_integer(node->rid)}});
  if (node->kind() == MenuKind::Check) {
    // GTK has turned the check already; the model follows, and so do the
    // other drawings of the item, once this menu has closed.
    node->checked = gtk_check_menu_item_get_active(GTK_CHECK_MENU_ITEM(item));
    message.set_member("checked", JsonValue::boolean(node->checked));
    g_idle_add(refresh_later, choice->host);
  }
  // Order is fixed: the model takes the new check state, the predefined action runs, then the page
  // hears of it.
  if (node->kind() == MenuKind::Predefined) perform(choice->host, choice->window, node->action);
  // Only items with a handler tell the page; send_to_page drops the message when the owner web
  // view has gone or moved to another page.
  if (node->handler)
    send_to_page(choice->host, PageCallback{node->owner_webview, node->owner_page, *node->handler}, message);
}

// Wraps the RGBA bytes (8 bits a channel, with alpha, a row being width × 4 bytes) in a pixbuf and
// shrinks anything larger than kIconSize, keeping its shape. E.g. 64×32: shrink = 16/64 = 0.25,
// giving 16×8; 100×1 gives 16×0.16, clamped to 16×1.
Ref<GdkPixbuf> icon_pixbuf(const Image& image) {
  // g_bytes_new copies the pixels and the pixbuf takes its own reference to the bytes, so the
  // result outlives both `image` and `pixels`.
  OwnedBytes pixels(g_bytes_new(image.rgba().data(), image.rgba().size()));
  auto full = Ref<GdkPixbuf>::adopt(
      gdk_pixbuf_new_from_bytes(pixels.get(), GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(image.width()),
                                static_cast<int>(image.height()), static_cast<int>(image.width()) * 4));
  if (image.width() <= kIconSize && image.height() <= kIconSize) return full;
  const double shrink = double(kIconSize) / std::max(image.width(), image.height());
  return Ref<GdkPixbuf>::adopt(gdk_pixbuf_scale_simple(full.get(), std::max(1, int(image.width() * shrink)),
                                                       std::max(1, int(image.height() * shrink)), GDK_INTERP_BILINEAR));
}

// Declared ahead because draw_item and fill call each other for submenus.
void fill(Host* host, GtkMenuShell* shell, const MenuNode& menu, GtkWindow* window, GtkAccelGroup* accelerators);

// Builds the widget for the node's kind, then applies what all kinds share: sensitivity, the
// accelerator and the activate handler.
GtkWidget* draw_item(Host* host, const std::shared_ptr<MenuNode>& node, GtkWindow* window,
                     GtkAccelGroup* accelerators) {
  GtkWidget* item = nullptr;
  switch (node->kind()) {
    case MenuKind::Menu:  // never an item: the model refuses it
    case MenuKind::Submenu: {
      item = gtk_menu_item_new_with_label(node->text.c_str());
      GtkWidget* submenu = gtk_menu_new();
      // Submenus use the parent's accelerator group, so every shortcut of one bar or pop-up goes
      // into a single group.
      gtk_menu_set_accel_group(GTK_MENU(submenu), accelerators);
      fill(host, GTK_MENU_SHELL(submenu), *node, window, accelerators);
      gtk_menu_item_set_submenu(GTK_MENU_ITEM(item), submenu);
      break;
    }
    case MenuKind::Item: item = gtk_menu_item_new_with_label(node->text.c_str()); break;
    case MenuKind::Check:
      item = gtk_check_menu_item_new_with_label(node->text.c_str());
      gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(item), node->checked);
      break;
    case MenuKind::Icon: {
      item = gtk_menu_item_new();
      GtkWidget* row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
      // An icon item without an image shows only its label.
      if (node->icon) gtk_container_add(GTK_CONTAINER(row), gtk_image_new_from_pixbuf(icon_pixbuf(*node->icon).get()));
      GtkWidget* label = gtk_accel_label_new(node->text.c_str());
      gtk_label_set_xalign(GTK_LABEL(label), 0);
      // The label is not the item's own label widget, so it must be told which widget's
      // accelerator to show.
      gtk_accel_label_set_accel_widget(GTK_ACCEL_LABEL(label), item);
      gtk_box_pack_start(GTK_BOX(row), label, TRUE, TRUE, 0);
      gtk_container_add(GTK_CONTAINER(item), row);
      break;
    }
    case MenuKind::Predefined:
      // A separator ignores the node's text.
      item = node->action == PredefinedAction::Separator ? gtk_separator_menu_item_new()
                                                         : gtk_menu_item_new_with_label(node->text.c_str());
      break;
  }
  gtk_widget_set_sensitive(item, node->enabled);
  // An accelerator GTK cannot parse yields key 0 and is skipped without any error.
  if (node->accelerator && accelerators) {
    guint key = 0;
    GdkModifierType modifiers{};
    gtk_accelerator_parse(node->accelerator->c_str(), &key, &modifiers);
    if (key != 0) gtk_widget_add_accelerator(item, "activate", accelerators, key, modifiers, GTK_ACCEL_VISIBLE);
  }
  // A fresh Choice for each item; it holds the node weakly, so the widget does not keep a removed
  // node alive.
  g_signal_connect_data(
      item, "activate", G_CALLBACK(on_chosen), new Choice{host, node, window},
      [](gpointer data, GClosure*) { delete static_cast<Choice*>(data); }, GConnectFlags(0));
  return item;
}

void fill(Host* host, GtkMenuShell* shell, const MenuNode& menu, GtkWindow* window, GtkAccelGroup* accelerators) {
  for (const auto& node : menu.items()) gtk_menu_shell_append(shell, draw_item(host, node, window, accelerators));
}

// Drops all three entries for the window when it is destroyed, so a later window at the same
// address inherits no stale bar or accelerator group.
void forget_window(GtkWidget* widget, gpointer data) {
  auto* host = static_cast<Host*>(data);
  auto* window = GTK_WINDOW(widget);
  MenuBars& bars = builtin_state(host).menu_bars;
  bars.window_menus.erase(window);
  bars.drawn.erase(window);
  bars.accelerators.erase(window);
}

// Replaces whatever bar `window` shows with one drawn from `menu`; a null `menu` only removes it.
// Windows without a menu-bar slot are left alone.
void draw_menu_bar(Host* host, GtkWindow* window, const std::shared_ptr<MenuNode>& menu) {
  MenuBars& bars = builtin_state(host).menu_bars;
  GtkBox* slot = menu_bar_slot(window);
  if (!slot) return;
  // The object-data flag ensures the destroy handler is connected once per window, however often
  // the bar is redrawn.
  if (!g_object_get_data(G_OBJECT(window), "vantrel-menu-bar-watched")) {
    g_object_set_data(G_OBJECT(window), "vantrel-menu-bar-watched", GINT_TO_POINTER(1));
    g_signal_connect(window, "destroy", G_CALLBACK(forget_window), host);
  }
  if (auto drawn = bars.drawn.find(window); drawn != bars.drawn.end()) {
    gtk_widget_destroy(drawn->second);
    bars.drawn.erase(drawn);
  }
  if (auto group = bars.accelerators.find(window); group != bars.accelerators.end()) {
    gtk_window_remove_accel_group(window, group->second);  // the window held the one reference
    bars.accelerators.erase(group);
  }
  if (!menu) return;

  // The map keeps only a raw pointer, valid while the window holds the group; the window drops it
  // before the entry is erased.
  auto accelerators = Ref<GtkAccelGroup>::adopt(gtk_accel_group_new());
  gtk_window_add_accel_group(window, accelerators.get());  // the window's reference outlives ours
  bars.accelerators[window] = accelerators.get();

  GtkWidget* bar = gtk_menu_bar_new();
  fill(host, GTK_MENU_SHELL(bar), *menu, window, accelerators.get());
  gtk_box_pack_start(slot, bar, FALSE, FALSE, 0);
  // Puts the bar at the top of the slot, above anything packed there earlier.
  gtk_box_reorder_child(slot, bar, 0);
  gtk_widget_show_all(bar);
  bars.drawn[window] = bar;
}

// Destroys the widget from an idle source, once, after the current event has run.
gboolean destroy_later(gpointer data) {
  gtk_widget_destroy(GTK_WIDGET(data));
  return G_SOURCE_REMOVE;
}

// A chosen item is activated after the menu is deactivated, in the same event:
// the menu goes only once that has run.
void on_popup_closed(GtkMenuShell* menu, gpointer) { g_idle_add(destroy_later, menu); }

}  // namespace

// A window with neither its own menu nor the application menu is skipped unless it shows a bar, in
// which case draw_menu_bar with null removes that bar.
void refresh_menu_bars(Host* host) {
  MenuBars& bars = builtin_state(host).menu_bars;
  for (GtkWindow* window : labelled_windows()) {
    auto own = bars.window_menus.find(window);
    const std::shared_ptr<MenuNode> menu = own != bars.window_menus.end() ? own->second : bars.app_menu;
    if (menu || bars.drawn.contains(window)) draw_menu_bar(host, window, menu);
  }
}

void popup_menu(Host* host, GtkWindow* window, const std::shared_ptr<MenuNode>& menu, std::optional<Point> at) {
  GtkWidget* popup = gtk_menu_new();
  auto accelerators = Ref<GtkAccelGroup>::adopt(gtk_accel_group_new());
  gtk_menu_set_accel_group(GTK_MENU(popup), accelerators.get());
  fill(host, GTK_MENU_SHELL(popup), *menu, window, accelerators.get());
  gtk_widget_show_all(popup);
  gtk_menu_attach_to_widget(GTK_MENU(popup), GTK_WIDGET(window), nullptr);
  // The menu destroys itself after it closes; see on_popup_closed.
  g_signal_connect(popup, "deactivate", G_CALLBACK(on_popup_closed), nullptr);

  GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window));
  // A 1×1 rectangle at the window's origin unless a point or the pointer position replaces it.
  GdkRectangle rect{0, 0, 1, 1};
  if (at) {
    // `at` is in physical pixels and GTK places in logical ones: (300, 150) at scale 2 becomes
    // (150, 75).
    const double scale = gtk_widget_get_scale_factor(GTK_WIDGET(window));
    rect.x = static_cast<int>(at->x / scale);
    rect.y = static_cast<int>(at->y / scale);
  } else if (gdk) {
    GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_window_get_display(gdk)));
    // The pointer position is read relative to the window.
    if (pointer) gdk_window_get_device_position(gdk, pointer, &rect.x, &rect.y, nullptr);
  }
  // North-west on both sides puts the menu's top-left corner at the rectangle's top-left corner.
  gtk_menu_popup_at_rect(GTK_MENU(popup), gdk, &rect, GDK_GRAVITY_NORTH_WEST, GDK_GRAVITY_NORTH_WEST, nullptr);
}

}  // namespace vantrel::shell::builtin
