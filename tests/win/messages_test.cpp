// The queue: the order of posted, sent and synthesized messages, reading
// with and without removing, key translation, the quit message.
#include <cstdio>

#include "trace_areas.h"
#include "win_fixture.h"

namespace {

// The log of the running test; a null pointer makes logProc record nothing.
MessageLog* g_log = nullptr;

// Gives the log text of the messages these tests care about and an empty string for the others,
// which logProc then leaves out. That keeps creation and activation messages out of the expected
// lists.
std::string describe(UINT m, WPARAM w) {
  switch (m) {
    case WM_USER + 1: return "user1:" + std::to_string(w);
    case WM_USER + 2: return "user2:" + std::to_string(w);
    case WM_PAINT: return "paint";
    case WM_KEYDOWN: return "keydown:" + std::to_string(w);
    case WM_KEYUP: return "keyup:" + std::to_string(w);
    case WM_CHAR: return std::string("char:") + static_cast<char>(w);
    default: return "";
  }
}

// Logs a message before acting on it, so a message sent from inside appears after the one that
// caused it.
LRESULT logProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  std::string d = describe(m, w);
  if (g_log != nullptr && !d.empty()) g_log->add(d);
  // Only the parameter 1 starts the nested messages; tests that want a plain message use another
  // number.
  if (m == WM_USER + 1 && w == 1) {
    // A message sent while handling a posted one runs at once, inside it.
    SendMessage(h, WM_USER + 2, 99, 0);
    PostMessage(h, WM_USER + 2, 100, 0);
  }
  return DefWindowProc(h, m, w, l);
}

class MessagesTest : public WinTest {
 protected:
  void SetUp() override {
    WinTest::SetUp();
    g_log = &log_;
    ASSERT_TRUE(registerTestClass("LogClass", &logProc));
    window_ =
        CreateWindow("LogClass", "Log", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 200, 100, 0, 0, instance(), nullptr);
    ASSERT_NE(window_, 0);
    winTestPump();  // the first paint
    log_.entries.clear();
  }
  void TearDown() override {
    g_log = nullptr;
    WinTest::TearDown();
  }
  MessageLog log_;
  HWND window_ = 0;
};

TEST_F(MessagesTest, PostedMessagesComeInOrderAndSentOnesAtOnce) {
  PostMessage(window_, WM_USER + 1, 1, 0);
  PostMessage(window_, WM_USER + 1, 2, 0);
  SendMessage(window_, WM_USER + 2, 7, 0);
  EXPECT_EQ(log_.entries, (std::vector<std::string>{"user2:7"}));
  winTestPump();
  EXPECT_EQ(log_.entries, (std::vector<std::string>{"user2:7", "user1:1", "user2:99", "user1:2", "user2:100"}));
}

