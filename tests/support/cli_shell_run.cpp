/*
 * Builds one shell command line out of a program, its arguments and the start options, runs it
 * with popen and collects what it gave. runCli hands the same errFile to both steps: cliCommand
 * writes it into the command as a redirection, and runShell reads it back after the command has
 * ended.
 */
#include "cli_shell_run.h"

#include <sys/wait.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>

std::string shellQuoted(const std::string& word) {
  std::string quoted = "'";
  for (char c : word) {
    // Nothing can be escaped inside single quotes, so the quote closes them, stands escaped and
    // opens them again: it's becomes 'it'\''s'.
    if (c == '\'')
      quoted += "'\\''";
    else
      quoted += c;
  }
  quoted += '\'';
  return quoted;
}

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::string cliCommand(const std::string& program, const std::string& prefix, const std::vector<std::string>& args,
                       const std::string& errFile, const CliStart& start) {
  std::string command;
  if (!start.workingDirectory.empty()) {
    command += "cd ";
    command += shellQuoted(start.workingDirectory);
    command += " && ";
  }
  if (!start.input.empty()) {
    command += "printf %s ";
    command += shellQuoted(start.input);
    command += " | ";
  }
  // Left unquoted so that the shell splits it into words; it stands after the pipe and so leads
  // the program, not printf.
  command += start.runAs;
  command += shellQuoted(program);
  command += " --prefix ";
  command += shellQuoted(prefix);
  for (const std::string& a : args) {
    command += ' ';
    command += shellQuoted(a);
  }
  command += " 2>";
  command += shellQuoted(errFile);
  return command;
}

CliRun runShell(const std::string& command, const std::string& errFile) {
  CliRun run;
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), ::pclose);
  if (!pipe) return run;
  char buffer[4096];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe.get())) > 0;) run.out.append(buffer, n);
  // pclose waits for the command, so errFile is complete when it is read below; release() keeps
  // the deleter from closing the stream again.
  const int status = ::pclose(pipe.release());
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  run.err = readFile(errFile);
  return run;
}

CliRun runCli(const std::string& program, const std::string& prefix, const std::vector<std::string>& args,
              const std::string& errFile, const CliStart& start) {
  return runShell(cliCommand(program, prefix, args, errFile, start), errFile);
}
