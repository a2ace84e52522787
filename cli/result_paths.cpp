#include "result_paths.h"

#include <cstdio>

#include "ansi.h"
#include "dos.h"
#include "engine_protocol.h"

namespace {

// Length of the valid UTF-8 sequence at `text[at]`, 0 when there is none
// (a stray continuation byte, an overlong form, a surrogate, past U+10FFFF,
// or cut short).
std::size_t utf8SequenceLength(std::string_view text, std::size_t at) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(at);
  std::size_t length = 0;
  unsigned char low = 0x80, high = 0xBF;  // the range of the second byte
  if (lead < 0x80) return 1;
  if (lead >= 0xC2 && lead <= 0xDF)
    length = 2;
  else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  if (at + length > text.size()) return 0;
  if (byte(at + 1) < low || byte(at + 1) > high) return 0;
  for (std::size_t i = 2; i < length; ++i)
    if (byte(at + i) < 0x80 || byte(at + i) > 0xBF) return 0;
  return length;
}

void appendEscape(std::string& out, unsigned value) {
  char hex[8];
  std::snprintf(hex, sizeof hex, "\\u%04x", value);
  out += hex;
}

}  // namespace

bool reportIsVirusFind(std::uint16_t code) { return (code & ~kAreaFlags) == kReportInfectedPlace; }

bool reportNamesSystemArea(std::uint16_t code) {
  if (reportIsVirusFind(code)) return (code & kAreaFlags) != 0;
  return code > kReportChanged && code <= kReportChangedLast && (code & kAreaFlags) != 0;
}

ResultPaths resultPaths(std::string_view left, std::uint16_t code) {
  ResultPaths paths;
  if (reportNamesSystemArea(code)) {
    // No path: a partition or boot sector, or main memory. A system area of
    // an image drive names the image ("<<Y:\Boot Sector>>": disk.img), one
    // of a disk image inside an archive that image ("<<Z:\DISK1.IMA\Boot
    // Sector>>": games.zip::\DISK1.IMA).
    if (left.starts_with("<<")) {
      const std::size_t last = left.rfind('\\');
      if (last != std::string_view::npos && last > 4 && left[3] == ':') {
        std::string host;
        if (dosHostNameOf(left.substr(2, last - 2), host)) paths.hostPath = host;
        return paths;
      }
    }
    const std::size_t colon = left.find(':');
    if (colon == std::string_view::npos || colon == 0) return paths;
    const char letter = AnsiUpperChar(left[colon - 1]);
    const std::string root = std::string(1, letter) + ":\\";
    std::string host;
    // Only an image drive's names end so: a host drive's root is a folder.
    if (letter >= 'A' && letter <= 'Z' && dosHostNameOf(root, host) && host.ends_with("::\\"))
      paths.hostPath = host.substr(0, host.size() - 3);
    return paths;
  }
  std::string mark;
  if (!left.empty() && (left.front() == '<' || left.front() == '{' || left.front() == '(')) {
    mark += left.front();
    left = left.substr(1, left.size() >= 2 ? left.size() - 2 : 0);
  }
  // A directory stands in square brackets, inside the decoration or alone.
  if (left.size() >= 2 && left.front() == '[' && left.back() == ']') {
    mark += '[';
    left = left.substr(1, left.size() - 2);
  }
  paths.mark = mark;
  paths.dosPath = std::string(left);
  // A missing entry's host name is gone with it: its DOS name (an alias, or
  // upper case) does not tell it.
  if (mark.starts_with('<')) return paths;
  std::string host;
  if (dosHostNameOf(left, host)) paths.hostPath = host;
  return paths;
}

std::string jsonHostPathLiteral(std::string_view text) {
  std::string out = "\"";
  for (std::size_t at = 0; at < text.size();) {
    const unsigned char c = static_cast<unsigned char>(text[at]);
    const std::size_t length = utf8SequenceLength(text, at);
    if (length == 0) {
      appendEscape(out, 0xDC00u + c);  // c is 0x80 or more here
      ++at;
      continue;
    }
    if (length == 1) {
      if (c == '"')
        out += "\\\"";
      else if (c == '\\')
        out += "\\\\";
      else if (c < 0x20 || c == 0x7F)
        appendEscape(out, c);
      else
        out += static_cast<char>(c);
    } else {
      out.append(text.substr(at, length));
    }
    at += length;
  }
  out += '"';
  return out;
}
