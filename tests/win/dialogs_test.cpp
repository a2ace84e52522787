// Dialogs: modal loops nested in each other and in a message pump, owners
// disabled and enabled again; the dialog manager's Enter, Escape, Tab and
// mnemonics with the default button; edit and button controls; message
// boxes answered by script.
#include "win_fixture.h"

namespace {

// One WM_COMMAND as mainProc saw it: the id is wParam, the notification code the high word of
// lParam. The defaulted comparison lets whole vectors be compared.
struct Command {
  int id;
  int code;
  bool operator==(const Command&) const = default;
};
// A dialog procedure is a plain function and cannot reach the fixture, so it records through this
// pointer. Null means that nothing is recorded.
std::vector<Command>* g_commands = nullptr;
HWND g_main = 0;
// Keeps its value from one test to the next in the same process. A test that makes button 123 ask
// must put it back to 0.
int g_boxAnswer = 0;

// Handles every WM_COMMAND without closing the dialog, IDCANCEL included, so the main window
// outlives Escape and Close and the tests can look at it afterwards.
BOOL mainProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  if (m == WM_INITDIALOG) {
    SetWindowText(h, "Main");
    return TRUE;
  }
  if (m == WM_COMMAND) {
    // Recorded before the message box opens, because MessageBox returns only after its own modal
    // loop has ended.
    if (g_commands != nullptr) g_commands->push_back({w, HIWORD(static_cast<std::uintptr_t>(l))});
    if (w == 123 && HIWORD(static_cast<std::uintptr_t>(l)) == BN_CLICKED) {
      g_boxAnswer = MessageBox(h, "Remove?", "ZEKwin", MB_YESNO | MB_ICONQUESTION);
    }
    return TRUE;
  }
  return FALSE;
}

BOOL askProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  if (m == WM_INITDIALOG) {
    // The lParam given to DialogBoxParam arrives here and is shown in control 10, so a test can
    // follow it from the call to the control.
    SetDlgItemText(h, 10, reinterpret_cast<const char*>(l));
    return TRUE;
  }
  if (m == WM_COMMAND) {
    if (w == 11) {
      int answer = MessageBox(h, "Inner\nquestion", "ZEKwin", MB_YESNOCANCEL | MB_ICONQUESTION);
      // Adding 100 keeps the inner answer apart from a plain OK or Cancel of this dialog: No,
      // which is 7, becomes 107.
      EndDialog(h, 100 + answer);
    } else if (w == IDOK || w == IDCANCEL) {
      EndDialog(h, static_cast<int>(w));
    }
    return TRUE;
  }
  return FALSE;
}

class DialogsTest : public WinTest {
 protected:
  // The pointer is set before the dialog exists, so mainProc can record from its first message.
  // The pump then handles what creation left in the queue, and the clear drops those commands, so
  // each test starts with an empty list and sees just its own.
  void SetUp() override {
    WinTest::SetUp();
    g_commands = &commands_;
    main_ = CreateDialog(instance(), "MAIN", 0, &mainProc);
    ASSERT_NE(main_, 0);
    g_main = main_;
    winTestPump();
    commands_.clear();
  }
  void TearDown() override {
    // Cleared before the base class tears down, so a command that arrives during that work is no
    // longer recorded.
    g_commands = nullptr;
    WinTest::TearDown();
  }
  HWND item(int id) { return GetDlgItem(main_, id); }
  // The button clicks among the commands (the list and the edit also
  // notify their focus).
  std::vector<Command> clicks() const {
    // Filters by code alone. Escape and Close reach mainProc as IDCANCEL with the same code as a
    // real click, so they are in the result too, in order of arrival.
    std::vector<Command> out;
    for (const Command& c : commands_) {
      if (c.code == BN_CLICKED) out.push_back(c);
    }
    return out;
  }
  std::vector<Command> commands_;
  HWND main_ = 0;
};

