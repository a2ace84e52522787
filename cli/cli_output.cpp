#include "cli_output.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "ansi.h"
#include "cli_command.h"
#include "cli_session.h"
#include "engine_protocol.h"
#include "report_lines.h"
#include "result_paths.h"

namespace {

CliFormat format = CliFormat::Tsv;
bool hostPaths = false;
// errno of the first write to standard output that failed, 0 while none did.
int outputError = 0;

void noteOutputFailure() {
  if (outputError == 0) outputError = errno != 0 ? errno : EIO;
}

void writeLine(std::string_view text) {
  writeStandardOutput(text);
  writeStandardOutput("\n");
}

}  // namespace

std::string plainTextField(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  for (std::size_t i = 0; i < utf8.size();) {
    const auto c = static_cast<unsigned char>(utf8[i]);
    // A whole UTF-8 sequence is kept, unless it is a C1 control.
    const std::size_t length = c >= 0xC2 && c <= 0xDF ? 2 : c >= 0xE0 && c <= 0xEF ? 3 : c >= 0xF0 && c <= 0xF4 ? 4 : 1;
    bool sequence = length > 1 && i + length <= utf8.size();
    for (std::size_t k = 1; sequence && k < length; ++k)
      sequence = (static_cast<unsigned char>(utf8[i + k]) & 0xC0) == 0x80;
    if (sequence) {
      const auto next = static_cast<unsigned char>(utf8[i + 1]);
      if (c == 0xC2 && next <= 0x9F)
        out += '?';  // U+0080 to U+009F
      else
        out.append(utf8.substr(i, length));
      i += length;
      continue;
    }
    // A byte outside UTF-8 (a host name in another character set) from 80h
    // to 9Fh is a C1 control to a terminal that reads 8-bit text.
    out += c < 0x20 || c == 0x7F || (c >= 0x80 && c <= 0x9F) ? '?' : static_cast<char>(c);
    ++i;
  }
  return out;
}

void writeStandardErrorLines(std::string_view lead, const std::vector<std::string>& utf8Lines) {
  std::string text;
  for (std::size_t i = 0; i < utf8Lines.size(); ++i) {
    if (i == 0) {
      text += "zekwin-cli: ";
      text += lead;
    }
    text += plainTextField(utf8Lines[i]);
    text += '\n';
  }
  std::fputs(text.c_str(), stderr);
  std::fflush(stderr);
}

void writeStandardOutput(std::string_view text) {
  if (text.empty()) return;
  errno = 0;
  if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size()) noteOutputFailure();
}

bool flushStandardOutput() {
  errno = 0;
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) noteOutputFailure();
  return outputError == 0;
}

int finishStandardOutput(int status) {
  flushStandardOutput();
  // A close can report a write that failed late (a file system that writes
  // on close); a descriptor that was never open has had its writes fail.
  errno = 0;
  if (outputError == 0 && close(STDOUT_FILENO) != 0 && errno != EBADF) noteOutputFailure();
  if (outputError == 0) return status;
  if (outputError == EPIPE) return status;  // the reader has all it wanted
  CliSession::showError(std::string("standard output cannot be written: ") + std::strerror(outputError));
  return kExitStopped;
}

bool parseCliFormat(std::string_view name, CliFormat& out) {
  if (name == "tsv")
    out = CliFormat::Tsv;
  else if (name == "json")
    out = CliFormat::Json;
  else
    return false;
  return true;
}

void setCliFormat(CliFormat chosen) { format = chosen; }

CliFormat cliFormat() { return format; }

void setCliHostPaths(bool shown) { hostPaths = shown; }

const char* reportKind(std::uint16_t code) {
  if (reportIsVirusFind(code)) return "virus";
  switch (code) {
    case kReportFileMissing:
    case kReportDirectoryMissing: return "missing";
    case kReportNewFile:
    case kReportNewDirectory: return "new";
    case kReportExcluded: return "excluded";
    default: break;
  }
  if (reportNamesSystemArea(code)) return "system-area";
  return "change";
}

void printJsonLine(const nlohmann::ordered_json& object) {
  // Replacing what is not UTF-8 keeps dump() from throwing on a host path.
  writeLine(object.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace));
}

const char* changeClass(std::uint16_t code) {
  // By the text of the classification, which several codes share.
  static const struct {
    const char* text;
    const char* name;
  } kClasses[] = {
      {"Virus!?", "virus_suspected"},
      {"New date!", "new_date"},
      {"Time unchanged!", "time_unchanged"},
      {"New time.", "new_time"},
      {"Normal changes.", "normal"},
      {"New time entry.", "new_time_entry"},
      {"Attribute changed.", "attribute_changed"},
  };
  const std::string text = reportCodeText(static_cast<std::uint16_t>(code & ~kAreaFlags));
  for (const auto& entry : kClasses)
    if (text == entry.text) return entry.name;
  return "other";
}

void printResultLine(std::string_view ansiLine, std::size_t leftLength, std::uint16_t code, const char* kind) {
  leftLength = std::min(leftLength, ansiLine.size());
  const std::string left = ansiToUtf8(ansiLine.substr(0, leftLength));
  // The separating tab, if the line had room for it.
  const std::string right = leftLength < ansiLine.size() ? ansiToUtf8(ansiLine.substr(leftLength + 1)) : std::string();
  // The list of viruses names no files.
  const bool names = std::string_view(kind) != kKindSignature;
  const ResultPaths paths = names ? resultPaths(ansiLine.substr(0, leftLength), code) : ResultPaths{};
  if (format == CliFormat::Tsv) {
    std::string line = plainTextField(left);
    line += '\t';
    line += plainTextField(right);
    if (hostPaths) {
      line += '\t';
      line += plainTextField(paths.hostPath.value_or(""));
    }
    writeLine(line);
    return;
  }
  nlohmann::ordered_json object;
  object["path"] = left;
  object["text"] = right;
  object["code"] = code;
  object["kind"] = kind;
  const std::string_view kindName(kind);
  if (kindName == "change" || kindName == "system-area") object["class"] = changeClass(code);
  if (!names) {
    printJsonLine(object);
    return;
  }
  object["dos_path"] = paths.dosPath ? nlohmann::ordered_json(ansiToUtf8(*paths.dosPath)) : nlohmann::ordered_json();
  object["mark"] = paths.mark ? nlohmann::ordered_json(*paths.mark) : nlohmann::ordered_json();
  printJsonLineWithHostPath(object, paths.hostPath);
}

void printJsonLineWithHostPath(const nlohmann::ordered_json& object, const std::optional<std::string>& hostPath) {
  // The host path keeps every byte, which a JSON string of nlohmann's
  // cannot hold: it is written as a literal of its own, last.
  std::string text = object.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
  text.pop_back();
  if (!object.empty()) text += ',';
  text += "\"host_path\":";
  text += hostPath ? jsonHostPathLiteral(*hostPath) : std::string("null");
  text += '}';
  writeLine(text);
}
