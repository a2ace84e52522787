// The program's and the library's dialogs, menus and icon as the window
// layer reads them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "resources.h"
#include "winstyles.h"

namespace {

// This is -1 cut to 16 bits. DIRPIK has two labels with it, so an id does not single out a
// control, and checkDialog pairs controls by position instead.
constexpr std::uint16_t kStatic = 0xFFFF;  // the id of a label nobody addresses
// The lowest 16-bit value, so real coordinates, small negative ones included, stay usable in the
// tables. checkDialog skips the comparison where it finds this; a dialog's own cx and cy get no
// such skip and need real numbers.
constexpr int kAny = -32768;               // position or size the tables leave open

// One expected control. The loaded control may carry further style bits, except within typeMask,
// so an entry states what matters and leaves the rest open.
struct ItemSpec {
  std::uint16_t id;
  const char* className;
  std::uint32_t mustHave;  // style bits the kind needs (beyond WS_CHILD | WS_VISIBLE)
  // Where this is 0, as for lists and edit fields, the exact comparison becomes 0 == 0 and
  // mustHave alone decides.
  std::uint32_t typeMask;  // bits compared exactly: the control type
  const char* text;
  int x, y, cx, cy;
};

// One expected dialog. Unlike a control's style, the dialog's style must match bit for bit, so a
// bit left out here is a bit the template must not have.
struct DialogSpec {
  const char* name;
  int x, y, cx, cy;
  std::uint32_t style;  // exactly
  const char* caption;
  std::vector<ItemSpec> items;  // in tab order
};

// The type is a number in the low bits, not a set of flags, so a plain bit test cannot tell types
// apart: SS_ICON is 3 and contains SS_CENTER, which is 1. Masking first compares 3 with 1 and
// rejects it.
constexpr std::uint32_t kText = SS_TYPEMASK;
// The same for buttons: BS_DEFPUSHBUTTON is 1, and BS_AUTOCHECKBOX (3) and BS_3STATE (5) both
// contain that bit.
constexpr std::uint32_t kButton = BS_TYPEMASK;
constexpr std::uint32_t kPopupCaption = WS_POPUP | WS_CAPTION | WS_SYSMENU;
constexpr std::uint32_t kModal = WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
constexpr std::uint32_t kMaskList = LBS_NOTIFY | LBS_SORT | LBS_MULTIPLESEL | LBS_EXTENDEDSEL;

// SS_LEFT is 0, so mustHave asks for nothing here; the masked comparison is what rejects a centred
// or right-aligned label.
ItemSpec ltext(std::uint16_t id, const char* t, int x, int y, int cx, int cy) {
  return {id, "STATIC", SS_LEFT, kText, t, x, y, cx, cy};
}
ItemSpec rtext(std::uint16_t id, const char* t, int x, int y, int cx, int cy) {
  return {id, "STATIC", SS_RIGHT, kText, t, x, y, cx, cy};
}
ItemSpec ctext(std::uint16_t id, const char* t, int x, int y, int cx, int cy) {
  return {id, "STATIC", SS_CENTER, kText, t, x, y, cx, cy};
}
// BS_PUSHBUTTON is 0 too: WS_TABSTOP is the one bit asked for, and the type mask keeps a default
// button from passing as a plain one.
ItemSpec push(std::uint16_t id, const char* t, int x, int y, int cx, int cy) {
  return {id, "BUTTON", BS_PUSHBUTTON | WS_TABSTOP, kButton, t, x, y, cx, cy};
}
ItemSpec defpush(std::uint16_t id, const char* t, int x, int y, int cx, int cy) {
  return {id, "BUTTON", BS_DEFPUSHBUTTON | WS_TABSTOP, kButton, t, x, y, cx, cy};
}
// With no type mask, further list box bits such as WS_VSCROLL or WS_BORDER pass without being
// named.
ItemSpec list(std::uint16_t id, std::uint32_t styles, int x, int y, int cx, int cy) {
  return {id, "LISTBOX", styles, 0, "", x, y, cx, cy};
}
ItemSpec edit(std::uint16_t id, std::uint32_t styles, int x, int y, int cx, int cy) {
  return {id, "EDIT", styles | WS_TABSTOP | WS_BORDER, 0, "", x, y, cx, cy};
}

// Dialogs are looked up by name, so their order here is free, but the order of the controls within
// one is compared. A dialog added to the resources needs an entry here, because the test also
// compares the counts.
std::vector<DialogSpec> programDialogs() {
  std::vector<DialogSpec> d;
  d.push_back({"MAINDIALOG", kAny, kAny, 268, 104, kPopupCaption | WS_VISIBLE | WS_MINIMIZEBOX, "Torvane Package",
               {
                   {100, "STATIC", SS_ICON, kText, "RVIcon", kAny, kAny, kAny, kAny},
                   ctext(101, "PC Torvane", kAny, kAny, kAny, kAny),
                   ctext(104, "Windows 3.0 version 1.02", kAny, kAny, kAny, kAny),
                   ctext(102, "Virus search and change detection", kAny, kAny, kAny, kAny),
                   ctext(103, "\xA9 1991 The Torvane Developers", kAny, kAny, kAny, kAny),
                   ctext(108, "All rights reserved.", kAny, kAny, kAny, kAny),
                   ltext(122, "&Drive to be Checked:", kAny, kAny, kAny, kAny),
                   list(120, LBS_NOTIFY | LBS_SORT | LBS_MULTIPLESEL, kAny, kAny, kAny, kAny),
                   defpush(121, "&Start Check", kAny, kAny, kAny, kAny),
               }});
  // Id 2 is the standard IDCANCEL, which the dialog manager also sends for the Escape key.
  d.push_back({"BUSY", kAny, kAny, 132, 84, kPopupCaption | WS_VISIBLE, "Torvane Package",
               {
                   ltext(100, "", kAny, kAny, kAny, kAny),
                   ltext(101, "", kAny, kAny, kAny, kAny),
                   ctext(102, "", kAny, kAny, 100, 12),
                   defpush(2, "Cancel", kAny, kAny, kAny, kAny),
               }});
  d.push_back({"BIGBUSY", kAny, kAny, 160, 132,
               kPopupCaption | WS_VISIBLE | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX, "Torvane Package",
               {
                   ltext(100, "", kAny, kAny, kAny, kAny),
                   ctext(102, "", 10, 26, kAny, kAny),
                   defpush(2, "Cancel", kAny, kAny, kAny, kAny),
               }});
  // WS_VISIBLE is absent and the comparison is exact, so the template must describe a hidden
  // window. Control 107 is BS_3STATE, which does not change its own state on a click, while 124 is
  // BS_AUTOCHECKBOX and does; the type mask keeps the two kinds apart.
  d.push_back({"FILEFOUND", 5, 15, 276, 148, kPopupCaption, "Torvane Package",
               {
                   ltext(101, "", 16, 10, 244, 8),
                   list(100, kMaskList | LBS_USETABSTOPS | LBS_WANTKEYBOARDINPUT, 16, 24, 244, 81),
                   push(111, "&Info", 16, 114, 24, 14),
                   push(102, "&All", 62, 114, 24, 14),
                   push(106, "&Delete", 94, 114, 40, 14),
                   {107, "BUTTON", BS_3STATE | WS_TABSTOP, kButton, "&Bracket", 142, 110, 56, 9},
                   {124, "BUTTON", BS_AUTOCHECKBOX | WS_TABSTOP, kButton, "Di&splay", 142, 121, 56, 9},
                   defpush(1, "Initiali&ze", 206, 114, 54, 14),
               }});
  // Two rows of ten labels: a label in the lower row has the id of the one above it plus one (100
  // and 101, 122 and 123) and lies 9 units lower. Neighbours may touch, as 112 ends at 204 + 6 =
  // 210, where 114 begins.
  d.push_back({"INFO", 16, 0, 244, 22, kPopupCaption | WS_VISIBLE, "",
               {
                   ltext(100, "Old:", 10, 2, 16, 9),      rtext(102, "", 30, 2, 40, 9),
                   ltext(104, "Bytes,", 72, 2, 24, 9),    rtext(106, "", 96, 2, 40, 9),
                   rtext(108, "", 136, 2, 32, 9),         ltext(110, ", Attribute:", 172, 2, 31, 9),
                   ctext(112, "-", 204, 2, 6, 9),         ctext(114, "-", 210, 2, 6, 9),
                   ctext(116, "-", 216, 2, 6, 9),         ctext(122, "-", 222, 2, 6, 9),
                   ltext(101, "New:", 10, 11, 16, 9),     rtext(103, "", 30, 11, 40, 9),
                   ltext(105, "Bytes,", 72, 11, 24, 9),   rtext(107, "", 96, 11, 40, 9),
                   rtext(109, "", 136, 11, 32, 9),        ltext(111, ", Attribute:", 172, 11, 31, 9),
                   ctext(113, "-", 204, 11, 6, 9),        ctext(115, "-", 210, 11, 6, 9),
                   ctext(117, "-", 216, 11, 6, 9),        ctext(123, "-", 222, 11, 6, 9),
               }});
  // Same place and size as INFO, with one label over the height of both its rows: 2 + 18 = 20, and
  // INFO's lower row ends at 11 + 9 = 20.
  d.push_back({"VIRINFO", 16, 0, 244, 22, kPopupCaption | WS_VISIBLE, "",
               {ltext(124, "", 10, 2, 224, 18)}});
  // A label's mnemonic moves the focus to the next control that can take it, so "&Name:" has to
  // come right before edit field 100. Comparing by position guards that order.
  d.push_back({"KONTROLLDATEI", 5, 15, 204, 116, kModal, "",
               {
                   ltext(102, "&Name:", 16, 10, 24, 9),
                   edit(100, ES_UPPERCASE | ES_AUTOHSCROLL, 48, 9, 140, 12),
                   ltext(104, "Note:", 16, 30, 32, 8),
                   ltext(105, "", 48, 30, 140, 56),
                   defpush(1, "OK", 16, 94, 52, 12),
                   push(2, "Cancel", 76, 94, 52, 12),
                   push(101, "&Search", 136, 94, 52, 12),
               }});
  // The group box encloses edit field 142 and button 144: 91 + 60 = 151 is within 16 + 140 = 156,
  // and 86 + 12 = 98 within 72 + 32 = 104. LayoutIsTidy needs this, as it exempts a control from
  // the overlap check only when the box contains it fully.
  d.push_back({"MASKEN", 5, 15, 168, 140, kModal, "Select programs to be checked",
               {
                   list(145, kMaskList, 16, 10, 53, 57),
                   push(141, "Select &All", 80, 10, 76, 13),
                   push(143, "&Remove from List", 80, 31, 76, 13),
                   push(146, "&Search...", 80, 54, 76, 13),
                   {128, "BUTTON", BS_GROUPBOX, kButton, "&New Program ID", 16, 72, 140, 32},
                   edit(142, ES_UPPERCASE, 22, 86, 52, 12),
                   push(144, "&Include in List", 91, 86, 60, 12),
                   defpush(1, "OK", 16, 116, 56, 14),
                   push(2, "Cancel", 100, 116, 56, 14),
               }});
  // The default button has id 147 instead of 1, so the Enter key arrives as 147 and not as IDOK.
  d.push_back({"MASKENS", 5, 15, 180, 100, kModal, "Select programs to be checked",
               {
                   ltext(101, "Which programs do you want to check?", 16, 10, 150, 9),
                   ltext(100, "Please select:", 16, 22, 136, 9),
                   list(145, kMaskList, 16, 32, 52, 57),
                   defpush(147, "&Start Check", 84, 51, 80, 14),
                   push(2, "Cancel", 84, 75, 80, 14),
               }});
  d.push_back({"LAUFWERK", 5, 15, 168, 99, kModal, "Torvane Package",
               {
                   ltext(122, "Which drive do you want to check?", 16, 10, 136, 9),
                   ltext(103, "Please select:", 16, 22, 136, 9),
                   list(120, LBS_NOTIFY | LBS_SORT, 16, 32, 54, 57),
                   defpush(1, "Continue...", 80, 49, 72, 14),
                   push(2, "Cancel", 80, 73, 72, 14),
               }});
  return d;
}

// An ASSERT leaves this function but not the test that called it, so one broken dialog does not
// hide the results for the others.
void checkDialog(const ResourceModule& module, const DialogSpec& spec) {
  SCOPED_TRACE(spec.name);
  const DialogTemplate* d = module.findDialog(spec.name);
  ASSERT_NE(d, nullptr);
  if (spec.x != kAny) {
    EXPECT_EQ(d->x, spec.x);
  }
  if (spec.y != kAny) {
    EXPECT_EQ(d->y, spec.y);
  }
  EXPECT_EQ(d->cx, spec.cx);
  EXPECT_EQ(d->cy, spec.cy);
  EXPECT_EQ(d->style, spec.style) << std::hex << d->style;
  EXPECT_EQ(d->caption, spec.caption);
  // Fatal, because the loop indexes both lists with k and would run past the end of a shorter one.
  ASSERT_EQ(d->items.size(), spec.items.size());
  // Pairing by position makes the tab order part of the test: two swapped controls fail on their
  // ids.
  for (std::size_t k = 0; k < spec.items.size(); ++k) {
    const ItemSpec& s = spec.items[k];
    const DialogItemTemplate& i = d->items[k];
    SCOPED_TRACE("control " + std::to_string(s.id));
    EXPECT_EQ(i.id, s.id);
    EXPECT_EQ(i.className, s.className);
    EXPECT_EQ(i.text, s.text);
    EXPECT_EQ(i.style & (WS_CHILD | WS_VISIBLE), WS_CHILD | WS_VISIBLE);
    // Asks for the named bits and tolerates others: with mustHave WS_TABSTOP, a style of
    // WS_TABSTOP | WS_GROUP passes, since the mask drops WS_GROUP.
    EXPECT_EQ(i.style & s.mustHave, s.mustHave) << std::hex << i.style;
    // Within the type mask nothing extra is tolerated. A label expected as SS_LEFT but loaded as
    // SS_RIGHT gives 2 against 0.
    EXPECT_EQ(i.style & s.typeMask, s.mustHave & s.typeMask) << std::hex << i.style;
    if (s.x != kAny) {
      EXPECT_EQ(i.x, s.x);
    }
    if (s.y != kAny) {
      EXPECT_EQ(i.y, s.y);
    }
    if (s.cx != kAny) {
      EXPECT_EQ(i.cx, s.cx);
    }
    if (s.cy != kAny) {
      EXPECT_EQ(i.cy, s.cy);
    }
  }
}

TEST(ProgramDialogs, AsTheTablesGiveThem) {
  const ResourceModule& r = zekwinResources();
  const std::vector<DialogSpec> specs = programDialogs();
  // Catches a dialog that has no table; the loop below catches a table that has no dialog.
  EXPECT_EQ(r.dialogs.size(), specs.size());
  for (const DialogSpec& spec : specs) checkDialog(r, spec);
}

// Dialog names are stored in capitals, unlike menu and icon names, which keep the script's
// spelling.
TEST(ProgramDialogs, NamesAreUpperCaseAndFoundIgnoringCase) {
  const ResourceModule& r = zekwinResources();
  for (const DialogTemplate& d : r.dialogs) {
    for (char c : d.name) EXPECT_FALSE(c >= 'a' && c <= 'z') << d.name;
  }
  // Compares addresses, so both spellings must lead to the same stored template.
  EXPECT_EQ(r.findDialog("maindialog"), r.findDialog("MAINDIALOG"));
  EXPECT_EQ(r.findDialog("NOSUCHDIALOG"), nullptr);
}

// Controls lie inside their dialog and do not cover each other; a group box
// frames the controls inside it. A control of the Advanced part of the main
// dialog lies wholly outside the Basic part (152 x 80), so the smaller
// Basic window shows none of it.
TEST(ProgramDialogs, LayoutIsTidy) {
  auto inside = [](const DialogItemTemplate& a, const DialogItemTemplate& b) {
    return a.x >= b.x && a.y >= b.y && a.x + a.cx <= b.x + b.cx && a.y + a.cy <= b.y + b.cy;
  };
  // Strict comparisons let edges touch: for x ranges 204 to 210 and 210 to 216, 210 < 210 is false
  // and nothing overlaps.
  auto overlap = [](const DialogItemTemplate& a, const DialogItemTemplate& b) {
    return a.x < b.x + b.cx && b.x < a.x + a.cx && a.y < b.y + b.cy && b.y < a.y + a.cy;
  };
  std::vector<const DialogTemplate*> all;
  for (const DialogTemplate& d : zekwinResources().dialogs) all.push_back(&d);
  for (const DialogTemplate& d : dirpikResources().dialogs) all.push_back(&d);
  for (const DialogTemplate* d : all) {
    SCOPED_TRACE(d->name);
    for (const DialogItemTemplate& a : d->items) {
      // The class has to be checked as well, because the low style bits mean something else for a
      // button, where 3 is BS_AUTOCHECKBOX.
      const bool icon = (a.style & SS_TYPEMASK) == SS_ICON && a.className == "STATIC";
      const int cx = icon ? 16 : a.cx;  // a 32-pixel icon in dialog units
      const int cy = icon ? 16 : a.cy;
      EXPECT_GE(a.x, 0) << a.id;
      EXPECT_GE(a.y, 0) << a.id;
      EXPECT_LE(a.x + cx, d->cx) << a.id;
      EXPECT_LE(a.y + cy, d->cy) << a.id;
      // An ICON statement may leave out its size, which then loads as 0; other controls need a
      // real one.
      EXPECT_TRUE(icon || (a.cx > 0 && a.cy > 0)) << a.id;
      for (const DialogItemTemplate& b : d->items) {
        // The items lie in one array, so comparing addresses takes each pair once and skips a
        // control paired with itself.
        if (&a >= &b) continue;
        const bool groupA = a.className == "BUTTON" && (a.style & BS_TYPEMASK) == BS_GROUPBOX;
        const bool groupB = b.className == "BUTTON" && (b.style & BS_TYPEMASK) == BS_GROUPBOX;
        // A box that contains the other control is its frame. One that merely cuts across it still
        // goes on to the overlap check.
        if ((groupA && inside(b, a)) || (groupB && inside(a, b))) continue;
        EXPECT_FALSE(overlap(a, b)) << a.id << " and " << b.id;
      }
    }
  }
  for (const DialogItemTemplate& i : zekwinResources().findDialog("MAINDIALOG")->items) {
    const bool advanced = i.id == 120 || i.id == 121 || i.id == 122;
    // The top left corner decides: a control extends right and down from it, so one that starts at
    // x >= 152 or y >= 80 has nothing in the Basic part.
    const bool inBasic = i.x < 152 && i.y < 80;
    // Works in both directions: an Advanced control must start outside the Basic part, and any
    // other must start inside it.
    EXPECT_EQ(advanced, !inBasic) << "control " << i.id;
    if (!advanced) {
      EXPECT_LE(i.x + std::max<int>(i.cx, 16), 152) << "control " << i.id;
    }
    // The mode layout sizes the whole window, caption included, to the
    // template's height plus the menu bar: the caption's 12 units come off
    // the bottom of the client area, in both modes.
    const bool icon = (i.style & SS_TYPEMASK) == SS_ICON && i.className == "STATIC";
    const int bottom = i.y + (icon ? 16 : i.cy);
    // The limit is 104 - 12 = 92 for Advanced controls and 80 - 12 = 68 for the rest.
    EXPECT_LE(bottom, (advanced ? 104 : 80) - 12) << "control " << i.id;
  }
}

TEST(DirpikDialog, AsTheTableGivesIt) {
  const ResourceModule& r = dirpikResources();
  ASSERT_EQ(r.dialogs.size(), 1u);
  // DS_SETFONT belongs in the exact style because a FONT statement adds it. The OK button is a
  // plain one with id 110, while Cancel has the standard id 2.
  const DialogSpec spec{"DIRPIK", 19, 30, 160, 160, WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT, "",
                        {
                            rtext(kStatic, "&Name:", 4, 4, 46, 8),
                            edit(102, ES_UPPERCASE | ES_AUTOHSCROLL, 52, 4, 104, 12),
                            rtext(kStatic, "&Directory:", 4, 20, 46, 8),
                            ltext(104, "", 52, 20, 104, 8),
                            list(100, LBS_NOTIFY | LBS_SORT | LBS_WANTKEYBOARDINPUT, 4, 32, 72, 97),
                            list(107, LBS_NOTIFY | LBS_SORT | LBS_WANTKEYBOARDINPUT, 84, 32, 72, 97),
                            push(110, "OK", 56, 140, 48, 14),
                            push(2, "Cancel", 108, 140, 48, 14),
                        }};
  checkDialog(r, spec);
  const DialogTemplate* d = r.findDialog("DIRPIK");
  // DialogSpec has no font fields, so the font is compared here.
  EXPECT_EQ(d->fontName, "Helv");
  EXPECT_EQ(d->fontSize, 8);
}

TEST(ProgramIcon, NamedWithItsFile) {
  const IconResource* icon = zekwinResources().findIcon("RVIcon");
  ASSERT_NE(icon, nullptr);
  EXPECT_EQ(icon->name, "RVIcon");
  EXPECT_EQ(icon->file, "zekwin.ico");
}

// A menu item in the form the tests compare: text, id, flags, children.
struct MenuSpec {
  const char* text;
  std::uint16_t id;
  std::uint16_t flags;
  // A vector of the type still being defined, which the standard library allows since C++17; it
  // lets menus nest to any depth.
  std::vector<MenuSpec> children;
};

MenuSpec sep() { return {"", 0, MF_SEPARATOR, {}}; }

// Walks both trees together. An item without children ends the recursion, since both lists are
// then empty. A count mismatch leaves just the level it occurs on, and the level above goes on
// with its next item.
void checkItems(const std::vector<MenuItemTemplate>& got, const std::vector<MenuSpec>& want) {
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t k = 0; k < want.size(); ++k) {
    SCOPED_TRACE(want[k].text);
    EXPECT_EQ(got[k].text, want[k].text);
    EXPECT_EQ(got[k].id, want[k].id);
    EXPECT_EQ(got[k].flags, want[k].flags);
    checkItems(got[k].children, want[k].children);
  }
}

