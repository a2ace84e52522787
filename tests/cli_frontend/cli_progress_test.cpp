// zekwin-cli's progress bar: drawn on a terminal only, within its width,
// and cleared before the results; the line itself from a table of cases.
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>

#include "../virus_search/eicar_test_file.h"
#include "cli_process.h"
#include "progress_bar.h"

namespace {

using CliProgress = CliFixture;

struct TerminalRun {
  int status = -1;
  std::string terminal;  // what reached the terminal (standard error)
  std::string out;
};

// Runs zekwin-cli with standard error on a terminal `columns` wide and
// standard output to a file, with TERM set to `term` (unset for null).
TerminalRun onTerminal(CliFixture& f, const std::vector<std::string>& args, unsigned short columns,
                       const std::string& outFile, const char* term = "xterm") {
  winsize size{};
  size.ws_row = 24;
  size.ws_col = columns;
  int master = -1;
  std::vector<std::string> all = {ZEK_CLI};
  all.insert(all.end(), args.begin(), args.end());
  const pid_t pid = forkpty(&master, nullptr, nullptr, &size);
  if (pid == 0) {
    std::vector<char*> pointers;
    for (std::string& a : all) pointers.push_back(a.data());
    pointers.push_back(nullptr);
    if (term != nullptr)
      setenv("TERM", term, 1);
    else
      unsetenv("TERM");
    if (std::freopen(outFile.c_str(), "w", stdout) == nullptr) _exit(127);
    execv(ZEK_CLI, pointers.data());
    _exit(127);
  }
  static_cast<void>(f);
  TerminalRun run;
  char buffer[4096];
  for (;;) {
    pollfd p{master, POLLIN, 0};
    if (poll(&p, 1, 20000) <= 0) break;
    const ssize_t n = read(master, buffer, sizeof buffer);
    if (n <= 0) break;  // EIO once the program has ended
    run.terminal.append(buffer, static_cast<std::size_t>(n));
  }
  close(master);
  int status = 0;
  waitpid(pid, &status, 0);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  run.out = readFile(outFile);
  return run;
}

// Columns of a UTF-8 text: one per character.
std::size_t columnsOf(const std::string& text) {
  std::size_t n = 0;
  for (unsigned char c : text) n += (c & 0xC0) != 0x80;
  return n;
}

TEST_F(CliProgress, ABarOnTheTerminalClearedBeforeTheResults) {
  for (int i = 0; i < 200; ++i)
    writeFile(tree + "/A_VERY_LONG_DIRECTORY/SUB/F" + std::to_string(i) + ".EXE", std::string(30000, 'x'));
  writeFile(tree + "/EICAR.COM", eicarTestFile());
  std::filesystem::create_directory_symlink(tree, devices() + "/d:");
  const TerminalRun run =
      onTerminal(*this, {"--prefix", prefix, "--no-summary", "search", "--complete", "D:\\"}, 40, root + "/tty.out");
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, "D:\\EICAR.COM\tEICAR-Test-File\n");
  // Every drawing starts over the line before; the last one clears it.
  const std::string clear = "\r\033[K";
  ASSERT_TRUE(run.terminal.starts_with(clear)) << run.terminal;
  ASSERT_TRUE(run.terminal.ends_with(clear)) << run.terminal;
  std::size_t drawings = 0;
  for (std::size_t at = 0; (at = run.terminal.find(clear, at)) != std::string::npos; at += clear.size()) {
    const std::size_t next = run.terminal.find(clear, at + clear.size());
    const std::string line = run.terminal.substr(
        at + clear.size(), next == std::string::npos ? std::string::npos : next - at - clear.size());
    if (line.empty()) continue;
    ++drawings;
    EXPECT_LT(columnsOf(line), 40u) << line;
    EXPECT_NE(line.find("% ["), std::string::npos) << line;
    EXPECT_EQ(line.find('\n'), std::string::npos) << line;
  }
  EXPECT_GE(drawings, 1u);
}

