/*
 * Handles Windows-1252 text: case mapping, comparison, bounded copying, a small formatter and
 * conversion to and from UTF-8. The comparisons that ignore case rest on the single-character
 * mappings, and the formatter builds its whole result before ansiCopy cuts it to the caller's
 * buffer. Conversions pass through Unicode code points, with one table serving both directions.
 * The functions keep no state between calls; buffer capacities count the terminator, returned
 * lengths do not.
 */
#include "ansi.h"

#include <array>
#include <cstdio>

namespace {

// Unicode forms of 0x80..0x9F; the unassigned bytes keep their C1 value.
constexpr std::array<char16_t, 32> kHighTable = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                                 0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                                 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                                 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// The lead byte tells the length and each following byte carries six bits: 0x20AC becomes E2 82
// AC.
void appendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

// Decodes one UTF-8 sequence at text[i]; returns false on malformed input.
bool decodeUtf8(std::string_view text, std::size_t& i, char32_t& cp) {
  // The caller must pass i below text.size(). On failure i stays where it was, so the caller
  // decides how to go on, and cp may hold a partial value.
  const auto b0 = static_cast<unsigned char>(text[i]);
  int extra = 0;
  // The smallest code point that needs this sequence length, used below to refuse overlong forms.
  char32_t min = 0;
  if (b0 < 0x80) {
    cp = b0;
    ++i;
    return true;
  } else if ((b0 & 0xE0) == 0xC0) {
    cp = b0 & 0x1F;
    extra = 1;
    min = 0x80;
  } else if ((b0 & 0xF0) == 0xE0) {
    cp = b0 & 0x0F;
    extra = 2;
    min = 0x800;
  } else if ((b0 & 0xF8) == 0xF0) {
    cp = b0 & 0x07;
    extra = 3;
    min = 0x10000;
  } else {
    // Continuation bytes 0x80 to 0xBF and the values from 0xF8 up cannot begin a sequence.
    return false;
  }
  for (int k = 1; k <= extra; ++k) {
    if (i + k >= text.size()) return false;
    const auto b = static_cast<unsigned char>(text[i + k]);
    if ((b & 0xC0) != 0x80) return false;
    cp = (cp << 6) | (b & 0x3F);
  }
  // C0 80, for instance, decodes to 0, which is below the two-byte minimum of 0x80. Surrogates are
  // refused too, since they are not characters by themselves.
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
  i += static_cast<std::size_t>(extra) + 1;
  return true;
}

}  // namespace

char AnsiUpperChar(char c) {
  const auto u = static_cast<unsigned char>(c);
  if (u >= 'a' && u <= 'z') return static_cast<char>(u - 0x20);
  // Capitals lie 0x20 below their small letters here. 0xF7 is the division sign, not a letter, and
  // 0xFF has its capital outside this block, so the switch handles it.
  if (u >= 0xE0 && u <= 0xFE && u != 0xF7) return static_cast<char>(u - 0x20);
  switch (u) {
    case 0x9A: return static_cast<char>(0x8A);  // š Š
    case 0x9C: return static_cast<char>(0x8C);  // œ Œ
    case 0x9E: return static_cast<char>(0x8E);  // ž Ž
    case 0xFF: return static_cast<char>(0x9F);  // ÿ Ÿ
    default: return c;
  }
}

char AnsiLowerChar(char c) {
  const auto u = static_cast<unsigned char>(c);
  if (u >= 'A' && u <= 'Z') return static_cast<char>(u + 0x20);
  // The mirror of the range in AnsiUpperChar: 0xD7 is the multiplication sign, and 0xDF (ß) lies
  // outside because it has no capital in this character set.
  if (u >= 0xC0 && u <= 0xDE && u != 0xD7) return static_cast<char>(u + 0x20);
  switch (u) {
    case 0x8A: return static_cast<char>(0x9A);
    case 0x8C: return static_cast<char>(0x9C);
    case 0x8E: return static_cast<char>(0x9E);
    case 0x9F: return static_cast<char>(0xFF);
    default: return c;
  }
}