// Horizontal units are quarters of the base width and vertical ones eighths of the base height:
// 100 * 8 / 4 = 200 and 14 * 16 / 8 = 28. By the same rule the client area of 400 x 240 pixels is
// 200 x 120 units.
TEST_F(DialogsTest, TemplateMakesControlsInDialogUnits) {
  WinWindowInfo info;
  ASSERT_TRUE(winGetWindowInfo(item(121), &info));
  EXPECT_EQ(info.kind, WinKind::Button);
  EXPECT_TRUE(info.defaultLook);
  // 100,14 dialog units with base units 8 x 16: 200, 28 pixels.
  EXPECT_EQ(info.window.left, 200);
  EXPECT_EQ(info.window.top, 28);
  EXPECT_EQ(info.window.right - info.window.left, 120);
  RECT c;
  GetClientRect(main_, &c);
  EXPECT_EQ(c.right, 400);
  EXPECT_EQ(c.bottom, 240);
  EXPECT_EQ(GetFocus(), item(120));  // WM_INITDIALOG answered TRUE: the first tab stop
  // DM_GETDEFID packs two values: the high word says that a default button exists, the low word is
  // its id.
  EXPECT_EQ(HIWORD(static_cast<std::uintptr_t>(SendMessage(main_, DM_GETDEFID, 0, 0))), DC_HASDEFID);
  EXPECT_EQ(LOWORD(static_cast<std::uintptr_t>(SendMessage(main_, DM_GETDEFID, 0, 0))), 121);
}

TEST_F(DialogsTest, NestedModalLoopsDisableOwnersAndEnableThemAgain) {
  std::vector<std::string> seen;
  // The handlers are used in the order in which modal windows open: this one gets the ASK dialog,
  // the next one the message box that its button 11 opens. Both must be set up first, as
  // DialogBoxParam does not return until both are closed.
  driver().onModal([&](HWND ask) {
    seen.push_back(IsWindowEnabled(main_) ? "main enabled" : "main disabled");
    winUserClick(GetDlgItem(ask, 11));
  });
  driver().onModal([&](HWND box) {
    seen.push_back(IsWindowEnabled(main_) ? "main enabled" : "main disabled");
    WinWindowInfo info;
    winGetWindowInfo(box, &info);
    // The box is owned by the ASK dialog, so during the inner loop both windows below it are
    // disabled.
    seen.push_back(IsWindowEnabled(info.owner) ? "ask enabled" : "ask disabled");
    winUserClick(GetDlgItem(box, IDNO));
  });
  int result = DialogBoxParam(instance(), "ASK", main_, &askProc, reinterpret_cast<LPARAM>("text"));
  EXPECT_EQ(result, 100 + IDNO);
  EXPECT_EQ(seen, (std::vector<std::string>{"main disabled", "main disabled", "ask disabled"}));
  EXPECT_TRUE(IsWindowEnabled(main_));
  EXPECT_EQ(GetActiveWindow(), main_);
  ASSERT_EQ(driver().messageBoxes().size(), 1u);
  EXPECT_EQ(driver().messageBoxes()[0].text, "Inner\nquestion");
  EXPECT_EQ(driver().messageBoxes()[0].answer, IDNO);
  // The message box has a log of its own and does not appear among the modal dialogs.
  EXPECT_EQ(driver().modalDialogs(), (std::vector<std::string>{"Ask"}));
}

TEST_F(DialogsTest, ADialogWithoutInputStallsAndEndsAsEscape) {
  std::string font;
  // This handler only looks and gives no input, so the loop runs dry. That counts as one stall and
  // ends the dialog with IDCANCEL.
  driver().onModal([&](HWND ask) {
    WinWindowInfo info;
    winGetWindowInfo(GetDlgItem(ask, 10), &info);
    font = info.font.face;  // the template's font reaches the controls
    char text[16];
    GetDlgItemText(ask, 10, text, sizeof text);
    EXPECT_STREQ(text, "param");
  });
  EXPECT_EQ(DialogBoxParam(instance(), "ASK", main_, &askProc, reinterpret_cast<LPARAM>("param")), IDCANCEL);
  EXPECT_EQ(font, "Helv");
  EXPECT_EQ(driver().stalls(), 1);
  driver().clearStallLog();
  EXPECT_TRUE(IsWindowEnabled(main_));
}

TEST_F(DialogsTest, AStepThatNeverFinishesDoesNotHangAModalLoop) {
  // Answering false means that the step is not done yet, and this one never is. The modal loop
  // must still end, by the same stall path as a dialog without input.
  driver().onPump([] { return false; });
  EXPECT_EQ(DialogBoxParam(instance(), "ASK", main_, &askProc, reinterpret_cast<LPARAM>("")), IDCANCEL);
  EXPECT_EQ(driver().stalls(), 1);
  driver().clearStallLog();
}