TEST_F(MessagesTest, PaintComesAfterPostedMessagesAndQuitBeforePaint) {
  // The three are requested in the reverse of the order of importance: the paint first, the posted
  // message next, the quit last. They must come out as posted message, quit, paint.
  InvalidateRect(window_, nullptr, TRUE);
  PostMessage(window_, WM_USER + 1, 5, 0);
  PostQuitMessage(3);
  MSG msg;
  ASSERT_TRUE(GetMessage(&msg, 0, 0, 0));
  EXPECT_EQ(msg.message, WM_USER + 1u);
  // GetMessage answers FALSE for WM_QUIT and carries the exit code of PostQuitMessage in wParam.
  EXPECT_FALSE(GetMessage(&msg, 0, 0, 0));
  EXPECT_EQ(msg.message, WM_QUIT);
  EXPECT_EQ(msg.wParam, 3);
  ASSERT_TRUE(PeekMessage(&msg, 0, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.message, WM_PAINT);
  // logProc passes WM_PAINT to DefWindowProc, which validates the window. Without that the paint
  // would be reported again and again.
  DispatchMessage(&msg);
  EXPECT_FALSE(PeekMessage(&msg, 0, 0, 0, PM_NOREMOVE));  // painted: nothing waits
}

TEST_F(MessagesTest, PeekWithoutRemovingLeavesTheMessage) {
  PostMessage(window_, WM_USER + 1, 4, 0);
  MSG msg;
  ASSERT_TRUE(PeekMessage(&msg, 0, 0, 0, PM_NOREMOVE));
  ASSERT_TRUE(PeekMessage(&msg, 0, 0, 0, PM_NOREMOVE));
  EXPECT_EQ(msg.wParam, 4);
  ASSERT_TRUE(PeekMessage(&msg, 0, 0, 0, PM_REMOVE));
  EXPECT_FALSE(PeekMessage(&msg, 0, 0, 0, PM_NOREMOVE));
}

TEST_F(MessagesTest, FilterTakesTheMatchingMessageFirst) {
  PostMessage(window_, WM_USER + 1, 1, 0);
  PostMessage(window_, WM_USER + 2, 2, 0);
  MSG msg;
  // The same message as lower and upper limit picks out just this one. The earlier message stays
  // in the queue for the next, unfiltered read.
  ASSERT_TRUE(PeekMessage(&msg, 0, WM_USER + 2, WM_USER + 2, PM_REMOVE));
  EXPECT_EQ(msg.wParam, 2);
  ASSERT_TRUE(PeekMessage(&msg, 0, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.wParam, 1);
}

TEST_F(MessagesTest, KeysBecomeCharactersBeforeTheKeyUp) {
  SetFocus(window_);
  winUserKey('A', kWinKeyShift, 'A');
  winTestPump();
  // The character is made while the key-down is translated and overtakes the key-up that is
  // already waiting. Shift is only a flag of the key here and logs no key message of its own.
  EXPECT_EQ(log_.entries, (std::vector<std::string>{"keydown:65", "char:A", "keyup:65"}));
}

TEST_F(MessagesTest, MessagesOfADestroyedWindowAreDropped) {
  PostMessage(window_, WM_USER + 1, 2, 0);
  DestroyWindow(window_);
  // Nothing is left to dispatch, since the posted message went with its window.
  EXPECT_EQ(winTestPump(), 0);
  EXPECT_TRUE(log_.entries.empty());
  EXPECT_FALSE(PostMessage(window_, WM_USER + 1, 2, 0));
}

TEST_F(MessagesTest, GetMessageEndsWhenNoInputWillCome) {
  MSG msg;
  // A blocking wait would hang the test. With an empty queue and no more input to come, the call
  // ends as if the program had been told to quit.
  EXPECT_FALSE(GetMessage(&msg, 0, 0, 0));
  EXPECT_EQ(msg.message, WM_QUIT);
}

TEST_F(MessagesTest, WithoutADriverNothingWaitsForInput) {
  winSetDriver(nullptr);
  EXPECT_EQ(winDriver(), nullptr);
  // Nobody can press a button, so the box answers by itself: Cancel where there is such a button,
  // otherwise OK.
  EXPECT_EQ(MessageBox(window_, "No display", "ZEKwin", MB_OKCANCEL), IDCANCEL);
  EXPECT_EQ(MessageBox(window_, "No display", "ZEKwin", MB_OK), IDOK);
  // Without a driver to ask, fixed measures are used.
  EXPECT_EQ(GetDialogBaseUnits(), MAKELONG(8, 16));
  EXPECT_EQ(GetSystemMetrics(SM_CYMENU), 18);
  // The session's driver has to be back before the fixture is torn down.
  winSetDriver(&driver());
}

TEST_F(MessagesTest, PumpStepsRunFromPeekMessage) {
  int calls = 0;
  // A step is repeated until it returns true and is then dropped: of five peeks only the first
  // three call it.
  driver().onPump([&] { return ++calls == 3; });
  MSG msg;
  for (int i = 0; i < 5; ++i) PeekMessage(&msg, 0, 0, 0, PM_NOREMOVE);
  EXPECT_EQ(calls, 3);
  EXPECT_EQ(driver().pendingPumpSteps(), 0);
}

// The developer trace: a message sent, posted and dispatched gives one line
// each with its window, its name and its parameters; switched off, nothing.
TEST_F(MessagesTest, TraceShowsMessagesWithTheirWindowAndParameters) {
  // Created before the trace is switched on, so the messages of its creation are not in the
  // captured text.
  const HWND list = CreateWindow("LISTBOX", "", WS_CHILD | WS_VISIBLE, 0, 0, 80, 40, window_, 5, instance(), nullptr);
  ASSERT_NE(list, 0);
  // The same calls run once with the trace on and once with it off, so only the switch can make
  // the difference.
  const auto traffic = [&] {
    SendMessage(window_, WM_COMMAND, 201, 0x10002);
    PostMessage(window_, WM_USER + 5, 3, 0);
    MSG msg;
    if (PeekMessage(&msg, window_, 0, 0, PM_REMOVE)) DispatchMessage(&msg);
    SendMessage(list, LB_GETCOUNT, 0, 0);
  };
  // Builds a line exactly as the trace must print it. Handles and wParam have at least four hex
  // digits and lParam eight, so 0x10002 appears as 0x00010002.
  const auto line = [](const char* what, const char* name, HWND hwnd, const char* className, unsigned wParam,
                       unsigned lParam) {
    char text[160];
    std::snprintf(text, sizeof text, "zek-trace msg: %s %s to 0x%04X (%s) wParam=0x%04X lParam=0x%08X\n", what, name,
                  static_cast<unsigned>(hwnd), className, wParam, lParam);
    return std::string(text);
  };
  {
    // The object sets the traced areas for its lifetime; the inner block ends it before the second
    // half begins.
    TraceAreas on(kTraceMsg);
    testing::internal::CaptureStderr();
    traffic();
    // WM_USER is 0x0400, so the posted message is 0x0405. It has no name to show and appears
    // twice, when posted and when dispatched.
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              line("send", "WM_COMMAND", window_, "LogClass", 201, 0x10002) +
                  line("post", "message 0x0405", window_, "LogClass", 3, 0) +
                  line("dispatch", "message 0x0405", window_, "LogClass", 3, 0) +
                  line("send", "LB_GETCOUNT", list, "LISTBOX", 0, 0));
  }
  TraceAreas off(0);
  testing::internal::CaptureStderr();
  traffic();
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

// The messages that the default procedure passes over although Windows
// would act on them (a system character's menu mnemonic, a system command
// or a system key the layer does not know, a message it has no number for,
// a control message the control leaves over) give one line each under
// ZEK_TRACE=unhandled; those that Windows' default ignores as well (a
// creation notice, a window's own private message) give none, and neither
// does a handled one.
TEST_F(MessagesTest, TraceNamesTheMessagesThatTheDefaultPassesOver) {
  const HWND list = CreateWindow("LISTBOX", "", WS_CHILD | WS_VISIBLE, 0, 0, 80, 40, window_, 5, instance(), nullptr);
  ASSERT_NE(list, 0);
  const auto traffic = [&] {
    SendMessage(window_, WM_SYSCHAR, 'x', 0);
    SendMessage(window_, WM_SYSCOMMAND, SC_MOVE, 0);
    SendMessage(window_, WM_SYSKEYDOWN, VK_RETURN, 0);
    SendMessage(window_, 0x0020, 1, 2);
    SendMessage(list, WM_USER + 60, 0, 0);
    SendMessage(window_, WM_CREATE, 0, 0);
    SendMessage(window_, WM_USER + 5, 0, 0);
    SendMessage(window_, WM_GETTEXTLENGTH, 0, 0);
    SendMessage(window_, WM_SYSCOMMAND, SC_RESTORE, 0);
  };
  const auto line = [](const char* name, HWND hwnd, const char* className, unsigned wParam, unsigned lParam) {
    char text[160];
    std::snprintf(text, sizeof text, "zek-trace unhandled: passed over %s to 0x%04X (%s) wParam=0x%04X lParam=0x%08X\n",
                  name, static_cast<unsigned>(hwnd), className, wParam, lParam);
    return std::string(text);
  };
  {
    TraceAreas on(traceParseAreas("unhandled"));
    testing::internal::CaptureStderr();
    traffic();
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              line("WM_SYSCHAR", window_, "LogClass", 'x', 0) + line("WM_SYSCOMMAND", window_, "LogClass", SC_MOVE, 0) +
                  line("WM_SYSKEYDOWN", window_, "LogClass", VK_RETURN, 0) +
                  line("message 0x0020", window_, "LogClass", 1, 2) + line("message 0x043C", list, "LISTBOX", 0, 0));
  }
  // "all" is the traffic of today's areas: the passed-over messages are a
  // level above it.
  TraceAreas all(traceParseAreas("all") & ~kTraceMsg);
  testing::internal::CaptureStderr();
  traffic();
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

}  // namespace
