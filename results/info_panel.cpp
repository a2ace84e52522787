// The information panels: INFO with the recorded and the present state of
// an entry, VIRINFO with the notes on a virus.
#include <array>
#include <cstring>
#include <string>

#include "action_scope.h"
#include "engine_protocol.h"
#include "info_format.h"
#include "kernel.h"
#include "program_services.h"
#include "results_actions.h"
#include "results_entries.h"
#include "results_window.h"
#include "virus_id_readers.h"
#include "winuser.h"

namespace {

// State of the one information panel. The two flags tell which rows of INFO are visible; applyRow
// updates them and grayPair reads them. `fill`, when set, takes the place of fillInfoRecord.
struct PanelState {
  std::int16_t oldRowShown = 1;
  std::int16_t newRowShown = 1;
  bool changesKind = false;  // INFO (fixed when the panel was made), else VIRINFO
  DLGPROC procInstance = nullptr;
  InfoPanelFill fill = nullptr;
};
PanelState panel;

// The controls of one row, the label first.
constexpr std::array<int, 10> kOldRow = {kIdInfoOldLabel,  kIdInfoOldSize,      kIdInfoOldBytes,    kIdInfoOldDate,
                                         kIdInfoOldTime,   kIdInfoOldAttribute, kIdInfoOldReadOnly, kIdInfoOldHidden,
                                         kIdInfoOldSystem, kIdInfoOldArchive};
// Must keep the order of kOldRow: both rows are addressed by position, and positions 6 to 9 are
// read-only, hidden, system and archive, as in the bit tables.
constexpr std::array<int, 10> kNewRow = {kIdInfoNewLabel,  kIdInfoNewSize,      kIdInfoNewBytes,    kIdInfoNewDate,
                                         kIdInfoNewTime,   kIdInfoNewAttribute, kIdInfoNewReadOnly, kIdInfoNewHidden,
                                         kIdInfoNewSystem, kIdInfoNewArchive};

struct EntryState {
  std::uint8_t attribute;
  std::uint16_t time;
  std::uint16_t date;
  std::uint32_t size;
  bool present;
};

// Decodes one state of a comparison record: attribute, time, date and size in nine bytes, low byte
// first, so the size bytes 10 27 00 00 (hex) read 10000. A state counts as present when one of its
// bytes is not zero; kComparisonRecordedOffset serves as the length to test.
EntryState stateAt(const unsigned char* record, std::size_t offset) {
  const unsigned char* p = record + offset;
  EntryState state{};
  state.attribute = p[0];
  state.time = static_cast<std::uint16_t>(p[1] | p[2] << 8);
  state.date = static_cast<std::uint16_t>(p[3] | p[4] << 8);
  state.size = static_cast<std::uint32_t>(p[5]) | static_cast<std::uint32_t>(p[6]) << 8 |
               static_cast<std::uint32_t>(p[7]) << 16 | static_cast<std::uint32_t>(p[8]) << 24;
  state.present = false;
  for (std::size_t i = 0; i < kComparisonRecordedOffset; ++i) state.present = state.present || p[i] != 0;
  return state;
}

// Shows or hides a row only when its presence changed since the last fill.
void applyRow(HWND dialog, std::int16_t& shown, bool present, const std::array<int, 10>& row) {
  const std::int16_t now = present ? 1 : 0;
  if (now == shown) return;
  shown = now;
  // The label stays visible and is only grayed; the other nine controls disappear.
  EnableWindow(GetDlgItem(dialog, row[0]), present ? TRUE : FALSE);
  for (std::size_t i = 1; i < row.size(); ++i) ShowWindow(GetDlgItem(dialog, row[i]), present ? SW_SHOWNA : SW_HIDE);
}

// Writes the texts of one row, also for an absent state, whose controls applyRow hides. `text`
// needs kFieldTextSize bytes and is reused for each field. Positions 2 and 5 are captions and keep
// their text.
void writeState(HWND dialog, const EntryState& state, const std::array<int, 10>& row, char* text) {
  *digitField(text, text + kFieldTextSize - 1, state.size, 9, ' ') = '\0';
  SetDlgItemText(dialog, row[1], text);
  // Packed DOS date: 7 bits of years since 1980, 4 of month, 5 of day. 0x1CA3 is 14, 5, 3: 3 May
  // 1994.
  dateText(text, kFieldTextSize, (state.date >> 9) + 1980, (state.date >> 5) & 0x0F, state.date & 0x1F);
  SetDlgItemText(dialog, row[3], text);
  // Packed DOS time, the seconds in steps of two: 0x68AF is 13, 5, 15 and shows 13:05:30.
  timeText(text, kFieldTextSize, state.time >> 11, (state.time >> 5) & 0x3F, (state.time & 0x1F) * 2);
  SetDlgItemText(dialog, row[4], text);
  constexpr std::array<std::pair<std::uint8_t, const char*>, 4> kLetters = {
      {{0x01, "R"}, {0x02, "H"}, {0x04, "S"}, {0x20, "A"}}};
  for (std::size_t i = 0; i < kLetters.size(); ++i)
    SetDlgItemText(dialog, row[6 + i], (state.attribute & kLetters[i].first) != 0 ? kLetters[i].second : "-");
}

// The old control is grayed when the new row is shown and the field is the
// same, the new one likewise with the old row.
void grayPair(HWND dialog, int oldId, int newId, bool equal) {
  // Equality counts only while the other row is shown. A new empty file with no old state has size
  // 0 on both sides, yet its size stays enabled.
  EnableWindow(GetDlgItem(dialog, oldId), panel.newRowShown != 0 && equal ? FALSE : TRUE);
  EnableWindow(GetDlgItem(dialog, newId), panel.oldRowShown != 0 && equal ? FALSE : TRUE);
}

// The entry name of a changes-mode line: a first "{", "(" or "<" skipped,
// cut at the first tab, a last "}", ")" or ">" dropped.
void entryNameOfLine(char* line) {
  char* start = line;
  if (*start == '{' || *start == '(' || *start == '<') ++start;
  char* end = std::strchr(start, '\t');
  if (end == nullptr) end = start + std::strlen(start);
  if (end > start && (end[-1] == '}' || end[-1] == ')' || end[-1] == '>')) --end;
  *end = '\0';
  // The ranges overlap when a bracket was skipped, hence memmove; the extra byte is the
  // terminator. "(A.EXE)", a tab and more text become "A.EXE".
  std::memmove(line, start, static_cast<std::size_t>(end - start) + 1);
}

// Puts the entry's name in the title and starts the engine's query; the rows are filled only when
// a record reaches fillInfoPanel. Shortens `line` in place. Without a control file the title is
// all that changes.
void showChangesInfo(HWND infoPanel, char* line) {
  entryNameOfLine(line);
  SetWindowText(infoPanel, line);
  const char* control = currentControlFile();
  if (control == nullptr) return;
  std::array<char, kMaskTableBytes> emptyMasks{};
  progressCallback(nullptr, 0, 1);
  callChangeEngine(kChangeInfo, control, line, emptyMasks.data());
  progressCallback(nullptr, 1, 1);
}

// The virus name is what follows the tabs of the line. With no tab, or when the lookup fails, the
// panel keeps its title and notes.
void showVirusInfo(HWND infoPanel, const char* line) {
  const char* tab = std::strchr(line, '\t');
  if (tab == nullptr) return;
  const char* name = tab;
  while (*name == '\t') ++name;
  progressCallback(nullptr, 0, 1);
  std::string notes;
  if (lookupVirusNotes(virusIdFilePath(), name, notes)) {
    SetDlgItemText(infoPanel, kIdVirusNotes, notes.c_str());
    SetWindowText(infoPanel, name);
  }
  progressCallback(nullptr, 1, 1);
}

bool makePanel(HWND window, bool changes) {
  // Made once and kept for later panels, until releaseInfoPanel frees it.
  if (panel.procInstance == nullptr) panel.procInstance = MakeProcInstance(&INFOPROC, results.instance);
  panel.changesKind = changes;
  results.infoPanel =
      CreateDialog(results.instance, changes ? kInfoResource : kVirusInfoResource, window, panel.procInstance);
  return results.infoPanel != 0;
}

}  // namespace

