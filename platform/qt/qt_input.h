// The user's keys and mouse buttons as the window layer takes them.
#pragma once

#include <QKeyEvent>
#include <QMouseEvent>

#include "windrv.h"

// The virtual key of a Qt key, 0 for none.
WORD qtVirtualKey(int qtKey);
// The layer's key state flags of Qt modifiers.
WORD qtKeyState(Qt::KeyboardModifiers modifiers);
// Hands a key press to the layer (its focus window gets it). False when the
// key has no virtual key.
bool qtForwardKey(const QKeyEvent& event);
// Hands a mouse button at a point of the window's client area to the layer.
void qtForwardMouse(HWND window, QPoint clientPoint, WinMouse what, Qt::KeyboardModifiers modifiers);

// Qt offers a key to its shortcuts (button mnemonics among them) before the
// focus widget sees it. Accepts the override, so the key goes to the layer
// (the dialog manager does the mnemonics), unless it is Alt and the letter
// of a menu title of the widget's window: that menu opens.
bool qtTakeShortcutOverride(QWidget* focus, QKeyEvent& event);
