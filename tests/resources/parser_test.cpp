// The resource script loader: every statement form, escapes, style
// defaults and expressions, the Windows-1252 conversion, and errors.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>

#include "resources.h"
#include "winstyles.h"

namespace {

// The two bits that each row of the style table below carries although the script never names
// them: a control gets them from the loader, whatever its statement says.
constexpr std::uint32_t kChild = WS_CHILD | WS_VISIBLE;

// One script with every statement the loader knows.
const char kFullScript[] = R"rc(
// A line comment, and a block comment over
/* two lines */
#include "winstyles.h"
#include <windows.h>
#define IDOK 1
#define IDC_LIST (100 + 20)
#define IDC_STATIC -1
#define MY_STYLE WS_TABSTOP | WS_GROUP

STRINGTABLE DISCARDABLE
BEGIN
    1, "plain"
    2 "no comma"
    0x10, "hex id"
    IDC_LIST, "defined id"
    3, "tab\there\nnew line \\ backslash \"quoted\" and ""doubled"""
END

STRINGTABLE
{
    65535, "Grüße"
}

RVIcon ICON "zekwin.ico"

Main DIALOG PRELOAD 10, 20, 268, 104
STYLE WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX
CAPTION "Main ""window"""
MENU RVMenuS
CLASS "MyClass"
FONT 8, "Helv"
BEGIN
    LTEXT "left", 10, 1, 2, 3, 4
    RTEXT "right", 11, 1, 2, 3, 4, SS_NOPREFIX
    CTEXT "centre", 12, 1, 2, 3, 4, NOT WS_GROUP
    ICON RVIcon, 13, 5, 6
    ICON "other", 14, 5, 6, 16, 16, SS_NOPREFIX
    PUSHBUTTON "&Push", 20, 1, 2, 3, 4
    DEFPUSHBUTTON "&Default", IDOK, 1, 2, 3, 4, NOT WS_TABSTOP | WS_DISABLED
    CHECKBOX "check", 21, 1, 2, 3, 4
    AUTOCHECKBOX "auto", 22, 1, 2, 3, 4
    STATE3 "three", 23, 1, 2, 3, 4
    AUTO3STATE "auto three", 24, 1, 2, 3, 4
    RADIOBUTTON "radio", 25, 1, 2, 3, 4
    AUTORADIOBUTTON "auto radio", 26, 1, 2, 3, 4
    GROUPBOX "group", IDC_STATIC, 1, 2, 3, 4
    EDITTEXT 30, 1, 2, 3, 4
    EDITTEXT 31, 1, 2, 3, 4, ES_UPPERCASE | ES_AUTOHSCROLL
    LISTBOX IDC_LIST, 1, 2, 3, 4
    LISTBOX 41, -1, -2, 3, 4, LBS_SORT | LBS_MULTIPLESEL | MY_STYLE
    CONTROL "generic", 50, "button", BS_AUTOCHECKBOX | WS_TABSTOP, 7, 8, 9, 10
    CONTROL "", 51, STATIC, SS_BLACKFRAME, 7, 8, 9, 10
END

plain DIALOG 0, 0, 10, 10
BEGIN
END

RVMenuS MENU
BEGIN
    POPUP "&Check"
    BEGIN
        MENUITEM "&Start...\tF5", 200
        MENUITEM SEPARATOR
        MENUITEM "E&xit", 201, GRAYED
    END
    POPUP "&Mode", HELP
    {
        MENUITEM "&Basic", 202, CHECKED GRAYED
        MENUITEM "&Advanced", 203, INACTIVE, MENUBREAK
        POPUP "&More"
        BEGIN
            MENUITEM "Deep", 204, MENUBARBREAK
        END
    }
END
)rc";

// GoogleTest builds a new fixture object for each test, so the script is parsed afresh every time
// and no test sees another's module.
class FullScript : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    // A fatal failure here keeps the test body from running, so the tests can look things up in r
    // without asking first whether the parse worked.
    ASSERT_TRUE(parseResourceScript(kFullScript, r, &error)) << error;
  }
  // Finds a control of the main dialog by its id, the first match in script order. Ids are 16 bits
  // wide, so the script's -1 (IDC_STATIC) is looked up as 0xFFFF.
  const DialogItemTemplate& item(std::uint16_t id) {
    for (const DialogItemTemplate& i : r.findDialog("MAIN")->items) {
      if (i.id == id) return i;
    }
    // This failure is not fatal: the caller goes on with an empty control and its own comparisons
    // then fail too. The empty control is static because the function returns a reference, which
    // must outlive the call.
    ADD_FAILURE() << "no control " << id;
    static const DialogItemTemplate none;
    return none;
  }
  ResourceModule r;
};