TEST_F(DialogsTest, ModalLoopNestsInsideAnEnginePump) {
  // An engine run pumps the queue after every step; the user's click
  // opens a message box inside that pump; the run goes on afterwards.
  int step = 0;
  // Answers false through steps 0 to 2, so it is asked again, and true once it has clicked at step
  // 3.
  driver().onPump([&] {
    if (step != 3) return false;
    winUserClick(item(123));
    return true;
  });
  driver().answerMessageBox(IDYES);
  std::vector<int> boxAnswerAtStep;
  for (step = 0; step < 6; ++step) {
    MSG msg;
    // The peek leaves the message in the queue and GetMessage takes it out. GetMessage is thus
    // called only when something is there and does not wait.
    while (PeekMessage(&msg, 0, 0, 0, PM_NOREMOVE)) {
      GetMessage(&msg, 0, 0, 0);
      TranslateMessage(&msg);
      DispatchMessage(&msg);
    }
    boxAnswerAtStep.push_back(g_boxAnswer);
  }
  // The click at step 3 is dispatched to mainProc, whose MessageBox runs to its end inside
  // DispatchMessage. The answer is therefore already stored when step 3 is recorded, not first at
  // step 4.
  EXPECT_EQ(boxAnswerAtStep, (std::vector<int>{0, 0, 0, IDYES, IDYES, IDYES}));
  EXPECT_TRUE(IsWindowEnabled(main_));
  g_boxAnswer = 0;
}

// Both the handle and the sign that the window lives: WM_DESTROY sets it to 0, which the pump loop
// below takes as the request to stop.
HWND g_busy = 0;

BOOL busyProc(HWND h, UINT m, WPARAM w, LPARAM) {
  if (m == WM_INITDIALOG) return TRUE;
  if (m == WM_COMMAND && (w == IDOK || w == IDCANCEL)) {
    // DestroyWindow sends WM_DESTROY before it returns, so g_busy is 0 by the time the click's
    // dispatch is over.
    DestroyWindow(h);
    return TRUE;
  }
  if (m == WM_DESTROY) g_busy = 0;
  return FALSE;
}

TEST_F(DialogsTest, CancelClickedDuringAPumpEndsTheBusyWindowInThatPump) {
  // CreateDialog makes a modeless window and leaves its owner alone, so the test disables the main
  // window by hand and enables it again at the end.
  EnableWindow(main_, FALSE);
  g_busy = CreateDialog(instance(), "BUSY", main_, &busyProc);
  ASSERT_NE(g_busy, 0);
  EXPECT_EQ(GetActiveWindow(), g_busy);
  HWND cancel = GetDlgItem(g_busy, IDCANCEL);
  // Starts at 0, so a pump that runs before the loop cannot trigger the click.
  int call = 0;
  driver().onPump([&] {
    if (call < 4) return false;  // the user clicks during the fourth progress call
    winUserClick(cancel);
    return true;
  });
  // The progress pump of an engine run: peek, get, translate, dispatch.
  int stoppedAt = -1;
  for (call = 1; call <= 10 && stoppedAt < 0; ++call) {
    MSG msg;
    while (PeekMessage(&msg, 0, 0, 0, PM_NOREMOVE)) {
      GetMessage(&msg, 0, 0, 0);
      TranslateMessage(&msg);
      DispatchMessage(&msg);
    }
    // Checked after the queue is empty: a click in pump 4 must show in pump 4 and not one call
    // later.
    if (g_busy == 0) stoppedAt = call;
  }
  EXPECT_EQ(stoppedAt, 4);
  // The button went with its parent; no child window may stay behind.
  EXPECT_FALSE(IsWindow(cancel));
  EnableWindow(main_, TRUE);
}

TEST_F(DialogsTest, EnterPressesTheDefaultButtonAndEscapeCancels) {
  // The focus is on the list and not on a push button, so Enter falls to the dialog's default
  // button, 121.
  SetFocus(item(120));
  winUserKey(VK_RETURN);
  winUserKey(VK_ESCAPE);
  winTestPump();
  EXPECT_EQ(clicks(), (std::vector<Command>{{121, BN_CLICKED}, {IDCANCEL, BN_CLICKED}}));
}

