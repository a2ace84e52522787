// MessageBox: a modal dialog of the layer's own, laid out from the text
// and the button set, run like DialogBox.
#include <algorithm>

#include "ansi.h"
#include "win_internal.h"

namespace winimpl {

namespace {

// The pointers refer to string literals, so the records can be copied freely and nothing has to be
// released.
struct BoxButton {
  int id;
  const char* text;
};

// The order of the list is the order on the screen from left to right, and the default button is
// picked by its index here. An unknown type falls back to a lone OK, so the list is never empty;
// the index arithmetic in MessageBox relies on that.
std::vector<BoxButton> buttonsOf(UINT type) {
  switch (type & MB_TYPEMASK) {
    case MB_OKCANCEL: return {{IDOK, "OK"}, {IDCANCEL, "Cancel"}};
    case MB_ABORTRETRYIGNORE: return {{IDABORT, "&Abort"}, {IDRETRY, "&Retry"}, {IDIGNORE, "&Ignore"}};
    case MB_YESNOCANCEL: return {{IDYES, "&Yes"}, {IDNO, "&No"}, {IDCANCEL, "Cancel"}};
    case MB_YESNO: return {{IDYES, "&Yes"}, {IDNO, "&No"}};
    case MB_RETRYCANCEL: return {{IDRETRY, "&Retry"}, {IDCANCEL, "Cancel"}};
    default: return {{IDOK, "OK"}};
  }
}

// Null means no icon: MessageBox then reserves no room for one and creates no icon control.
LPCSTR iconOf(UINT type) {
  switch (type & MB_ICONMASK) {
    case MB_ICONHAND: return IDI_HAND;
    case MB_ICONQUESTION: return IDI_QUESTION;
    case MB_ICONEXCLAMATION: return IDI_EXCLAMATION;
    case MB_ICONASTERISK: return IDI_ASTERISK;
    default: return nullptr;
  }
}

// Splits at each newline and keeps empty lines: "a\n\nb" gives "a", "" and "b", and a trailing
// newline adds an empty last line. Even an empty text gives one line, so the count is at least 1.
std::vector<std::string> linesOf(std::string_view text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (;;) {
    std::size_t nl = text.find('\n', start);
    lines.emplace_back(text.substr(start, nl == std::string_view::npos ? std::string_view::npos : nl - start));
    if (nl == std::string_view::npos) break;
    start = nl + 1;
  }
  return lines;
}

}  // namespace

}  // namespace winimpl

using namespace winimpl;