TEST_F(FullScript, StringsWithEscapesDefinesAndBothBlockForms) {
  // Five strings from the BEGIN/END table and one from the table in braces: both tables fill the
  // same map.
  EXPECT_EQ(r.strings.size(), 6u);
  EXPECT_EQ(*r.findString(1), "plain");
  EXPECT_EQ(*r.findString(2), "no comma");
  EXPECT_EQ(*r.findString(16), "hex id");
  // IDC_LIST is defined as (100 + 20), so the id is 120. The parentheses and the sum are worked
  // out by the loader, as the script never passes through a C preprocessor.
  EXPECT_EQ(*r.findString(120), "defined id");
  // The script is a raw literal, so the loader itself receives a backslash and a letter and has to
  // turn them into the tab and the newline. A quote may be written as \" or doubled.
  EXPECT_EQ(*r.findString(3), "tab\there\nnew line \\ backslash \"quoted\" and \"doubled\"");
  EXPECT_EQ(r.findString(4), nullptr);
}

// The expected text stands in two literals because a hex escape takes every hex digit that follows
// it: written in one piece, \xDF and the "e" would be read as a single escape.
TEST_F(FullScript, TextsBecomeWindows1252) {
  // The script is UTF-8: "Grüße" arrives with ü as 0xFC and ß as 0xDF.
  EXPECT_EQ(*r.findString(65535),
            "Gr\xFC\xDF"
            "e");
}

TEST_F(FullScript, IconResource) {
  ASSERT_EQ(r.icons.size(), 1u);
  // The lookup ignores case, while the stored name keeps the spelling of the script.
  EXPECT_EQ(r.findIcon("rvicon")->name, "RVIcon");
  EXPECT_EQ(r.findIcon("RVIcon")->file, "zekwin.ico");
}

TEST_F(FullScript, DialogHeader) {
  ASSERT_EQ(r.dialogs.size(), 2u);
  const DialogTemplate* d = r.findDialog("main");
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->name, "MAIN");
  EXPECT_EQ(d->x, 10);
  EXPECT_EQ(d->y, 20);
  EXPECT_EQ(d->cx, 268);
  EXPECT_EQ(d->cy, 104);
  // The STYLE line does not name DS_SETFONT; it comes with the FONT statement. The dialog without
  // a FONT, tested next, does not have the bit.
  EXPECT_EQ(d->style, WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | DS_SETFONT);
  EXPECT_EQ(d->caption, "Main \"window\"");
  EXPECT_EQ(d->menuName, "RVMenuS");
  EXPECT_EQ(d->className, "MyClass");
  EXPECT_EQ(d->fontName, "Helv");
  EXPECT_EQ(d->fontSize, 8);
  EXPECT_EQ(d->items.size(), 20u);
}

TEST_F(FullScript, DialogWithoutStyleGetsTheDefault) {
  const DialogTemplate* d = r.findDialog("PLAIN");
  ASSERT_NE(d, nullptr);
  // These bits stand in only when there is no STYLE line. A STYLE line replaces them and is not
  // added to them, as the "dlg" script further down shows with a bare WS_POPUP.
  EXPECT_EQ(d->style, WS_POPUP | WS_BORDER | WS_SYSMENU);
  EXPECT_TRUE(d->items.empty());
  EXPECT_TRUE(d->caption.empty());
  EXPECT_TRUE(d->fontName.empty());
  EXPECT_EQ(d->fontSize, 0);
}