char* AnsiUpper(char* text) {
  // Works in place up to the terminator; a null pointer skips the loop and is returned as it came.
  for (char* p = text; p && *p; ++p) *p = AnsiUpperChar(*p);
  return text;
}

char* AnsiLower(char* text) {
  for (char* p = text; p && *p; ++p) *p = AnsiLowerChar(*p);
  return text;
}

std::string AnsiUpper(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = AnsiUpperChar(c);
  return out;
}

std::string AnsiLower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = AnsiLowerChar(c);
  return out;
}

int lstrcmp(const char* a, const char* b) {
  // Null compares as the empty string. Bytes are compared unsigned, so accented letters sort after
  // ASCII even where char is signed.
  const auto* x = reinterpret_cast<const unsigned char*>(a ? a : "");
  const auto* y = reinterpret_cast<const unsigned char*>(b ? b : "");
  // Testing x alone is enough: if y ends first, its zero differs from *x and stops the loop.
  while (*x && *x == *y) {
    ++x;
    ++y;
  }
  return static_cast<int>(*x) - static_cast<int>(*y);
}

int lstrcmpi(std::string_view a, std::string_view b) {
  const std::size_t n = a.size() < b.size() ? a.size() : b.size();
  for (std::size_t i = 0; i < n; ++i) {
    // Comparing capitals also settles the order against signs between the two alphabets: "_"
    // (0x5F) sorts after "a", which counts as 0x41.
    const auto x = static_cast<unsigned char>(AnsiUpperChar(a[i]));
    const auto y = static_cast<unsigned char>(AnsiUpperChar(b[i]));
    if (x != y) return static_cast<int>(x) - static_cast<int>(y);
  }
  if (a.size() == b.size()) return 0;
  // With an equal beginning the shorter text comes first, so "AB" sorts before "abc".
  return a.size() < b.size() ? -1 : 1;
}

int lstrcmpi(const char* a, const char* b) {
  return lstrcmpi(std::string_view(a ? a : ""), std::string_view(b ? b : ""));
}

bool ansiHasPrefix(std::string_view text, std::string_view prefix) {
  // Keeps the loop within the text; an empty prefix matches everything.
  if (prefix.size() > text.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    if (AnsiUpperChar(text[i]) != AnsiUpperChar(prefix[i])) return false;
  }
  return true;
}

std::size_t lstrlen(const char* text) { return text ? std::char_traits<char>::length(text) : 0; }

std::size_t ansiCopy(char* dest, std::size_t capacity, std::string_view source) {
  if (!dest || capacity == 0) return 0;
  std::size_t n = source.size();
  // The last byte is kept for the terminator: "ABCDE" into 4 bytes gives "ABC" and the answer 3.
  if (n > capacity - 1) n = capacity - 1;
  for (std::size_t i = 0; i < n; ++i) dest[i] = source[i];
  dest[n] = '\0';
  return n;
}

std::size_t ansiAppend(char* dest, std::size_t capacity, std::string_view source) {
  if (!dest || capacity == 0) return 0;
  std::size_t len = 0;
  while (len < capacity && dest[len]) ++len;
  if (len >= capacity) {  // no NUL inside the buffer: terminate it
    dest[capacity - 1] = '\0';
    return capacity - 1;
  }
  // The answer is the whole length, not the part added: "AB" in 6 bytes with "CDEF" appended
  // becomes "ABCDE" and gives 5.
  return len + ansiCopy(dest + len, capacity - len, source);
}

