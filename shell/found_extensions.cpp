/*
 * Turns the engine's packed list of three-character extensions into upper-case masks and passes
 * them one by one to the current receiver.
 */
#include "found_extensions.h"

#include "ansi.h"

namespace {
FoundExtensionReceiver receiver = nullptr;
constexpr int kGroupChars = 3;

bool acceptedCharacter(char c) {
  const auto code = static_cast<unsigned char>(c);
  return code > 32 && code < 128;
}
}  // namespace

void setFoundExtensionReceiver(FoundExtensionReceiver newReceiver) { receiver = newReceiver; }

void foundExtensionsCallback(const char* groups) {
  if (groups == nullptr) return;
  for (const char* group = groups; group[0] != '\0'; group += kGroupChars) {
    bool accepted = true;
    for (int i = 0; i < kGroupChars; ++i) accepted = accepted && acceptedCharacter(group[i]);
    if (!accepted) continue;
    // The group "exe" becomes "*.EXE". The array lasts only for this turn of the loop, so a
    // receiver that keeps the mask must copy it.
    const char mask[] = {'*', '.', AnsiUpperChar(group[0]), AnsiUpperChar(group[1]), AnsiUpperChar(group[2]), '\0'};
    if (receiver != nullptr) receiver(mask);
  }
}
