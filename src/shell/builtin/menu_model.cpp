/*
 * Keeps the menu tree and the names used for its kinds and predefined actions. The name lookups
 * scan constant tables in order, so the first matching row wins, and a value missing from a table
 * falls back to "item", "separator" or empty text. MenuNode changes its item list only through
 * insert, remove and remove_at, which report refusals as error strings, while contains and find
 * walk the tree depth first. insert refuses any child that contains the target, so a tree built
 * through it never holds itself.
 */
#include "shell/builtin/menu_model.h"

#include <array>
#include <utility>

namespace vantrel::shell::builtin {
namespace {

// One table serves both directions, name to kind and kind to name.
constexpr std::array<std::pair<MenuKind, std::string_view>, 6> kKinds = {{
    {MenuKind::Menu, "menu"},
    {MenuKind::Submenu, "submenu"},
    {MenuKind::Item, "item"},
    {MenuKind::Check, "check"},
    {MenuKind::Icon, "icon"},
    {MenuKind::Predefined, "predefined"},
}};

struct ActionRow {
  PredefinedAction action;
  std::string_view name;
  std::string_view text;
};

// The third column is the default label; a separator has none.
constexpr std::array<ActionRow, 13> kActions = {{
    {PredefinedAction::Separator, "separator", ""},
    {PredefinedAction::Copy, "copy", "Copy"},
    {PredefinedAction::Cut, "cut", "Cut"},
    {PredefinedAction::Paste, "paste", "Paste"},
    {PredefinedAction::SelectAll, "select_all", "Select All"},
    {PredefinedAction::Undo, "undo", "Undo"},
    {PredefinedAction::Redo, "redo", "Redo"},
    {PredefinedAction::Minimize, "minimize", "Minimize"},
    {PredefinedAction::Maximize, "maximize", "Maximize"},
    {PredefinedAction::Fullscreen, "fullscreen", "Toggle Full Screen"},
    {PredefinedAction::CloseWindow, "close_window", "Close Window"},
    {PredefinedAction::Quit, "quit", "Quit"},
    {PredefinedAction::About, "about", "About"},
}};

// Items of the macOS application menu that have nothing to act on here.
constexpr std::array<std::string_view, 6> kMacosActions = {"services",           "hide", "hide_others", "show_all",
                                                           "bring_all_to_front", "zoom"};

}  // namespace

// Every kind is in the table, so "item" is returned only for a value outside the enum.
std::string_view menu_kind_name(MenuKind kind) {
  for (const auto& [k, name] : kKinds)
    if (k == kind) return name;
  return "item";
}

std::optional<MenuKind> menu_kind_from_name(std::string_view name) {
  for (const auto& [k, n] : kKinds)
    if (n == name) return k;
  return std::nullopt;
}

// Known names come first; a macOS-only name gets its own message, e.g. "hide" gives "the
// predefined item `hide` exists only on macOS", and anything else the generic one.
std::expected<PredefinedAction, std::string> predefined_action_from_name(std::string_view name) {
  for (const ActionRow& row : kActions)
    if (row.name == name) return row.action;
  for (std::string_view macos : kMacosActions)
    if (macos == name) return std::unexpected("the predefined item `" + std::string(name) + "` exists only on macOS");
  return std::unexpected("unknown predefined item `" + std::string(name) + "`");
}

std::string_view predefined_action_name(PredefinedAction action) {
  for (const ActionRow& row : kActions)
    if (row.action == action) return row.name;
  return "separator";
}

std::string_view predefined_default_text(PredefinedAction action) {
  for (const ActionRow& row : kActions)
    if (row.action == action) return row.text;
  return "";
}

// Item leaves the switch to share "a menu item" with any value outside the enum.
std::string_view MenuNode::kind_text() const {
  switch (kind_) {
    case MenuKind::Menu: return "a menu";
    case MenuKind::Submenu: return "a submenu";
    case MenuKind::Check: return "a check item";
    case MenuKind::Icon: return "an icon item";
    case MenuKind::Predefined: return "a predefined item";
    case MenuKind::Item: break;
  }
  return "a menu item";
}

// Compares addresses, so a separate node with equal fields does not count; it visits the whole
// subtree when there is no match.
bool MenuNode::contains(const MenuNode& node) const {
  if (&node == this) return true;
  for (const auto& item : items_)
    if (item->contains(node)) return true;
  return false;
}

std::expected<void, std::string> MenuNode::insert(std::size_t position,
                                                  const std::vector<std::shared_ptr<MenuNode>>& children) {
  // E.g. "resource 5 is a check item, which holds no items".
  if (!holds_items())
    return std::unexpected("resource " + std::to_string(rid) + " is " + std::string(kind_text()) +
                           ", which holds no items");
  // A position equal to the count appends: with 3 items, 0 to 3 are accepted and 4 is refused.
  if (position > items_.size())
    return std::unexpected("position " + std::to_string(position) + " is past the end of menu " + std::to_string(rid) +
                           ", which has " + std::to_string(items_.size()) + " items");
  // Every child is checked before any is inserted, so a refusal leaves the list unchanged.
  for (const auto& child : children) {
    if (child->kind() == MenuKind::Menu)
      return std::unexpected("menu " + std::to_string(child->rid) + " cannot be an item; use a submenu");
    // Also refuses putting a menu into itself, since contains is true for the node itself.
    if (child->contains(*this))
      return std::unexpected("submenu " + std::to_string(child->rid) + " cannot go into " + std::to_string(rid) +
                             ", which lies inside it");
  }
  items_.insert(items_.begin() + static_cast<std::ptrdiff_t>(position), children.begin(), children.end());
  return {};
}

// Removes only the first occurrence; on a node that holds no items it just reports that the child
// is not there.
std::expected<void, std::string> MenuNode::remove(const MenuNode& child) {
  for (auto it = items_.begin(); it != items_.end(); ++it) {
    if (it->get() == &child) {
      items_.erase(it);
      return {};
    }
  }
  return std::unexpected("item " + std::to_string(child.rid) + " is not in menu " + std::to_string(rid));
}

std::expected<std::shared_ptr<MenuNode>, std::string> MenuNode::remove_at(std::size_t position) {
  if (!holds_items())
    return std::unexpected("resource " + std::to_string(rid) + " is " + std::string(kind_text()) +
                           ", which holds no items");
  // An out-of-range position is not an error: it gives an empty pointer and changes nothing.
  if (position >= items_.size()) return std::shared_ptr<MenuNode>();
  auto removed = items_[position];
  items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(position));
  return removed;
}

// Checks each item before its descendants, in item order, so the first match in that walk wins.
std::shared_ptr<MenuNode> MenuNode::find(std::string_view wanted) const {
  for (const auto& item : items_) {
    if (item->id == wanted) return item;
    if (auto below = item->find(wanted)) return below;
  }
  return nullptr;
}

base::JsonValue menu_node_descriptor(const MenuNode& node) {
  using base::JsonValue;
  return JsonValue::object({
      {"rid", JsonValue::unsigned_integer(node.rid)},
      {"id", JsonValue::string(node.id)},
      {"kind", JsonValue::string(std::string(menu_kind_name(node.kind())))},
  });
}

}  // namespace vantrel::shell::builtin
