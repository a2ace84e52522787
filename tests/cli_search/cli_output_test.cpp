// What zekwin-cli writes where nobody checks it: standard output that
// cannot take the results, and names that carry control characters.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "../virus_search/eicar_test_file.h"
#include "cli_process.h"

namespace fs = std::filesystem;

namespace {

// How standard output of the run is set up.
enum class Output { DevFull, Closed, ClosedPipe, ClosedPipeSigpipeIgnored };

class CliOutput : public CliFixture {
 protected:
  void SetUp() override {
    CliFixture::SetUp();
    fs::create_directory_symlink(tree, devices() + "/d:");
  }

  // Runs zekwin-cli with standard output as `output` says; standard error
  // goes to a file.
  CliRun runWith(Output output, const std::vector<std::string>& args) {
    std::vector<std::string> all = argv(args, true);
    int pipeEnds[2] = {-1, -1};
    if (output == Output::ClosedPipe || output == Output::ClosedPipeSigpipeIgnored) {
      EXPECT_EQ(pipe(pipeEnds), 0);
    }
    const pid_t pid = fork();
    if (pid == 0) {
      std::vector<char*> pointers;
      for (std::string& a : all) pointers.push_back(a.data());
      pointers.push_back(nullptr);
      if (std::freopen((root + "/err").c_str(), "w", stderr) == nullptr ||
          std::freopen("/dev/null", "r", stdin) == nullptr)
        _exit(127);
      switch (output) {
        case Output::DevFull: {
          const int full = open("/dev/full", O_WRONLY);
          if (full < 0 || dup2(full, STDOUT_FILENO) < 0) _exit(127);
          close(full);
          break;
        }
        case Output::Closed: close(STDOUT_FILENO); break;
        case Output::ClosedPipe:
        case Output::ClosedPipeSigpipeIgnored:
          // The reader is gone before the first line: as `| head -0`.
          close(pipeEnds[0]);
          if (dup2(pipeEnds[1], STDOUT_FILENO) < 0) _exit(127);
          close(pipeEnds[1]);
          if (output == Output::ClosedPipeSigpipeIgnored) signal(SIGPIPE, SIG_IGN);
          break;
      }
      execv(ZEK_CLI, pointers.data());
      _exit(127);
    }
    if (pipeEnds[0] >= 0) {
      close(pipeEnds[0]);
      close(pipeEnds[1]);
    }
    writeFile(root + "/out", "");
    return finish(pid);
  }
};

TEST_F(CliOutput, AStandardOutputThatCannotBeWrittenGivesAMessageAndTwo) {
  writeFile(tree + "/EICAR.COM", eicarTestFile());
  writeFile(tree + "/SAME.COM", "same");
  ASSERT_EQ(cli({"update", "D:\\"}).status, 0);
  struct Case {
    Output output;
    std::vector<std::string> args;
    const char* says;
  } cases[] = {
      {Output::DevFull, {"search", "D:\\"}, "No space left on device"},
      {Output::DevFull, {"--format", "json", "search", "D:\\"}, "No space left on device"},
      {Output::DevFull, {"viruses"}, "No space left on device"},
      {Output::DevFull, {"drives"}, "No space left on device"},
      {Output::DevFull, {"info", "D:\\SAME.COM"}, "No space left on device"},
      {Output::DevFull, {"check", "--normal"}, "No space left on device"},
      {Output::DevFull, {"--version"}, "No space left on device"},
      {Output::DevFull, {"help"}, "No space left on device"},
      {Output::Closed, {"search", "D:\\"}, "Bad file descriptor"},
  };
  writeFile(tree + "/NEW.COM", "new");  // a line for check --normal
  for (const Case& c : cases) {
    const CliRun run = runWith(c.output, c.args);
    EXPECT_EQ(run.status, 2) << c.args.back() << ": " << run.err;
    EXPECT_NE(run.err.find("zekwin-cli: standard output cannot be written: " + std::string(c.says) + "\n"),
              std::string::npos)
        << c.args.back() << ": " << run.err;
  }
  // Nothing to write: nothing to complain about.
  EXPECT_EQ(runWith(Output::Closed, {"search", "--masks", "*.TXT", "D:\\"}).status, 0);
}

// A reader that closed the pipe (`| head -1`) ends the output quietly,
// whether the program dies of SIGPIPE or sees EPIPE.
TEST_F(CliOutput, AClosedPipeEndsQuietly) {
  for (int i = 0; i < 200; ++i) writeFile(tree + "/E" + std::to_string(i) + ".COM", eicarTestFile());
  const CliRun killed = runWith(Output::ClosedPipe, {"search", "D:\\"});
  EXPECT_EQ(killed.status, 128 + SIGPIPE);
  EXPECT_EQ(killed.err, "");
  const CliRun ignored = runWith(Output::ClosedPipeSigpipeIgnored, {"search", "--no-summary", "D:\\"});
  EXPECT_EQ(ignored.status, 1);
  EXPECT_EQ(ignored.err, "");
}

// Control characters of names become '?' in TSV; JSON keeps them escaped.
TEST_F(CliOutput, ControlCharactersOfNamesReachNoTerminalAndSplitNoField) {
  writeFile(tree + "/MY.VNL",
            ";names with control characters\r\nRed\x1B[31m\x07Tab\there\r\nnotes\r\n58354F21\r\n"
            "Unassigned\x81"
            "C1\r\nnotes\r\n0102030405\r\n");
  writeFile(tree + "/EICAR.COM", eicarTestFile());
  const std::string name = "Red\x1B[31m\x07Tab\there";
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string out;
  } cases[] = {
      {{"search", "--vnl", "D:\\MY.VNL", "D:\\"}, 1, "D:\\EICAR.COM\tRed?[31m?Tab?here\n"},
      {{"viruses", "--vnl", "D:\\MY.VNL"}, 0, "0001\tRed?[31m?Tab?here\n0002\tUnassigned?C1\n"},
  };
  for (const Case& c : cases) {
    const CliRun run = cli(c.args);
    EXPECT_EQ(run.status, c.status) << run.err;
    EXPECT_EQ(run.out, c.out);
  }
  const CliRun json = cli({"--format", "json", "search", "--vnl", "D:\\MY.VNL", "D:\\"});
  ASSERT_EQ(linesOf(json.out).size(), 1u) << json.out;
  EXPECT_EQ(nlohmann::json::parse(json.out)["text"], name);
  EXPECT_NE(json.out.find("\\u001b[31m\\u0007Tab\\there"), std::string::npos) << json.out;

