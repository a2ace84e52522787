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