TEST_F(FullScript, ControlClassesAndDefaultStyles) {
  // One row for each of the 20 controls of the main dialog. Ids are unique there, which item()
  // relies on to find the right one.
  struct Case {
    std::uint16_t id;
    const char* className;
    std::uint32_t style;
    const char* text;
  };
  // A style is the statement's default bits with the script's own added, and NOT takes away just
  // the one name after it. DEFPUSHBUTTON starts with WS_TABSTOP; "NOT WS_TABSTOP | WS_DISABLED"
  // drops that bit and still sets WS_DISABLED. CONTROL has no defaults but kChild, so control 50
  // has its tab stop only because the script asks for it. Class names come out in capitals,
  // whether written "button" in quotes or STATIC without. An icon's text is the name of its icon
  // resource.
  const Case cases[] = {
      {10, "STATIC", kChild | SS_LEFT | WS_GROUP, "left"},
      {11, "STATIC", kChild | SS_RIGHT | WS_GROUP | SS_NOPREFIX, "right"},
      {12, "STATIC", kChild | SS_CENTER, "centre"},
      {13, "STATIC", kChild | SS_ICON, "RVIcon"},
      {14, "STATIC", kChild | SS_ICON | SS_NOPREFIX, "other"},
      {20, "BUTTON", kChild | BS_PUSHBUTTON | WS_TABSTOP, "&Push"},
      {1, "BUTTON", kChild | BS_DEFPUSHBUTTON | WS_DISABLED, "&Default"},
      {21, "BUTTON", kChild | BS_CHECKBOX | WS_TABSTOP, "check"},
      {22, "BUTTON", kChild | BS_AUTOCHECKBOX | WS_TABSTOP, "auto"},
      {23, "BUTTON", kChild | BS_3STATE | WS_TABSTOP, "three"},
      {24, "BUTTON", kChild | BS_AUTO3STATE | WS_TABSTOP, "auto three"},
      {25, "BUTTON", kChild | BS_RADIOBUTTON | WS_TABSTOP, "radio"},
      {26, "BUTTON", kChild | BS_AUTORADIOBUTTON | WS_TABSTOP, "auto radio"},
      {0xFFFF, "BUTTON", kChild | BS_GROUPBOX, "group"},
      {30, "EDIT", kChild | ES_LEFT | WS_BORDER | WS_TABSTOP, ""},
      {31, "EDIT", kChild | ES_LEFT | WS_BORDER | WS_TABSTOP | ES_UPPERCASE | ES_AUTOHSCROLL, ""},
      {120, "LISTBOX", kChild | LBS_NOTIFY | WS_BORDER | WS_VSCROLL, ""},
      {41, "LISTBOX", kChild | LBS_NOTIFY | WS_BORDER | WS_VSCROLL | LBS_SORT | LBS_MULTIPLESEL | WS_TABSTOP | WS_GROUP,
       ""},
      {50, "BUTTON", kChild | BS_AUTOCHECKBOX | WS_TABSTOP, "generic"},
      {51, "STATIC", kChild | SS_BLACKFRAME, ""},
  };
  for (const Case& c : cases) {
    const DialogItemTemplate& i = item(c.id);
    EXPECT_EQ(i.className, c.className) << "control " << c.id;
    // The style is printed in hex as well, since single bits are hard to make out in the decimal
    // number of the standard message.
    EXPECT_EQ(i.style, c.style) << "control " << c.id << std::hex << " got 0x" << i.style;
    EXPECT_EQ(i.text, c.text) << "control " << c.id;
  }
}

TEST_F(FullScript, ControlPositionsInOrder) {
  const DialogTemplate* d = r.findDialog("MAIN");
  // The items keep the order of the script, which in a Windows dialog is also the order in which
  // Tab moves through the controls.
  EXPECT_EQ(d->items.front().id, 10);
  EXPECT_EQ(d->items.back().id, 51);
  const DialogItemTemplate& list = item(41);
  // Positions are signed: a control may begin left of or above the dialog's corner.
  EXPECT_EQ(list.x, -1);
  EXPECT_EQ(list.y, -2);
  EXPECT_EQ(list.cx, 3);
  EXPECT_EQ(list.cy, 4);
  const DialogItemTemplate& icon = item(13);  // an icon without a size
  EXPECT_EQ(icon.x, 5);
  EXPECT_EQ(icon.y, 6);
  // Zero stands for a size the script left out. Control 14 gives one, and keeps its 16.
  EXPECT_EQ(icon.cx, 0);
  EXPECT_EQ(icon.cy, 0);
  EXPECT_EQ(item(14).cx, 16);
  const DialogItemTemplate& generic = item(50);
  // CONTROL has its class and style before the four numbers. Checking the first (7) and the last
  // (10) shows a rectangle read one place off.
  EXPECT_EQ(generic.x, 7);
  EXPECT_EQ(generic.cy, 10);
}

