#include "engine_call.h"

#include "change_engine.h"
#include "engine_callbacks.h"
#include "found_extensions.h"
#include "lent_memory.h"
#include "message_box.h"
#include "report_callback.h"
#include "shell_state.h"
#include "virus_engine.h"
#include "virus_id_file.h"

namespace {
EngineCallObserver observer;
ChangeEngineStandIn changeStandIn = nullptr;
LeftOutTally leftOut;

void tell(std::uint16_t command, const char* controlPath, const char* path) {
  if (observer) observer(command, controlPath, path);
}

// The engines' messages; under 3333 the place and the reason in the file.
std::uint16_t engineMessage(std::uint16_t number) {
  if (number == kMessageVirusIdFormat) return showMessageWithLine(number, virusEngineLoadFaultText());
  return showMessage(number);
}
}  // namespace

void registerShellCallbacks() {
  EngineCallbacks callbacks;
  callbacks.report = reportCallback;
  callbacks.progress = engineProgressCallback;
  callbacks.message = engineMessage;
  callbacks.lendMemory = lendMemory;
  callbacks.takeBackMemory = takeBackMemory;
  callbacks.foundExtensions = foundExtensionsCallback;
  setEngineCallbacks(callbacks);
}

void setEngineCallObserver(EngineCallObserver newObserver) { observer = std::move(newObserver); }
void setChangeEngineStandIn(ChangeEngineStandIn standIn) { changeStandIn = standIn; }

std::uint16_t callVirusEngine(std::uint16_t command, const char* filePath, const char* path, const void* maskTable) {
  tell(command, filePath, path);
  const std::uint16_t answer = virusEngineEntry(command, filePath, path, maskTable);
  // Counted whatever the answer is, so a command that ended early still adds what it left out.
  tallyLeftOut(leftOut);
  return answer;
}

std::uint16_t callChangeEngine(std::uint16_t command, const char* controlPath, const char* path,
                               const void* maskTable) {
  if (changeStandIn != nullptr) return changeStandIn(command, controlPath, path, maskTable);
  tell(command, controlPath, path);
  const std::uint16_t answer = changeEngineEntry(command, controlPath, path, maskTable);
  tallyLeftOut(leftOut);
  return answer;
}

LeftOutTally& engineCallsLeftOut() { return leftOut; }

std::uint16_t callEngineOf(std::uint16_t command, const char* controlPath, const char* path, const void* maskTable) {
  // The search command's number is read from the shell state at each call. A number that matches
  // neither test goes to the change-detection engine.
  if (command == shell.searchCommand || command == kVirusCommandSetIdFile)
    return callVirusEngine(command, controlPath, path, maskTable);
  return callChangeEngine(command, controlPath, path, maskTable);
}
