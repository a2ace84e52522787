// The control file as a transcript shows it: one line per record with its
// fields decoded, the trailer decoded, and a digest of the raw (scrambled)
// bytes that pins every byte the lines do not show. A change of one field
// shows as a change of one line, readable in a diff.
#pragma once

#include <cstddef>
#include <string>

// The transcript's form of a text: printable ASCII as it is, every other
// byte and the backslash as \xHH.
std::string goldenEscaped(const char* text, std::size_t length);

// The lines for the control file `bytes` (as stored), each ending in "\n".
std::string describeControlFile(const std::string& bytes);
