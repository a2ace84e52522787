// A drive recorded in the control file, changed, and checked through the
// window program, so that the results window holds real findings of the
// change-detection engine; helpers to select lines, press the window's
// buttons, answer questions and check again.
#pragma once

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "busy_display.h"
#include "dialogs_fixture.h"
#include "disk_image.h"
#include "progress.h"
#include "results_actions.h"
#include "results_window.h"

class ActionsTest : public DialogsTest {
 protected:
  static constexpr const char* kShowAll = "26";     // advanced, normal changes, excluded files
  static constexpr const char* kShowNormal = "10";  // advanced, normal changes

  // D: with `files`, recorded by an update of D: alone (flags as given).
  std::string recordDrive(const std::vector<std::pair<std::string, std::string>>& files,
                          const std::string& flags = kShowAll) {
    installVirusIds();
    const std::string d = driveWith('D', files);
    startAdvanced("[-c-] ([-d-])", flags);
    choose(kMenuUpdate);
    EXPECT_TRUE(std::filesystem::exists(controlFileHostPath()));
    return d;
  }
  // D: with `files` on a disk image that gives its sectors, recorded by an
  // update of D: alone; then the boot sector changes on the image. Answers
  // the drive's host directory; `image` is the image's host path.
  std::string recordImageDriveWithChangedBoot(const std::vector<std::pair<std::string, std::string>>& files,
                                              std::string& image) {
    installVirusIds();
    const std::string d = driveWith('D', files);
    image = prefix().dir() + "/d.img";
    writeDiskImage(image, makeDiskImage('D'));
    prefix().addSectorSource('D', image);
    startAdvanced("[-c-] ([-d-])", kShowAll);
    choose(kMenuUpdate);
    std::string bytes = slurp(image);
    bytes[kDiskImageSector + 200] = static_cast<char>(bytes[kDiskImageSector + 200] ^ 0xFF);
    std::ofstream(image, std::ios::binary | std::ios::trunc) << bytes;
    return d;
  }
  std::string controlFileHostPath() { return prefix().driveC() + "/WINDOWS/DEFAULT.ZEK"; }

  // A file made longer with its old date and time: "Virus!?".
  static void grow(const std::string& path, const std::string& content) {
    const auto stamp = std::filesystem::last_write_time(path);
    writeHostFile(path, content);
    std::filesystem::last_write_time(path, stamp);
  }

  // Check for changes: the results window with the lines of the check.
  std::vector<std::string> check() {
    closeResults();
    calls_.clear();
    SendDlgItemMessage(shell.mainDialog, kIdDriveList, LB_SETSEL, FALSE, -1);
    updateSelection(shell.mainDialog);
    choose(kMenuCheckChanges);
    calls_.clear();
    return resultsLines();
  }
  // The message 312 of a check without findings is answered.
  std::vector<std::string> checkExpectingNothing() {
    answerOk(1);
    std::vector<std::string> lines = check();
    return lines;
  }
  void closeResults() {
    if (shell.resultsWindow != 0) SendMessage(shell.resultsWindow, WM_CLOSE, 0, 0);
    winTestPump();
  }

  HWND resultsList() const { return GetDlgItem(shell.resultsWindow, kIdResultsList); }
  int indexOf(const std::string& line) const {
    const std::vector<std::string> lines = resultsLines();
    const auto found = std::find(lines.begin(), lines.end(), line);
    return found == lines.end() ? -1 : static_cast<int>(found - lines.begin());
  }
  // Selects exactly these lines, as the user's clicks would, and lets the
  // refresh run.
  void selectLines(const std::vector<std::string>& lines) {
    SendMessage(resultsList(), LB_SETSEL, FALSE, -1);
    for (const std::string& line : lines) {
      const int index = indexOf(line);
      ASSERT_GE(index, 0) << line;
      SendMessage(resultsList(), LB_SETSEL, TRUE, index);
    }
    postSelectionRefresh(shell.resultsWindow);
    winTestPump();
  }
  // A button of the results window, pressed.
  void press(int id) {
    SendMessage(shell.resultsWindow, WM_COMMAND, static_cast<WPARAM>(id),
                MAKELONG(GetDlgItem(shell.resultsWindow, id), BN_CLICKED));
    winTestPump();
  }
  void answer(std::initializer_list<int> buttons) {
    for (const int button : buttons) driver().answerMessageBox(button);
  }
  static bool contains(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
  }
  std::vector<std::uint16_t> changeCommands() const {
    std::vector<std::uint16_t> out;
    for (const EngineCall& call : calls_) out.push_back(call.command);
    return out;
  }
  // Runs `work` with a clock that makes the busy window come up at once,
  // and presses its Cancel as soon as it is there.
  template <class Work>
  void cancelInBusyWindow(Work work) {
    setProgressClock([] {
      static std::int64_t now = 0;
      return now += 1000;
    });
    driver().onPump([] {
      if (shell.busyWindow == 0) return false;
      SendMessage(shell.busyWindow, WM_COMMAND, IDCANCEL, 0);
      return true;
    });
    work();
    setProgressClock(nullptr);
  }
  static std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
  }
  std::vector<EngineCall> callsOf(std::uint16_t command) const {
    std::vector<EngineCall> out;
    for (const EngineCall& call : calls_)
      if (call.command == command) out.push_back(call);
    return out;
  }
};