// Opens or reuses the panel for one line of the results list. A negative index, such as a list
// box's answer for no selection, does nothing.
void showInfoForEntry(HWND window, int index) {
  if (index < 0) return;
  char* line = static_cast<char*>(allocWorkBuffer(kLineBuffer));
  if (line == nullptr) return;
  const bool changes = results.titleId == kResultsChanges;
  // In changes mode a line with "[" in its first or second place, or "<" in its second, gets no
  // panel. A "<" in first place alone passes, and entryNameOfLine strips it.
  const bool shows = readListLine(GetDlgItem(window, kIdResultsList), index, line, kLineBuffer) &&
                     !(changes && (line[0] == '[' || line[1] == '[' || line[1] == '<'));
  if (shows) {
    // A panel of the other kind (a run of another mode went into the
    // window) makes way for one that fits.
    if (results.infoPanel != 0 && panel.changesKind != changes) DestroyWindow(results.infoPanel);
    // DestroyWindow sends WM_DESTROY before it returns, and INFOPROC clears results.infoPanel
    // there, so a panel just destroyed is replaced here.
    if (results.infoPanel == 0 && !makePanel(window, changes)) {
      showMessage(kMsgInfoPanelFailed);
    } else {
      // The engine's query runs under the hourglass: the window takes no
      // input meanwhile.
      ActionScope scope(window);
      if (changes)
        showChangesInfo(results.infoPanel, line);
      else
        showVirusInfo(results.infoPanel, line);
    }
  }
  freeWorkBuffer(line);
  // The results window active again, its list focused: a new panel took
  // the activation, and so may a late report of an earlier one.
  activateResultsList(window);
}

