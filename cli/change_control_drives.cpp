// The drives a control file records, for the check that takes its drives
// from there: one that has left the drive map is named before the engine
// runs, instead of a run full of DOS errors and sector alarms.
#include <memory>
#include <string>

#include "ansi.h"
#include "change_options.h"
#include "cli_paths.h"
#include "cli_session.h"
#include "control_file_reader.h"
#include "dos.h"

std::string recordedDrives(const std::string& controlFile) {
  const DosResult opened = dosOpen(controlFile.c_str(), kDosOpenRead);
  if (!opened) return {};
  const ControlFileIo io{dosRead, dosWrite, dosSeek};
  auto reader = std::make_unique<SectionReader>();
  readerStart(*reader, io, opened.value);
  std::string letters;
  for (ReaderStep step = readerLoad(*reader); step == ReaderStep::NewSection || step == ReaderStep::SameSection;
       step = readerLoad(*reader)) {
    const char letter = AnsiUpperChar(reader->sectionDrive[0]);
    if (step == ReaderStep::NewSection && letters.find(letter) == std::string::npos) letters += letter;
    if (reader->endOfFileSeen) break;
  }
  dosClose(opened.value);
  return letters;
}

bool controlFileDrivesMapped(const std::string& controlFile) {
  for (const char letter : recordedDrives(controlFile)) {
    if (letter >= 'A' && letter <= 'Z' && dosDriveExists(static_cast<std::uint8_t>(letter - 'A'))) continue;
    CliSession::showError(notInDriveMap(letter) + "; the control file " + ansiToUtf8(controlFile) + " records it");
    return false;
  }
  return true;
}
