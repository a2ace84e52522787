// zekwin-cli as a user runs it: a prefix of its own in a temporary folder,
// the program (ZEK_CLI, defined by the test's target) started with --prefix
// and the arguments, standard output and error caught, and the exit status.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "cli_shell_run.h"

inline void writeFile(const std::string& path, const std::string& bytes) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

class CliFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "zekwin-cli-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    root = pattern;
    prefix = root + "/prefix";
    tree = root + "/tree";
    std::filesystem::create_directories(tree);
    // The first run makes the prefix.
    ASSERT_EQ(cli({"drives"}).status, 0);
  }
  void TearDown() override { std::filesystem::remove_all(root); }

  std::vector<std::string> argv(const std::vector<std::string>& args, bool withPrefix) const {
    std::vector<std::string> all = {ZEK_CLI};
    if (withPrefix) all.insert(all.end(), {"--prefix", prefix});
    all.insert(all.end(), args.begin(), args.end());
    return all;
  }

  // Starts zekwin-cli; standard output and error go to files (not a
  // terminal), standard input is empty.
  pid_t start(const std::vector<std::string>& args, bool withPrefix = true) {
    std::vector<std::string> all = argv(args, withPrefix);
    const pid_t pid = fork();
    if (pid == 0) {
      std::vector<char*> pointers;
      for (std::string& a : all) pointers.push_back(a.data());
      pointers.push_back(nullptr);
      if (std::freopen((root + "/out").c_str(), "w", stdout) == nullptr ||
          std::freopen((root + "/err").c_str(), "w", stderr) == nullptr ||
          std::freopen("/dev/null", "r", stdin) == nullptr)
        _exit(127);
      execv(ZEK_CLI, pointers.data());
      _exit(127);
    }
    return pid;
  }
  // Waits for the run that start() began.
  CliRun finish(pid_t pid) {
    CliRun run;
    int status = 0;
    waitpid(pid, &status, 0);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    run.out = readFile(root + "/out");
    run.err = readFile(root + "/err");
    return run;
  }
  CliRun cli(const std::vector<std::string>& args, bool withPrefix = true) { return finish(start(args, withPrefix)); }

  // Runs zekwin-cli as the unprivileged user 65534 (through setpriv, so
  // only as root), with the fixture's prefix, which that user must own.
  CliRun cliAsNobody(const std::vector<std::string>& args) {
    std::vector<std::string> all = {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups",
                                    "--inh-caps=-all",  ZEK_CLI,         "--prefix",      prefix};
    all.insert(all.end(), args.begin(), args.end());
    std::string command;
    for (const std::string& a : all) command += "'" + a + "' ";
    command += ">'" + root + "/out' 2>'" + root + "/err' </dev/null";
    CliRun run;
    const int status = std::system(command.c_str());
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.out = readFile(root + "/out");
    run.err = readFile(root + "/err");
    return run;
  }

  std::string devices() const { return prefix + "/dosdevices"; }

  std::string root, prefix, tree;
};