std::size_t wvsprintf(char* dest, std::size_t capacity, const char* format, va_list args) {
  if (!dest || capacity == 0) return 0;
  // Collected without a limit and cut only at the end, so a long argument cannot overrun dest.
  std::string out;
  for (const char* p = format ? format : ""; *p; ++p) {
    if (*p != '%') {
      out.push_back(*p);
      continue;
    }
    ++p;
    if (*p == '%') {
      out.push_back('%');
      continue;
    }
    bool isLong = false;
    if (*p == 'l') {
      isLong = true;
      ++p;
    }
    // Holds the longest number: a 64-bit long takes at most 20 characters and the terminator.
    char buf[32];
    switch (*p) {
      case 's': {
        const char* s = va_arg(args, const char*);
        out += s ? s : "";
        break;
      }
      case 'd':
      case 'i':
        if (isLong) {
          std::snprintf(buf, sizeof buf, "%ld", va_arg(args, long));
        } else {
          std::snprintf(buf, sizeof buf, "%d", va_arg(args, int));
        }
        out += buf;
        break;
      case 'u':
        if (isLong) {
          std::snprintf(buf, sizeof buf, "%lu", va_arg(args, unsigned long));
        } else {
          std::snprintf(buf, sizeof buf, "%u", va_arg(args, unsigned));
        }
        out += buf;
        break;
      case '\0':
        // The loop's own increment then lands on the terminator again instead of stepping past it.
        --p;  // a lone '%' at the end stays as it is
        out.push_back('%');
        break;
      default:
        // Widths and precisions are not understood: "%5d" comes out as written and takes no
        // argument, so later arguments keep their place.
        out.push_back('%');
        if (isLong) out.push_back('l');
        out.push_back(*p);
        break;
    }
  }
  return ansiCopy(dest, capacity, out);
}

std::size_t wsprintf(char* dest, std::size_t capacity, const char* format, ...) {
  va_list args;
  va_start(args, format);
  const std::size_t n = wvsprintf(dest, capacity, format, args);
  va_end(args);
  return n;
}

std::string ansiFormat(const char* format, ...) {
  // The result is cut at 1023 characters.
  char buf[1024];
  va_list args;
  va_start(args, format);
  wvsprintf(buf, sizeof buf, format, args);
  va_end(args);
  return buf;
}

char32_t ansiToCodePoint(unsigned char c) {
  // Only 0x80 to 0x9F need the table, as 0x80 gives 0x20AC; other bytes equal their code points.
  if (c >= 0x80 && c < 0xA0) return kHighTable[c - 0x80];
  return c;
}

int codePointToAnsi(char32_t cp) {
  // 0x80 to 0x9F are left to the search: 0x81 is found there as itself, whereas 0x80 is not in the
  // table and gives -1.
  if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) return static_cast<int>(cp);
  for (std::size_t i = 0; i < kHighTable.size(); ++i) {
    if (kHighTable[i] == cp) return static_cast<int>(0x80 + i);
  }
  return -1;
}

std::string ansiToUtf8(std::string_view ansi) {
  std::string out;
  out.reserve(ansi.size());
  for (char c : ansi) appendUtf8(out, ansiToCodePoint(static_cast<unsigned char>(c)));
  return out;
}

bool utf8ToAnsi(std::string_view utf8, std::string& ansi) {
  std::string out;
  out.reserve(utf8.size());
  std::size_t i = 0;
  while (i < utf8.size()) {
    char32_t cp = 0;
    // The output argument is assigned only after the whole text has converted, so a failure leaves
    // it unchanged.
    if (!decodeUtf8(utf8, i, cp)) return false;
    const int b = codePointToAnsi(cp);
    if (b < 0) return false;
    out.push_back(static_cast<char>(b));
  }
  ansi = std::move(out);
  return true;
}

std::string utf8ToAnsiLossy(std::string_view utf8) {
  std::string out;
  std::size_t i = 0;
  while (i < utf8.size()) {
    char32_t cp = 0;
    if (!decodeUtf8(utf8, i, cp)) {
      out.push_back('?');
      ++i;
      continue;
    }
    const int b = codePointToAnsi(cp);
    out.push_back(b < 0 ? '?' : static_cast<char>(b));
  }
  return out;
}
