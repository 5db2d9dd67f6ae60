// The menu group: menus and items that pages make, edit, pop up and install
// as a window's menu bar.
#include <string>
#include <utility>
#include <vector>

#include "shell/builtin/accelerator.h"
#include "shell/builtin/answers.h"
#include "shell/builtin/dispatch.h"
#include "shell/builtin/menu_drawing.h"
#include "shell/builtin/menu_model.h"
#include "shell/builtin/state.h"

namespace vantrel::shell::builtin {
namespace {

using NodeResult = std::expected<std::shared_ptr<MenuNode>, std::string>;

// Puts a new node in the resource table, owned by the calling page.
std::shared_ptr<MenuNode> keep(BuiltinCall& call, std::shared_ptr<MenuNode> node, std::optional<std::string> id) {
  // The resource table assigns the rid before the id is set, so a node made without an id gets its
  // rid as decimal text, for example rid 7 gives id "7".
  node->rid = builtin_state(call.host).resources.add(node);
  node->id = id ? std::move(*id) : std::to_string(node->rid);
  node->owner_webview = call.webview_id;
  // The owner is the calling web view and that view's page as current_page reports it at creation.
  node->owner_page = current_page(call.host, call.webview_id);
  return node;
}

NodeResult node_under(BuiltinCall& call, std::string_view key) {
  auto rid = call.args.u32(key);
  if (!rid) return fail(rid.error());
  // Any resource that is not a MenuNode is rejected, with "a menu or menu item" as the expected
  // kind.
  return builtin_state(call.host).resources.get_as<MenuNode>(*rid, "a menu or menu item");
}

// A menu or submenu: something that holds items.
NodeResult holder_under(BuiltinCall& call, std::string_view key) {
  auto node = node_under(call, key);
  // The item check runs only when the lookup succeeded; a lookup error is passed on as it is.
  if (node && !(*node)->holds_items())
    return fail("resource " + std::to_string((*node)->rid) + " is " + std::string((*node)->kind_text()) +
                ", which holds no items");
  return node;
}

std::expected<std::vector<std::shared_ptr<MenuNode>>, std::string> nodes_of(BuiltinCall& call,
                                                                            const std::vector<std::uint32_t>& rids) {
  std::vector<std::shared_ptr<MenuNode>> nodes;
  // Every rid is resolved before the caller changes anything, so the first bad rid rejects the
  // whole list and nothing is added.
  for (std::uint32_t rid : rids) {
    auto node = builtin_state(call.host).resources.get_as<MenuNode>(rid, "a menu item");
    if (!node) return fail(node.error());
    nodes.push_back(std::move(*node));
  }
  return nodes;
}

std::expected<std::vector<std::shared_ptr<MenuNode>>, std::string> items_argument(BuiltinCall& call) {
  auto rids = call.args.optional_u32_list("items");
  if (!rids) return fail(rids.error());
  // The list is read as optional but is required here; when it is absent the call fails with the
  // usual missing-argument text for this command key.
  if (!*rids) return fail(shell_error_text(missing_argument(call.key, "items")));
  return nodes_of(call, **rids);
}

// Every change of the model shows at once on the menu bars that hold it.
BuiltinResult changed(BuiltinCall& call, BuiltinResult answer = JsonValue::null()) {
  // The answer is returned only after every menu bar has been refreshed; it defaults to null.
  refresh_menu_bars(call.host);
  return answer;
}

std::unexpected<std::string> not_for(const MenuNode& node, std::string_view what) {
  return fail("resource " + std::to_string(node.rid) + " is " + std::string(node.kind_text()) + ", which has no " +
              std::string(what));
}

// Everything but a top-level menu and a predefined separator carries text; submenus and other
// predefined items do.
bool has_text(const MenuNode& node) {
  return node.kind() != MenuKind::Menu &&
         !(node.kind() == MenuKind::Predefined && node.action == PredefinedAction::Separator);
}

// Only plain, check and icon items take an accelerator.
bool has_accelerator(const MenuNode& node) {
  return node.kind() == MenuKind::Item || node.kind() == MenuKind::Check || node.kind() == MenuKind::Icon;
}

// A menu or item of `kind`. An item's `handler` (a page callback) hears
// {"id","rid"} when the user chooses it, and "checked" too for a check item.
BuiltinResult make(BuiltinCall& call) {
  // Every argument is read and type-checked before any node exists, so a malformed argument stores
  // nothing.
  auto kind_name = call.args.text("kind");
  if (!kind_name) return fail(kind_name.error());
  auto kind = menu_kind_from_name(*kind_name);
  if (!kind) return fail("unknown menu kind `" + *kind_name + "`: one of menu, submenu, item, check, icon, predefined");
  auto id = call.args.optional_text("id");
  if (!id) return fail(id.error());
  auto text = call.args.optional_text("text");
  if (!text) return fail(text.error());
  auto enabled = call.args.optional_boolean("enabled");
  if (!enabled) return fail(enabled.error());
  auto checked = call.args.optional_boolean("checked");
  if (!checked) return fail(checked.error());
  auto accelerator = call.args.optional_text("accelerator");
  if (!accelerator) return fail(accelerator.error());
  auto icon = call.args.optional_u32("icon");
  if (!icon) return fail(icon.error());
  auto handler = call.args.optional_u32("handler");
  if (!handler) return fail(handler.error());
  auto rids = call.args.optional_u32_list("items");
  if (!rids) return fail(rids.error());

  auto node = std::make_shared<MenuNode>(*kind);
  // A predefined node needs an "item" name, and its default text is set first so that an explicit
  // "text" below can replace it.
  if (*kind == MenuKind::Predefined) {
    auto item = call.args.text("item");
    if (!item) return fail(item.error());
    auto action = predefined_action_from_name(*item);
    if (!action) return fail(action.error());
    node->action = *action;
    node->text = std::string(predefined_default_text(*action));
  }
  if (*text) {
    if (!has_text(*node)) return not_for(*node, "text");
    node->text = **text;
  }
  // Enabled defaults to true when not given.
  node->enabled = enabled->value_or(true);
  if (*checked) {
    if (*kind != MenuKind::Check) return not_for(*node, "checked state");
    node->checked = **checked;
  }
  if (*accelerator) {
    if (!has_accelerator(*node)) return not_for(*node, "accelerator");
    auto gtk = accelerator_to_gtk(**accelerator);
    if (!gtk) return fail(gtk.error());
    node->accelerator = std::move(*gtk);
  }
  if (*icon) {
    if (*kind != MenuKind::Icon) return not_for(*node, "icon");
    auto image = builtin_state(call.host).resources.get_as<Image>(**icon, "an image");
    if (!image) return fail(image.error());
    node->icon = std::move(*image);
  }
  // The handler is stored whether or not the page gave one.
  node->handler = *handler;
  if (*rids) {
    // Children are resolved and appended before the new node is stored, so a failed append leaves
    // the new node out of the table.
    auto children = nodes_of(call, **rids);
    if (!children) return fail(children.error());
    if (auto added = node->append(*children); !added) return fail(added.error());
  }
  // Only a node that passed every check reaches keep and gets a rid, id and owner.
  return menu_node_descriptor(*keep(call, std::move(node), std::move(*id)));
}

// The menu a window gets on this platform when a page asks for the default.
BuiltinResult create_default(BuiltinCall& call) {
  // Every predefined item and submenu is its own resource, given an id from its rid.
  auto item = [&](PredefinedAction action) {
    auto node = std::make_shared<MenuNode>(MenuKind::Predefined);
    node->action = action;
    node->text = std::string(predefined_default_text(action));
    return keep(call, std::move(node), std::nullopt);
  };
  auto submenu = [&](std::string text, std::initializer_list<PredefinedAction> actions) {
    auto node = std::make_shared<MenuNode>(MenuKind::Submenu);
    node->text = std::move(text);
    std::vector<std::shared_ptr<MenuNode>> children;
    for (PredefinedAction action : actions) children.push_back(item(action));
    (void)node->append(children);
    return keep(call, std::move(node), std::nullopt);
  };
  using A = PredefinedAction;
  // The top-level menu is stored last, after all its submenus. It is only answered, not installed;
  // a page must still call one of the set_as commands.
  auto menu = std::make_shared<MenuNode>(MenuKind::Menu);
  (void)menu->append({
      submenu("File", {A::CloseWindow, A::Quit}),
      submenu("Edit", {A::Undo, A::Redo, A::Separator, A::Cut, A::Copy, A::Paste, A::Separator, A::SelectAll}),
      submenu("View", {A::Fullscreen}),
      submenu("Window", {A::Minimize, A::Maximize, A::Separator, A::CloseWindow}),
      submenu("Help", {A::About}),
  });
  return menu_node_descriptor(*keep(call, std::move(menu), std::nullopt));
}

BuiltinResult append(BuiltinCall& call) {
  auto menu = holder_under(call, "rid");
  if (!menu) return fail(menu.error());
  auto items = items_argument(call);
  if (!items) return fail(items.error());
  if (auto added = (*menu)->append(*items); !added) return fail(added.error());
  return changed(call);
}

BuiltinResult prepend(BuiltinCall& call) {
  auto menu = holder_under(call, "rid");
  if (!menu) return fail(menu.error());
  auto items = items_argument(call);
  if (!items) return fail(items.error());
  // Prepending is an insert at position 0.
  if (auto added = (*menu)->insert(0, *items); !added) return fail(added.error());
  return changed(call);
}

BuiltinResult insert(BuiltinCall& call) {
  auto menu = holder_under(call, "rid");
  if (!menu) return fail(menu.error());
  auto items = items_argument(call);
  if (!items) return fail(items.error());
  auto position = call.args.u32("position");
  if (!position) return fail(position.error());
  // The position's range is checked inside MenuNode::insert, whose error is passed on.
  if (auto added = (*menu)->insert(*position, *items); !added) return fail(added.error());
  return changed(call);
}

BuiltinResult remove(BuiltinCall& call) {
  auto menu = holder_under(call, "rid");
  if (!menu) return fail(menu.error());
  auto item = node_under(call, "item");
  if (!item) return fail(item.error());
  if (auto removed = (*menu)->remove(**item); !removed) return fail(removed.error());
  return changed(call);
}

// The item that was there, or null when the menu has no such position.
BuiltinResult remove_at(BuiltinCall& call) {
  auto menu = holder_under(call, "rid");
  if (!menu) return fail(menu.error());
  auto position = call.args.u32("position");
  if (!position) return fail(position.error());
  auto removed = (*menu)->remove_at(*position);
  if (!removed) return fail(removed.error());
  // An empty position changes nothing, so the menu bars are not refreshed.
  if (!*removed) return JsonValue::null();
  return changed(call, menu_node_descriptor(**removed));
}

BuiltinResult items(BuiltinCall& call) {
  auto menu = holder_under(call, "rid");
  if (!menu) return fail(menu.error());
  JsonValue::Array out;
  // The answer lists the descriptors of the menu's own items, in order.
  for (const auto& node : (*menu)->items()) out.push_back(menu_node_descriptor(*node));
  return JsonValue::array(std::move(out));
}

BuiltinResult get(BuiltinCall& call) {
  auto menu = holder_under(call, "rid");
  if (!menu) return fail(menu.error());
  auto id = call.args.text("id");
  if (!id) return fail(id.error());
  auto found = (*menu)->find(*id);
  // An id that find does not match gives null, not an error.
  return found ? menu_node_descriptor(*found) : JsonValue::null();
}

BuiltinResult popup(BuiltinCall& call) {
  auto menu = holder_under(call, "rid");
  if (!menu) return fail(menu.error());
  auto window = target_window(call);
  if (!window) return fail(window.error());
  auto at = call.args.optional_point("at");
  if (!at) return fail(at.error());
  // The point is optional and is passed on as given, absent or not.
  popup_menu(call.host, *window, *menu, *at);
  return JsonValue::null();
}

// On this platform the application menu is the menu bar of every window that
// has none of its own.
BuiltinResult set_as_app_menu(BuiltinCall& call) {
  auto menu = holder_under(call, "rid");
  if (!menu) return fail(menu.error());
  // Replaces any earlier application menu and refreshes every menu bar.
  builtin_state(call.host).menu_bars.app_menu = *menu;
  return changed(call);
}

BuiltinResult set_as_window_menu(BuiltinCall& call) {
  auto menu = holder_under(call, "rid");
  if (!menu) return fail(menu.error());
  auto window = target_window(call);
  if (!window) return fail(window.error());
  // Keyed by the window pointer, so a second call for the same window replaces its menu.
  builtin_state(call.host).menu_bars.window_menus[*window] = *menu;
  return changed(call);
}

// These commands are registered so that their keys exist, but on this platform they always reject.
BuiltinResult set_as_macos_window_menu(BuiltinCall&) {
  return fail(std::string("the Window menu role exists only on macOS"));
}

BuiltinResult set_as_macos_help_menu(BuiltinCall&) {
  return fail(std::string("the Help menu role exists only on macOS"));
}

BuiltinResult text(BuiltinCall& call) {
  auto node = node_under(call, "rid");
  if (!node) return fail(node.error());
  // A kind without text fails even though the rid was valid.
  if (!has_text(**node)) return not_for(**node, "text");
  return text_json((*node)->text);
}

BuiltinResult set_text(BuiltinCall& call) {
  auto node = node_under(call, "rid");
  if (!node) return fail(node.error());
  auto text = call.args.text("text");
  if (!text) return fail(text.error());
  // The new text is read before the kind is checked, so a missing argument is reported first.
  if (!has_text(**node)) return not_for(**node, "text");
  (*node)->text = std::move(*text);
  return changed(call);
}

BuiltinResult is_enabled(BuiltinCall& call) {
  auto node = node_under(call, "rid");
  if (!node) return fail(node.error());
  // Only a top-level menu lacks an enabled state; submenus and every item kind have one.
  if ((*node)->kind() == MenuKind::Menu) return not_for(**node, "enabled state");
  return JsonValue::boolean((*node)->enabled);
}

BuiltinResult set_enabled(BuiltinCall& call) {
  auto node = node_under(call, "rid");
  if (!node) return fail(node.error());
  auto enabled = call.args.boolean("enabled");
  if (!enabled) return fail(enabled.error());
  if ((*node)->kind() == MenuKind::Menu) return not_for(**node, "enabled state");
  (*node)->enabled = *enabled;
  return changed(call);
}

BuiltinResult is_checked(BuiltinCall& call) {
  auto node = node_under(call, "rid");
  if (!node) return fail(node.error());
  if ((*node)->kind() != MenuKind::Check) return not_for(**node, "checked state");
  return JsonValue::boolean((*node)->checked);
}

BuiltinResult set_checked(BuiltinCall& call) {
  auto node = node_under(call, "rid");
  if (!node) return fail(node.error());
  auto checked = call.args.boolean("checked");
  if (!checked) return fail(checked.error());
  // Only check items have a checked state; any other kind is refused before anything changes.
  if ((*node)->kind() != MenuKind::Check) return not_for(**node, "checked state");
  (*node)->checked = *checked;
  return changed(call);
}

// Null takes the accelerator away.
BuiltinResult set_accelerator(BuiltinCall& call) {
  auto node = node_under(call, "rid");
  if (!node) return fail(node.error());
  auto accelerator = call.args.optional_text("accelerator");
  if (!accelerator) return fail(accelerator.error());
  if (!has_accelerator(**node)) return not_for(**node, "accelerator");
  // An absent or null accelerator clears the current one.
  if (!*accelerator) {
    (*node)->accelerator.reset();
    return changed(call);
  }
  // A string that accelerator_to_gtk cannot convert is rejected, and the old accelerator is kept.
  auto gtk = accelerator_to_gtk(**accelerator);
  if (!gtk) return fail(gtk.error());
  (*node)->accelerator = std::move(*gtk);
  return changed(call);
}

// Null takes the icon away. The item keeps the picture even when the page
// closes the image later.
BuiltinResult set_icon(BuiltinCall& call) {
  auto node = node_under(call, "rid");
  if (!node) return fail(node.error());
  auto icon = call.args.optional_u32("icon");
  if (!icon) return fail(icon.error());
  if ((*node)->kind() != MenuKind::Icon) return not_for(**node, "icon");
  if (!*icon) {
    (*node)->icon.reset();
    return changed(call);
  }
  // The node holds the image's shared pointer, which is why closing the image resource later does
  // not take the picture away.
  auto image = builtin_state(call.host).resources.get_as<Image>(**icon, "an image");
  if (!image) return fail(image.error());
  (*node)->icon = std::move(*image);
  return changed(call);
}

}  // namespace

void add_menu_commands(HandlerTable& table) {
  // The command name "new" maps to make.
  table.add("menu", "new", make);
  table.add("menu", "create_default", create_default);
  table.add("menu", "append", append);
  table.add("menu", "prepend", prepend);
  table.add("menu", "insert", insert);
  table.add("menu", "remove", remove);
  table.add("menu", "remove_at", remove_at);
  table.add("menu", "items", items);
  table.add("menu", "get", get);
  table.add("menu", "popup", popup);
  table.add("menu", "set_as_app_menu", set_as_app_menu);
  table.add("menu", "set_as_window_menu", set_as_window_menu);
  table.add("menu", "set_as_macos_window_menu", set_as_macos_window_menu);
  table.add("menu", "set_as_macos_help_menu", set_as_macos_help_menu);
  table.add("menu", "text", text);
  table.add("menu", "set_text", set_text);
  table.add("menu", "is_enabled", is_enabled);
  table.add("menu", "set_enabled", set_enabled);
  table.add("menu", "is_checked", is_checked);
  table.add("menu", "set_checked", set_checked);
  table.add("menu", "set_accelerator", set_accelerator);
  table.add("menu", "set_icon", set_icon);
}

}  // namespace vantrel::shell::builtin
