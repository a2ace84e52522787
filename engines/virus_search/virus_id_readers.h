// The program's own readers of the virus ID file (outside any engine run):
// the lister behind "Display List of all Viruses", the notes lookup of the
// virus information panel, and the two line readers they use. They read
// the file through the DOS layer and keep nothing between calls.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "virus_id_file.h"

constexpr std::size_t kVirusIdLineBuffer = 256;

// The next line of the open file (DOS handle) into `buffer` of `size`
// bytes, NUL-terminated: everything before the first CR, LF or Ctrl-Z, at
// most size - 1 characters. CR LF is consumed whole, a lone CR or LF alone;
// what was read beyond the line is given back by moving the file position.
// A Ctrl-Z ends the data. Answers the length, or -1 at the end of the file
// or on a read error.
int readVirusIdLine(std::uint16_t handle, char* buffer, std::size_t size);
// The same, passing over empty lines and comment lines (';').
int readMeaningfulLine(std::uint16_t handle, char* buffer, std::size_t size);

// Reports one results line per record through the registered report
// callback (2013 with the name, then 0x900 with the four-digit counter
// "0001", "0002" ...), with progress calls between records. A file that
// cannot be opened lists nothing, without a message. The whole file is
// listed, a large one up to kVirusIdCountLimit bytes (and until a progress
// call answers 0); with `notSearchedMark` the counter of each record that a search
// does not load (past the bytes it reads, no room in its table, cut short,
// or the whole file when the search refuses it) is followed by a space and
// the mark: "0214 (not searched)".
void listAllViruses(const char* virusIdFilePath, const char* notSearchedMark = nullptr);

// The file as a search would load it, checked: every fault with its line,
// in the first kVirusIdCountLimit bytes, and the records that a search
// leaves out (none are named when the search refuses the file).
struct VirusIdCheck {
  std::vector<VirusIdFault> faults;
  VirusIdLeftOut leftOut;
};
// False when the file cannot be opened.
bool checkVirusIdFile(const char* virusIdFilePath, VirusIdCheck& check);

// The notes of the record whose name equals `name` exactly (lstrcmp), the
// scrambling mark '$' taken off. False when there is none or the file
// cannot be opened.
bool lookupVirusNotes(const char* virusIdFilePath, const char* name, std::string& notes);
