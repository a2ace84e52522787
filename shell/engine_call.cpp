#include "engine_call.h"

#include "engine_callbacks.h"
#include "lent_memory.h"
#include "message_box.h"
#include "progress.h"
#include "virus_engine.h"

void registerShellCallbacks() {
  EngineCallbacks callbacks;
  callbacks.progress = progressCallback;
  callbacks.message = showMessage;
  callbacks.lendMemory = lendMemory;
  callbacks.takeBackMemory = takeBackMemory;
  setEngineCallbacks(callbacks);
}

std::uint16_t callVirusEngine(std::uint16_t command, const char* filePath, const char* path,
                              const void* maskTable) {
  return virusEngineEntry(command, filePath, path, maskTable);
}
