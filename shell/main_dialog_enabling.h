// Whether the main dialog takes input, worked out in one place from what is
// up in front of it:
// - the busy window: while it lives the main dialog is disabled, so that no
//   second run starts; as it goes it gives back only what it disabled itself;
// - a modal dialog or message box that the main dialog owns: the window
//   layer disables the owner while it runs and gives it back; the busy
//   window of a dialog's own run (the disk search) leaves that to it;
// - the results window: while it exists the main dialog stays disabled (the
//   user closes it to go on, and its closing enables the main dialog).
#pragma once

// The busy window came up (or is still up), or is going.
void busyWindowUp(bool up);
// After the results window came up, or a run ended: the state again from
// what is up.
void settleMainDialog();

// Program start (tests run the program more than once in one process).
void resetMainDialogEnabling();
