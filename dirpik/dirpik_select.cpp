// FILESELECT: the private copy of the caller's block around one modal run
// of DIRPIK, and the library's entry and exit.
#include <cstring>

#include "ansi.h"
#include "dirpik.h"
#include "dirpik_ids.h"
#include "kernel.h"
#include "resources.h"
#include "win.h"
#include "windrv.h"

namespace {

// The library's instance, whose resources hold DIRPIK. It is registered on
// the first FILESELECT (and again when the window layer has forgotten it,
// as between the program's runs in one test process).
HINSTANCE instance = 0;

HINSTANCE libraryInstance() {
  if (instance == 0 || winInstanceModule(instance) != &dirpikResources())
    instance = winRegisterInstance(&dirpikResources());
  return instance;
}

void copyText(char* destination, std::size_t capacity, const char* source, std::size_t sourceCapacity) {
  ansiCopy(destination, capacity, std::string_view(source, strnlen(source, sourceCapacity)));
}

}  // namespace

extern "C" std::int16_t FILESELECT(FileSelectBlock* block, HWND owner) {
  if (block == nullptr || block->version != kDirpikVersion) return kDirpikWrongVersion;
  const HLOCAL handle = LocalAlloc(LHND, sizeof(FileSelectBlock));
  if (handle == 0) return kDirpikNoMemory;
  auto* copy = static_cast<FileSelectBlock*>(LocalLock(handle));
  if (copy == nullptr) {
    LocalFree(handle);
    return kDirpikDialogFailed;
  }
  copy->version = block->version;
  copy->mode = block->mode;
  copyText(copy->title, sizeof copy->title, block->title, sizeof block->title);
  copyText(copy->buttonText, sizeof copy->buttonText, block->buttonText, sizeof block->buttonText);
  copyText(copy->directory, sizeof copy->directory, block->directory, sizeof block->directory);
  copyText(copy->mask, sizeof copy->mask, block->mask, sizeof block->mask);
  copyText(copy->fileName, sizeof copy->fileName, block->fileName, sizeof block->fileName);
  LocalUnlock(handle);

  int answer = DialogBoxParam(libraryInstance(), kDirpikResource, owner, dirpik::WNDPROC, static_cast<LPARAM>(handle));
  if (answer == kDirpikConfirmed) {
    copy = static_cast<FileSelectBlock*>(LocalLock(handle));
    if (copy == nullptr) {
      answer = kDirpikDialogFailed;
    } else {
      std::memcpy(block->directory, copy->directory, sizeof block->directory);
      std::memcpy(block->mask, copy->mask, sizeof block->mask);
      std::memcpy(block->fileName, copy->fileName, sizeof block->fileName);
      LocalUnlock(handle);
    }
  }
  LocalFree(handle);
  return static_cast<std::int16_t>(answer);
}

extern "C" std::int16_t WEP(std::int16_t exitCode) {
  static_cast<void>(exitCode);
  return 1;
}
