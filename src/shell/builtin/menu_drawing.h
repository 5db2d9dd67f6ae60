// Menus drawn from the model: menu bars of windows and pop-up menus, and what
// the shell does when the user chooses an item. Internal to the GTK side.
#pragma once

#include <gtk/gtk.h>

#include <memory>
#include <optional>

#include "shell/builtin/arg_readers.h"
#include "shell/builtin/menu_model.h"

namespace vantrel::shell::builtin {

struct Host;

// Draws every installed menu bar again from the model: a window's own menu,
// else the application menu, else none.
void refresh_menu_bars(Host* host);

// Shows `menu` over `window` at `at` (physical pixels inside the window), or
// at the pointer.
void popup_menu(Host* host, GtkWindow* window, const std::shared_ptr<MenuNode>& menu, std::optional<Point> at);

}  // namespace vantrel::shell::builtin
