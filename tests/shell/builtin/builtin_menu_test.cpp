/*
 * Tests the menu model and accelerators. MenuNode lists can be appended to, inserted into and
 * removed from; they refuse cycles and wrong kinds, and find ids depth first. Menu kinds and
 * predefined items are looked up by name. accelerator_to_gtk turns page accelerator strings into
 * GTK's form, or says why it cannot.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "shell/builtin/accelerator.h"
#include "shell/builtin/menu_model.h"

namespace vantrel::shell::builtin {
namespace {

// Builds a node of the given kind with its resource id and id text.
std::shared_ptr<MenuNode> node(MenuKind kind, ResourceId rid, std::string id) {
  auto n = std::make_shared<MenuNode>(kind);
  n->rid = rid;
  n->id = std::move(id);
  return n;
}

std::vector<std::string> ids(const MenuNode& menu) {
  std::vector<std::string> out;
  for (const auto& item : menu.items()) out.push_back(item->id);
  return out;
}

TEST(MenuModel, InsertAppendRemove) {
  auto menu = node(MenuKind::Menu, 1, "root");
  auto a = node(MenuKind::Item, 2, "a"), b = node(MenuKind::Check, 3, "b"), c = node(MenuKind::Item, 4, "c");
  ASSERT_TRUE(menu->append({a, c}));
  ASSERT_TRUE(menu->insert(1, {b}));
  // The same node may stand twice in one menu.
  ASSERT_TRUE(menu->insert(0, {c}));
  EXPECT_EQ(ids(*menu), (std::vector<std::string>{"c", "a", "b", "c"}));
  // Position 5 with 4 items is refused, and the message names the position, the menu's rid and its
  // count.
  EXPECT_EQ(menu->insert(5, {a}).error(), "position 5 is past the end of menu 1, which has 4 items");
  ASSERT_TRUE(menu->remove(*c));  // the first place it holds
  EXPECT_EQ(ids(*menu), (std::vector<std::string>{"a", "b", "c"}));
  auto removed = menu->remove_at(1);
  ASSERT_TRUE(removed && *removed);
  EXPECT_EQ((*removed)->id, "b");
  // remove_at past the end yields a null node, not an error.
  EXPECT_EQ(*menu->remove_at(7), nullptr);
  EXPECT_EQ(menu->remove(*b).error(), "item 3 is not in menu 1");
}

TEST(MenuModel, MenusNeverHoldThemselves) {
  auto menu = node(MenuKind::Menu, 1, "root");
  auto outer = node(MenuKind::Submenu, 2, "outer"), inner = node(MenuKind::Submenu, 3, "inner");
  auto other_menu = node(MenuKind::Menu, 4, "other");
  ASSERT_TRUE(menu->append({outer}));
  ASSERT_TRUE(outer->append({inner}));
  // outer already holds inner, so putting outer into inner would make a cycle; putting outer into
  // itself is refused the same way.
  EXPECT_EQ(inner->append({outer}).error(), "submenu 2 cannot go into 3, which lies inside it");
  EXPECT_EQ(outer->append({outer}).error(), "submenu 2 cannot go into 2, which lies inside it");
  EXPECT_EQ(menu->append({other_menu}).error(), "menu 4 cannot be an item; use a submenu");
  auto item = node(MenuKind::Item, 5, "leaf");
  EXPECT_EQ(item->append({inner}).error(), "resource 5 is a menu item, which holds no items");
  // Nothing was added by the refusals.
  EXPECT_EQ(ids(*inner), std::vector<std::string>{});
  EXPECT_EQ(ids(*outer), std::vector<std::string>{"inner"});
}

TEST(MenuModel, FindsDepthFirstAndDescribes) {
  auto menu = node(MenuKind::Menu, 1, "root");
  auto file = node(MenuKind::Submenu, 2, "file");
  auto save = node(MenuKind::Item, 3, "save");
  auto later = node(MenuKind::Item, 4, "save");
  ASSERT_TRUE(file->append({save}));
  ASSERT_TRUE(menu->append({file, later}));
  // Two items share the id save. The one inside file is found first because find descends into a
  // submenu before moving to the next sibling.
  EXPECT_EQ(menu->find("save"), save);
  EXPECT_EQ(menu->find("file"), file);
  EXPECT_EQ(menu->find("root"), nullptr);  // only what lies below
  EXPECT_EQ(base::to_compact_json(menu_node_descriptor(*save)), R"({"rid":3,"id":"save","kind":"item"})");
}

TEST(MenuModel, KindsAndPredefinedItems) {
  EXPECT_EQ(menu_kind_from_name("check"), MenuKind::Check);
  // Names match case-sensitively.
  EXPECT_FALSE(menu_kind_from_name("Check").has_value());
  EXPECT_EQ(predefined_action_from_name("select_all"), PredefinedAction::SelectAll);
  EXPECT_EQ(predefined_default_text(PredefinedAction::SelectAll), "Select All");
  // services is a known name but is refused here as macOS-only, with its own message.
  EXPECT_EQ(predefined_action_from_name("services").error(), "the predefined item `services` exists only on macOS");
  EXPECT_EQ(predefined_action_from_name("bogus").error(), "unknown predefined item `bogus`");
}

TEST(Accelerators, PagesFormToGtksForm) {
  // Modifier names fold together: CmdOrCtrl, CommandOrControl and Ctrl become Control, Option
  // becomes Alt, and a repeated Control appears once. Spaces around + are allowed, and Ctrl++ and
  // Plus both mean the plus key. Letters come out lower case, and named keys take GTK names such
  // as Page_Down.
  const std::pair<const char*, const char*> good[] = {
      {"CmdOrCtrl+S", "<Control>s"},
      {"Ctrl+Shift+K", "<Control><Shift>k"},
      {"alt+F4", "<Alt>F4"},
      {"Shift+Delete", "<Shift>Delete"},
      {"F11", "F11"},
      {"Super+Space", "<Super>space"},
      {"Control+Ctrl+Q", "<Control>q"},
      {"Ctrl++", "<Control>plus"},
      {"Ctrl+Plus", "<Control>plus"},
      {"CommandOrControl+1", "<Control>1"},
      {"Ctrl + Shift + Z", "<Control><Shift>z"},
      {"Option+PageDown", "<Alt>Page_Down"},
  };
  for (const auto& [in, out] : good) {
    auto gtk = accelerator_to_gtk(in);
    ASSERT_TRUE(gtk.has_value()) << in << ": " << gtk.error();
    EXPECT_EQ(*gtk, out) << in;
  }
  // The last part is the key and every earlier part must be a modifier, so S in Ctrl+S+T is
  // refused. Each message starts with invalid accelerator and the quoted input.
  const std::pair<const char*, const char*> bad[] = {
      {"", "no key"},
      {"Ctrl+", "no key"},
      {"Ctrl+Shift", "no key after the modifiers"},
      {"Hyper+S", "`Hyper` is no modifier"},
      {"Ctrl+Banana", "unknown key `Banana`"},
      {"Ctrl+F25", "unknown key `F25`"},
      {"Ctrl+S+T", "`S` is no modifier"},
  };
  for (const auto& [in, why] : bad) {
    auto gtk = accelerator_to_gtk(in);
    ASSERT_FALSE(gtk.has_value()) << in;
    EXPECT_EQ(gtk.error(), "invalid accelerator `" + std::string(in) + "`: " + why);
  }
}

}  // namespace
}  // namespace vantrel::shell::builtin
