// The shell with drives, files and the installed virus ID file, for the
// check runs: every engine call is recorded with the control file that the
// shell names at that moment, and the lines of the results window, the
// messages and the beeps can be read back.
#pragma once

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "busy_display.h"
#include "check_runs.h"
#include "engine_call.h"
#include "results_window.h"
#include "shell_fixture.h"

class RunsTest : public ShellTest {
 public:
  struct EngineCall {
    std::uint16_t command;
    std::string controlPath;
    std::string path;
    std::string currentControlFile;  // what the shell names at the call
    bool operator==(const EngineCall&) const = default;
  };

 protected:
  RunsTest() {
    setEngineCallObserver([this](std::uint16_t command, const char* control, const char* path) {
      if (command == 19) return;  // the hand-over of the virus ID file
      calls_.push_back(
          {command, control, path, runs.currentControlFile != nullptr ? runs.currentControlFile : "<none>"});
      percentAtCall_.push_back(busy.lastPercent);
    });
  }
  ~RunsTest() override { setEngineCallObserver({}); }

  void installVirusIds() {
    std::ifstream in(ZEK_DEFAULT_VNL, std::ios::binary);
    std::stringstream all;
    all << in.rdbuf();
    prefix().writeFile("ZEKWIN/DEFAULT.VNL", all.str());
  }
  // A drive of its own with the given files (relative host paths, content).
  std::string driveWith(char letter, const std::vector<std::pair<std::string, std::string>>& files) {
    const std::string dir = prefix().addDrive(letter);
    for (const auto& [name, content] : files) writeHostFile(dir + "/" + name, content);
    return dir;
  }
  static void writeHostFile(const std::string& path, const std::string& content) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream out(path, std::ios::binary);
    out << content;
  }
  // Advanced mode (by default with the bar display and no other option),
  // the drive list as given.
  void startAdvanced(const std::string& drives, const std::string& flags = "2") {
    writeSettings("[ZEKWIN]\r\nFlags=" + flags + "\r\nDrive=" + drives + "\r\n");
    start();
  }
  void pressStartCheck() {
    dispatchCommand(shell.mainDialog, kIdStartCheck, control(kIdStartCheck), BN_CLICKED);
    winTestPump();
  }

  // Adds an entry to the drive list and selects it.
  void addSelectedEntry(const char* entry) {
    const LRESULT index =
        SendDlgItemMessage(shell.mainDialog, kIdDriveList, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(entry));
    SendDlgItemMessage(shell.mainDialog, kIdDriveList, LB_SETSEL, TRUE, index);
    updateSelection(shell.mainDialog);
  }

  // Selects the first entry of the drive list that begins with `entry`, and
  // no other.
  void selectOnly(const char* entry) {
    SendDlgItemMessage(shell.mainDialog, kIdDriveList, LB_SETSEL, FALSE, -1);
    const LRESULT index = SendDlgItemMessage(shell.mainDialog, kIdDriveList, LB_FINDSTRING, static_cast<WPARAM>(-1),
                                             reinterpret_cast<LPARAM>(entry));
    ASSERT_GE(index, 0) << entry;
    SendDlgItemMessage(shell.mainDialog, kIdDriveList, LB_SETSEL, TRUE, index);
    updateSelection(shell.mainDialog);
  }

  std::vector<std::string> messages() {
    std::vector<std::string> texts;
    for (const auto& box : driver().messageBoxes()) texts.push_back(box.text);
    return texts;
  }
  // Answers the next `count` message boxes with OK.
  void answerOk(int count) {
    for (int i = 0; i < count; ++i) driver().answerMessageBox(IDOK);
  }
  std::vector<std::string> resultsLines() const {
    std::vector<std::string> lines;
    if (shell.resultsWindow == 0) return lines;
    const HWND list = GetDlgItem(shell.resultsWindow, kIdResultsList);
    WinListBoxInfo info;
    winGetListBoxInfo(list, &info);
    for (int i = 0; i < info.count; ++i) lines.push_back(winListBoxLine(list, i));
    return lines;
  }
  std::vector<std::uint16_t> commands() const {
    std::vector<std::uint16_t> out;
    for (const EngineCall& call : calls_) out.push_back(call.command);
    return out;
  }

  std::vector<EngineCall> calls_;
  std::vector<int> percentAtCall_;  // the bar's last drawn percentage at each call
};

// The texts of the closing messages.
inline const std::string kNoChangesText =
    "No changes found in selected files, that might have been caused by a virus infection.";
inline const std::string kInfectedText = "Infected files found, control file not written.";
inline const std::string kCancelledText = "Changes to your data were found during the examinations.\nCancelled.";
inline const std::string kSingleFileText =
    "No control file is kept for a single file: it was searched for viruses only. To record it, check its directory.";
inline const std::string kNoEntryCheckedText =
    "None of the selected entries could be checked: their paths are too long.";
inline const std::string kVnlUnreadableText = "Virus ID file (VNL) cannot be opened. Make sure the file exists.";
