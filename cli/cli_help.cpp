/*
 * Prints the help texts and the version line. printHelp and printCommandHelp both build on
 * printWrapped, which is told the column the cursor already stands at, so whoever prints a prefix
 * must pass its exact width. The command and option tables supply all names and texts, and the
 * column widths are worked out from them at each call.
 */
#include "cli_help.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>

#ifndef ZEK_VERSION
// Stands in when the build defines no version.
#define ZEK_VERSION "unknown"
#endif

namespace {

const CliOptionHelp kGlobalOptions[] = {
    {"--prefix DIR", "the prefix (default: $ZEKWIN_PREFIX, else $XDG_DATA_HOME/zekwin, else ~/.local/share/zekwin)"},
    {"--format tsv|json", "results as tab-separated lines (default) or as one JSON object per line"},
    {"-q, --quiet", "only results lines and errors: a clean run prints nothing"},
    {"--no-summary", "no summary of the run (search, update, add, check) on standard error"},
    {"--host-paths", "each results line gets the host name of its file as a last column (JSON lines always carry it)"},
    {"-V, --version", "shows the version and ends"},
    {"-h, --help", "shows this help and ends (COMMAND --help: the command's options)"},
};

constexpr const char* kUsage = "zekwin-cli [--prefix DIR] [--format tsv|json]";
// Help lines fit a terminal of 80 columns without wrapping.
constexpr std::size_t kHelpColumns = 79;

// Prints `text` from column `first` on, broken at spaces so that no line
// passes kHelpColumns; each further line is indented by `indent`. A word
// longer than a line stands alone on one.
void printWrapped(std::FILE* out, std::string_view text, std::size_t first, std::size_t indent) {
  // `column` counts bytes already on the line. `lineStarted` tells whether a word stands on it
  // yet, and so whether the next one needs a space before it.
  std::size_t column = first;
  bool lineStarted = false;
  while (!text.empty()) {
    const std::size_t space = text.find(' ');
    const std::string_view word = text.substr(0, space);
    text = space == std::string_view::npos ? std::string_view() : text.substr(space + 1);
    // Runs of spaces yield empty words; skipping them prints a single space.
    if (word.empty()) continue;
    // At column 70 a word of 8 still fits (70 + 1 + 8 = 79) and one of 9 breaks the line. Without
    // the lineStarted test, a word too long for any line would be preceded by an empty one.
    if (lineStarted && column + 1 + word.size() > kHelpColumns) {
      // An empty string padded to `indent` prints just the spaces, and none when `indent` is 0.
      std::fprintf(out, "\n%*s", static_cast<int>(indent), "");
      column = indent;
      lineStarted = false;
    }
    if (lineStarted) {
      std::fputc(' ', out);
      ++column;
    }
    std::fwrite(word.data(), 1, word.size(), out);
    column += word.size();
    lineStarted = true;
  }
  // The line is ended even for an empty text, so callers add no newline of their own.
  std::fputc('\n', out);
}

std::size_t nameWidth(std::span<const CliOptionHelp> options) {
  std::size_t width = 0;
  for (const CliOptionHelp& option : options) width = std::max(width, std::strlen(option.name));
  return width;
}

// "  NAME  TEXT", the texts in one column; a name too wide for that column
// has its text on the lines below it.
void printOptions(std::FILE* out, std::span<const CliOptionHelp> options) {
  // Caps the name column so that one long name cannot squeeze all the texts to the right.
  constexpr std::size_t kWidestColumn = 24;
  const std::size_t width = std::min(nameWidth(options), kWidestColumn);
  // Two spaces before the name and two after: the longest global option, "--format tsv|json", has
  // 17 characters, so those texts start at column 21.
  const std::size_t textColumn = 2 + width + 2;
  for (const CliOptionHelp& option : options) {
    const std::size_t length = std::strlen(option.name);
    // Can be true only when the cap took effect, since otherwise `width` is the longest name. The
    // text then starts on the next line, at the same column as the others.
    if (length > width) {
      std::fprintf(out, "  %s\n%*s", option.name, static_cast<int>(textColumn), "");
    } else {
      std::fprintf(out, "  %-*s  ", static_cast<int>(width), option.name);
    }
    printWrapped(out, option.text, textColumn, textColumn);
  }
}

void printUsage(std::FILE* out, const std::string& usage) {
  std::fputs("usage: ", out);
  // 7 is the length of "usage: "; further lines go four columns deeper, which sets them off from
  // the first.
  printWrapped(out, usage, 7, 11);
}

}  // namespace

void printHelp(std::FILE* out, std::span<const CliCommand* const> commands) {
  printUsage(out, std::string(kUsage) + " COMMAND [OPTIONS] [ARGUMENTS]");
  std::fputs("\ncommands:\n", out);
  // "help" is not in `commands` and gets its line by hand below, so the width starts from its
  // length to keep the column straight.
  std::size_t width = std::strlen("help");
  for (const CliCommand* command : commands) width = std::max(width, std::strlen(command->name));
  const std::size_t textColumn = 2 + width + 2;
  for (const CliCommand* command : commands) {
    std::fprintf(out, "  %-*s  ", static_cast<int>(width), command->name);
    printWrapped(out, command->summary, textColumn, textColumn);
  }
  std::fprintf(out, "  %-*s  ", static_cast<int>(width), "help");
  printWrapped(out, "shows this list, or with a COMMAND its options", textColumn, textColumn);
  std::fputc('\n', out);
  printWrapped(out, "options before the command (--format, --quiet, --no-summary and --host-paths also after it):", 0,
               0);
  printOptions(out, kGlobalOptions);
  std::fputc('\n', out);
  printWrapped(out,
               "exit status: 1 when a results line was written; otherwise 2 when a run stopped (an error, Ctrl-C), "
               "did not do what it was asked to, or the command line was wrong; otherwise 0.",
               0, 0);
  printWrapped(out, "See zekwin-cli COMMAND --help, and zekwin-cli(1).", 0, 0);
}

void printCommandHelp(std::FILE* out, const CliCommand& command) {
  printUsage(out, std::string(kUsage) + " " + command.usage);
  printWrapped(out, command.summary, 0, 0);
  // A command without options, such as help itself, gets no empty heading.
  if (!command.options.empty()) {
    std::fputs("\noptions:\n", out);
    printOptions(out, command.options);
  }
}

void printVersion() { std::printf("zekwin-cli %s\n", ZEK_VERSION); }