TEST_F(FullScript, MenuTree) {
  const MenuTemplate* m = r.findMenu("rvmenus");
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->name, "RVMenuS");
  // The sizes are asserted before anything is indexed, here and for the children below, because an
  // index past the end of a vector is undefined behaviour.
  ASSERT_EQ(m->items.size(), 2u);
  const MenuItemTemplate& check = m->items[0];
  EXPECT_EQ(check.text, "&Check");
  EXPECT_EQ(check.flags, MF_POPUP);
  ASSERT_EQ(check.children.size(), 3u);
  EXPECT_EQ(check.children[0].text, "&Start...\tF5");
  EXPECT_EQ(check.children[0].id, 200);
  EXPECT_EQ(check.children[0].flags, 0);
  // A separator is known by its flag alone; it has neither id nor text.
  EXPECT_EQ(check.children[1].flags, MF_SEPARATOR);
  EXPECT_EQ(check.children[1].id, 0);
  EXPECT_TRUE(check.children[1].text.empty());
  EXPECT_EQ(check.children[2].flags, MF_GRAYED);

  const MenuItemTemplate& mode = m->items[1];
  EXPECT_EQ(mode.flags, MF_POPUP | MF_HELP);
  ASSERT_EQ(mode.children.size(), 3u);
  // Options may follow each other with a space or with a comma: "CHECKED GRAYED" here and
  // "INACTIVE, MENUBREAK" in the next item both give two flags. INACTIVE becomes MF_DISABLED,
  // GRAYED becomes MF_GRAYED.
  EXPECT_EQ(mode.children[0].flags, MF_CHECKED | MF_GRAYED);
  EXPECT_EQ(mode.children[1].flags, MF_DISABLED | MF_MENUBREAK);
  const MenuItemTemplate& more = mode.children[2];
  EXPECT_EQ(more.flags, MF_POPUP);
  ASSERT_EQ(more.children.size(), 1u);
  EXPECT_EQ(more.children[0].text, "Deep");
  EXPECT_EQ(more.children[0].id, 204);
  EXPECT_EQ(more.children[0].flags, MF_MENUBARBREAK);
}

// The menu stands on a single line, so statements are divided by their words and not by line ends.
// Only directives such as #define depend on where a line begins.
TEST(ResourceParser, KeywordsIgnoreCaseAndNamesKeepIt) {
  ResourceModule r;
  std::string error;
  ASSERT_TRUE(
      parseResourceScript("MyMenu menu begin menuitem \"x\", 1, grayed end\n"
                          "dlg dialog 1,2,3,4 style WS_POPUP begin ltext \"a\", 5, 1,1,1,1 end\n",
                          r, &error))
      << error;
  ASSERT_NE(r.findMenu("MYMENU"), nullptr);
  EXPECT_EQ(r.findMenu("MYMENU")->name, "MyMenu");
  EXPECT_EQ(r.findMenu("MYMENU")->items[0].flags, MF_GRAYED);
  ASSERT_NE(r.findDialog("DLG"), nullptr);
  EXPECT_EQ(r.findDialog("dlg")->style, WS_POPUP);
}

TEST(ResourceParser, ByteOrderMarkIsSkipped) {
  ResourceModule r;
  std::string error;
  // The #define comes straight after the three mark bytes and must still count as the beginning of
  // a line.
  ASSERT_TRUE(parseResourceScript("\xEF\xBB\xBF#define A 1\nSTRINGTABLE BEGIN A \"\xC3\xA4\" END", r, &error)) << error;
  EXPECT_EQ(*r.findString(1), "\xE4");
  // Anywhere else it is a character outside a string.
  EXPECT_FALSE(parseResourceScript("STRINGTABLE\n\xEF\xBB\xBF BEGIN END", r, &error));
  // rfind with position 0 matches only at the very start, so this asks whether the message begins
  // with its line number.
  EXPECT_EQ(error.rfind("line 2:", 0), 0u) << error;
}

TEST(ResourceParser, EmptyScriptGivesEmptyModule) {
  ResourceModule r;
  // A successful parse replaces the module's contents and does not add to them, so this string has
  // to be gone afterwards.
  r.strings[1] = "old";
  std::string error;
  ASSERT_TRUE(parseResourceScript("  // nothing\n", r, &error)) << error;
  EXPECT_TRUE(r.strings.empty());
  EXPECT_TRUE(r.dialogs.empty());
}