  // A host directory with an escape sequence in its name, in the drive map.
  const std::string odd = root + "/odd\x1B]0;title\x07";
  fs::create_directories(odd);
  ASSERT_EQ(cli({"drives", "add", "E:", odd}).status, 0);
  const CliRun drives = cli({"drives"});
  EXPECT_NE(drives.out.find("E:\t" + root + "/odd?]0;title?\t\n"), std::string::npos) << drives.out;
  EXPECT_EQ(drives.out.find('\x1B'), std::string::npos);
}

// The same names in what goes to standard error (an error message, the
// entries left out), and a byte of a C1 control in a host name that is not
// UTF-8, in both: written as '?', with their lines kept.
TEST_F(CliOutput, ControlCharactersOfNamesReachNoTerminalThroughStandardError) {
  writeFile(tree +
                "/v\x9B"
                "31m.com",
            eicarTestFile());
  ASSERT_EQ(mkfifo((tree + "/p\x1B[5m\nX.com").c_str(), 0644), 0);
  const CliRun run = cli({"search", "--host-paths", "--masks", "*.*", "D:\\", root + "/no\x1B[31mred"});
  EXPECT_EQ(run.status, 1) << run.err;
  EXPECT_NE(run.out.find("\t" + tree + "/v?31m.com\n"), std::string::npos) << run.out;
  EXPECT_NE(run.err.find("zekwin-cli: '" + root + "/no?[31mred' does not exist\n"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("\n  " + tree + "/p?[5m?X.com\n"), std::string::npos) << run.err;
  for (const std::string& text : {run.out, run.err}) {
    EXPECT_EQ(text.find('\x1B'), std::string::npos) << text;
    EXPECT_EQ(text.find('\x9B'), std::string::npos) << text;
  }
}

}  // namespace
