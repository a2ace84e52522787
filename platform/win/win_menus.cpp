// Menus from the resource templates: attach, check, gray, rename, and the
// read-back for the drivers.
#include "ansi.h"
#include "resources.h"
#include "win_internal.h"

namespace winimpl {

namespace {

// Keeps each menu as a record in a table of the shared state, keyed by handle; a popup is another
// record of that table, named by handle in its parent's item. LoadMenu builds such a tree from a
// resource template, SetMenu ties it to a window, and DestroyMenu unties it and frees the tree.
// The calls that read or change one item find it with findItem and work on the record in place.
// Checking, enabling and modifying send no notice; SetMenu, DestroyMenu and DrawMenuBar notify
// with kWinChangeMenu.
constexpr UINT kStateBits = MF_GRAYED | MF_DISABLED | MF_CHECKED;

HMENU buildMenu(const std::vector<MenuItemTemplate>& items) {
  HMENU h = allocHandle(ObjKind::Menu);
  if (h == 0) return 0;
  MenuRec rec;
  // The record stays local while the recursion adds the popups to the table, so no reference into
  // the table is held across those inserts.
  for (const MenuItemTemplate& t : items) {
    MenuItemRec item;
    item.text = t.text;
    item.id = t.id;
    // MF_END only marks the last item of a template level; the vector's size does that job here.
    item.flags = t.flags & ~MF_END;
    if ((t.flags & MF_POPUP) != 0) {
      item.popup = buildMenu(t.children);
      // A popup item has no command of its own, so its id is cleared.
      item.id = 0;
    }
    rec.items.push_back(item);
  }
  st().menus.emplace(h, std::move(rec));
  return h;
}

// The item for `item` by command (searched through the popups) or by
// position.
MenuItemRec* findItem(HMENU menu, UINT item, UINT flags) {
  // The pointer returned points into the table's record, so it is good only until that menu's
  // items change or the menu is destroyed.
  auto it = st().menus.find(menu);
  if (it == st().menus.end()) return nullptr;
  MenuRec& rec = it->second;
  if ((flags & MF_BYPOSITION) != 0) {
    // A position counts within this one menu and does not reach into popups.
    return item < rec.items.size() ? &rec.items[item] : nullptr;
  }
  // This level is searched before any popup, so on a duplicate id the item nearest the top wins.
  // Popup items and separators can't be found by command.
  for (MenuItemRec& i : rec.items) {
    if (i.popup == 0 && (i.flags & MF_SEPARATOR) == 0 && i.id == item) return &i;
  }
  for (MenuItemRec& i : rec.items) {
    if (i.popup != 0) {
      if (MenuItemRec* found = findItem(i.popup, item, flags)) return found;
    }
  }
  return nullptr;
}

}  // namespace

void destroyMenuTree(HMENU menu) {
  State& s = st();
  auto it = s.menus.find(menu);
  if (it == s.menus.end()) return;
  // The popup handles are saved first because the erase below destroys the items that hold them.
  std::vector<HMENU> popups;
  for (const MenuItemRec& i : it->second.items) {
    if (i.popup != 0) popups.push_back(i.popup);
  }
  // The record goes before the recursion, so a handle met a second time is no longer in the table
  // and the call returns.
  s.menus.erase(it);
  freeHandle(menu);
  for (HMENU p : popups) destroyMenuTree(p);
}

}  // namespace winimpl

using namespace winimpl;

HMENU LoadMenu(HINSTANCE instance, LPCSTR name) {
  const ResourceModule* module = winInstanceModule(instance);
  if (module == nullptr || name == nullptr) return 0;
  const MenuTemplate* tpl = module->findMenu(nameOf(name));
  if (tpl == nullptr) return 0;
  // Each call builds a fresh tree with new handles, so two loads of one template can be checked or
  // grayed independently.
  return buildMenu(tpl->items);
}

BOOL SetMenu(HWND hwnd, HMENU menu) {
  Window* w = findWindow(hwnd);
  // In a child window no menu can be attached.
  if (w == nullptr || (w->style & WS_CHILD) != 0) return FALSE;
  if (menu != 0 && st().menus.count(menu) == 0) return FALSE;
  if (w->menu == menu) return TRUE;
  // True only when the bar appears or disappears; swapping one menu for another leaves the client
  // area alone and sends no WM_SIZE.
  bool barChanged = (w->menu == 0) != (menu == 0);
  w->menu = menu;
  notify(hwnd, kWinChangeMenu);
  if (barChanged) {
    // The window keeps its size; the client area gives the bar its room.
    RECT c = clientRectInWindow(*w);
    SendMessage(hwnd, WM_SIZE, SIZE_RESTORED,
                MAKELONG(static_cast<WORD>(c.right - c.left), static_cast<WORD>(c.bottom - c.top)));
  }
  return TRUE;
}

