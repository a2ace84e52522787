// The real program in Basic mode from its first start, as a user works it:
// "&Start...", a drive, the masks after a search of the drive, "&Start
// Check" and the drive's first control file; later the check for changes of
// the same drive; and Cancel in the busy window of a disk search, pressed
// through Qt's own input path, in the short mask dialog and (while the full
// one is modal) in its "&Search...". Pictures of the dialogs as the user
// sees them go to the screenshots folder.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "dos_test_prefix.h"
#include "zekwin_remote.h"

namespace {

bool isMainDialog(const ShownWindow& w) {
  return w.kind == "dialog" && hasLine(w, 120, "[-c-]") && !hasText(w, 122, "Which drive do you want to check?");
}
bool isDriveDialog(const ShownWindow& w) { return hasText(w, 122, "Which drive do you want to check?"); }
bool isShortMaskDialog(const ShownWindow& w) { return hasText(w, 101, "Which programs do you want to check?"); }
// The dialog once its disk search is done (it is disabled while it runs).
bool isReadyShortMaskDialog(const ShownWindow& w) { return isShortMaskDialog(w) && w.enabled && w.visible; }
bool isMaskDialog(const ShownWindow& w) {
  return w.kind == "dialog" && w.text == "Select programs to be checked" && !isShortMaskDialog(w);
}
bool isSearchBusy(const ShownWindow& w) { return hasText(w, 100, "Searching disk..."); }
bool isFileDialog(const ShownWindow& w) { return w.kind == "dialog" && w.text == "Search which drive?"; }
bool isMessage(const ShownWindow& w) { return w.kind == "messagebox"; }

int lineIndex(const ShownWindow& w, unsigned id, const std::string& text) {
  int index = 0;
  for (const auto& [lineId, line] : w.lines) {
    if (lineId != id) continue;
    if (line == text) return index;
    ++index;
  }
  return -1;
}

// A tree whose disk search takes a user's while: the window program
// surveys 100,000 directories in about twice the time the system's /usr
// takes, long after its busy window shows (half a second into the search).
// Made once for the suite and only ever read, so nothing else changes it
// under the search; a few programs of their own extensions lie in the last
// folders, so a search that ran to its end would add them to the masks.
class BigTree {
 public:
  static constexpr int kTops = 250;
  static constexpr int kPerTop = 400;

  BigTree() {
    // In memory where the machine has it (unless TMPDIR says otherwise):
    // the 100,000 folders are made and removed in a fraction of the time.
    const bool inMemory = std::getenv("TMPDIR") == nullptr && std::filesystem::is_directory("/dev/shm");
    const std::filesystem::path base =
        inMemory ? std::filesystem::path("/dev/shm") : std::filesystem::temp_directory_path();
    std::string pattern = (base / "zekwin-big-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) return;
    root_ = pattern;
    for (int top = 0; top < kTops; ++top) {
      const std::string folder = root_ + "/T" + std::to_string(top);
      if (mkdir(folder.c_str(), 0755) != 0) return;
      for (int sub = 0; sub < kPerTop; ++sub) {
        const std::string inner = folder + "/S" + std::to_string(sub);
        if (mkdir(inner.c_str(), 0755) != 0) return;
      }
    }
    for (const char* program : {"RUN.ZZ1", "RUN.ZZ2", "RUN.ZZ3"}) {
      const std::string path = root_ + "/T" + std::to_string(kTops - 1) + "/" + program;
      std::ofstream(path, std::ios::binary) << "a program";
      if (!std::filesystem::is_regular_file(path)) return;
    }
    made_ = true;
  }
  ~BigTree() {
    std::error_code ignored;
    if (!root_.empty()) std::filesystem::remove_all(root_, ignored);
  }
  bool made() const { return made_; }
  const std::string& root() const { return root_; }

 private:
  std::string root_;
  bool made_ = false;
};

class ZekwinBasicTest : public ::testing::Test {
 protected:
  static void TearDownTestSuite() { bigTree_.reset(); }

