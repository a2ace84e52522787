/*
 * Wraps DialogBoxParam, which returns only after the dialog has closed, so the procedure instance
 * stays valid throughout the run.
 */
#include "modal_dialog.h"

#include "kernel.h"
#include "shell_state.h"
#include "win.h"

int runModalDialog(HWND owner, const char* resource, DLGPROC procedure, LPARAM param) {
  const DLGPROC instance = MakeProcInstance(procedure, shell.instance);
  const int result = DialogBoxParam(shell.instance, resource, owner, instance, param);
  FreeProcInstance(instance);
  if (result == -1) MessageBeep(0);
  return result;
}