// A terminal that takes no escape codes (TERM dumb or unset) gets none: each
// drawing starts with a carriage return and covers the one before with
// spaces, and the end clears the line the same way.
TEST_F(CliProgress, ADumbTerminalGetsNoEscapeCodes) {
  for (int i = 0; i < 200; ++i)
    writeFile(tree + "/A_VERY_LONG_DIRECTORY/SUB/F" + std::to_string(i) + ".EXE", std::string(30000, 'x'));
  writeFile(tree + "/EICAR.COM", eicarTestFile());
  std::filesystem::create_directory_symlink(tree, devices() + "/d:");
  for (const char* term : {"dumb", static_cast<const char*>(nullptr), ""}) {
    const TerminalRun run = onTerminal(*this, {"--prefix", prefix, "--no-summary", "search", "--complete", "D:\\"}, 40,
                                       root + "/tty.out", term);
    const std::string name = term == nullptr ? "unset" : term;
    EXPECT_EQ(run.status, 1) << name;
    EXPECT_EQ(run.out, "D:\\EICAR.COM\tEICAR-Test-File\n") << name;
    EXPECT_EQ(run.terminal.find('\033'), std::string::npos) << name << ": " << run.terminal;
    ASSERT_TRUE(run.terminal.starts_with("\r")) << name;
    ASSERT_TRUE(run.terminal.ends_with("\r")) << name;
    EXPECT_NE(run.terminal.find("% ["), std::string::npos) << name;
    // Each drawing fits the terminal; the last is overwritten by spaces.
    std::size_t widest = 0;
    for (std::size_t at = 0; at < run.terminal.size();) {
      const std::size_t next = run.terminal.find('\r', at + 1);
      const std::string line =
          run.terminal.substr(at + 1, next == std::string::npos ? std::string::npos : next - at - 1);
      EXPECT_LT(columnsOf(line), 40u) << line;
      widest = std::max(widest, columnsOf(line));
      if (next == std::string::npos) break;
      at = next;
    }
    const std::size_t lastStart = run.terminal.rfind('\r', run.terminal.size() - 2);
    ASSERT_NE(lastStart, std::string::npos);
    const std::string last = run.terminal.substr(lastStart + 1, run.terminal.size() - lastStart - 2);
    EXPECT_EQ(last, std::string(last.size(), ' ')) << name;
    EXPECT_GE(last.size(), widest > 0 ? 1u : 0u) << name;
  }
}

TEST_F(CliProgress, NothingOfItReachesAPipeOrAFile) {
  writeFile(tree + "/EICAR.COM", eicarTestFile());
  std::filesystem::create_directory_symlink(tree, devices() + "/d:");
  const CliRun run = cli({"search", "--no-summary", "D:\\"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "");
}

TEST(ProgressBarLine, Table) {
  const struct Case {
    int percent;
    std::string path;
    std::size_t columns;
    std::string line;
  } cases[] = {
      {0, "", 80, "  0% [--------------------]"},
      {42, "D:\\GAMES", 80, " 42% [########------------] D:\\GAMES"},
      {100, "D:\\X", 80, "100% [####################] D:\\X"},
      {150, "D:\\X", 80, "100% [####################] D:\\X"},  // clamped
      {-3, "", 80, "  0% [--------------------]"},
      // The path keeps its end; the last column stays free.
      {50, "D:\\ONE\\TWO\\THREE\\FOUR.COM", 40, " 50% [#####-----] ...TWO\\THREE\\FOUR.COM"},
      {50, "D:\\ONE\\TWO\\THREE\\FOUR.COM", 23, " 50% [#####-----] ...M"},
      {50, "D:\\ONE\\TWO\\THREE\\FOUR.COM", 22, " 50% [#####-----] ..."},
      {50, "D:\\ONE", 18, " 50% [#####-----]"},
      {50, "D:\\ONE", 10, " 50% [###"},
      // Control characters never reach the terminal; Windows-1252 becomes UTF-8.
      {10, "D:\\A\x1b[2J\x9d\xc4", 80, " 10% [##------------------] D:\\A?[2J?\xC3\x84"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(progressBarLine(c.percent, c.path, c.columns), c.line) << c.path << " " << c.columns;
}

}  // namespace
