// zekwin-cli's environment: a ZEKWIN_THREADS that is no number of threads
// is an error that names the variable, before anything is read or written;
// and a run sets up no watch of host directories, which it would wait for
// at its end.
#include <cstdlib>

#include "../virus_search/eicar_test_file.h"
#include "cli_process.h"

namespace {

using CliEnvironment = CliFixture;

// Sets ZEKWIN_THREADS for the runs started in its lifetime.
struct ThreadsVariable {
  explicit ThreadsVariable(const char* value) { setenv("ZEKWIN_THREADS", value, 1); }
  ~ThreadsVariable() { unsetenv("ZEKWIN_THREADS"); }
};

TEST_F(CliEnvironment, ThreadsOutsideOneTo256AreRefused) {
  writeFile(tree + "/EICAR.COM", eicarTestFile());
  std::filesystem::create_directory_symlink(tree, devices() + "/d:");
  for (const char* bad : {"0", "257", "1000", "-1", "two", "4x", " 4", "", "+3", "99999999999999999999"}) {
    const ThreadsVariable threads(bad);
    const CliRun run = cli({"search", "D:\\"});
    EXPECT_EQ(run.status, 2) << "'" << bad << "'";
    EXPECT_EQ(run.out, "") << "'" << bad << "'";
    EXPECT_NE(run.err.find("ZEKWIN_THREADS is '" + std::string(bad) + "'"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("from 1 to 256"), std::string::npos) << run.err;
  }
  for (const char* good : {"1", "2", "16", "256"}) {
    const ThreadsVariable threads(good);
    const CliRun run = cli({"search", "--no-summary", "D:\\"});
    EXPECT_EQ(run.status, 1) << good << ": " << run.err;
    EXPECT_EQ(run.out, "D:\\EICAR.COM\tEICAR-Test-File\n") << good;
    EXPECT_EQ(run.err, "") << good;
  }
}

// strace(1) sees the process's calls; without it the test cannot look.
TEST_F(CliEnvironment, ARunWatchesNoHostDirectory) {
  if (std::system("command -v strace >/dev/null 2>&1") != 0) GTEST_SKIP() << "strace is not installed";
  for (int i = 0; i < 5; ++i) writeFile(tree + "/SUB" + std::to_string(i) + "/F.COM", "x");
  std::filesystem::create_directory_symlink(tree, devices() + "/d:");
  const std::string log = root + "/strace.log";
  for (const std::vector<std::string>& words :
       {std::vector<std::string>{"search", "D:\\"}, {"update", "D:\\"}, {"check"}}) {
    // LeakSanitizer (in the sanitizer build) cannot run under a tracer.
    CliStart traced;
    traced.runAs =
        "ASAN_OPTIONS=detect_leaks=0 strace -f -qq -e trace=inotify_init,inotify_init1,inotify_add_watch -o ";
    traced.runAs += shellQuoted(log);
    traced.runAs += ' ';
    const CliRun r = runCli(ZEK_CLI, prefix, words, root + "/err", traced);
    ASSERT_GE(r.status, 0) << words.front();
    ASSERT_LE(r.status, 1) << words.front() << ": " << r.err;  // 1: changes found
    EXPECT_EQ(readFile(log), "") << words.front();
  }
}

}  // namespace
