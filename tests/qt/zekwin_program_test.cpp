// The real program zekwin, started on the offscreen display in a fresh
// prefix with a mapped drive, driven and inspected through its remote
// control (the window layer's own window information): Start Check of a
// drive holding the EICAR test file shows 302 and the results window with
// its line; Start Check of a clean drive writes the drive's control file
// and shows 312.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "../virus_search/eicar_test_file.h"
#include "dos_test_prefix.h"
#include "zekwin_remote.h"

namespace {

bool isMainDialog(const ShownWindow& w) { return w.kind == "dialog" && hasLine(w, 120, "[-c-]"); }

class ZekwinProgramTest : public ::testing::Test {
 protected:
  ZekwinProgramTest() {
    prefix_.makeDir("WINDOWS");
    // Advanced mode and the bar display; drive D selected.
    prefix_.writeFile("WINDOWS/ZEKWIN.INI", "[ZEKWIN]\r\nFlags=2\r\nDrive=[-c-] ([-d-])\r\n");
    drive_ = prefix_.addDrive('D');
  }
  void writeOnDrive(const std::string& name, const std::string& bytes) {
    std::ofstream(drive_ + "/" + name, std::ios::binary) << bytes;
  }
  // Starts the program and presses Start Check in its main dialog.
  void startCheck(ZekwinProgram& program) {
    ASSERT_TRUE(program.started());
    ASSERT_TRUE(program.waitFor(isMainDialog, &main_));
    EXPECT_TRUE(main_.visible);
    EXPECT_TRUE(hasLine(main_, 120, "[-d-]"));
    ASSERT_TRUE(program.ask("click " + std::to_string(main_.hwnd) + " 121").empty());
  }

