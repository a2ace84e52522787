// The program's and the library's dialogs, menus and icon as the window
// layer reads them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <string>
#include <vector>

#include "resources.h"
#include "winstyles.h"

namespace {

// Window text controls of a dialog may all carry this id, so the duplicate check below has to
// leave it out.
constexpr std::uint16_t kStatic = 0xFFFF;  // the id of a label nobody addresses
constexpr int kAny = -32768;               // position or size the tables leave open

// One expected control, compared field by field in checkDialog. The className and text must match
// exactly, while the style is tested only for the bits named here, so a template may carry more. A
// typeMask of 0 switches the exact comparison of the control type off.
struct ItemSpec {
  std::uint16_t id;
  const char* className;
  std::uint32_t mustHave;  // style bits the kind needs (beyond WS_CHILD | WS_VISIBLE)
  std::uint32_t typeMask;  // bits compared exactly: the control type
  const char* text;
  int x, y, cx, cy;
};

// One expected dialog. The k-th item is compared with the template's k-th control, so the order of
// the list is part of the check.
struct DialogSpec {
  const char* name;
  int x, y, cx, cy;
  std::uint32_t style;  // exactly
  const char* caption;
  std::vector<ItemSpec> items;  // in tab order
};

// These masks are needed because SS_LEFT and BS_PUSHBUTTON are 0: a test for required bits alone
// would also pass a right-aligned label or a default button.
constexpr std::uint32_t kText = SS_TYPEMASK;
constexpr std::uint32_t kButton = BS_TYPEMASK;

ItemSpec ltext(std::uint16_t id, const char* t, int x, int y, int cx, int cy) {
  return {id, "STATIC", SS_LEFT, kText, t, x, y, cx, cy};
}
ItemSpec rtext(std::uint16_t id, const char* t, int x, int y, int cx, int cy) {
  return {id, "STATIC", SS_RIGHT, kText, t, x, y, cx, cy};
}
// The tab stop is required here, so a button that the Tab key skips fails the check.
ItemSpec push(std::uint16_t id, const char* t, int x, int y, int cx, int cy) {
  return {id, "BUTTON", BS_PUSHBUTTON | WS_TABSTOP, kButton, t, x, y, cx, cy};
}
// Only the styles passed in are required. Unlike edit below, this adds no WS_TABSTOP or WS_BORDER
// of its own, and it leaves the type mask at 0.
ItemSpec list(std::uint16_t id, std::uint32_t styles, int x, int y, int cx, int cy) {
  return {id, "LISTBOX", styles, 0, "", x, y, cx, cy};
}
ItemSpec edit(std::uint16_t id, std::uint32_t styles, int x, int y, int cx, int cy) {
  return {id, "EDIT", styles | WS_TABSTOP | WS_BORDER, 0, "", x, y, cx, cy};
}

// Compares one template with its table. It returns nothing because the ASSERT macros leave a
// function with a plain return; the two ASSERTs stop it before a null template or a missing
// control would be read.
void checkDialog(const ResourceModule& module, const DialogSpec& spec) {
  SCOPED_TRACE(spec.name);
  const DialogTemplate* d = module.findDialog(spec.name);
  ASSERT_NE(d, nullptr);
  // The position may be left open with kAny, but the dialog's size, style and caption are compared
  // in any case.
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
  // The loop indexes the template's controls by the table's count, so unequal counts must end the
  // check here.
  ASSERT_EQ(d->items.size(), spec.items.size());
  for (std::size_t k = 0; k < spec.items.size(); ++k) {
    const ItemSpec& s = spec.items[k];
    const DialogItemTemplate& i = d->items[k];
    SCOPED_TRACE("control " + std::to_string(s.id));
    EXPECT_EQ(i.id, s.id);
    EXPECT_EQ(i.className, s.className);
    EXPECT_EQ(i.text, s.text);
    EXPECT_EQ(i.style & (WS_CHILD | WS_VISIBLE), WS_CHILD | WS_VISIBLE);
    EXPECT_EQ(i.style & s.mustHave, s.mustHave) << std::hex << i.style;
    // For a push button the masked template bits must equal BS_PUSHBUTTON, which is 0. A
    // BS_DEFPUSHBUTTON (1) passes the line above, as 0 asks for nothing, and fails here.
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

// What the dialog manager and the user need of every template, the
// program's and the library's: controls that are shown children, ids that
// address one control each, one default button at most (Enter), a Cancel
// in every modal dialog (Escape), and Alt keys that choose one control each.
TEST(AllDialogs, WorkByKeyboardAndAddressEachControlOnce) {
  // The pointers lead into the dialog lists of the two modules, which therefore have to outlive
  // the loop below.
  std::vector<const DialogTemplate*> all;
  for (const DialogTemplate& d : zekwinResources().dialogs) all.push_back(&d);
  for (const DialogTemplate& d : dirpikResources().dialogs) all.push_back(&d);
  // Without a lower bound, modules with no dialogs would pass the loop below untested.
  ASSERT_GE(all.size(), 11u);
  for (const DialogTemplate* d : all) {
    SCOPED_TRACE(d->name);
    EXPECT_FALSE(d->items.empty());
    std::vector<int> ids;
    std::string mnemonics;
    int defaults = 0;
    bool cancel = false;
    for (const DialogItemTemplate& i : d->items) {
      EXPECT_EQ(i.style & (WS_CHILD | WS_VISIBLE), WS_CHILD | WS_VISIBLE) << i.id;
      // Labels sharing kStatic are no duplicates, as nothing looks them up by id.
      if (i.id != kStatic) ids.push_back(i.id);
      const bool button = i.className == "BUTTON";
      if (button && (i.style & BS_TYPEMASK) == BS_DEFPUSHBUTTON) ++defaults;
      // Id 2 is IDCANCEL, which the dialog manager sends when Escape is pressed.
      if (button && i.id == 2) cancel = true;
      // Labels count as well as buttons, since the Alt key of a label leads to a control after it.
      // "E&xit" yields X; a text that ends in '&' yields no key.
      const std::size_t amp = i.text.find('&');
      if (amp != std::string::npos && amp + 1 < i.text.size()) {
        // Upper case makes "&d" and "&D" the same key, as they are on the keyboard. The cast to
        // unsigned char is needed because toupper is undefined for negative values.
        const char key = static_cast<char>(std::toupper(static_cast<unsigned char>(i.text[amp + 1])));
        EXPECT_EQ(mnemonics.find(key), std::string::npos) << "Alt+" << key << " again on control " << i.id;
        mnemonics += key;
      }
    }
    // Sorting puts equal ids side by side, the only place where adjacent_find looks for them.
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(std::adjacent_find(ids.begin(), ids.end()), ids.end()) << "two controls share an id";
    EXPECT_LE(defaults, 1);
    // The modal frame style is what marks a dialog as modal for this check; one without it may
    // lack Cancel.
    if ((d->style & DS_MODALFRAME) != 0) {
      EXPECT_TRUE(cancel) << "a modal dialog without Cancel";
    }
  }
}

TEST(ProgramDialogs, NamesAreUpperCaseAndFoundIgnoringCase) {
  const ResourceModule& r = zekwinResources();
  for (const DialogTemplate& d : r.dialogs) {
    for (char c : d.name) EXPECT_FALSE(c >= 'a' && c <= 'z') << d.name;
  }
  // This compares pointers, not contents: both spellings have to lead to the same template.
  EXPECT_EQ(r.findDialog("maindialog"), r.findDialog("MAINDIALOG"));
  EXPECT_EQ(r.findDialog("NOSUCHDIALOG"), nullptr);
}

// Controls lie inside their dialog and do not cover each other; a group box
// frames the controls inside it. A control of the Advanced part of the main
// dialog lies wholly outside the Basic part (152 x 80), so the smaller
// Basic window shows none of it.
TEST(ProgramDialogs, LayoutIsTidy) {
  // The edges count as inside, so a control may touch the border of its group box.
  auto inside = [](const DialogItemTemplate& a, const DialogItemTemplate& b) {
    return a.x >= b.x && a.y >= b.y && a.x + a.cx <= b.x + b.cx && a.y + a.cy <= b.y + b.cy;
  };
  // The comparisons are strict, so controls that only share an edge do not overlap. OK at 56 with
  // width 48 ends at 104 and Cancel starts at 108: 108 < 104 is false, so the two are apart.
  auto overlap = [](const DialogItemTemplate& a, const DialogItemTemplate& b) {
    return a.x < b.x + b.cx && b.x < a.x + a.cx && a.y < b.y + b.cy && b.y < a.y + a.cy;
  };
  std::vector<const DialogTemplate*> all;
  for (const DialogTemplate& d : zekwinResources().dialogs) all.push_back(&d);
  for (const DialogTemplate& d : dirpikResources().dialogs) all.push_back(&d);
  for (const DialogTemplate* d : all) {
    SCOPED_TRACE(d->name);
    for (const DialogItemTemplate& a : d->items) {
      // The class has to be tested too, because the same low style bits mean something else in
      // other classes: 3 is SS_ICON for a static control but BS_AUTOCHECKBOX for a button.
      const bool icon = (a.style & SS_TYPEMASK) == SS_ICON && a.className == "STATIC";
      const int cx = icon ? 16 : a.cx;  // a 32-pixel icon in dialog units
      const int cy = icon ? 16 : a.cy;
      EXPECT_GE(a.x, 0) << a.id;
      EXPECT_GE(a.y, 0) << a.id;
      EXPECT_LE(a.x + cx, d->cx) << a.id;
      EXPECT_LE(a.y + cy, d->cy) << a.id;
      // An icon takes its size from its picture, so its template may give none.
      EXPECT_TRUE(icon || (a.cx > 0 && a.cy > 0)) << a.id;
      for (const DialogItemTemplate& b : d->items) {
        // Both controls lie in one vector, so comparing addresses takes each pair once and no
        // control with itself.
        if (&a >= &b) continue;
        const bool groupA = a.className == "BUTTON" && (a.style & BS_TYPEMASK) == BS_GROUPBOX;
        const bool groupB = b.className == "BUTTON" && (b.style & BS_TYPEMASK) == BS_GROUPBOX;
        // Only a group box that holds the other control completely excuses the overlap; one that
        // cuts through a control still fails.
        if ((groupA && inside(b, a)) || (groupB && inside(a, b))) continue;
        EXPECT_FALSE(overlap(a, b)) << a.id << " and " << b.id;
      }
    }
  }
  for (const DialogItemTemplate& i : zekwinResources().findDialog("MAINDIALOG")->items) {
    const bool advanced = i.id == 120 || i.id == 121 || i.id == 122;
    // The upper left corner decides. A control at x = 152 or y = 80 already lies outside the Basic
    // part.
    const bool inBasic = i.x < 152 && i.y < 80;
    // This works both ways: the three listed ids must start outside the Basic part, and every
    // other control must start within it.
    EXPECT_EQ(advanced, !inBasic) << "control " << i.id;
    if (!advanced) {
      // The minimum of 16 units stands in for the width of an icon whose template gives none.
      EXPECT_LE(i.x + std::max<int>(i.cx, 16), 152) << "control " << i.id;
    }
    // The mode layout sizes the whole window, caption included, to the
    // template's height plus the menu bar: the caption's 12 units come off
    // the bottom of the client area, in both modes.
    const bool icon = (i.style & SS_TYPEMASK) == SS_ICON && i.className == "STATIC";
    const int bottom = i.y + (icon ? 16 : i.cy);
    // The lowest edge allowed is 80 - 12 = 68 for a Basic control and 104 - 12 = 92 for an
    // Advanced one.
    EXPECT_LE(bottom, (advanced ? 104 : 80) - 12) << "control " << i.id;
  }
}

TEST(DirpikDialog, AsTheTableGivesIt) {
  const ResourceModule& r = dirpikResources();
  ASSERT_EQ(r.dialogs.size(), 1u);
  // The order matters for the keyboard: Alt+N on the "&Name:" label moves the focus to the edit
  // field 102 that follows it.
  const DialogSpec spec{"DIRPIK",
                        19,
                        30,
                        160,
                        160,
                        WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT,
                        "",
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
  // DS_SETFONT says that the template names a font. The table has no field for it, so face and
  // size are checked here.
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
  // A vector of the type still being defined is allowed since C++17, which lets the expected menus
  // nest to any depth.
  std::vector<MenuSpec> children;
};

// A separator takes a place in its menu like any other item, so a missing or moved one fails the
// comparison.
MenuSpec sep() { return {"", 0, MF_SEPARATOR, {}}; }

// Compares a menu level by level, calling itself for the children; an item without any ends the
// descent, and unexpected children fail on the count. A failed ASSERT leaves just its own level,
// so the items after that submenu are still compared.
void checkItems(const std::vector<MenuItemTemplate>& got, const std::vector<MenuSpec>& want) {
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t k = 0; k < want.size(); ++k) {
    SCOPED_TRACE(want[k].text);
    EXPECT_EQ(got[k].text, want[k].text);
    EXPECT_EQ(got[k].id, want[k].id);
    // The flags must be equal as a whole, so an item greyed or checked by mistake fails.
    EXPECT_EQ(got[k].flags, want[k].flags);
    checkItems(got[k].children, want[k].children);
  }
}

TEST(ProgramMenus, BasicMenu) {
  const MenuTemplate* m = zekwinResources().findMenu("RVMenuS");
  ASSERT_NE(m, nullptr);
  // Popups have id 0, as they send no command. The check mark stands at Basic here and at Advanced
  // in the other menu, while the ids 201 to 203 mean the same in both.
  checkItems(m->items, {
                           {"&Check", 0, MF_POPUP, {{"&Start...", 200, 0, {}}, sep(), {"E&xit Program", 201, 0, {}}}},
                           {"&Mode", 0, MF_POPUP, {{"&Basic", 202, MF_CHECKED, {}}, {"&Advanced", 203, 0, {}}}},
                       });
}

TEST(ProgramMenus, AdvancedMenu) {
  const MenuTemplate* m = zekwinResources().findMenu("RVMenuE");
  ASSERT_NE(m, nullptr);
  // The texts are compared to the last character, including the blank at the end of "&Basic Mode
  // ".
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

TEST(ProgramMenus, ResultsMenu) {
  const MenuTemplate* m = zekwinResources().findMenu("ffmenu");
  ASSERT_NE(m, nullptr);
  // The lookup ignores case, but the name keeps the spelling of the resource.
  EXPECT_EQ(m->name, "FFMenu");
  checkItems(m->items, {{"&File",
                         0,
                         MF_POPUP,
                         {{"&Save...", 216, 0, {}}, {"&Print", 217, 0, {}}, sep(), {"Close &Window", 218, 0, {}}}}});
  // The program has just the three menus compared in these tests; a further one fails here until
  // it is added.
  EXPECT_EQ(zekwinResources().menus.size(), 3u);
}

}  // namespace