// Fills INFO from a comparison record. Does nothing without a panel or when the panel is VIRINFO,
// which has none of these controls.
void fillInfoRecord(HWND infoPanel, const char* recordText) {
  if (infoPanel == 0 || !panel.changesKind) return;
  char* text = static_cast<char*>(allocWorkBuffer(kFieldTextSize));
  if (text == nullptr) return;
  const auto* record = reinterpret_cast<const unsigned char*>(recordText);
  const EntryState now = stateAt(record, kComparisonNowOffset);
  const EntryState before = stateAt(record, kComparisonRecordedOffset);
  // Both rows are settled before the grayPair calls below, which read the flags set here.
  applyRow(infoPanel, panel.oldRowShown, before.present, kOldRow);
  applyRow(infoPanel, panel.newRowShown, now.present, kNewRow);
  writeState(infoPanel, before, kOldRow, text);
  writeState(infoPanel, now, kNewRow, text);
  freeWorkBuffer(text);

  const bool sizeEqual = before.size == now.size;
  grayPair(infoPanel, kIdInfoOldSize, kIdInfoNewSize, sizeEqual);
  grayPair(infoPanel, kIdInfoOldBytes, kIdInfoNewBytes, sizeEqual);
  grayPair(infoPanel, kIdInfoOldDate, kIdInfoNewDate, before.date == now.date);
  grayPair(infoPanel, kIdInfoOldTime, kIdInfoNewTime, before.time == now.time);
  // The caption compares the whole byte, the letters one bit each: 0x21 against 0x20 grays H, S
  // and A but leaves the caption and R enabled.
  grayPair(infoPanel, kIdInfoOldAttribute, kIdInfoNewAttribute, before.attribute == now.attribute);
  constexpr std::array<std::uint8_t, 4> kBits = {0x01, 0x02, 0x04, 0x20};
  for (std::size_t i = 0; i < kBits.size(); ++i)
    grayPair(infoPanel, kOldRow[6 + i], kNewRow[6 + i], ((before.attribute ^ now.attribute) & kBits[i]) == 0);
}

// A null `fill` brings back fillInfoRecord.
void setInfoPanelFill(InfoPanelFill fill) { panel.fill = fill; }

// A replacement fill gets the panel handle unchecked, so it must cope with 0 when no panel is
// open.
void fillInfoPanel(const char* record) {
  if (panel.fill != nullptr)
    panel.fill(results.infoPanel, record);
  else
    fillInfoRecord(results.infoPanel, record);
}

BOOL INFOPROC(HWND dialog, UINT message, WPARAM, LPARAM) {
  switch (message) {
    case WM_INITDIALOG:
      // The flags describe the controls of one window. If the last panel's row was hidden, a stale
      // 0 would make applyRow skip an absent row in this one.
      panel.oldRowShown = 1;
      panel.newRowShown = 1;
      return TRUE;
    // The panel is modeless, so it ends with DestroyWindow and not EndDialog.
    case WM_CLOSE: DestroyWindow(dialog); return TRUE;
    case WM_DESTROY:
      // Compared first, so that the end of another panel does not clear the handle of the current
      // one.
      if (results.infoPanel == dialog) results.infoPanel = 0;
      if (results.window != 0) postSelectionRefresh(results.window);
      return FALSE;
    default: return FALSE;
  }
}

// Call only once the panel is destroyed: its window calls INFOPROC through this instance. A second
// call does nothing, and makePanel makes a new instance when needed.
void releaseInfoPanel() {
  if (panel.procInstance != nullptr) FreeProcInstance(panel.procInstance);
  panel.procInstance = nullptr;
}

// Also drops a replacement fill and forgets the proc instance without freeing it, so
// releaseInfoPanel comes first if one is held.
void resetInfoPanelState() { panel = PanelState{}; }
