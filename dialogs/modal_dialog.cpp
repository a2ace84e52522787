/*
 * Blocks until the dialog ends and hands back its EndDialog value unchanged.
 */
#include "modal_dialog.h"

#include "kernel.h"
#include "program_services.h"
#include "win.h"

int runModalDialog(HWND owner, const char* resource, DLGPROC procedure, LPARAM param) {
  const DLGPROC instance = MakeProcInstance(procedure, programInstance());
  const int result = DialogBoxParam(programInstance(), resource, owner, instance, param);
  // The dialog calls through this instance until DialogBoxParam returns, so it is freed only here.
  FreeProcInstance(instance);
  if (result == -1) MessageBeep(0);
  return result;
}
