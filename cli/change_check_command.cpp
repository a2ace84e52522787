// zekwin-cli check and info: the check for changes over the drives of the
// control file, and the old and new state of one entry.
#include <cstdio>
#include <cstring>
#include <string>

#include "ansi.h"
#include "change_engine.h"
#include "change_options.h"
#include "cli_command.h"
#include "cli_session.h"
#include "control_file_format.h"
#include "engine_callbacks.h"
#include "virus_engine.h"
#include "zekwin_ids.h"

namespace {

int runCheck(std::span<char*> args) {
  ChangeCommandLine line;
  if (!parseChangeCommandLine(args, kOptControl | kOptMode | kOptMasks | kOptDisplay, 0, 1, "check", line))
    return kExitStopped;
  // The drives come from the control file; a PATH serves only to make a
  // missing one.
  const bool exists = controlFileExists(line.controlFile);
  if (!exists && line.paths.empty()) {
    CliSession::showError("control file " + ansiToUtf8(line.controlFile) +
                          " does not exist (give a PATH to make it, or see --control)");
    return kExitStopped;
  }
  std::uint8_t masks[kMaskTableBytes] = {};
  if (!exists && !changeMaskTable(line, masks)) return kExitStopped;
  const std::string path = exists ? std::string() : line.paths[0];

  CliSession session(line.settings.display);
  const std::uint16_t command = line.settings.completeCheck ? kChangeCheckWithValues : kChangeCheck;
  const bool stopped = changeEngineEntry(command, line.controlFile.c_str(), path.c_str(), masks) != 0 ||
                       session.cancelled();
  session.afterEngineCall();
  session.printLines();
  session.warnAboutLeftOut();
  if (!session.lines().empty()) return kExitFound;
  if (stopped) return kExitStopped;
  if (changeEngineLastRun().controlFileCreated)
    CliSession::showError("control file " + ansiToUtf8(line.controlFile) + " made for " + ansiToUtf8(path));
  else
    CliSession::showMessage(kMsgNoChanges);
  return kExitClean;
}

// One row of the information: size, date, time and attributes.
std::string stateRow(const std::uint8_t* half) {
  const std::uint8_t attribute = half[0];
  const std::uint16_t time = getU16(half + 1);
  const std::uint16_t date = getU16(half + 3);
  const std::uint32_t size = getU32(half + 5);
  char attributes[5] = {};
  std::size_t n = 0;
  if (attribute & 0x01) attributes[n++] = 'R';
  if (attribute & 0x02) attributes[n++] = 'H';
  if (attribute & 0x04) attributes[n++] = 'S';
  if (attribute & 0x20) attributes[n++] = 'A';
  char row[128];
  std::snprintf(row, sizeof row, "size %lu  date %04u-%02u-%02u  time %02u:%02u:%02u  attributes %s",
                static_cast<unsigned long>(size), 1980u + (date >> 9), (date >> 5) & 15u, date & 31u,
                static_cast<unsigned>(time >> 11), (time >> 5) & 63u, (time & 31u) * 2, n ? attributes : "-");
  return row;
}

bool allZero(const std::uint8_t* p, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i)
    if (p[i] != 0) return false;
  return true;
}

int runInfo(std::span<char*> args) {
  ChangeCommandLine line;
  if (!parseChangeCommandLine(args, kOptControl, 1, 1, "info", line)) return kExitStopped;
  if (!controlFileExists(line.controlFile)) {
    CliSession::showError("control file " + ansiToUtf8(line.controlFile) + " does not exist");
    return kExitStopped;
  }
  std::uint8_t block[kComparisonBlockSize] = {};
  bool answered = false;
  std::uint16_t result = 0;
  {
    CliSession session(line.settings.display);
    // The comparison record comes to the report callback.
    EngineCallbacks callbacks = engineCallbacks();
    callbacks.report = [&](const char* text, std::uint16_t code) -> std::uint16_t {
      if (code == kReportComparisonRecord) {
        std::memcpy(block, text, sizeof block);
        answered = true;
      }
      return 1;
    };
    setEngineCallbacks(callbacks);
    result = changeEngineEntry(kChangeInfo, line.controlFile.c_str(), line.paths[0].c_str(), nullptr);
  }
  if (result != 0 || !answered) return kExitStopped;
  std::printf("%s\n", ansiToUtf8(line.paths[0]).c_str());
  std::printf("  now:      %s\n", allZero(block, 9) ? "not on the disk (or a directory)" : stateRow(block).c_str());
  std::printf("  recorded: %s\n", allZero(block + 9, 9) ? "no record, or a directory" : stateRow(block + 9).c_str());
  std::fflush(stdout);
  return kExitClean;
}

}  // namespace

extern const CliCommand kChangeCheckCommand = {
    "check", "check [--control FILE] [--complete|--quick] [--normal] [--excluded] [PATH]", runCheck};
extern const CliCommand kChangeInfoCommand = {"info", "info [--control FILE] PATH", runInfo};
