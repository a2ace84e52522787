/*
 * Turns one command-line argument into a DOS path, or into a message for the user. An argument
 * that starts with a letter and a colon is handled here, and the rest goes to the DOS layer as a
 * host path.
 */
#include "cli_paths.h"

#include "ansi.h"
#include "dos.h"

namespace {

// A host file whose name starts like "a:" also matches; typed as "./a:b" it is taken as a host
// path.
bool looksLikeDosPath(const std::string& text) {
  return text.size() >= 2 && text[1] == ':' &&
         ((text[0] >= 'A' && text[0] <= 'Z') || (text[0] >= 'a' && text[0] <= 'z'));
}

}  // namespace

std::string driveMapDirectory() { return dosPrefixDir() + "/dosdevices"; }

std::string notInDriveMap(char letter) {
  return std::string("drive ") + AnsiUpperChar(letter) + ": is not in the drive map " + driveMapDirectory() +
         " (see zekwin-cli drives)";
}

bool commandLineDosPath(const std::string& argument, std::string& dosPath, std::string& error) {
  if (argument.empty()) {
    error = "an empty path";
    return false;
  }
  if (!looksLikeDosPath(argument)) {
    if (!dosHostToDosPath(argument, dosPath)) {
      error = "'" + argument + "' is not inside any drive of the drive map " + driveMapDirectory() +
              " (see zekwin-cli drives)";
      return false;
    }
    return true;
  }
  if (!dosDriveExists(static_cast<std::uint8_t>(AnsiUpperChar(argument[0]) - 'A'))) {
    error = notInDriveMap(argument[0]);
    return false;
  }
  std::string ansi;
  if (!utf8ToAnsi(argument, ansi)) {
    error = "'" + argument + "' has characters the DOS drives cannot hold";
    return false;
  }
  for (char& c : ansi)
    if (c == '/') c = '\\';
  ansi = AnsiUpper(ansi);
  // "c:" becomes "C:\" and "c:/dos/" becomes "C:\DOS". The limit of three characters keeps the
  // root's own backslash.
  if (ansi.size() == 2) ansi += '\\';
  // No trailing backslash except after the drive.
  while (ansi.size() > 3 && ansi.back() == '\\') ansi.pop_back();
  dosPath = ansi;
  return true;
}