// A script that must be refused, with what its message has to say.
struct BadScript {
  const char* script;
  int line;           // the line the error must name
  const char* words;  // part of the message
};

const BadScript kBadScripts[] = {
    {"STRINGTABLE\nBEGIN\n  1, \"open\n END", 3, "string not closed"},
    {"STRINGTABLE\nBEGIN\n  1, \"x\"\n  1, \"y\"\nEND", 4, "defined twice"},
    {"STRINGTABLE\nBEGIN\n  1, \"x\"\n", 4, "the script ends here"},
    {"STRINGTABLE\nBEGIN\n  70000, \"x\"\nEND", 3, "id out of range"},
    {"STRINGTABLE\nBEGIN\n  1, \"\xE2\x82\xAC ok \xE2\x84\xA2 ok \xCE\xA9\"\nEND", 3, "Windows-1252"},
    {"STRINGTABLE\nBEGIN\n  1, \"bad \xC3 utf8\"\nEND", 3, "Windows-1252"},
    {"STRINGTABLE\nBEGIN\n  1, \"C:\\DOS\"\nEND", 3, "unknown escape"},
    {"\n\n/* open comment\n\n", 3, "comment not closed"},
    {"STRINGTABLE\nBEGIN\n  UNKNOWN_ID, \"x\"\nEND", 3, "unknown name"},
    {"STRINGTABLE\nBEGIN\n  1 @ \"x\"\nEND", 3, "unexpected character"},
    {"STRINGTABLE\nBEGIN\n  99999999999, \"x\"\nEND", 3, "too large"},
    {"#define\n", 1, "needs a name"},
    {"\n#define X\n", 2, "needs a value"},
    {"#define X 1\n#define X 2\n", 2, "redefined"},
    {"#ifdef X\n", 1, "unsupported directive"},
    {"STRINGTABLE # define X 1\n", 1, "must begin a line"},
    {"X BITMAP \"a.bmp\"\n", 1, "DIALOG, MENU or ICON expected"},
    {"D DIALOG 1, 2, 3\nBEGIN\nEND", 2, "',' expected"},
    {"D DIALOG 1, 2, 3, 4\nSTYLE WS_POPUP\nBOGUS 1\nBEGIN\nEND", 3, "BEGIN expected"},
    {"D DIALOG 1, 2, 3, 4\nBEGIN\n  BUTTON \"x\", 1, 2, 3, 4, 5\nEND", 3, "control statement"},
    {"D DIALOG 1, 2, 3, 4\nBEGIN\n  LTEXT \"x\", 1, 2, 3, 4\nEND", 4, "',' expected"},
    {"D DIALOG 1, 2, 3, 4\nBEGIN\n  LTEXT \"x\", 1, 2, 3, 40000, 5\nEND", 3, "coordinate out of range"},
    {"D DIALOG 1, 2, 3, 4\nBEGIN\n  LTEXT \"x\", 1, 2, 3, 4, 5, NOT\nEND", 4, "unknown name 'END'"},
    {"D DIALOG 1, 2, 3, 4\nFONT 0, \"Helv\"\nBEGIN\nEND", 2, "font size"},
    {"D DIALOG 1,2,3,4\nBEGIN\nEND\nd DIALOG 1,2,3,4\nBEGIN\nEND", 4, "defined twice"},
    {"M MENU\nBEGIN\n  MENUITEM \"x\", 1, BOLD\nEND", 3, "menu option expected"},
    {"M MENU\nBEGIN\n  MENUITEM \"x\", 1,\nEND", 4, "menu option expected"},
    {"M MENU\nBEGIN\n  POPUP \"x\"\n  MENUITEM \"y\", 1\nEND", 4, "BEGIN expected"},
    {"M MENU\nBEGIN\n  ITEM \"x\", 1\nEND", 3, "MENUITEM, POPUP or END expected"},
    {"I ICON\n", 2, "string expected"},
    {"STRINGTABLE\nBEGIN\n  ((((((((((((((((((((((((((((((((((((1)))))))))))))))))))))))))))))))))))), \"x\"\nEND", 3,
     "nested too deeply"},
    {"\n\"loose string\"\n", 2, "resource name or STRINGTABLE expected"},
    {"STRINGTABLE\nBEGIN\n  1, \"nul\0byte\"\nEND", 3, "NUL"},
};

