// zekwin-cli started through the shell as a user types it: the words
// quoted, standard error through a file, and what came back (standard
// output, standard error, the exit status). The tests of every front end
// run the program so, and other commands (setpriv, printf) can lead it.
#pragma once

#include <string>
#include <vector>

struct CliRun {
  int status = -1;  // the exit status; -1 when the shell did not end normally
  std::string out, err;
};

// How a run starts besides its words; each part is left out when empty.
struct CliStart {
  std::string workingDirectory;  // the shell changes to it first
  std::string input;             // given on standard input
  std::string runAs;             // a command line put in front (setpriv's, say), ending in a space
};

// The word in single quotes, for the shell.
std::string shellQuoted(const std::string& word);

// The whole file's bytes (empty when it cannot be read).
std::string readFile(const std::string& path);

// Splits text into its lines, without their ends.
std::vector<std::string> linesOf(const std::string& text);

// The shell command of `program --prefix PREFIX ARGS...` whose standard
// error goes to errFile.
std::string cliCommand(const std::string& program, const std::string& prefix, const std::vector<std::string>& args,
                       const std::string& errFile, const CliStart& start = {});

// Runs a shell command whose standard error goes to errFile: its standard
// output, that file's text and the exit status.
CliRun runShell(const std::string& command, const std::string& errFile);

// cliCommand run by runShell.
CliRun runCli(const std::string& program, const std::string& prefix, const std::vector<std::string>& args,
              const std::string& errFile, const CliStart& start = {});
