// Menus as pages build them: a tree of menus, submenus and items that the
// shell draws as a window's menu bar or a pop-up menu. No GTK here; the
// drawing reads this model again whenever it changes.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.h"
#include "shell/builtin/images.h"
#include "shell/builtin/resource_table.h"

namespace vantrel::shell::builtin {

enum class MenuKind { Menu, Submenu, Item, Check, Icon, Predefined };

// Items whose action the shell performs itself.
enum class PredefinedAction {
  Separator,
  Copy,
  Cut,
  Paste,
  SelectAll,
  Undo,
  Redo,
  Minimize,
  Maximize,
  Fullscreen,
  CloseWindow,
  Quit,
  About,
};

std::string_view menu_kind_name(MenuKind kind);
std::optional<MenuKind> menu_kind_from_name(std::string_view name);
// Known actions; macOS-only ones ("services", "hide", ...) get an error text of their own.
std::expected<PredefinedAction, std::string> predefined_action_from_name(std::string_view name);
std::string_view predefined_action_name(PredefinedAction action);
// The text an item of the action shows when the page gives none.
std::string_view predefined_default_text(PredefinedAction action);

class MenuNode final : public Resource {
 public:
  explicit MenuNode(MenuKind kind) : kind_(kind) {}
  std::string_view kind_text() const override;

  MenuKind kind() const { return kind_; }
  std::string id;      // the page's name for it; its number when the page gives none
  ResourceId rid = 0;  // its number in the resource table

  // Menus and submenus hold items; the rest hold none.
  bool holds_items() const { return kind_ == MenuKind::Menu || kind_ == MenuKind::Submenu; }
  const std::vector<std::shared_ptr<MenuNode>>& items() const { return items_; }

  std::string text;
  bool enabled = true;
  bool checked = false;                                   // check items
  std::optional<std::string> accelerator;                 // in GTK's form
  std::shared_ptr<const Image> icon;                      // icon items
  PredefinedAction action = PredefinedAction::Separator;  // predefined items

  // Who hears that the item was chosen: a callback of the page that made it,
  // in the web view and the page (which changes with each navigation) of then.
  std::uint64_t owner_webview = 0;
  std::uint64_t owner_page = 0;
  std::optional<std::uint32_t> handler;

  // Insert `children` at `position` (0 to the number of items). Refused when
  // this holds no items, a child is a menu, or a child holds this menu (a
  // menu inside itself would have no end).
  std::expected<void, std::string> insert(std::size_t position, const std::vector<std::shared_ptr<MenuNode>>& children);
  std::expected<void, std::string> append(const std::vector<std::shared_ptr<MenuNode>>& children) {
    return insert(items_.size(), children);
  }
  // The first place `child` holds in this menu.
  std::expected<void, std::string> remove(const MenuNode& child);
  // The item that was at `position`, or none when there is no such position.
  std::expected<std::shared_ptr<MenuNode>, std::string> remove_at(std::size_t position);
  // The first item whose id is `wanted`, here or in a submenu, depth first.
  std::shared_ptr<MenuNode> find(std::string_view wanted) const;
  // Whether `node` is this or lies anywhere below it.
  bool contains(const MenuNode& node) const;

 private:
  MenuKind kind_;
  std::vector<std::shared_ptr<MenuNode>> items_;
};

// {"rid":3,"id":"save","kind":"item"}: how an answer names a menu or item.
base::JsonValue menu_node_descriptor(const MenuNode& node);

}  // namespace vantrel::shell::builtin
