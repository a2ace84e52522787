/*
 * Writes results to standard output as tab-separated text or as JSON. The format is one variable
 * for the whole program, set while the command line is read and consulted for each line.
 */
#include "cli_output.h"

#include <cstdio>

#include "ansi.h"
#include "engine_protocol.h"

namespace {

CliFormat format = CliFormat::Tsv;

}  // namespace

bool parseCliFormat(std::string_view name, CliFormat& out) {
  // On an unknown name, out keeps the value it had.
  if (name == "tsv") out = CliFormat::Tsv;
  else if (name == "json") out = CliFormat::Json;
  else return false;
  return true;
}

void setCliFormat(CliFormat chosen) { format = chosen; }

CliFormat cliFormat() { return format; }

const char* reportKind(std::uint16_t code) {
  // The area flags are masked off first, so a virus found in a system area is still "virus" and
  // does not reach the system-area test below.
  if ((code & ~kAreaFlags) == kReportInfectedPlace) return "virus";
  switch (code) {
    case kReportFileMissing:
    case kReportDirectoryMissing: return "missing";
    case kReportNewFile:
    case kReportNewDirectory: return "new";
    case kReportExcluded: return "excluded";
    default: break;
  }
  if (code > kReportChanged && code <= kReportChangedLast && (code & kAreaFlags) != 0) return "system-area";
  return "change";
}

void printJsonLine(const nlohmann::ordered_json& object) {
  // Replacing what is not UTF-8 keeps dump() from throwing on a host path.
  const std::string text = object.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
  std::printf("%s\n", text.c_str());
}

void printResultLine(std::string_view ansiLine, std::uint16_t code, const char* kind) {
  const std::string utf8 = ansiToUtf8(ansiLine);
  if (format == CliFormat::Tsv) {
    std::printf("%s\n", utf8.c_str());
    return;
  }
  // "C:\A.EXE<TAB>new" is split at the first tab into path and text. Without a tab, npos makes
  // substr take the whole line as path, and text is empty.
  const std::size_t tab = utf8.find('\t');
  nlohmann::ordered_json object;
  object["path"] = utf8.substr(0, tab);
  object["text"] = tab == std::string::npos ? std::string() : utf8.substr(tab + 1);
  object["code"] = code;
  object["kind"] = kind;
  printJsonLine(object);
}