  ZekwinBasicTest() {
    std::filesystem::create_directories(ZEK_SCREENSHOT_DIR);
    drive_ = prefix_.addDrive('D');
    write(drive_ + "/TOOL.EXE", "a program");
    write(drive_ + "/LETTER.WRI", "a letter");
    write(drive_ + "/DOCS/NOTES.TXT", "notes");
  }
  static void write(const std::string& path, const std::string& bytes) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
  }
  // A drive whose disk search takes long enough for a user to press Cancel.
  void bigDrive(char letter) {
    if (bigTree_ == nullptr) bigTree_ = std::make_unique<BigTree>();  // made once, by the first test that needs it
    ASSERT_TRUE(bigTree_->made()) << bigTree_->root();
    prefix_.addDrive(letter, bigTree_->root());
  }
  std::string picture(const char* name) const { return std::string(ZEK_SCREENSHOT_DIR) + "/" + name; }
  void shoot(ZekwinProgram& program, unsigned hwnd, const char* name) {
    EXPECT_TRUE(program.ask("picture " + std::to_string(hwnd) + " " + picture(name)).empty());
    EXPECT_TRUE(std::filesystem::exists(picture(name))) << name;
  }
  // "&Start..." and the drive `line` chosen in the drive dialog.
  ShownWindow chooseDrive(ZekwinProgram& program, const ShownWindow& main, const std::string& line,
                          const char* pictureName = nullptr) {
    EXPECT_TRUE(program.ask("menu " + std::to_string(main.hwnd) + " 200").empty());
    ShownWindow drives;
    EXPECT_TRUE(program.waitFor(isDriveDialog, &drives));
    const int index = lineIndex(drives, 120, line);
    EXPECT_GE(index, 0) << line;
    program.ask("select " + std::to_string(drives.hwnd) + " 120 " + std::to_string(index));
    if (pictureName != nullptr) shoot(program, drives.hwnd, pictureName);
    program.ask("click " + std::to_string(drives.hwnd) + " 1");
    return drives;
  }
  void answerMessage(ZekwinProgram& program, const std::string& text) {
    ShownWindow box;
    ASSERT_TRUE(program.waitFor(isMessage, &box));
    EXPECT_EQ(box.messages, std::vector<std::string>{text});
    program.ask("click " + std::to_string(box.hwnd) + " 1");
  }

