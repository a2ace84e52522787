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

namespace {

CliFormat format = CliFormat::Tsv;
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
  for (std::size_t i = 0; i < utf8.size(); ++i) {
    const auto c = static_cast<unsigned char>(utf8[i]);
    if (c < 0x20 || c == 0x7F) {
      out += '?';
    } else if (c == 0xC2 && i + 1 < utf8.size() && static_cast<unsigned char>(utf8[i + 1]) >= 0x80 &&
               static_cast<unsigned char>(utf8[i + 1]) <= 0x9F) {
      out += '?';  // U+0080 to U+009F
      ++i;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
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
  if (name == "tsv") out = CliFormat::Tsv;
  else if (name == "json") out = CliFormat::Json;
  else return false;
  return true;
}

void setCliFormat(CliFormat chosen) { format = chosen; }

CliFormat cliFormat() { return format; }

const char* reportKind(std::uint16_t code) {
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
  writeLine(object.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace));
}

void printResultLine(std::string_view ansiLine, std::size_t leftLength, std::uint16_t code, const char* kind) {
  leftLength = std::min(leftLength, ansiLine.size());
  const std::string left = ansiToUtf8(ansiLine.substr(0, leftLength));
  // The separating tab, if the line had room for it.
  const std::string right = leftLength < ansiLine.size() ? ansiToUtf8(ansiLine.substr(leftLength + 1)) : std::string();
  if (format == CliFormat::Tsv) {
    writeLine(plainTextField(left) + "\t" + plainTextField(right));
    return;
  }
  nlohmann::ordered_json object;
  object["path"] = left;
  object["text"] = right;
  object["code"] = code;
  object["kind"] = kind;
  printJsonLine(object);
}