int MessageBox(HWND owner, LPCSTR text, LPCSTR caption, UINT type) {
  // Must come first: the findClass results below are dereferenced without a test.
  registerBuiltinClasses();
  WinDriver& d = drv();
  WinFont font;
  WinSize bu = d.dialogBaseUnits(font);
  std::string body = text != nullptr ? text : "";
  std::string title = caption != nullptr ? caption : "Error";
  std::vector<BoxButton> buttons = buttonsOf(type);
  LPCSTR iconName = iconOf(type);

  // Layout in pixels: margins of one character, the icon at the left, the
  // text beside it, the buttons centred below.
  int margin = bu.cx * 2;
  int iconSize = iconName != nullptr ? d.systemMetric(SM_CXICON) : 0;
  int textW = 0;
  std::vector<std::string> lines = linesOf(body);
  for (const std::string& line : lines) textW = std::max(textW, textSize(font, line).cx);
  // A little slack: a display that rounds its glyph widths otherwise wraps
  // the widest line and loses its last word below the box.
  if (textW > 0) textW += bu.cx / 2;
  // As high as the display draws the lines: its line spacing may exceed the
  // character height, and the last line keeps its descenders.
  const int lineCount = static_cast<int>(lines.size());
  int textH = std::max(lineCount * charHeight(font), d.textLinesHeight(font, lineCount));
  // Dialog units: a quarter of the base width and an eighth of the base height. With a base of 8
  // by 16 a button is 80 by 28 pixels, with a gap of 16.
  int buttonW = 40 * bu.cx / 4, buttonH = 14 * bu.cy / 8, gap = bu.cx * 2;
  // One width serves the whole row, so the longest label sets it.
  for (const BoxButton& b : buttons) buttonW = std::max(buttonW, textSize(font, b.text).cx + 2 * bu.cx);
  int buttonsW = static_cast<int>(buttons.size()) * buttonW + (static_cast<int>(buttons.size()) - 1) * gap;
  // The wider of the icon with its text and the button row decides. Three buttons of 80 with two
  // gaps of 16 need 272, even under a short text.
  int contentW = std::max(iconSize + (iconSize > 0 ? margin : 0) + textW, buttonsW);
  int clientW = contentW + 2 * margin;
  int topH = std::max(iconSize, textH);
  int clientH = margin + topH + margin + buttonH + margin;
  DWORD style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
  RECT in = nonClientInsets(style, true, false, true);
  int width = clientW + in.left + in.right, height = clientH + in.top + in.bottom;
  int x = (d.systemMetric(SM_CXSCREEN) - width) / 2, y = (d.systemMetric(SM_CYSCREEN) - height) / 2;

  auto data = std::make_unique<DialogData>();
  data->isMessageBox = true;
  data->baseUnits = bu;
  data->box = WinMessageBoxInfo{body, title, type};
  bool hasCancel = std::any_of(buttons.begin(), buttons.end(), [](const BoxButton& b) { return b.id == IDCANCEL; });
  // The answer for Escape: Cancel where there is such a button, OK for a box with OK alone,
  // otherwise 0, as with Yes and No.
  data->escapeAnswer = hasCancel ? IDCANCEL : (type & MB_TYPEMASK) == MB_OK ? IDOK : 0;
  // The field counts from 0 in steps of 0x100: MB_DEFBUTTON2 gives index 1. An index beyond the
  // last button is clamped to the last one.
  std::size_t defIndex = std::min<std::size_t>((type & MB_DEFMASK) >> 8, buttons.size() - 1);
  data->defaultAnswer = buttons[defIndex].id;
  data->defId = buttons[defIndex].id;
  // A copy, because findClass points into the class list, which can grow while the creation
  // messages run.
  WindowClass cls = *findClass("#32770");
  // The style lacks WS_VISIBLE, so the box stays hidden while its controls are added.
  HWND box = createWindowRecord(cls, title.c_str(), style, x, y, width, height, 0, owner, 0, 0, nullptr,
                                WinKind::MessageBox, std::move(data), font);
  if (box == 0) return 0;
  const WindowClass stat = *findClass("STATIC");
  const WindowClass button = *findClass("BUTTON");
  int textX = margin;
  if (iconName != nullptr) {
    HWND icon = createWindowRecord(stat, "", WS_CHILD | WS_VISIBLE | SS_ICON, margin, margin, iconSize, iconSize, box,
                                   0, 0xFFFE, 0, nullptr, WinKind::Static, nullptr, font);
    if (Window* w = findWindow(icon)) w->staticIcon = LoadIcon(0, iconName);
    textX += iconSize + margin;
  }
  // Centres the text beside a taller icon: an icon of 32 and a text of 16 put it 8 pixels below
  // the margin.
  int textY = margin + (topH - textH) / 2;
  // SS_NOPREFIX keeps an ampersand in the program's text as a plain character.
  createWindowRecord(stat, body.c_str(), WS_CHILD | WS_VISIBLE | SS_LEFT | SS_NOPREFIX, textX, textY, textW, textH, box,
                     0, 0xFFFF, 0, nullptr, WinKind::Static, nullptr, font);
  int bx = (clientW - buttonsW) / 2, by = margin + topH + margin;
  HWND defButton = 0;
  for (std::size_t i = 0; i < buttons.size(); ++i) {
    DWORD bs = WS_CHILD | WS_VISIBLE | WS_TABSTOP | (i == defIndex ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON);
    HWND b = createWindowRecord(button, buttons[i].text, bs, bx, by, buttonW, buttonH, box, 0,
                                static_cast<WORD>(buttons[i].id), 0, nullptr, WinKind::Button, nullptr, font);
    if (i == defIndex) defButton = b;
    bx += buttonW + gap;
  }
  // The handle is known only now that the buttons exist, so the initial focus is recorded last.
  if (Window* w = findWindow(box)) w->dialog->savedFocus = defButton;
  return runModal(box, owner);
}