  static inline std::unique_ptr<BigTree> bigTree_;
  DosTestPrefix prefix_;
  std::string drive_;
};

const std::string kNoChanges = "No changes found in selected files, that might have been caused by a virus infection.";

TEST_F(ZekwinBasicTest, FirstStartChoosesADriveAndItsMasksThenChecksItLater) {
  ZekwinProgram program(prefix_.dir());
  ASSERT_TRUE(program.started());
  ShownWindow main;
  ASSERT_TRUE(program.waitFor(isMainDialog, &main));
  EXPECT_TRUE(main.visible);

  chooseDrive(program, main, "[-d-]", "zekwin_laufwerk.png");
  // No control file on D: the short mask dialog, after a search of D.
  ShownWindow masks;
  ASSERT_TRUE(program.waitFor(isReadyShortMaskDialog, &masks));
  EXPECT_GE(lineIndex(masks, 145, "*.WRI"), 0);
  EXPECT_GE(lineIndex(masks, 145, "*.TXT"), 0);
  EXPECT_GE(lineIndex(masks, 145, "*.EXE"), 0);
  shoot(program, masks.hwnd, "zekwin_maskens.png");
  program.ask("click " + std::to_string(masks.hwnd) + " 147");
  // The first check: a search, then the drive's first control file.
  answerMessage(program, kNoChanges);
  EXPECT_TRUE(std::filesystem::is_regular_file(drive_ + "/DEFAULT.ZEK"));
  const std::string settings = prefix_.driveC() + "/WINDOWS/ZEKWIN.INI";
  ASSERT_TRUE(program.waitFor([&](const ShownWindow& w) { return w.hwnd == main.hwnd && w.enabled; }));

  // Later: D holds its control file, so the same choice checks it for
  // changes, without the mask dialog.
  const auto stamp = std::filesystem::last_write_time(drive_ + "/DEFAULT.ZEK");
  chooseDrive(program, main, "[-d-]");
  ShownWindow box;
  ASSERT_TRUE(program.waitFor(isMessage, &box));
  EXPECT_EQ(box.messages, std::vector<std::string>{kNoChanges});
  for (const ShownWindow& w : program.windows()) EXPECT_FALSE(isMaskDialog(w) || isShortMaskDialog(w));
  EXPECT_EQ(std::filesystem::last_write_time(drive_ + "/DEFAULT.ZEK"), stamp);  // checked, not written anew
  program.ask("click " + std::to_string(box.hwnd) + " 1");
  ASSERT_TRUE(program.waitFor([&](const ShownWindow& w) { return w.hwnd == main.hwnd && w.enabled; }));
  program.ask("close " + std::to_string(main.hwnd));
  EXPECT_EQ(program.waitForExit(), 0);
  // The masks chosen were kept.
  std::ifstream in(settings);
  std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(all.find("*.WRI"), std::string::npos);
}

TEST_F(ZekwinBasicTest, CancelDuringTheShortMaskDialogsSearchEndsWithoutARun) {
  ASSERT_NO_FATAL_FAILURE(bigDrive('E'));
  ZekwinProgram program(prefix_.dir());
  ASSERT_TRUE(program.started());
  ShownWindow main;
  ASSERT_TRUE(program.waitFor(isMainDialog, &main));
  chooseDrive(program, main, "[-e-]");
  ShownWindow busy;
  ASSERT_TRUE(program.waitFor(isSearchBusy, &busy));
  EXPECT_TRUE(program.ask("press " + std::to_string(busy.hwnd) + " 2").empty());
  // The search stops before it hands over any extension.
  ShownWindow masks;
  ASSERT_TRUE(program.waitFor(isReadyShortMaskDialog, &masks));
  EXPECT_EQ(masks.lines.size(), 10u);
  for (const ShownWindow& w : program.windows()) EXPECT_FALSE(isSearchBusy(w));
  program.ask("click " + std::to_string(masks.hwnd) + " 2");
  ASSERT_TRUE(program.waitFor([&](const ShownWindow& w) { return w.hwnd == main.hwnd && w.enabled; }));
  for (const ShownWindow& w : program.windows()) EXPECT_FALSE(isMessage(w));
  program.ask("close " + std::to_string(main.hwnd));
  EXPECT_EQ(program.waitForExit(), 0);
}

TEST_F(ZekwinBasicTest, CancelReachesTheBusyWindowWhileTheMaskDialogIsModal) {
  ASSERT_NO_FATAL_FAILURE(bigDrive('E'));
  prefix_.writeFile("WINDOWS/ZEKWIN.INI", "[ZEKWIN]\r\nFlags=3\r\nDrive=([-c-])\r\n");
  ZekwinProgram program(prefix_.dir());
  ASSERT_TRUE(program.started());
  ShownWindow main;
  ASSERT_TRUE(program.waitFor(isMainDialog, &main));
  program.ask("menu " + std::to_string(main.hwnd) + " 210");
  ShownWindow masks;
  ASSERT_TRUE(program.waitFor(isMaskDialog, &masks));
  shoot(program, masks.hwnd, "zekwin_masken.png");
  program.ask("click " + std::to_string(masks.hwnd) + " 146");
  ShownWindow picker;
  ASSERT_TRUE(program.waitFor(isFileDialog, &picker));
  program.ask("dblclick " + std::to_string(picker.hwnd) + " 107 " + std::to_string(lineIndex(picker, 107, "[-e-]")));
  ASSERT_TRUE(
      program.waitFor([&](const ShownWindow& w) { return w.hwnd == picker.hwnd && hasText(w, 104, "e:\\"); }, &picker));
  shoot(program, picker.hwnd, "zekwin_dirpik.png");
  program.ask("click " + std::to_string(picker.hwnd) + " 110");
  ShownWindow busy;
  ASSERT_TRUE(program.waitFor(isSearchBusy, &busy));
  // The mask dialog is disabled for the search; the busy window is not.
  for (const ShownWindow& w : program.windows()) {
    if (w.hwnd == masks.hwnd) {
      EXPECT_FALSE(w.enabled);
    }
    if (w.hwnd == busy.hwnd) {
      EXPECT_TRUE(w.enabled);
    }
  }
  EXPECT_TRUE(program.ask("press " + std::to_string(busy.hwnd) + " 2").empty());
  ASSERT_TRUE(program.waitFor([&](const ShownWindow& w) { return w.hwnd == masks.hwnd && w.enabled; }, &masks));
  for (const ShownWindow& w : program.windows()) EXPECT_FALSE(isSearchBusy(w));
  // A search that ran to its end would have added the extensions it found;
  // the stopped one adds none: the list holds the ten masks it started with.
  EXPECT_EQ(masks.lines.size(), 10u);
  program.ask("click " + std::to_string(masks.hwnd) + " 2");
  ASSERT_TRUE(program.waitFor([&](const ShownWindow& w) { return w.hwnd == main.hwnd && w.enabled; }));
  program.ask("close " + std::to_string(main.hwnd));
  EXPECT_EQ(program.waitForExit(), 0);
}

TEST_F(ZekwinBasicTest, TheControlFileDialogAsTheUserSeesIt) {
  prefix_.writeFile("WINDOWS/ZEKWIN.INI", "[ZEKWIN]\r\nFlags=3\r\nDrive=([-c-])\r\n");
  ZekwinProgram program(prefix_.dir());
  ASSERT_TRUE(program.started());
  ShownWindow main;
  ASSERT_TRUE(program.waitFor(isMainDialog, &main));
  program.ask("menu " + std::to_string(main.hwnd) + " 209");
  ShownWindow dialog;
  ASSERT_TRUE(program.waitFor(
      [](const ShownWindow& w) { return w.kind == "dialog" && w.text == "Specify control file"; }, &dialog));
  EXPECT_TRUE(hasText(dialog, 104, "Note:"));
  shoot(program, dialog.hwnd, "zekwin_kontrolldatei.png");
  program.ask("click " + std::to_string(dialog.hwnd) + " 2");
  ASSERT_TRUE(program.waitFor([&](const ShownWindow& w) { return w.hwnd == main.hwnd && w.enabled; }));
  program.ask("close " + std::to_string(main.hwnd));
  EXPECT_EQ(program.waitForExit(), 0);
}

}  // namespace