TEST_F(DialogsTest, EnterOnAFocusedPushButtonPressesThatButton) {
  // The answer must be ready beforehand: the click on 123 opens its box inside the pump below.
  driver().answerMessageBox(IDNO);  // button 123 asks
  SetFocus(item(123));
  WinWindowInfo info;
  winGetWindowInfo(item(123), &info);
  // A push button takes over the default look with the focus, and 121 has to lose it, so only one
  // button shows what Enter will do.
  EXPECT_TRUE(info.defaultLook);
  winGetWindowInfo(item(121), &info);
  EXPECT_FALSE(info.defaultLook);
  winUserKey(VK_RETURN);
  winTestPump();
  ASSERT_EQ(clicks().size(), 1u);
  EXPECT_EQ(clicks()[0].id, 123);
  g_boxAnswer = 0;
  commands_.clear();
}

TEST_F(DialogsTest, SetDefIdMovesEnterAndADisabledDefaultBeeps) {
  // The edit keeps the focus, so Enter has no push button of its own and must use the id set by
  // DM_SETDEFID.
  SetFocus(item(124));
  SendMessage(main_, DM_SETDEFID, 125, 0);
  winUserKey(VK_RETURN);
  winTestPump();
  EXPECT_EQ(clicks(), (std::vector<Command>{{125, BN_CLICKED}}));
  commands_.clear();
  SendMessage(main_, DM_SETDEFID, 121, 0);
  // With its default button disabled, Enter presses nothing and falls back on no other button; a
  // single beep is the sole reply.
  EnableWindow(item(121), FALSE);
  winUserKey(VK_RETURN);
  winTestPump();
  EXPECT_TRUE(clicks().empty());
  EXPECT_EQ(driver().beeps().size(), 1u);
}

TEST_F(DialogsTest, TabMovesThroughTheTabStopsAndBack) {
  SetFocus(item(120));
  std::vector<int> order;
  // Seven stops, so the seventh Tab comes round to 120, where the walk began. 122 is not in the
  // expected order.
  for (int i = 0; i < 7; ++i) {
    winUserKey(VK_TAB);
    winTestPump();
    WinWindowInfo info;
    winGetWindowInfo(GetFocus(), &info);
    order.push_back(info.id);
  }
  EXPECT_EQ(order, (std::vector<int>{121, 123, 124, 125, 126, 2, 120}));
  // Backwards from the first stop wraps to the last one, the button with id 2.
  winUserKey(VK_TAB, kWinKeyShift);
  winTestPump();
  EXPECT_EQ(GetFocus(), item(2));
  // Disabled and hidden controls are passed over.
  EnableWindow(item(121), FALSE);
  ShowWindow(item(123), SW_HIDE);
  SetFocus(item(120));
  winUserKey(VK_TAB);
  winTestPump();
  EXPECT_EQ(GetFocus(), item(124));
  // Tab into an edit selects its text.
  SetDlgItemText(main_, 124, "ABC");
  SetFocus(item(120));
  winUserKey(VK_TAB);
  winTestPump();
  WinWindowInfo edit;
  winGetWindowInfo(item(124), &edit);
  // The selection runs from 0 to 3, the whole of "ABC", so typing would replace the text.
  EXPECT_EQ(edit.selStart, 0);
  EXPECT_EQ(edit.selEnd, 3);
}

TEST_F(DialogsTest, MnemonicsPressButtonsAndLabelsFocusTheirControl) {
  SetFocus(item(121));
  // Alt+C both toggles check box 125 and gives it the focus. That focus is what lets the bare
  // letter work next, and the second press takes the check off again.
  winUserKey('C', kWinKeyAlt, 'c');
  winTestPump();
  EXPECT_EQ(IsDlgButtonChecked(main_, 125), 1u);
  EXPECT_EQ(GetFocus(), item(125));
  // On a button the letter alone works too.
  winUserType("c");
  winTestPump();
  EXPECT_EQ(IsDlgButtonChecked(main_, 125), 0u);
  // The D belongs to a label, which takes no focus itself: the list 120 gets it, and no click is
  // added to the two from 125.
  winUserKey('D', kWinKeyAlt, 'd');
  winTestPump();
  EXPECT_EQ(GetFocus(), item(120));
  EXPECT_EQ(clicks(), (std::vector<Command>{{125, BN_CLICKED}, {125, BN_CLICKED}}));
}