TEST(ResourceParser, MalformedScriptsNameTheLine) {
  for (const BadScript& b : kBadScripts) {
    std::string script(b.script);
    // A const char* ends at its first NUL, so the table's row arrives cut off after "nul". It is
    // built again with an explicit length: 12 + 6 characters for the first two lines and 15 up to
    // the closing quote make 33.
    if (script.find("nul") != std::string::npos)
      script = std::string("STRINGTABLE\nBEGIN\n  1, \"nul\0byte\"\nEND", 33);
    ResourceModule r;
    // A marker that shows whether a failed parse touched the module.
    r.strings[7] = "kept";
    std::string error;
    EXPECT_FALSE(parseResourceScript(script, r, &error)) << script;
    EXPECT_NE(error.find("line " + std::to_string(b.line) + ":"), std::string::npos) << "script:\n"
                                                                                     << script << "\nerror: " << error;
    EXPECT_NE(error.find(b.words), std::string::npos) << "script:\n" << script << "\nerror: " << error;
    // A failed parse leaves the caller's module as it was.
    EXPECT_EQ(r.strings.size(), 1u);
    // Indexing a map adds an empty entry when the key is missing, so the size has to be compared
    // before this line.
    EXPECT_EQ(r.strings[7], "kept");
  }
}

TEST(ResourceParser, DeeplyNestedPopupsFailCleanly) {
  std::string script = "M MENU\nBEGIN\n";
  // The popups are never closed. The depth limit must therefore stop the parse before the script
  // runs out, which would give a different message, and before the nesting can exhaust the stack.
  for (int k = 0; k < 5000; ++k) script += "POPUP \"x\" BEGIN\n";
  ResourceModule r;
  std::string error;
  EXPECT_FALSE(parseResourceScript(script, r, &error));
  EXPECT_NE(error.find("nested too deeply"), std::string::npos) << error;
}

TEST(ResourceParser, TruncatedAndGarbledScriptsNeverCrash) {
  // Every prefix of a full script either parses or names a line; so does
  // every script with a few bytes changed at random.
  const std::string full(kFullScript);
  // The end is included, so the whole script is tried as well as the empty one. Cutting at every
  // byte also cuts between the two bytes of "ü".
  for (std::size_t n = 0; n <= full.size(); ++n) {
    ResourceModule r;
    std::string error;
    if (!parseResourceScript(full.substr(0, n), r, &error)) {
      EXPECT_EQ(error.rfind("line ", 0), 0u) << "prefix " << n << ": " << error;
    }
  }
  // With a fixed seed mt19937 gives the same numbers on every platform, and the plain remainders
  // below keep it so, which the standard distributions would not. A failing round can be repeated.
  std::mt19937 rng(1991);
  // Characters that open, close or divide something in a script, along with a NUL, a UTF-8 lead
  // byte (0xC3) and a byte that UTF-8 never uses (0xFF).
  const char noise[] = "\"\\,|(){}-+#/*\n\0\xC3\xFF AZ09";
  for (int round = 0; round < 3000; ++round) {
    std::string garbled = full;
    const int changes = 1 + static_cast<int>(rng() % 6);
    for (int c = 0; c < changes; ++c) {
      const std::size_t at = rng() % garbled.size();
      switch (rng() % 3) {
        // sizeof counts the literal's terminator, and the - 1 leaves it out. The NUL inside the
        // literal stays in the choice, which strlen would have ended at.
        case 0: garbled[at] = noise[rng() % (sizeof noise - 1)]; break;
        // Takes out 1 to 20 characters; erase stops at the end of the string by itself when fewer
        // are left.
        case 1: garbled.erase(at, 1 + rng() % 20); break;
        default: garbled.insert(at, 1, noise[rng() % (sizeof noise - 1)]); break;
      }
      // The next change takes a remainder by the size, which must not be zero.
      if (garbled.empty()) garbled = "x";
    }
    ResourceModule r;
    std::string error;
    if (!parseResourceScript(garbled, r, &error)) {
      EXPECT_EQ(error.rfind("line ", 0), 0u) << error;
    }
  }
}

}  // namespace
