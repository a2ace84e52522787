// A home directory that holds the prefix, recorded whole with zekwin-cli
// and checked again after the window program has run in between: the
// program's own files (the control file, its temporary file, the window
// program's lock file in the prefix) give no line.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "cli_shell_run.h"
#include "dos_test_prefix.h"
#include "zekwin_remote.h"

namespace {

bool isMainDialog(const ShownWindow& w) { return w.kind == "dialog" && hasLine(w, 120, "[-c-]"); }

CliRun cli(const DosTestPrefix& prefix, const std::vector<std::string>& args) {
  return runCli(ZEKWIN_CLI, prefix.dir(), args, prefix.dir() + ".stderr");
}

// Starts the window program, waits for its main dialog and closes it.
void runTheWindowProgram(const DosTestPrefix& prefix) {
  ZekwinProgram program(prefix.dir());
  ASSERT_TRUE(program.started());
  ShownWindow main;
  ASSERT_TRUE(program.waitFor(isMainDialog, &main));
  program.ask("close " + std::to_string(main.hwnd));
  EXPECT_EQ(program.waitForExit(), 0);
}

TEST(ZekwinOwnFilesTest, AHomeHoldingThePrefixChecksWithoutALineAfterTheWindowProgramRan) {
  DosTestPrefix prefix;
  ASSERT_TRUE(prefix.ok()) << prefix.error();
  prefix.makeDir("WINDOWS");
  prefix.writeFile("WINDOWS/ZEKWIN.INI", "[ZEKWIN]\r\nFlags=2\r\n");
  std::filesystem::create_directory_symlink(prefix.dir(), prefix.dir() + "/dosdevices/h:");
  dosShutdown();
  // The program settles its files (defaults, settings) in a first run;
  // its lock file then goes, so that the run after the update makes it new.
  runTheWindowProgram(prefix);
  const std::string lock = prefix.dir() + "/" + kDosInstanceLockName;
  ASSERT_TRUE(std::filesystem::exists(lock));
  std::filesystem::remove(lock);
  CliRun r = cli(prefix, {"update", "--masks", "*.*", "H:\\"});
  ASSERT_EQ(r.status, 0) << r.err;
  runTheWindowProgram(prefix);
  ASSERT_TRUE(std::filesystem::exists(lock));
  for (int time = 0; time < 2; ++time) {
    r = cli(prefix, {"check", "--normal"});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(r.out, "");
  }
}

}  // namespace
