/*
 * Translates Qt key and mouse events into the layer's virtual keys, state flags and characters,
 * and passes them on through winUserKey and winUserMouse. A key is first offered as a shortcut
 * override, which decides whether Qt's shortcuts may have it, and is then forwarded as a key
 * press. Both steps use the same key mapping, so a key without a virtual key is turned down in
 * both. No state is kept between calls.
 */
#include "qt_input.h"

#include <QMenuBar>
#include <QWidget>
#include <string>

#include "ansi.h"

WORD qtVirtualKey(int key) {
  // Letters, digits and function keys are numbered in sequence on both sides, so an offset is
  // enough: Key_F5 becomes VK_F1 + 4.
  if (key >= Qt::Key_A && key <= Qt::Key_Z) return static_cast<WORD>('A' + (key - Qt::Key_A));
  if (key >= Qt::Key_0 && key <= Qt::Key_9) return static_cast<WORD>('0' + (key - Qt::Key_0));
  if (key >= Qt::Key_F1 && key <= Qt::Key_F12) return static_cast<WORD>(VK_F1 + (key - Qt::Key_F1));
  switch (key) {
    case Qt::Key_Backspace: return VK_BACK;
    case Qt::Key_Tab:
    case Qt::Key_Backtab: return VK_TAB;
    case Qt::Key_Return:
    case Qt::Key_Enter: return VK_RETURN;
    case Qt::Key_Escape: return VK_ESCAPE;
    case Qt::Key_Space: return VK_SPACE;
    case Qt::Key_PageUp: return VK_PRIOR;
    case Qt::Key_PageDown: return VK_NEXT;
    case Qt::Key_End: return VK_END;
    case Qt::Key_Home: return VK_HOME;
    case Qt::Key_Left: return VK_LEFT;
    case Qt::Key_Up: return VK_UP;
    case Qt::Key_Right: return VK_RIGHT;
    case Qt::Key_Down: return VK_DOWN;
    case Qt::Key_Delete: return VK_DELETE;
    default: break;
  }
  // Punctuation and national characters: the character's own key, so that
  // TranslateMessage still has the character to type.
  return key > 0 && key < 0x100 ? 0xFF : 0;
}

WORD qtKeyState(Qt::KeyboardModifiers modifiers) {
  WORD keys = 0;
  if (modifiers & Qt::ShiftModifier) keys |= kWinKeyShift;
  if (modifiers & Qt::ControlModifier) keys |= kWinKeyControl;
  if (modifiers & Qt::AltModifier) keys |= kWinKeyAlt;
  return keys;
}

bool qtForwardKey(const QKeyEvent& event) {
  const WORD virtualKey = qtVirtualKey(event.key());
  if (virtualKey == 0) return false;
  WORD keys = qtKeyState(event.modifiers());
  // Backtab maps to the same VK_TAB as Tab, so the shift flag is what still tells backwards from
  // forwards.
  if (event.key() == Qt::Key_Backtab) keys |= kWinKeyShift;
  char character = 0;
  const std::string ansi = utf8ToAnsiLossy(event.text().toStdString());
  // The cast matters where char is signed: 0xE9 would be negative and fail the test. Control
  // codes, such as 0x01 from Ctrl+A, leave the character 0.
  if (ansi.size() == 1 && static_cast<unsigned char>(ansi[0]) >= 0x20 && ansi[0] != 0x7F) character = ansi[0];
  if (event.key() == Qt::Key_Return || event.key() == Qt::Key_Enter) character = '\r';
  if (event.key() == Qt::Key_Backspace) character = '\b';
  if (event.key() == Qt::Key_Escape) character = 0x1B;
  if (event.key() == Qt::Key_Tab || event.key() == Qt::Key_Backtab) character = '\t';
  winUserKey(virtualKey, keys, character);
  return true;
}

void qtForwardMouse(HWND window, QPoint clientPoint, WinMouse what, Qt::KeyboardModifiers modifiers) {
  WORD keys = MK_LBUTTON;
  if (modifiers & Qt::ShiftModifier) keys |= MK_SHIFT;
  if (modifiers & Qt::ControlModifier) keys |= MK_CONTROL;
  // On release the button is no longer down, so only the shift and control flags may remain.
  if (what == WinMouse::Up) keys &= static_cast<WORD>(~MK_LBUTTON);
  winUserMouse(window, clientPoint.x(), clientPoint.y(), what, keys);
}

bool qtTakeShortcutOverride(QWidget* focus, QKeyEvent& event) {
  // Only a character key can be a menu title's letter (the others are
  // beyond 16 bits).
  if ((event.modifiers() & Qt::AltModifier) && focus != nullptr && event.key() > 0 && event.key() <= 0xFFFF) {
    const QWidget* window = focus->window();
    for (const QMenuBar* bar : window->findChildren<QMenuBar*>()) {
      for (const QAction* action : bar->actions()) {
        const QString text = action->text();
        const qsizetype amp = text.indexOf(QLatin1Char('&'));
        // Alt+F matches "&File", since the letter after the ampersand is compared without regard
        // to case. Returning before accept() leaves the key to the menu bar.
        if (amp >= 0 && amp + 1 < text.size() &&
            text.at(amp + 1).toUpper() == QChar(static_cast<char16_t>(event.key())).toUpper())
          return false;
      }
    }
  }
  if (qtVirtualKey(event.key()) == 0) return false;
  event.accept();
  return true;
}
