// The program's own readers of the virus ID file (outside any engine run):
// the lister behind "Display List of all Viruses", the notes lookup of the
// virus information panel, and the two line readers they use. They read
// the file through the DOS layer and keep nothing between calls.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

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
// cannot be opened lists nothing, without a message.
void listAllViruses(const char* virusIdFilePath);

// The notes of the record whose name equals `name` exactly (lstrcmp), the
// scrambling mark '$' taken off. False when there is none or the file
// cannot be opened.
bool lookupVirusNotes(const char* virusIdFilePath, const char* name, std::string& notes);
