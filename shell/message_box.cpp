/*
 * Turns a string resource into a message box and the pressed button into an answer code.
 * showMessageWithLine loads the string into a work buffer, lets messageKindOf split it into icon,
 * buttons and text, and passes the resulting style both to MessageBox and to messageAnswer, since
 * what Cancel or Retry means depends on the button set. If the buffer or the string cannot be had,
 * no box appears and the answer is kAnswerNothingShown.
 */
#include "message_box.h"

#include "ansi.h"
#include "kernel.h"
#include "message_kind.h"
#include "shell_state.h"
#include "win.h"

namespace {
constexpr std::size_t kMessageBufferSize = 256;
constexpr const char* kCaption = "ZEKwin";

UINT messageBoxStyle(const MessageKind& kind) {
  UINT style = MB_OK;
  switch (kind.buttons) {
    case MessageButtons::Ok: style = MB_OK; break;
    case MessageButtons::YesNo: style = MB_YESNO; break;
    case MessageButtons::YesNoCancel: style = MB_YESNOCANCEL; break;
  }
  switch (kind.icon) {
    case MessageIcon::None: break;
    case MessageIcon::Stop: style |= MB_ICONHAND; break;
    case MessageIcon::Exclamation: style |= MB_ICONEXCLAMATION; break;
    case MessageIcon::Question: style |= MB_ICONQUESTION; break;
    case MessageIcon::Information: style |= MB_ICONASTERISK; break;
  }
  return style;
}
}  // namespace

HWND messageBoxOwner() {
  if (shell.resultsWindow != 0 && GetActiveWindow() != shell.mainDialog) return shell.resultsWindow;
  return shell.mainDialog;
}

// Masking drops the icon bits, so a whole box style may be passed. IDCANCEL is kAnswerCancel just
// where No has a button of its own (MB_YESNOCANCEL); in MB_OKCANCEL it counts as kAnswerNo.
WORD messageAnswer(int pressed, UINT buttons) {
  const UINT set = buttons & MB_TYPEMASK;
  switch (pressed) {
    case IDOK:
    case IDYES:
    case IDABORT: return kAnswerYes;
    case IDRETRY: return set == MB_ABORTRETRYIGNORE ? kAnswerNo : kAnswerYes;
    case IDNO: return kAnswerNo;
    case IDCANCEL: return set == MB_YESNOCANCEL ? kAnswerCancel : kAnswerNo;
    case IDIGNORE: return kAnswerCancel;
    default: return kAnswerNothingShown;
  }
}

WORD showMessage(WORD number) { return showMessageWithLine(number, {}); }

WORD showMessageWithLine(WORD number, std::string_view line) {
  char* buffer = static_cast<char*>(allocWorkBuffer(kMessageBufferSize));
  if (buffer == nullptr) return kAnswerNothingShown;
  WORD answer = kAnswerNothingShown;
  if (LoadString(shell.instance, number, buffer, kMessageBufferSize) > 0) {
    MessageKind kind = messageKindOf(buffer);
    if (!line.empty()) {
      kind.text += '\n';
      kind.text += line;
    }
    const UINT style = messageBoxStyle(kind);
    answer = messageAnswer(MessageBox(messageBoxOwner(), kind.text.c_str(), kCaption, style), style);
  }
  freeWorkBuffer(buffer);
  return answer;
}