  DosTestPrefix prefix_;
  std::string drive_;
  ShownWindow main_;
};

TEST_F(ZekwinProgramTest, StartCheckOfAnInfectedDriveShows302AndTheResultsWindow) {
  writeOnDrive("eicar.com", eicarTestFile());
  writeOnDrive("clean.com", "an ordinary program");
  ZekwinProgram program(prefix_.dir());
  startCheck(program);

  ShownWindow box;
  ASSERT_TRUE(program.waitFor([](const ShownWindow& w) { return w.kind == "messagebox"; }, &box));
  EXPECT_EQ(box.text, "ZEKwin");
  EXPECT_EQ(box.messages, std::vector<std::string>{"Infected files found, control file not written."});
  // Behind it: the results window with its one line, shown (the box keeps
  // it disabled while it is up); the main dialog disabled; no busy window
  // left.
  ShownWindow results;
  bool mainDisabled = false;
  int busyWindows = 0;
  for (const ShownWindow& w : program.windows()) {
    if (hasText(w, 101, "The following files are infected by a virus:")) results = w;
    if (w.hwnd == main_.hwnd) mainDisabled = !w.enabled;
    if (hasText(w, 100, "Searching for viruses...")) ++busyWindows;
  }
  ASSERT_NE(results.hwnd, 0u);
  EXPECT_TRUE(results.visible);
  EXPECT_EQ(results.lines, (std::vector<std::pair<unsigned, std::string>>{{100, "D:\\EICAR.COM\tEICAR-Test-File"}}));
  EXPECT_TRUE(mainDisabled);
  EXPECT_EQ(busyWindows, 0);
  EXPECT_FALSE(std::filesystem::exists(drive_ + "/DEFAULT.ZEK"));

  // The user answers OK and looks at the results window.
  ASSERT_TRUE(program.ask("click " + std::to_string(box.hwnd) + " 1").empty());
  ASSERT_TRUE(program.waitFor([&](const ShownWindow& w) { return w.hwnd == results.hwnd && w.enabled; }));
  for (const ShownWindow& w : program.windows()) {
    EXPECT_NE(w.kind, "messagebox");
    if (w.hwnd == main_.hwnd) {
      EXPECT_FALSE(w.enabled);  // until the results window closes
    }
  }
  std::filesystem::create_directories(ZEK_SCREENSHOT_DIR);
  const std::string picture = std::string(ZEK_SCREENSHOT_DIR) + "/zekwin_results_window.png";
  EXPECT_TRUE(program.ask("picture " + std::to_string(results.hwnd) + " " + picture).empty());
  EXPECT_TRUE(std::filesystem::exists(picture));

  // Closing the results window gives the main dialog back; closing that ends
  // the program normally.
  program.ask("close " + std::to_string(results.hwnd));
  ASSERT_TRUE(program.waitFor([this](const ShownWindow& w) { return w.hwnd == main_.hwnd && w.enabled; }));
  program.ask("close " + std::to_string(main_.hwnd));
  EXPECT_EQ(program.waitForExit(), 0);
}

TEST_F(ZekwinProgramTest, StartCheckOfACleanDriveWritesItsControlFileAndShows312) {
  writeOnDrive("clean.com", "an ordinary program");
  writeOnDrive("tool.exe", "another one");
  ZekwinProgram program(prefix_.dir());
  startCheck(program);

  ShownWindow box;
  ASSERT_TRUE(program.waitFor([](const ShownWindow& w) { return w.kind == "messagebox"; }, &box));
  EXPECT_EQ(box.messages, std::vector<std::string>{
                              "No changes found in selected files, that might have been caused by a virus infection."});
  EXPECT_TRUE(std::filesystem::is_regular_file(drive_ + "/DEFAULT.ZEK"));
  for (const ShownWindow& w : program.windows())
    EXPECT_FALSE(hasText(w, 101, "The following files have been changed:"));
  program.ask("click " + std::to_string(box.hwnd) + " 1");
  ASSERT_TRUE(program.waitFor([this](const ShownWindow& w) { return w.hwnd == main_.hwnd && w.enabled; }));

  // The second Start Check finds the control file: a check, and 312 again.
  program.ask("click " + std::to_string(main_.hwnd) + " 121");
  ASSERT_TRUE(program.waitFor([](const ShownWindow& w) { return w.kind == "messagebox"; }, &box));
  EXPECT_EQ(box.messages.size(), 1u);
  program.ask("click " + std::to_string(box.hwnd) + " 1");
  ASSERT_TRUE(program.waitFor([this](const ShownWindow& w) { return w.hwnd == main_.hwnd && w.enabled; }));
  program.ask("close " + std::to_string(main_.hwnd));
  EXPECT_EQ(program.waitForExit(), 0);
}

// A user's session with the findings: a check for changes, Info on the
// changed file, Bracket of its line, Save of the protocol, Print to a PDF
// file (read back with poppler's pdftotext, its first page turned into a
// PNG with pdftoppm), and the virus notes of a search's find.
TEST_F(ZekwinProgramTest, ActingOnTheFindingsOfACheck) {
  prefix_.makeDir("ZEKWIN");
  prefix_.writeFile("WINDOWS/WIN.INI", "[windows]\r\ndevice=Protocol,zekpdf,C:\\ZEKWIN\\PROTO.PDF\r\n");
  writeOnDrive("grow.com", "short");
  writeOnDrive("same.com", "unchanged");
  ZekwinProgram program(prefix_.dir());
  startCheck(program);
  // The first Start Check writes the drive's control file.
  ShownWindow box;
  ASSERT_TRUE(program.waitFor([](const ShownWindow& w) { return w.kind == "messagebox"; }, &box));
  program.ask("click " + std::to_string(box.hwnd) + " 1");
  ASSERT_TRUE(program.waitFor([this](const ShownWindow& w) { return w.hwnd == main_.hwnd && w.enabled; }));
  ASSERT_TRUE(std::filesystem::exists(drive_ + "/DEFAULT.ZEK"));

  // The file grows behind the program's back, its date kept.
  const auto stamp = std::filesystem::last_write_time(drive_ + "/grow.com");
  writeOnDrive("grow.com", "much longer than it was before");
  std::filesystem::last_write_time(drive_ + "/grow.com", stamp);
  program.ask("click " + std::to_string(main_.hwnd) + " 121");
  ShownWindow results;
  auto isResults = [](const ShownWindow& w) {
    return w.enabled && hasText(w, 101, "The following files have been changed:");
  };
  ASSERT_TRUE(program.waitFor(isResults, &results));
  EXPECT_EQ(results.lines, (std::vector<std::pair<unsigned, std::string>>{{100, "D:\\GROW.COM\tVirus!?"}}));
  const std::string window = std::to_string(results.hwnd);
  std::filesystem::create_directories(ZEK_SCREENSHOT_DIR);

  // Info: the panel with the recorded and the present size.
  program.ask("select " + window + " 100 0");
  program.ask("click " + window + " 111");
  ShownWindow panel;
  // (Filled while the engine answers: wait for the sizes.)
  ASSERT_TRUE(program.waitFor(
      [](const ShownWindow& w) {
        return w.kind == "dialog" && w.text == "D:\\GROW.COM" && hasText(w, 103, "       30");
      },
      &panel));
  EXPECT_TRUE(hasText(panel, 102, "        5"));
  EXPECT_TRUE(hasText(panel, 100, "Old:"));
  const std::string infoPicture = std::string(ZEK_SCREENSHOT_DIR) + "/zekwin_info_panel.png";
  EXPECT_TRUE(program.ask("picture " + std::to_string(panel.hwnd) + " " + infoPicture).empty());
  const std::string bothPicture = std::string(ZEK_SCREENSHOT_DIR) + "/zekwin_results_with_info.png";
  EXPECT_TRUE(program.ask("picture " + window + " " + bothPicture).empty());

  // WIN.INI edited in place, as an editor saves into the same file: the
  // next Info writes the dates with the new separator.
  auto newDate = [&] {
    for (const ShownWindow& w : program.windows())
      for (const auto& [id, value] : w.texts)
        if (w.hwnd == panel.hwnd && id == 107) return value;
    return std::string();
  };
  ASSERT_EQ(newDate().find('.'), std::string::npos) << newDate();
  {
    std::ofstream ini(prefix_.driveC() + "/WINDOWS/WIN.INI", std::ios::binary | std::ios::trunc);
    ini << "[windows]\r\ndevice=Protocol,zekpdf,C:\\ZEKWIN\\PROTO.PDF\r\n[intl]\r\nsDate=.\r\n";
  }
  for (int i = 0; i < 50 && newDate().find('.') == std::string::npos; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    program.ask("click " + window + " 111");
  }
  EXPECT_NE(newDate().find('.'), std::string::npos) << newDate();

  // Bracket: the line in parentheses, the entry excluded in the control file.
  program.ask("select " + window + " 100 0");
  program.ask("click " + window + " 107");
  ASSERT_TRUE(program.waitFor([&](const ShownWindow& w) {
    return w.hwnd == results.hwnd && w.enabled && hasLine(w, 100, "(D:\\GROW.COM)\tVirus!?");
  }));

  // Save as PROTO in the offered directory (the control file's).
  program.ask("menu " + window + " 216");
  ShownWindow picker;
  ASSERT_TRUE(
      program.waitFor([](const ShownWindow& w) { return w.kind == "dialog" && w.text == "Save File"; }, &picker));
  const std::string dirpikPicture = std::string(ZEK_SCREENSHOT_DIR) + "/zekwin_save_dirpik.png";
  program.ask("picture " + std::to_string(picker.hwnd) + " " + dirpikPicture);
  program.ask("type " + std::to_string(picker.hwnd) + " 102 PROTO");
  program.ask("click " + std::to_string(picker.hwnd) + " 110");
  const std::string saved = prefix_.driveC() + "/WINDOWS/PROTO.TXT";
  for (int i = 0; i < 200 && !std::filesystem::exists(saved); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  ASSERT_TRUE(program.waitFor([&](const ShownWindow& w) { return w.hwnd == results.hwnd && w.enabled; }));
  std::ifstream savedFile(saved, std::ios::binary);
  std::stringstream savedText;
  savedText << savedFile.rdbuf();
  EXPECT_EQ(savedText.str(), "(D:\\GROW.COM)\tVirus!?\r\n");

  // Print into the PDF file that WIN.INI's port names.
  program.ask("menu " + window + " 217");
  const std::string pdf = prefix_.driveC() + "/ZEKWIN/PROTO.PDF";
  for (int i = 0; i < 200 && !std::filesystem::exists(pdf); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  ASSERT_TRUE(program.waitFor([&](const ShownWindow& w) { return w.hwnd == results.hwnd && w.enabled; }));
  ASSERT_TRUE(std::filesystem::exists(pdf));
  const std::string text = std::string(ZEK_SCREENSHOT_DIR) + "/zekwin_protocol.txt";
  ASSERT_EQ(std::system(("pdftotext -layout '" + pdf + "' '" + text + "'").c_str()), 0);
  std::ifstream textFile(text);
  std::stringstream printed;
  printed << textFile.rdbuf();
  EXPECT_NE(printed.str().find("ZEKwin Info"), std::string::npos) << printed.str();
  EXPECT_NE(printed.str().find("(D:\\GROW.COM)"), std::string::npos) << printed.str();
  EXPECT_NE(printed.str().find("Virus!?"), std::string::npos) << printed.str();
  const std::string page = std::string(ZEK_SCREENSHOT_DIR) + "/zekwin_protocol_page";
  ASSERT_EQ(std::system(("pdftoppm -png -r 60 -f 1 -l 1 -singlefile '" + pdf + "' '" + page + "'").c_str()), 0);
  EXPECT_TRUE(std::filesystem::exists(page + ".png"));

  // A search of the drive with the EICAR test file on it: Info shows the
  // virus's notes.
  program.ask("close " + window);
  ASSERT_TRUE(program.waitFor([this](const ShownWindow& w) { return w.hwnd == main_.hwnd && w.enabled; }));
  writeOnDrive("eicar.com", eicarTestFile());
  program.ask("menu " + std::to_string(main_.hwnd) + " 204");
  ASSERT_TRUE(program.waitFor(
      [](const ShownWindow& w) { return w.enabled && hasText(w, 101, "The following files are infected by a virus:"); },
      &results));
  program.ask("select " + std::to_string(results.hwnd) + " 100 0");
  program.ask("click " + std::to_string(results.hwnd) + " 111");
  ASSERT_TRUE(
      program.waitFor([](const ShownWindow& w) { return w.kind == "dialog" && w.text == "EICAR-Test-File"; }, &panel));
  const std::string virusPicture = std::string(ZEK_SCREENSHOT_DIR) + "/zekwin_virinfo_panel.png";
  EXPECT_TRUE(program.ask("picture " + std::to_string(panel.hwnd) + " " + virusPicture).empty());
  program.ask("close " + std::to_string(results.hwnd));
  ASSERT_TRUE(program.waitFor([this](const ShownWindow& w) { return w.hwnd == main_.hwnd && w.enabled; }));
  program.ask("close " + std::to_string(main_.hwnd));
  EXPECT_EQ(program.waitForExit(), 0);
}

// A directory too deep for DOS paths is not searched, and the run says so
// after it ends (message 355 with the warning zekwin-cli shows), before the
// usual 312.
TEST_F(ZekwinProgramTest, ARunThatLeftOutDirectoriesTooDeepForDosSaysSo) {
  std::string deep = drive_;
  for (int level = 0; level < 33; ++level) deep += "/A";
  std::filesystem::create_directories(deep);
  std::ofstream(deep + "/X.COM") << "too deep";
  writeOnDrive("clean.com", "an ordinary program");
  ZekwinProgram program(prefix_.dir());
  startCheck(program);

  ShownWindow box;
  ASSERT_TRUE(program.waitFor([](const ShownWindow& w) { return w.kind == "messagebox"; }, &box));
  // The search and the update that follows it both came to it: named once.
  EXPECT_EQ(box.messages,
            std::vector<std::string>{"Not everything could be searched.\n"
                                     "1 directory is too deep for DOS paths and was not searched:\n  " +
                                     deep + "\nA deeper directory can be mapped as a drive of its own: a link in " +
                                     prefix_.dir() + "/dosdevices/ (for example d: -> the directory)."});
  std::filesystem::create_directories(ZEK_SCREENSHOT_DIR);
  const std::string picture = std::string(ZEK_SCREENSHOT_DIR) + "/zekwin_too_deep_message.png";
  EXPECT_TRUE(program.ask("picture " + std::to_string(box.hwnd) + " " + picture).empty());
  program.ask("click " + std::to_string(box.hwnd) + " 1");
  ShownWindow next;
  ASSERT_TRUE(
      program.waitFor([&](const ShownWindow& w) { return w.kind == "messagebox" && w.hwnd != box.hwnd; }, &next));
  EXPECT_EQ(next.messages,
            std::vector<std::string>{
                "No changes found in selected files, that might have been caused by a virus infection."});
  program.ask("click " + std::to_string(next.hwnd) + " 1");
  ASSERT_TRUE(program.waitFor([this](const ShownWindow& w) { return w.hwnd == main_.hwnd && w.enabled; }));
  program.ask("close " + std::to_string(main_.hwnd));
  EXPECT_EQ(program.waitForExit(), 0);
}

// A link of the drive map to a file that is neither an image nor an
// archive gives no drive: the program says so once it has started, and the
// drive list goes without it.
TEST_F(ZekwinProgramTest, ADriveLinkThatGivesNoDriveIsToldAtTheStart) {
  const std::string notes = prefix_.dir() + "/notes.txt";
  std::ofstream(notes) << "just some text, no disk image";
  std::filesystem::create_symlink(notes, prefix_.dir() + "/dosdevices/y:");
  ZekwinProgram program(prefix_.dir());
  ASSERT_TRUE(program.started());
  ShownWindow box;
  ASSERT_TRUE(program.waitFor([](const ShownWindow& w) { return w.kind == "messagebox"; }, &box));
  ASSERT_EQ(box.messages.size(), 1u);
  // The DOS layer's words, broken into lines that fit the screen.
  std::string joined;
  std::istringstream text(box.messages[0]);
  for (std::string line; std::getline(text, line);) {
    EXPECT_LE(line.size(), 80u) << line;
    if (line.rfind("  ", 0) == 0) {
      joined += line.substr(1);
    } else {
      joined += '\n';
      joined += line;
    }
  }
  EXPECT_EQ(
      joined,
      "\nSome links of the drive map give no drive and are not in the drive list:\nDrive y: is left out: " + notes +
          ": The image is too small to hold a FAT file system. Nor is it an archive or CD image "
          "that can be read.");
  std::filesystem::create_directories(ZEK_SCREENSHOT_DIR);
  const std::string picture = std::string(ZEK_SCREENSHOT_DIR) + "/zekwin_drive_link_left_out.png";
  EXPECT_TRUE(program.ask("picture " + std::to_string(box.hwnd) + " " + picture).empty());
  program.ask("click " + std::to_string(box.hwnd) + " 1");
  ASSERT_TRUE(program.waitFor([](const ShownWindow& w) { return isMainDialog(w) && w.enabled; }, &main_));
  EXPECT_TRUE(hasLine(main_, 120, "[-d-]"));
  EXPECT_FALSE(hasLine(main_, 120, "[-y-]"));
  program.ask("close " + std::to_string(main_.hwnd));
  EXPECT_EQ(program.waitForExit(), 0);
}

// The close box with a ZEKWIN.INI that cannot be written: a box says so,
// and the program ends once it is answered.
TEST_F(ZekwinProgramTest, SettingsThatCannotBeSavedAtCloseAreToldInABox) {
  const std::string settings = prefix_.driveC() + "/WINDOWS/ZEKWIN.INI";
  ASSERT_EQ(::chmod(settings.c_str(), 0444), 0);
  ZekwinProgram program(prefix_.dir());
  ASSERT_TRUE(program.started());
  ASSERT_TRUE(program.waitFor(isMainDialog, &main_));
  program.ask("close " + std::to_string(main_.hwnd));
  ShownWindow box;
  ASSERT_TRUE(program.waitFor([](const ShownWindow& w) { return w.kind == "messagebox"; }, &box));
  EXPECT_EQ(box.messages, std::vector<std::string>{
                              "The settings were not saved: ZEKWIN.INI in the Windows directory cannot be written.\n"
                              "Make sure that the file is not read-only and that the disk is not full."});
  std::filesystem::create_directories(ZEK_SCREENSHOT_DIR);
  const std::string picture = std::string(ZEK_SCREENSHOT_DIR) + "/zekwin_settings_not_saved.png";
  EXPECT_TRUE(program.ask("picture " + std::to_string(box.hwnd) + " " + picture).empty());
  program.ask("click " + std::to_string(box.hwnd) + " 1");
  EXPECT_EQ(program.waitForExit(), 0);
}

// SIGTERM (the session ends) closes the program as its close box would; a
// ZEKWIN.INI that cannot be written is then told on the standard error
// stream, since no one may be there to answer a box, and the program still
// ends.
TEST_F(ZekwinProgramTest, SettingsThatCannotBeSavedOnSigtermAreToldOnStandardError) {
  const std::string settings = prefix_.driveC() + "/WINDOWS/ZEKWIN.INI";
  const std::string before = "[ZEKWIN]\r\nFlags=2\r\nDrive=[-c-] ([-d-])\r\n";
  ASSERT_EQ(::chmod(settings.c_str(), 0444), 0);
  int errors[2] = {-1, -1};
  ASSERT_EQ(pipe2(errors, O_CLOEXEC), 0);
  ZekwinProgram program(prefix_.dir(), errors[1]);
  close(errors[1]);
  ASSERT_TRUE(program.started());
  ASSERT_TRUE(program.waitFor(isMainDialog, &main_));
  ASSERT_EQ(kill(program.pid(), SIGTERM), 0);
  EXPECT_EQ(program.waitForExit(), 0);
  std::string said;
  char chunk[512];
  ssize_t n = 0;
  while ((n = read(errors[0], chunk, sizeof chunk)) > 0) said.append(chunk, static_cast<std::size_t>(n));
  close(errors[0]);
  EXPECT_NE(said.find("zekwin: The settings were not saved: ZEKWIN.INI in the Windows directory cannot be "
                      "written. Make sure that the file is not read-only and that the disk is not full.\n"),
            std::string::npos)
      << said;
  std::ifstream in(settings, std::ios::binary);
  const std::string after((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(after, before);
}

}  // namespace
