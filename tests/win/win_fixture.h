// A test driver session and a small resource module of test dialogs and
// menus, parsed from a script in the tests.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "ansi.h"
#include "resources.h"
#include "testdriver.h"
#include "win.h"
#include "windrv.h"

// The fixture turns this script into a resource module and registers it as an instance, so that
// tests can load dialogs, menus, strings and icons by name or number as a program would. SetUp
// parses first and registers afterwards; a derived fixture calls it before its own steps and calls
// TearDown after them. TearDown then fails a test that stalled the driver or left a modal handler
// unused. Tests rely on the ids, item order, states and text lengths in the script, so a change
// here can break checks far from it.
inline const char* kTestScript = R"RC(
#include "winstyles.h"

MAIN DIALOG 10, 10, 200, 120
STYLE WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX
CAPTION "Main"
BEGIN
    LTEXT           "&Drives:", 122, 8, 4, 80, 8
    LISTBOX         120, 8, 14, 80, 64, LBS_SORT | LBS_MULTIPLESEL | LBS_NOTIFY | WS_TABSTOP
    DEFPUSHBUTTON   "&Start", 121, 100, 14, 60, 14
    PUSHBUTTON      "&Other", 123, 100, 34, 60, 14
    EDITTEXT        124, 100, 54, 60, 12, ES_UPPERCASE
    AUTOCHECKBOX    "&Check", 125, 100, 70, 60, 10
    CONTROL         "&Three", 126, "BUTTON", BS_3STATE | WS_TABSTOP, 100, 84, 60, 10
    PUSHBUTTON      "Cancel", 2, 100, 100, 60, 14
END

ASK DIALOG 20, 20, 120, 60
STYLE WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME
CAPTION "Ask"
FONT 8, "Helv"
BEGIN
    EDITTEXT        10, 8, 8, 100, 12
    DEFPUSHBUTTON   "OK", 1, 8, 40, 40, 14
    PUSHBUTTON      "&Inner", 11, 56, 40, 40, 14
    PUSHBUTTON      "Cancel", 2, 8, 24, 40, 14
END

RESULTS DIALOG 5, 15, 276, 148
STYLE WS_POPUP | WS_CAPTION | WS_SYSMENU
CAPTION "Results"
BEGIN
    LISTBOX         100, 16, 24, 244, 81, LBS_NOTIFY | LBS_SORT | LBS_MULTIPLESEL | LBS_EXTENDEDSEL | LBS_USETABSTOPS | LBS_WANTKEYBOARDINPUT | WS_VSCROLL | WS_BORDER | WS_TABSTOP
    PUSHBUTTON      "&Info", 111, 16, 114, 24, 14
    DEFPUSHBUTTON   "Initiali&ze", 1, 206, 114, 54, 14
END

DRIVES DIALOG 5, 15, 168, 99
STYLE WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME
CAPTION "Drives"
BEGIN
    LTEXT           "", 104, 16, 10, 136, 9
    LISTBOX         120, 16, 32, 54, 57, LBS_NOTIFY | LBS_SORT | WS_VSCROLL | WS_BORDER | WS_TABSTOP
    LISTBOX         107, 80, 32, 54, 57, LBS_NOTIFY | LBS_SORT | WS_VSCROLL | WS_BORDER | WS_TABSTOP
    DEFPUSHBUTTON   "OK", 1, 80, 49, 72, 14
END

BUSY DIALOG 20, 20, 132, 84
STYLE WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU
CAPTION "Busy"
BEGIN
    LTEXT           "Checking", 100, 8, 8, 116, 8
    CTEXT           "", 102, 16, 30, 100, 12
    DEFPUSHBUTTON   "Cancel", 2, 41, 60, 50, 14
END

MAINMENU MENU
BEGIN
    POPUP "&Check"
    BEGIN
        MENUITEM "&Start...", 200
        MENUITEM SEPARATOR
        MENUITEM "E&xit Program", 201
    END
    POPUP "&Options"
    BEGIN
        MENUITEM "&Control File: (unnamed)", 209
        MENUITEM "Com&plete Check", 213, CHECKED
        MENUITEM "&Add Directory...", 211, GRAYED
    END
END

STRINGTABLE
BEGIN
    311, "?2Remove the selected directory or file from the list?"
    604, "&Control File: "
END

AppIcon ICON "app.ico"
)RC";

class WinTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    // A failed parse returns from here with instance_ still 0, and the test body does not run. The
    // parser's error text goes into the failure message.
    ASSERT_TRUE(parseResourceScript(kTestScript, module_, &error)) << error;
    instance_ = winRegisterInstance(&module_);
  }
  void TearDown() override {
    // The first stall entry is printed as a hint to the cause; the test for an empty log keeps the
    // index valid when there is none.
    EXPECT_EQ(driver().stalls(), 0) << (driver().stallLog().empty() ? "" : driver().stallLog()[0]);
    EXPECT_EQ(driver().pendingModalHandlers(), 0);
  }

  WinTestDriver& driver() { return session_.driver(); }
  HINSTANCE instance() const { return instance_; }

  // Registers a window class of the tests: its procedure, and an icon or
  // a background brush where the test needs one. Answers whether it worked.
  static bool registerTestClass(const char* name, WNDPROC proc, HICON icon = 0, HBRUSH background = 0) {
    WNDCLASS wc;
    wc.lpfnWndProc = proc;
    wc.lpszClassName = name;
    wc.hIcon = icon;
    wc.hbrBackground = background;
    // RegisterClass answers an atom, and 0 means that it failed.
    return RegisterClass(&wc) != 0;
  }

  // Where the pictures of a test go.
  static std::string outputPath(const std::string& name) {
    // Without the variable the files go to the current directory: "a.txt" becomes "./a.txt".
    const char* dir = std::getenv("ZEK_TEST_OUTPUT");
    return std::string(dir != nullptr ? dir : ".") + "/" + name;
  }

  // Members are built in this order and destroyed in reverse, so the session exists before the
  // module is filled and outlives it.
  WinTestSession session_;
  ResourceModule module_;
  HINSTANCE instance_ = 0;
};

// A log of the messages a procedure saw, for order checks.
struct MessageLog {
  // Entries stay in the order of arrival. Tests clear them after their setup steps, so that only
  // the messages under test are compared.
  std::vector<std::string> entries;
  void add(const std::string& what) { entries.push_back(what); }
};
