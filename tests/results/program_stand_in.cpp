/*
 * Answers the window's service calls with constants, except the engine and control file calls,
 * which read the shared programStandIn each time, so a test can change them between calls.
 */
#include "program_stand_in.h"

#include "engine_protocol.h"
#include "program_services.h"

ProgramStandIn programStandIn;

HINSTANCE programInstance() { return 0; }
WORD showMessage(WORD) { return kAnswerNothingShown; }
WORD progressCallback(LPCSTR, std::int32_t, std::int32_t) { return 1; }
void setBusyText(std::uint16_t) {}
void closeBusyAfterAction() {}
std::uint16_t callChangeEngine(std::uint16_t command, const char* controlPath, const char* path, const void* fourth) {
  // Calling an empty std::function would throw, so it is tested first.
  return programStandIn.changeEngine ? programStandIn.changeEngine(command, controlPath, path, fourth) : 0;
}
// The pointer is handed out uncopied, so the test's string must outlive its use.
const char* currentControlFile() { return programStandIn.controlFile; }
const char* controlFilePath() { return programStandIn.controlFile; }
const char* virusIdFilePath() { return ""; }
std::uint16_t addCommand() { return kChangeAdd; }
