/*
 * Prints the help texts and the version from the same CliCommand tables that the dispatcher uses,
 * so a command's help follows its table entry. The two help printers write to the stream they are
 * given, because help that was asked for belongs on standard output and help shown for a missing
 * command on standard error. Both lay out their options through printOptions, which sets the
 * column width anew for each table.
 */
#include "cli_help.h"

#include <algorithm>
#include <cstring>

#ifndef ZEK_VERSION
// Used when the build does not define the version, so the file still compiles.
#define ZEK_VERSION "unknown"
#endif

namespace {

const CliOptionHelp kGlobalOptions[] = {
    {"--prefix DIR", "the prefix (default: $ZEKWIN_PREFIX, else $XDG_DATA_HOME/zekwin, else ~/.local/share/zekwin)"},
    {"--format tsv|json", "results as tab-separated lines (default) or as one JSON object per line"},
    {"--version", "shows the version and ends"},
    {"--help", "shows this help and ends (COMMAND --help: the command's options)"},
};

constexpr const char* kUsage = "zekwin-cli [--prefix DIR] [--format tsv|json]";

// The answer is an int because the * width in a printf format takes an int. An empty table gives
// 0.
int nameWidth(std::span<const CliOptionHelp> options) {
  std::size_t width = 0;
  for (const CliOptionHelp& option : options) width = std::max(width, std::strlen(option.name));
  return static_cast<int>(width);
}

void printOptions(std::FILE* out, std::span<const CliOptionHelp> options) {
  // With "--control FILE" (14 characters) as the longest name, "--yes" is padded to 14, and each
  // text starts after 2 + 14 + 2 = 18 characters.
  const int width = nameWidth(options);
  for (const CliOptionHelp& option : options) std::fprintf(out, "  %-*s  %s\n", width, option.name, option.text);
}

}  // namespace

void printHelp(std::FILE* out, std::span<const CliCommand* const> commands) {
  std::fprintf(out, "usage: %s COMMAND [OPTIONS] [ARGUMENTS]\n\ncommands:\n", kUsage);
  // The width starts from "help" because that entry is not in the command table and is printed by
  // hand after the others.
  int width = static_cast<int>(std::strlen("help"));
  for (const CliCommand* command : commands) width = std::max(width, static_cast<int>(std::strlen(command->name)));
  for (const CliCommand* command : commands) std::fprintf(out, "  %-*s  %s\n", width, command->name, command->summary);
  std::fprintf(out, "  %-*s  %s\n", width, "help", "shows this list, or with a COMMAND its options");
  std::fprintf(out, "\noptions before the command:\n");
  printOptions(out, kGlobalOptions);
  std::fprintf(out,
               "\nexit status: 1 when a results line was written; otherwise 2 when a run stopped (an error,\n"
               "Ctrl-C), did not do what it was asked to, or the command line was wrong; otherwise 0.\n"
               "See zekwin-cli COMMAND --help, and zekwin-cli(1).\n");
}

void printCommandHelp(std::FILE* out, const CliCommand& command) {
  std::fprintf(out, "usage: %s %s\n%s\n", kUsage, command.usage, command.summary);
  if (!command.options.empty()) {
    std::fprintf(out, "\noptions:\n");
    printOptions(out, command.options);
  }
}

void printVersion() { std::printf("zekwin-cli %s\n", ZEK_VERSION); }
