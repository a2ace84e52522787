// Fuzz target of the list syntax of the settings file: any bytes as the
// value of "Masks". The shell's mask table and the shared one that
// zekwin-cli builds (with every entry or only the selected ones) hold the
// masks that the list rules give (checked against a reading of the rules
// written here), both front ends read the same value, "any mask selected"
// sees every "(", and a list loaded into a list box, saved and loaded again
// is the same list: nothing is lost.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "ansi.h"
#include "fuzz_support.h"
#include "kernel.h"
#include "main_dialog.h"
#include "program.h"
#include "resources.h"
#include "settings.h"
#include "settings_file.h"
#include "shell_state.h"
#include "testdriver.h"
#include "virus_engine.h"
#include "win.h"

namespace {

struct Entry {
  std::string text;
  bool selected;
  bool operator==(const Entry&) const = default;
};

// Entries separated by spaces; one that begins with "(" is selected and
// loses it, and one ")" at its end.
std::vector<Entry> entriesOf(std::string_view value) {
  std::vector<Entry> entries;
  std::size_t pos = 0;
  for (;;) {
    pos = value.find_first_not_of(' ', pos);
    if (pos == std::string_view::npos) return entries;
    std::size_t end = value.find(' ', pos);
    if (end == std::string_view::npos) end = value.size();
    std::string_view text = value.substr(pos, end - pos);
    const bool selected = text.front() == '(';
    if (selected) {
      text.remove_prefix(1);
      if (!text.empty() && text.back() == ')') text.remove_suffix(1);
    }
    entries.push_back({std::string(text), selected});
    pos = end;
  }
}

// The mask table: the selected entries shorter than 12 characters (all of
// them with `allSelected`), at most 50. An entry left empty when its
// parentheses went takes no slot, since an empty slot ends the table.
std::vector<std::uint8_t> maskTableOf(const std::vector<Entry>& entries, bool allSelected) {
  std::vector<std::uint8_t> table(kMaskTableBytes, 0);
  std::size_t slot = 0;
  for (const Entry& e : entries) {
    if (slot == kMaskTableSlots) break;
    if (!(e.selected || allSelected) || e.text.size() >= kMaskSlotBytes || e.text.empty()) continue;
    std::memcpy(table.data() + slot * kMaskSlotBytes, e.text.data(), e.text.size());
    ++slot;
  }
  return table;
}

// The value of "Masks" as the profile functions give it, or none when it is
// longer than the largest value a reader takes.
std::string readMasks(std::size_t largest, bool& fits) {
  std::vector<char> buffer(70000, '\0');
  const int length = GetPrivateProfileString(kSettingsSection, kMasksKey, kDefaultMasks, buffer.data(),
                                             static_cast<int>(buffer.size()), kSettingsFile);
  fits = static_cast<std::size_t>(length) + 1 < largest;
  return std::string(buffer.data(), static_cast<std::size_t>(length));
}

// The program once, up to its message loop, with the main dialog whose list
// box takes the lists.
HWND mainDialog() {
  static const HWND dialog = [] {
    fuzzPrefix().makeDir("WINDOWS");
    fuzzPrefix().makeDir("ZEKWIN");
    static WinTestSession session;
    resetShell();
    const HINSTANCE instance = winRegisterInstance(&zekwinResources());
    require(startProgram(instance, 0) && shell.mainDialog != 0, "the program does not start");
    winTestPump();
    return shell.mainDialog;
  }();
  return dialog;
}

std::vector<Entry> listBoxEntries(HWND dialog) {
  std::vector<Entry> entries;
  const LRESULT count = SendDlgItemMessage(dialog, kIdDriveList, LB_GETCOUNT, 0, 0);
  for (LRESULT i = 0; i < count; ++i) {
    const LRESULT length = SendDlgItemMessage(dialog, kIdDriveList, LB_GETTEXTLEN, static_cast<WPARAM>(i), 0);
    require(length >= 0, "a list entry cannot be read");
    std::string text(static_cast<std::size_t>(length) + 1, '\0');
    SendDlgItemMessage(dialog, kIdDriveList, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text.data()));
    text.resize(static_cast<std::size_t>(length));
    entries.push_back({text, SendDlgItemMessage(dialog, kIdDriveList, LB_GETSEL, static_cast<WPARAM>(i), 0) > 0});
  }
  return entries;
}

