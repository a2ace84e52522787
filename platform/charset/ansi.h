// The Windows character set (Windows-1252) routines that every part of the
// program uses: case mapping, the two comparisons, the list box prefix test,
// wsprintf's %s and %d, bounds-checked copies, and the conversions to and from
// UTF-8. Texts inside the program are 8-bit Windows-1252; UTF-8 appears only
// at the edges (resource loader, host file names, the command line, Qt).
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// Case mapping of one character and of a NUL-terminated text in place.
char AnsiUpperChar(char c);
char AnsiLowerChar(char c);
char* AnsiUpper(char* text);
char* AnsiLower(char* text);
std::string AnsiUpper(std::string_view text);
std::string AnsiLower(std::string_view text);

// Byte-by-byte comparison: negative, zero or positive.
int lstrcmp(const char* a, const char* b);
// Both sides upper-cased with AnsiUpperChar, then compared byte by byte
// (unsigned). This is the order of a sorted list box and of the
// command-line front end's results.
int lstrcmpi(const char* a, const char* b);
int lstrcmpi(std::string_view a, std::string_view b);
// True when `text` begins with `prefix`, case ignored as lstrcmpi ignores it
// (LB_FINDSTRING's test). An empty prefix matches every text.
bool ansiHasPrefix(std::string_view text, std::string_view prefix);

std::size_t lstrlen(const char* text);

// Copies `source` into `dest` of `capacity` bytes, cutting it to fit and
// always writing the NUL (when capacity > 0). Returns the length written.
std::size_t ansiCopy(char* dest, std::size_t capacity, std::string_view source);
// Appends to the NUL-terminated text in `dest`, cutting to fit.
std::size_t ansiAppend(char* dest, std::size_t capacity, std::string_view source);
// True when `source` fits into `capacity` bytes with its NUL.
inline bool ansiFits(std::string_view source, std::size_t capacity) { return source.size() < capacity; }

// wsprintf with the two conversions the program uses, %s and %d (also %u,
// %ld, %lu and %%), into a buffer of `capacity` bytes. The result is cut to
// fit and always NUL-terminated; returns the length written.
std::size_t wsprintf(char* dest, std::size_t capacity, const char* format, ...);
std::size_t wvsprintf(char* dest, std::size_t capacity, const char* format, va_list args);
// The same into a std::string.
std::string ansiFormat(const char* format, ...);

// Windows-1252 <-> UTF-8. Every byte has a Unicode form (the five bytes that
// Windows-1252 leaves unassigned map to the C1 controls of the same value),
// so ansiToUtf8 always succeeds. utf8ToAnsi fails (returns false) on bytes
// that are not UTF-8 and on characters that Windows-1252 cannot hold;
// utf8ToAnsiLossy puts '?' in their place.
std::string ansiToUtf8(std::string_view ansi);
bool utf8ToAnsi(std::string_view utf8, std::string& ansi);
std::string utf8ToAnsiLossy(std::string_view utf8);
// Unicode code point of one Windows-1252 byte.
char32_t ansiToCodePoint(unsigned char c);
// Windows-1252 byte for a code point, or -1 when there is none.
int codePointToAnsi(char32_t cp);
