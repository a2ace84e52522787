// The one message-box routine of the program: every error and every
// question is shown by its string number. The string's first character
// chooses the icon, the second the buttons; the rest is the text.
#pragma once

#include <string_view>

#include "program_services.h"
#include "windef.h"

// showMessage (program_services.h) shows message `number` owned by the
// message-box owner, caption "ZEKwin", and answers kAnswerYes ... kAnswerCancel.
// The same with `line` (Windows-1252) as a line of its own under the text:
// the place and the reason behind a message. An empty line adds nothing.
WORD showMessageWithLine(WORD number, std::string_view line);

// The answer for the button `pressed` (IDOK, IDYES, ...) of a box with the
// button set `buttons` (MB_OK, MB_YESNO, ...).
WORD messageAnswer(int pressed, UINT buttons);

// The owner of every message box: the results window when it exists and the
// main dialog is not the active window, else the main dialog.
HWND messageBoxOwner();