TEST_F(DialogsTest, EditIsUpperCaseLimitedAndNotifies) {
  // Six characters are typed against a limit of five, so the last e is refused with a beep, and
  // the rest arrive in upper case.
  SendDlgItemMessage(main_, 124, EM_LIMITTEXT, 5, 0);
  SetFocus(item(124));
  winUserType("ab.exe");
  winTestPump();
  char text[16];
  GetDlgItemText(main_, 124, text, sizeof text);
  EXPECT_STREQ(text, "AB.EX");
  EXPECT_EQ(driver().beeps().size(), 1u);  // the sixth character does not fit
  winUserKey(VK_BACK);
  winTestPump();
  GetDlgItemText(main_, 124, text, sizeof text);
  EXPECT_STREQ(text, "AB.E");
  int changes = 0, setFocus = 0, killFocus = 0;
  for (const Command& c : commands_) {
    if (c.id != 124) continue;
    changes += c.code == EN_CHANGE;
    setFocus += c.code == EN_SETFOCUS;
    killFocus += c.code == EN_KILLFOCUS;
  }
  // Five accepted characters and one Backspace make six changes; the refused character sends none.
  EXPECT_EQ(changes, 6);
  EXPECT_EQ(setFocus, 1);
  SetFocus(item(120));
  // Goes through the whole list again on top of the first count. The total is 1 only if the edit
  // had not lost the focus before this move.
  for (const Command& c : commands_) killFocus += c.id == 124 && c.code == EN_KILLFOCUS;
  EXPECT_EQ(killFocus, 1);
  EXPECT_EQ(GetWindowTextLength(item(124)), 4);
  // The low word is the start of the selection: the caret stands after the four characters left.
  EXPECT_EQ(LOWORD(static_cast<std::uintptr_t>(SendDlgItemMessage(main_, 124, EM_GETSEL, 0, 0))), 4);
}

TEST_F(DialogsTest, CheckBoxesAutomaticAndThreeState) {
  winUserClick(item(125));
  winTestPump();
  EXPECT_EQ(IsDlgButtonChecked(main_, 125), 1u);
  winUserClick(item(126));
  winTestPump();
  EXPECT_EQ(IsDlgButtonChecked(main_, 126), 0u);  // the procedure decides its state
  CheckDlgButton(main_, 126, 2);
  EXPECT_EQ(IsDlgButtonChecked(main_, 126), 2u);
  // State 2 exists only for the three-state box; the two-state box 125 turns it into 1.
  CheckDlgButton(main_, 125, 2);
  EXPECT_EQ(IsDlgButtonChecked(main_, 125), 1u);  // two states only
  // Only the two user clicks are listed: CheckDlgButton changes the state without notifying the
  // dialog.
  EXPECT_EQ(clicks(), (std::vector<Command>{{125, BN_CLICKED}, {126, BN_CLICKED}}));
}

TEST_F(DialogsTest, DisabledControlsTakeNoClicks) {
  EnableWindow(item(125), FALSE);
  // The click must neither change the state nor reach the procedure, so both are checked.
  winUserClick(item(125));
  winTestPump();
  EXPECT_EQ(IsDlgButtonChecked(main_, 125), 0u);
  EXPECT_TRUE(clicks().empty());
}

TEST_F(DialogsTest, SetStyleSwapsTheDefaultLook) {
  // BM_SETSTYLE is sent and not posted, so the new look can be read without a pump. The old
  // default has to be changed as well; each message touches one button only.
  SendDlgItemMessage(main_, 121, BM_SETSTYLE, BS_PUSHBUTTON, TRUE);
  SendDlgItemMessage(main_, 123, BM_SETSTYLE, BS_DEFPUSHBUTTON, TRUE);
  WinWindowInfo a, b;
  winGetWindowInfo(item(121), &a);
  winGetWindowInfo(item(123), &b);
  EXPECT_FALSE(a.defaultLook);
  EXPECT_TRUE(b.defaultLook);
}

TEST_F(DialogsTest, ProcedureInstancesAreCounted) {
  // Each MakeProcInstance needs its FreeProcInstance; the live count makes a forgotten one
  // visible.
  DLGPROC p = MakeProcInstance(&askProc, instance());
  EXPECT_EQ(winLiveProcInstances(), 1);
  FreeProcInstance(p);
  EXPECT_EQ(winLiveProcInstances(), 0);
}

