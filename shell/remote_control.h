// A developer's remote control of the running program, off unless the
// environment names a file descriptor in ZEKWIN_CONTROL_FD (a socket or pipe
// that the starting process hands down). One command a line; each answer
// ends with a line "end":
//   windows               the top-level windows from the topmost down, as the
//                         window layer holds them: "window HWND KIND
//                         visible=0|1 enabled=0|1 TEXT", a message box's text
//                         as "message TEXT", a list box's lines as "line ID
//                         TEXT", a static text as "text ID TEXT" (new lines
//                         and tabs written as \n and \t)
//   click HWND ID         the user clicks control ID of window HWND
//   press HWND ID         the same through Qt's input path, which a modal
//                         window blocks
//   select HWND ID INDEX  the user clicks line INDEX of list box ID
//   dblclick HWND ID INDEX  the user double-clicks it
//   type HWND ID TEXT     the user types TEXT over the whole text of edit ID
//   menu HWND ID          the user chooses menu item ID
//   close HWND            the user closes the window (its system menu)
//   picture HWND FILE     a PNG of the window as the user sees it
// The tests of the real program drive and inspect it with this.
#pragma once

class QObject;

// Listens on the descriptor when ZEKWIN_CONTROL_FD names one; the listener
// lives as long as `context`.
void listenForRemoteControl(QObject* context);