// Commands 201, 202 and 203 have the same ids in the Advanced menu; the check mark is on 202 here
// and on 203 there.
TEST(ProgramMenus, BasicMenu) {
  const MenuTemplate* m = zekwinResources().findMenu("RVMenuS");
  ASSERT_NE(m, nullptr);
  checkItems(m->items, {
                           {"&Check", 0, MF_POPUP, {{"&Start...", 200, 0, {}}, sep(), {"E&xit Program", 201, 0, {}}}},
                           {"&Mode", 0, MF_POPUP, {{"&Basic", 202, MF_CHECKED, {}}, {"&Advanced", 203, 0, {}}}},
                       });
}

// Texts are compared to the last character, including the blank at the end of "&Basic Mode ", and
// flags exactly, so an entry that loses MF_GRAYED fails.
TEST(ProgramMenus, AdvancedMenu) {
  const MenuTemplate* m = zekwinResources().findMenu("RVMenuE");
  ASSERT_NE(m, nullptr);
  checkItems(m->items,
             {
                 {"Ma&nual",
                  0,
                  MF_POPUP,
                  {{"Search for &Virus", 204, MF_GRAYED, {}},
                   sep(),
                   {"&Update Selected Drive(s)", 205, MF_GRAYED, {}},
                   {"&Add Drive(s)", 206, MF_GRAYED, {}},
                   {"&Check for Changes", 207, MF_GRAYED, {}},
                   sep(),
                   {"E&xit Program", 201, 0, {}}}},
                 {"&Options",
                  0,
                  MF_POPUP,
                  {{"&Control File: (unnamed)", 209, 0, {}},
                   {"&Virus List File: (unnamed)", 221, 0, {}},
                   {"&Extensions to be Checked...", 210, 0, {}},
                   sep(),
                   {"&Add Directory to List...", 211, MF_GRAYED, {}},
                   {"&Delete Directory from List...", 212, MF_GRAYED, {}},
                   sep(),
                   {"Display &List of all Viruses...", 219, 0, {}},
                   sep(),
                   {"Com&plete Check", 213, 0, {}},
                   {"Display &Excluded Files", 215, 0, {}},
                   {"Display &Normal Changes", 214, 0, {}},
                   {"P&rogress Display", 220, MF_CHECKED, {}}}},
                 {"&Mode", 0, MF_POPUP, {{"&Basic Mode ", 202, 0, {}}, {"&Advanced Mode", 203, MF_CHECKED, {}}}},
             });
}

// Looked up in small letters to show that case does not matter, while the stored name keeps its
// capitals.
TEST(ProgramMenus, ResultsMenu) {
  const MenuTemplate* m = zekwinResources().findMenu("ffmenu");
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->name, "FFMenu");
  checkItems(m->items, {{"&File",
                         0,
                         MF_POPUP,
                         {{"&Save...", 216, 0, {}}, {"&Print", 217, 0, {}}, sep(), {"Close &Window", 218, 0, {}}}}});
  // The three menu tests cover one menu each; a fourth menu fails here until it is accounted for.
  EXPECT_EQ(zekwinResources().menus.size(), 3u);
}

}  // namespace