std::vector<Entry> loadMaskList(HWND dialog) {
  SendDlgItemMessage(dialog, kIdDriveList, LB_RESETCONTENT, 0, 0);
  loadList(dialog, kIdDriveList, kMasksKey, kDefaultMasks, TRUE);
  return listBoxEntries(dialog);
}

}  // namespace

extern "C" void zekFuzzSeeds(std::vector<std::vector<std::uint8_t>>& seeds) {
  const auto add = [&](std::string_view s) { seeds.emplace_back(s.begin(), s.end()); };
  add(kDefaultMasks);
  add("(*.EXE)) (*.COM *.BAT)   *.TOOLONGNAME (*.ELEVENCHARS) () ( ) (()) \xC4*.\xD6");
  add("\"(*.EXE) *.COM\"");
  std::string many;
  for (int i = 0; i < 60; ++i) many += "(*.E" + std::to_string(i) + ") ";
  add(many);
  std::string longList;
  while (longList.size() < 40000) longList += "(*.LONGLISTENTRY) *.X ";
  add(longList);
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // A value on one line of the file: line breaks and NULs cannot stand in it.
  std::string value;
  for (std::size_t i = 0; i < size; ++i)
    if (data[i] != '\r' && data[i] != '\n' && data[i] != '\0') value += static_cast<char>(data[i]);
  const HWND dialog = mainDialog();
  fuzzPrefix().writeFile("WINDOWS/ZEKWIN.INI", "[ZEKWIN]\r\nMasks=" + value + "\r\n");

  // The shell and zekwin-cli read a list value up to 65534 characters;
  // longer ones count as empty.
  bool shellFits = false;
  const std::string read = readMasks(kListReadLastSize, shellFits);
  const std::vector<Entry> entries = entriesOf(shellFits ? read : std::string());

  char shellTable[kMaskTableBytes] = {};
  fillMaskTable(shellTable);
  require(std::memcmp(shellTable, maskTableOf(entries, false).data(), kMaskTableBytes) == 0,
          "the shell's mask table differs from the list");
  require(static_cast<bool>(anyMaskSelected()) == (shellFits && read.find('(') != std::string::npos),
          "any mask selected answers otherwise");

  const std::vector<Entry> cliEntries = entriesOf(shellFits ? read : std::string());
  std::uint8_t cliTable[kMaskTableBytes];
  for (bool all : {false, true}) {
    const std::vector<std::uint8_t> expected = maskTableOf(cliEntries, all);
    const std::size_t count = fillMaskTableFromList(shellFits ? read : std::string(), all, cliTable);
    require(std::memcmp(cliTable, expected.data(), kMaskTableBytes) == 0, "the shared mask table differs");
    std::size_t slots = 0;
    while (slots < kMaskTableSlots && expected[slots * kMaskSlotBytes] != 0) ++slots;
    require(count == slots, "the shared mask table counts its masks otherwise");
  }
  const LockedLocalBlock shared = readListValue(kMasksKey, kDefaultMasks, kMaskReadMessages, [](std::uint16_t) {
    require(false, "reading Masks showed a message");
  });
  require(std::string(shared ? shared.data() : "") == (shellFits ? read : std::string()),
          "the shared reader reads another Masks value");

  // Load, save, load: the same entries. A saved value is read back trimmed
  // and without enclosing quotes, as every profile value is; entries with
  // quotes or control blanks (which no dialog lets a user type) could lose
  // them at the value's ends, so the round trip leaves such lists out.
  if (value.size() < 2048 && value.find_first_of(std::string_view("\"'\t\v\f", 5)) == std::string::npos) {
    const std::vector<Entry> first = loadMaskList(dialog);
    saveList(dialog, kIdDriveList, kMasksKey);
    const std::vector<Entry> second = loadMaskList(dialog);
    require(first == second, "a list saved and loaded again has changed");
  }
  return 0;
}