TEST_F(DialogsTest, MissingTemplateFailsTheDialog) {
  // The two calls fail differently: DialogBox answers -1, CreateDialog a null window. The owner
  // must not stay disabled after a dialog that never opened.
  EXPECT_EQ(DialogBox(instance(), "NOSUCH", main_, &askProc), -1);
  EXPECT_EQ(CreateDialog(instance(), "NOSUCH", main_, &askProc), 0);
  EXPECT_TRUE(IsWindowEnabled(main_));
}

// The key pressed and the answer are kept apart because they can differ: Escape gives IDCANCEL in
// a box with Cancel, but IDOK in a box that has just OK.
struct BoxCase {
  UINT type;
  int press;  // a button id, or 0 for Escape
  int answer;
};

// The case as the test's name shows it: the buttons, the icon and the answer.
void PrintTo(const BoxCase& c, std::ostream* out) {
  const UINT buttons = c.type & MB_TYPEMASK;
  const UINT icon = c.type & MB_ICONMASK;
  *out << (buttons == MB_YESNO         ? "Yes No"
           : buttons == MB_YESNOCANCEL ? "Yes No Cancel"
                                       : "OK")
       << " box with "
       << (icon == MB_ICONQUESTION      ? "question"
           : icon == MB_ICONEXCLAMATION ? "exclamation"
           : icon == MB_ICONHAND        ? "hand"
                                        : "asterisk")
       << ", "
       << (c.press == 0          ? "Escape"
           : c.press == IDOK     ? "OK"
           : c.press == IDCANCEL ? "Cancel"
           : c.press == IDYES    ? "Yes"
                                 : "No");
}

class MessageBoxTest : public DialogsTest, public ::testing::WithParamInterface<BoxCase> {};

TEST_P(MessageBoxTest, AnswersByScript) {
  const BoxCase& c = GetParam();
  // Runs while the box is open, the only time at which the owner can be seen disabled.
  driver().onModal([&](HWND box) {
    EXPECT_FALSE(IsWindowEnabled(main_));
    if (c.press != 0) {
      winUserClick(GetDlgItem(box, c.press));
    } else {
      winUserKey(VK_ESCAPE);
    }
  });
  EXPECT_EQ(MessageBox(main_, "Text", "ZEKwin", c.type), c.answer);
  EXPECT_TRUE(IsWindowEnabled(main_));
  ASSERT_EQ(driver().messageBoxes().size(), 1u);
  EXPECT_EQ(driver().messageBoxes()[0].caption, "ZEKwin");
  // The log keeps the whole type, so the icon bits are checked along with the buttons.
  EXPECT_EQ(driver().messageBoxes()[0].style, c.type);
}

INSTANTIATE_TEST_SUITE_P(Sets, MessageBoxTest,
                         ::testing::Values(BoxCase{MB_YESNO | MB_ICONQUESTION, IDYES, IDYES},
                                           BoxCase{MB_YESNO | MB_ICONQUESTION, IDNO, IDNO},
                                           BoxCase{MB_YESNOCANCEL | MB_ICONQUESTION, IDCANCEL, IDCANCEL},
                                           BoxCase{MB_YESNOCANCEL | MB_ICONQUESTION, 0, IDCANCEL},
                                           BoxCase{MB_OK | MB_ICONEXCLAMATION, IDOK, IDOK},
                                           BoxCase{MB_OK | MB_ICONHAND, 0, IDOK},
                                           BoxCase{MB_OK | MB_ICONASTERISK, IDOK, IDOK}));

TEST_F(DialogsTest, EscapeDoesNothingInAYesNoBox) {
  driver().onModal([](HWND box) {
    // A Yes/No box has no Cancel for Escape to press, so it must stay open for the click that
    // follows. Had Escape closed it, the result would not come from No.
    winUserKey(VK_ESCAPE);
    winUserClick(GetDlgItem(box, IDNO));
  });
  EXPECT_EQ(MessageBox(main_, "Q", "ZEKwin", MB_YESNO), IDNO);
}

