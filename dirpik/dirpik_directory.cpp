/*
 * Works out the file dialog's directory as plain text: DOS supplies a drive's current directory,
 * and a list selection is applied to the string without changing the directory in DOS. Results are
 * built in a string and copied out only when they fit the 128 bytes.
 */
#include "dirpik_directory.h"

#include <string>

#include "ansi.h"
#include "dirpik.h"
#include "dos.h"

namespace dirpik {

namespace {
void ensureBackslash(std::string& text) {
  if (text.empty() || text.back() != '\\') text += '\\';
}
}  // namespace

bool currentDirectoryOfDrive(std::uint8_t drive, char* out) {
  out[0] = '\0';
  std::uint8_t number = drive;
  if (number == 0) {
    const DosResult disk = dosGetCurrentDisk();
    if (!disk) return false;
    // DOS numbers the current disk from 0 but takes drives from 1 in the directory call: C: is 2,
    // then 3.
    number = static_cast<std::uint8_t>(disk.value + 1);
  }
  char path[64] = {};
  if (!dosGetCurrentDirectory(number, path)) return false;
  std::string text;
  text += static_cast<char>('A' + number - 1);
  text += ":\\";
  text += path;
  if (text.size() >= kDirpikPathBytes) return false;
  ansiCopy(out, kDirpikPathBytes, text);
  return true;
}

void applySelection(char* directory, const char* selection) {
  const std::string s = selection != nullptr ? selection : "";
  std::string d = directory;
  char current[kDirpikPathBytes] = {};
  if (s.size() == 2 && s[1] == ':') {
    const char letter = AnsiUpperChar(s[0]);
    if (letter < 'A' || letter > 'Z') return;
    if (!currentDirectoryOfDrive(static_cast<std::uint8_t>(letter - 'A' + 1), current)) return;
    d = current;
    ensureBackslash(d);
  } else {
    if (d.empty()) {
      if (!currentDirectoryOfDrive(0, current)) return;
      d = current;
    }
    if (s.rfind("..", 0) == 0) {
      if (!d.empty() && d.back() == '\\') d.pop_back();
      const std::size_t cut = d.find_last_of("\\:");
      if (cut != std::string::npos) {
        const bool afterColon = d[cut] == ':';
        d.resize(cut + 1);
        if (afterColon) d += '\\';
      } else {
        d.clear();
      }
    } else {
      ensureBackslash(d);
      d += s;
      if (d.back() != ':' && d.back() != '\\') d += '\\';
    }
  }
  if (d.size() >= kDirpikPathBytes) return;
  ansiCopy(directory, kDirpikPathBytes, d);
}

}  // namespace dirpik