HMENU GetMenu(HWND hwnd) {
  Window* w = findWindow(hwnd);
  return w == nullptr ? 0 : w->menu;
}

BOOL DestroyMenu(HMENU menu) {
  State& s = st();
  if (s.menus.count(menu) == 0) return FALSE;
  // Windows still showing this menu let go of it before the records are freed, so none keeps a
  // dead handle.
  for (auto& [h, w] : s.windows) {
    if (w->menu == menu) {
      w->menu = 0;
      notify(h, kWinChangeMenu);
    }
  }
  destroyMenuTree(menu);
  return TRUE;
}

int CheckMenuItem(HMENU menu, UINT item, UINT flags) {
  MenuItemRec* i = findItem(menu, item, flags);
  if (i == nullptr) return -1;
  // The answer is the old check bit, so 0 means unchecked and -1 means no such item.
  int before = static_cast<int>(i->flags & MF_CHECKED);
  i->flags = (i->flags & ~MF_CHECKED) | (flags & MF_CHECKED);
  return before;
}

int EnableMenuItem(HMENU menu, UINT item, UINT flags) {
  MenuItemRec* i = findItem(menu, item, flags);
  if (i == nullptr) return -1;
  int before = static_cast<int>(i->flags & (MF_GRAYED | MF_DISABLED));
  // Both bits are replaced together: flags with neither of them enable the item again.
  i->flags = (i->flags & ~(MF_GRAYED | MF_DISABLED)) | (flags & (MF_GRAYED | MF_DISABLED));
  return before;
}

UINT GetMenuState(HMENU menu, UINT item, UINT flags) {
  MenuItemRec* i = findItem(menu, item, flags);
  if (i == nullptr) return static_cast<UINT>(-1);
  UINT state = i->flags & (kStateBits | MF_SEPARATOR | MF_POPUP | MF_MENUBARBREAK | MF_MENUBREAK | MF_HELP);
  if (i->popup != 0) {
    auto it = st().menus.find(i->popup);
    UINT n = it == st().menus.end() ? 0 : static_cast<UINT>(it->second.items.size());
    // A popup answers its item count in the high byte and its flags in the low one: three items
    // and MF_POPUP (0x10) give 0x0310.
    state = static_cast<UINT>((n << 8) | (state & 0xFF));
  }
  return state;
}

BOOL ModifyMenu(HMENU menu, UINT position, UINT flags, UINT newId, LPCSTR newText) {
  MenuItemRec* i = findItem(menu, position, flags);
  if (i == nullptr) return FALSE;
  // Bits that say how to find the item or which operation is meant are dropped; the rest become
  // the item's new flags, replacing the old check and gray state.
  UINT keep = flags & ~(MF_BYPOSITION | MF_CHANGE | MF_APPEND | MF_DELETE | MF_REMOVE);
  if ((flags & MF_POPUP) != 0) {
    i->popup = static_cast<HMENU>(newId);
    i->id = 0;
  } else {
    i->popup = 0;
    i->id = static_cast<WORD>(newId);
  }
  i->flags = keep;
  if ((flags & MF_SEPARATOR) != 0) {
    i->text.clear();
  } else if ((flags & (MF_BITMAP | MF_OWNERDRAW)) == 0 && newText != nullptr) {
    // With a null text, a bitmap or an owner-drawn item the old text stays.
    i->text = newText;
  }
  return TRUE;
}

void DrawMenuBar(HWND hwnd) { notify(hwnd, kWinChangeMenu); }

std::vector<WinMenuItem> winGetMenuItems(HMENU menu) {
  std::vector<WinMenuItem> out;
  auto it = st().menus.find(menu);
  if (it == st().menus.end()) return out;
  // Lists one level only; a reader follows the popup handles with further calls, and an unknown
  // menu gives an empty list.
  for (const MenuItemRec& i : it->second.items) {
    out.push_back(WinMenuItem{i.text, i.id, i.flags, i.popup});
  }
  return out;
}
