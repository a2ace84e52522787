// The names of resource ids (zekwin_ids.h, dirpik_ids.h) against the
// scripts: every name stands for a menu item, control or string that the
// script has, and every menu item and control of the scripts has a name.
#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "dirpik_ids.h"
#include "resources.h"
#include "winstyles.h"
#include "zekwin_ids.h"

namespace {

// Expands the id lists of the headers into tables of names and numbers, then compares them with
// the ids held by the loaded resource modules. Control and menu ids are gathered into sets first,
// so an id that occurs several times counts once and a lookup either finds it or fails. Strings
// and the icon are looked up directly, where a null result means the script lacks them. The tests
// share only constant tables, so they can run in any order.
struct NamedId {
  const char* name;
  int id;
};
// The number comes from the identifier itself, not from the list's second argument, so the tests
// see the constant that other code would use. The trailing comma lets a whole list expand inside
// braces.
#define ZEK_NAMED_ID(name, value) NamedId{#name, name},

// One list of the headers and the dialogs (or menus) whose ids it names.
struct IdGroup {
  const ResourceModule* module;
  std::vector<std::string> resources;
  std::vector<NamedId> ids;
};

// A dialog added to a script needs an entry here, or EveryControlOfEveryDialogHasAName fails for
// it. Dialogs in one entry share a single list of names.
std::vector<IdGroup> dialogGroups() {
  const ResourceModule* zekwin = &zekwinResources();
  return {
      {zekwin, {kMainDialogResource}, {ZEKWIN_MAINDIALOG_IDS(ZEK_NAMED_ID)}},
      {zekwin, {kBusyResource, kBigBusyResource}, {ZEKWIN_BUSY_IDS(ZEK_NAMED_ID)}},
      {zekwin, {kResultsResource}, {ZEKWIN_FILEFOUND_IDS(ZEK_NAMED_ID)}},
      {zekwin, {kInfoResource}, {ZEKWIN_INFO_IDS(ZEK_NAMED_ID)}},
      {zekwin, {kVirusInfoResource}, {ZEKWIN_VIRINFO_IDS(ZEK_NAMED_ID)}},
      {zekwin, {kFileNameResource}, {ZEKWIN_KONTROLLDATEI_IDS(ZEK_NAMED_ID)}},
      {zekwin, {kMasksResource, kMasksStartResource}, {ZEKWIN_MASKEN_IDS(ZEK_NAMED_ID)}},
      {zekwin, {kDriveResource}, {ZEKWIN_LAUFWERK_IDS(ZEK_NAMED_ID)}},
      {&dirpikResources(), {kDirpikResource}, {DIRPIK_DIALOG_IDS(ZEK_NAMED_ID)}},
  };
}
const std::vector<std::string> kMenus = {kBasicMenuResource, kAdvancedMenuResource, kResultsMenuResource};
const std::vector<NamedId> kMenuItems = {ZEKWIN_MENU_ITEM_IDS(ZEK_NAMED_ID)};
const std::vector<NamedId> kStrings = {ZEKWIN_STRING_IDS(ZEK_NAMED_ID)};

// Ids the window layer names: the buttons' IDOK and IDCANCEL, and the -1
// of a label that nobody addresses.
const std::set<int> kSystemIds = {1, 2, 0xFFFF};

// Adds to the caller's set, so several menus can be gathered into one. A popup contributes its
// children but not its own id, and separators are left out, so neither needs a name.
void collectMenuIds(const std::vector<MenuItemTemplate>& items, std::set<int>& ids) {
  for (const MenuItemTemplate& item : items) {
    if (item.flags & MF_POPUP)
      collectMenuIds(item.children, ids);
    else if (!(item.flags & MF_SEPARATOR))
      ids.insert(item.id);
  }
}

// Returns the union over the group's dialogs, so a name passes when just one of them has the
// control.
std::set<int> dialogIds(const IdGroup& group) {
  std::set<int> ids;
  for (const std::string& name : group.resources) {
    const DialogTemplate* dialog = group.module->findDialog(name);
    EXPECT_NE(dialog, nullptr) << name;
    // The function returns a value, which rules out ASSERT_NE; the missing dialog is reported
    // above and then skipped.
    if (dialog == nullptr) continue;
    for (const DialogItemTemplate& item : dialog->items) ids.insert(item.id);
  }
  return ids;
}

TEST(ResourceIdsTest, EveryNamedControlIsInItsDialogs) {
  for (const IdGroup& group : dialogGroups()) {
    const std::set<int> ids = dialogIds(group);
    for (const NamedId& named : group.ids)
      EXPECT_TRUE(ids.count(named.id)) << named.name << " (" << named.id << ") is in none of " << group.resources[0]
                                       << (group.resources.size() > 1 ? " ..." : "");
  }
}

TEST(ResourceIdsTest, EveryControlOfEveryDialogHasAName) {
  const std::vector<IdGroup> groups = dialogGroups();
  for (const ResourceModule* module : {&zekwinResources(), &dirpikResources()}) {
    for (const DialogTemplate& dialog : module->dialogs) {
      std::set<int> named;
      bool listed = false;
      for (const IdGroup& group : groups) {
        // Dialog names are compared only within one module, so the same name in the other module
        // can't lend its ids.
        if (group.module != module) continue;
        for (const std::string& name : group.resources) {
          if (name != dialog.name) continue;
          listed = true;
          for (const NamedId& id : group.ids) named.insert(id.id);
        }
      }
      EXPECT_TRUE(listed) << "dialog " << dialog.name << " has no list of ids";
      for (const DialogItemTemplate& item : dialog.items)
        EXPECT_TRUE(named.count(item.id) || kSystemIds.count(item.id))
            << "control " << item.id << " of " << dialog.name << " has no name";
    }
  }
}

TEST(ResourceIdsTest, MenuItemsAndTheirNamesMatch) {
  const ResourceModule& module = zekwinResources();
  std::set<int> inMenus;
  for (const std::string& name : kMenus) {
    const MenuTemplate* menu = module.findMenu(name);
    ASSERT_NE(menu, nullptr) << name;
    collectMenuIds(menu->items, inMenus);
  }
  // Each listed menu was found above, so equal counts mean the script has no further menu whose
  // items would go unchecked.
  EXPECT_EQ(module.menus.size(), kMenus.size());
  std::set<int> named;
  for (const NamedId& item : kMenuItems) {
    named.insert(item.id);
    EXPECT_TRUE(inMenus.count(item.id)) << item.name << " (" << item.id << ") is in no menu";
  }
  for (int id : inMenus) EXPECT_TRUE(named.count(id)) << "menu item " << id << " has no name";
  // kLastMenuItem is an upper bound: a new item numbered above it fails here until the constant is
  // raised.
  for (const NamedId& item : kMenuItems) EXPECT_LE(item.id, kLastMenuItem) << item.name;
}

TEST(ResourceIdsTest, TheNamedIconIsInTheScript) {
  EXPECT_NE(zekwinResources().findIcon(kIconResource), nullptr);
  // With exactly one icon in the script, the named one is the only one.
  EXPECT_EQ(zekwinResources().icons.size(), 1u);
}

TEST(ResourceIdsTest, EveryNamedStringIsInTheStringTable) {
  std::set<int> seen;
  for (const NamedId& named : kStrings) {
    EXPECT_NE(zekwinResources().findString(static_cast<std::uint16_t>(named.id)), nullptr)
        << named.name << " (" << named.id << ")";
    // insert() reports false in second when the number is already in the set, so two names for one
    // string fail at the later name.
    EXPECT_TRUE(seen.insert(named.id).second) << named.name << " names a string twice";
  }
}

}  // namespace