TEST_F(DialogsTest, MessageBoxWithoutScriptStallsAndEndsAsEscape) {
  EXPECT_EQ(MessageBox(main_, "Nobody answers", "ZEKwin", MB_YESNOCANCEL), IDCANCEL);
  EXPECT_EQ(driver().stalls(), 1);
  // No Cancel here either: the stalled box ends with No, which MB_DEFBUTTON2 made the default. The
  // stall count goes on from the first box.
  EXPECT_EQ(MessageBox(main_, "Nobody answers", "ZEKwin", MB_YESNO | MB_DEFBUTTON2), IDNO);
  EXPECT_EQ(driver().stalls(), 2);
  driver().clearStallLog();
}

TEST_F(DialogsTest, PicturesOfTheDialogAndAMessageBox) {
  // The entries, the checked and the third state and the disabled button bring the different looks
  // of the controls into one picture.
  for (const char* t : {"[-a-]", "[-c-]", "[c:\\dos]", "c:\\command.com"}) {
    SendDlgItemMessage(main_, 120, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(t));
  }
  SendDlgItemMessage(main_, 120, LB_SETSEL, TRUE, 1);
  SetDlgItemText(main_, 124, "*.EXE");
  CheckDlgButton(main_, 125, 1);
  CheckDlgButton(main_, 126, 2);
  EnableWindow(item(123), FALSE);
  EXPECT_TRUE(driver().writeWindowPng(main_, outputPath("dialog_main.png")));
  // Stays false if the handler never runs, so a box that did not open fails the test as well as a
  // picture that was not written.
  bool pictured = false;
  driver().onModal([&](HWND box) {
    // The picture has to come before the click, which closes the box.
    pictured = driver().writeWindowPng(box, outputPath("message_box.png"));
    winUserClick(GetDlgItem(box, IDYES));
  });
  MessageBox(main_, "Remove the selected directory or file from the list?", "ZEKwin", MB_YESNO | MB_ICONQUESTION);
  EXPECT_TRUE(pictured);
}

TEST_F(DialogsTest, CloseOfADialogBecomesCancel) {
  winUserClose(main_);
  winTestPump();
  // The dialog manager turns Close into an IDCANCEL command. mainProc does not destroy the window
  // on it, so the main dialog is still there.
  EXPECT_EQ(clicks(), (std::vector<Command>{{IDCANCEL, BN_CLICKED}}));
  EXPECT_TRUE(IsWindow(main_));
}

// Alt+F4 is the system menu's Close of the window that has the keys (its
// top-level window when a control has them); F4 alone is a plain key.
TEST_F(DialogsTest, AltF4ClosesTheWindowThatHasTheKeys) {
  SetFocus(item(120));
  winUserKey(VK_F4);
  winTestPump();
  // Checked before Alt is added, so the one click expected below can only come from Alt+F4.
  EXPECT_TRUE(clicks().empty());
  winUserKey(VK_F4, kWinKeyAlt);
  winTestPump();
  EXPECT_EQ(clicks(), (std::vector<Command>{{IDCANCEL, BN_CLICKED}}));

  // A modal dialog: Close is its Cancel.
  driver().onModal([](HWND dialog) {
    // The focus is on a control inside the dialog; the key must still close the dialog and not the
    // control.
    SetFocus(GetDlgItem(dialog, 10));
    winUserKey(VK_F4, kWinKeyAlt);
  });
  EXPECT_EQ(DialogBoxParam(instance(), "ASK", main_, &askProc, reinterpret_cast<LPARAM>("x")), IDCANCEL);

  // A plain window without a procedure of its own is destroyed.
  WNDCLASS windowClass{};
  // DefWindowProc answers WM_CLOSE with DestroyWindow, so unlike in the dialogs above the window
  // itself goes away.
  windowClass.lpfnWndProc = DefWindowProc;
  windowClass.lpszClassName = "Plain";
  RegisterClass(&windowClass);
  const HWND plain = CreateWindow("Plain", "Plain", WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU, 0, 0, 50, 50, 0, 0,
                                  instance(), nullptr);
  ASSERT_NE(plain, 0);
  SetActiveWindow(plain);
  // With no focus window the key has to go to the active window, which is why the window is
  // activated first.
  SetFocus(0);
  winUserKey(VK_F4, kWinKeyAlt);
  winTestPump();
  EXPECT_FALSE(IsWindow(plain));
}

}  // namespace
