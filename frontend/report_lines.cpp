/*
 * Turns one engine report at a time into a results line. The report code picks the branch that
 * fills the left column from the text and the right column mostly from the string table, and the
 * display options then decide whether the line is kept. Successive reports are tied together
 * through the caller's ReportLineState, so they must arrive in order and with the same state
 * object.
 */
#include "report_lines.h"

#include <string_view>

#include "ansi.h"
#include "resources.h"

namespace {

std::string bracketed(std::string_view open, std::string_view text, std::string_view close) {
  std::string out(open);
  out += text;
  out += close;
  return out;
}

// "<[", text, "]>"; only the outer pair when the text has its own "[".
std::string bracketedDirectory(char open, std::string_view text, char close) {
  // With "<" and ">" both "DATA" and "[DATA]" come out as "<[DATA]>".
  if (!text.empty() && text[0] == '[') return bracketed({&open, 1}, text, {&close, 1});
  return bracketed(std::string{open, '['}, text, std::string{']', close});
}

}  // namespace

std::string reportCodeText(std::uint16_t code) {
  std::string text = zekwinString(code);
  if (!text.empty()) return text;
  return std::to_string(code);
}

std::string systemAreaName(std::uint16_t stringId, const char* text) {
  std::string name = zekwinString(stringId);
  std::string out = "<<";
  // The length test keeps a bare root such as "C:\", three characters with its backslash, on the
  // drive branch.
  const std::string_view place(text);
  // A disk image inside an archive is named by its directory and a
  // backslash ("Z:\GAMES\DISK1.IMA\"); a drive by its letter alone.
  if (place.size() > 3 && place.back() == '\\') {
    out += place;
  } else {
    out += text[0];
    out += ":\\";
  }
  // substr throws when its start lies past the end, so a string too short to have a third
  // character adds nothing.
  if (name.size() > 2) out += std::string_view(name).substr(2);
  return out;
}

ReportOutcome buildReportLine(ReportLineState& state, const char* text, std::uint16_t code,
                              const ReportDisplayOptions& options, char* line, std::size_t* leftLength) {
  line[0] = '\0';
  if (text == nullptr) text = "";
  // This return comes before the pending name is taken, so a waiting name stays for the report
  // after the record.
  if (code == kReportComparisonRecord) return ReportOutcome::Record;
  if (code == kReportVirusName) {
    ansiCopy(state.pending, sizeof state.pending, text);
    state.hasPending = true;
    return ReportOutcome::Pending;
  }
  // The name is copied out before the state is cleared, and the clearing does not depend on the
  // branch taken below, so an unused name cannot turn up beside a later place.
  std::string pending = state.hasPending ? state.pending : "";
  state.hasPending = false;
  state.pending[0] = '\0';

  std::string_view view(text);
  std::string left, right;
  bool shown = true;
  const std::uint16_t flags = code & kAreaFlags;
  if ((code & ~kAreaFlags) == kReportInfectedPlace) {
    // A find: the place, and the virus name reported just before it.
    if (flags & (kAreaBootSector | kAreaPartitionSector)) {
      if (!view.empty())
        left = systemAreaName((flags & kAreaBootSector) ? kStringBootSector : kStringPartitionSector, text);
    } else if (flags & kAreaMainMemory) {
      left = zekwinString(kStringMainMemory);
    } else {
      left = text;
    }
    right = pending;
  } else if (code >= kReportFileMissing && code <= kReportNewDirectory) {
    switch (code) {
      case kReportFileMissing: left = bracketed("<", view, ">"); break;
      case kReportExcluded: left = bracketed("(", view, ")"); break;
      case kReportDirectoryMissing: left = bracketedDirectory('<', view, '>'); break;
      case kReportNewFile: left = bracketed("{", view, "}"); break;
      default: left = bracketedDirectory('{', view, '}'); break;
    }
    shown = code == kReportExcluded ? options.showExcludedFiles : options.showNormalChanges;
    // Brackets around an empty text would give "<>", which the empty test further down would let
    // through as a line.
    if (view.empty()) left.clear();
    right = reportCodeText(code);
  } else if (code > kReportChanged && code <= kReportChangedLast && flags != 0) {
    // A changed system area; the partition flag names the partition sector.
    std::uint16_t nameId = (flags & kAreaPartitionSector) ? kStringPartitionSector : kStringBootSector;
    if (view.size() >= 2 && view[1] == ':' && !(flags & kAreaMainMemory))
      left = systemAreaName(nameId, text);
    else if (flags & kAreaMainMemory)
      left = zekwinString(kStringMainMemory);
    else
      left = zekwinString(nameId);
    // The area bits are masked off so that the code numbers the string of the change itself.
    right = reportCodeText(static_cast<std::uint16_t>(code & ~kAreaFlags));
  } else {
    left = text;
    right = reportCodeText(code);
    shown = options.showNormalChanges || ((code & (kChangeDate | kChangeTime)) == 0 && code != kReportAttributeChanged);
  }
  if (!shown || left.empty()) return ReportOutcome::Dropped;

  char rightColumn[kRightColumnChars + 1];
  ansiCopy(rightColumn, sizeof rightColumn, right);
  std::size_t room = kResultsLineChars + 1;
  ansiCopy(line, room, left);
  // Measured before the tab goes in. A left column cut at 255 characters leaves no room for the
  // tab or the right column.
  if (leftLength != nullptr) *leftLength = std::string_view(line).size();
  ansiAppend(line, room, "\t");
  ansiAppend(line, room, rightColumn);
  return ReportOutcome::Line;
}
