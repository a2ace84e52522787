// zekwin-cli's help and version, and the manual page against the help: every
// command and option the program knows is in the page, and the page names
// no command the program does not know.
#include <algorithm>
#include <regex>
#include <set>

#include "cli_process.h"

namespace {

using CliHelp = CliFixture;

// The command names of `zekwin-cli help`: the lines under "commands:".
std::vector<std::string> helpCommands(const std::string& help) {
  std::vector<std::string> names;
  bool inCommands = false;
  for (const std::string& line : linesOf(help)) {
    if (line == "commands:")
      inCommands = true;
    else if (line.empty())
      inCommands = false;
    else if (inCommands && line[2] != ' ')
      names.push_back(line.substr(2, line.find(' ', 2) - 2));  // not a carried-on line
  }
  return names;
}

// The option lines of `zekwin-cli COMMAND --help`: name and text.
std::vector<std::pair<std::string, std::string>> helpOptions(const std::string& help) {
  std::vector<std::pair<std::string, std::string>> options;
  static const std::regex line("  (\\S+(?: \\S+)*?)  +(\\S.*)");
  bool inOptions = false;
  for (const std::string& text : linesOf(help)) {
    std::smatch match;
    if (text == "options:")
      inOptions = true;
    else if (inOptions && std::regex_match(text, match, line))
      options.emplace_back(match[1], match[2]);
  }
  return options;
}

// The usage of a help text: its first line and the indented lines that
// carry it on, joined.
std::string usageOf(const std::string& help) {
  const std::vector<std::string> lines = linesOf(help);
  std::string usage = lines.empty() ? std::string() : lines[0];
  for (std::size_t i = 1; i < lines.size() && lines[i].starts_with("           "); ++i)
    usage += " " + lines[i].substr(11);
  return usage;
}

// The commands of the manual page: the items of its COMMANDS section's list
// (not those of the lists inside it).
std::vector<std::string> pageCommands(const std::string& page) {
  std::vector<std::string> names;
  bool inCommands = false;
  int depth = 0;
  for (const std::string& line : linesOf(page)) {
    if (line.starts_with(".Sh "))
      inCommands = line == ".Sh COMMANDS";
    else if (line.starts_with(".Bl "))
      ++depth;
    else if (line.starts_with(".El"))
      --depth;
    else if (inCommands && depth == 1 && line.starts_with(".It Cm "))
      names.push_back(line.substr(7, line.find(' ', 7) - 7));
  }
  return names;
}

TEST_F(CliHelp, VersionAndHelpNeedNoPrefix) {
  const CliRun version = cli({"--version"}, false);
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, "zekwin-cli " ZEK_VERSION "\n");
  for (const std::vector<std::string>& args : {std::vector<std::string>{"help"}, {"--help"}, {"-h"}}) {
    const CliRun help = cli(args, false);
    EXPECT_EQ(help.status, 0);
    EXPECT_TRUE(help.out.starts_with("usage: zekwin-cli [--prefix DIR] [--format tsv|json] COMMAND")) << help.out;
  }
  // Without a command: the help to standard error, and a wrong command line.
  const CliRun none = cli({}, false);
  EXPECT_EQ(none.status, 2);
  EXPECT_EQ(none.out, "");
  EXPECT_NE(none.err.find("commands:"), std::string::npos);
  EXPECT_EQ(cli({"frobnicate"}).status, 2);
  EXPECT_EQ(cli({"help", "frobnicate"}).status, 2);
  EXPECT_EQ(cli({"--bogus", "search"}).status, 2);
}

TEST_F(CliHelp, EveryCommandHasALineAndItsOptionsOneEach) {
  const CliRun help = cli({"help"}, false);
  const std::vector<std::string> commands = helpCommands(help.out);
  ASSERT_GE(commands.size(), 12u) << help.out;
  for (const std::string& command : commands) {
    if (command == "help") continue;
    const CliRun own = cli({command, "--help"}, false);
    EXPECT_EQ(own.status, 0) << command;
    EXPECT_TRUE(own.out.starts_with("usage: zekwin-cli [--prefix DIR] [--format tsv|json] " + command)) << own.out;
    EXPECT_EQ(cli({"help", command}, false).out, own.out);
    const auto options = helpOptions(own.out);
    EXPECT_FALSE(options.empty()) << command;
    for (const auto& [name, text] : options) {
      EXPECT_GT(text.size(), 10u) << command << " " << name;
      // Every option of the help is one the usage lines show.
      const std::string word = name.substr(0, name.find(' '));
      EXPECT_NE(usageOf(own.out).find(word), std::string::npos) << command << " " << word;
    }
  }
}

// Every help text fits 79 columns, "help --help" is help too, and -h/-V are
// --help/--version.
TEST_F(CliHelp, HelpFitsSeventyNineColumns) {
  std::vector<std::vector<std::string>> runs = {{"help"}, {"help", "--help"}, {"-h"}};
  for (const std::string& command : helpCommands(cli({"help"}, false).out))
    runs.push_back({command, "--help"}), runs.push_back({command, "-h"});
  for (const auto& args : runs) {
    const CliRun run = cli(args, false);
    EXPECT_EQ(run.status, 0) << args[0];
    EXPECT_TRUE(run.out.starts_with("usage: zekwin-cli")) << args[0] << ": " << run.out;
    for (const std::string& line : linesOf(run.out)) EXPECT_LE(line.size(), 79u) << args[0] << ": " << line;
  }
  EXPECT_NE(cli({"help", "--help"}, false).out.find("help [COMMAND]"), std::string::npos);
  EXPECT_EQ(cli({"-V"}, false).out, "zekwin-cli " ZEK_VERSION "\n");
}

TEST_F(CliHelp, ManualPageListsTheCommandsOfTheHelp) {
  const std::string page = readFile(ZEK_MANUAL_DIR "/zekwin-cli.1");
  ASSERT_FALSE(page.empty());
  std::vector<std::string> inHelp = helpCommands(cli({"help"}, false).out);
  std::vector<std::string> inPage = pageCommands(page);
  EXPECT_EQ(std::set<std::string>(inPage.begin(), inPage.end()), std::set<std::string>(inHelp.begin(), inHelp.end()));
  EXPECT_EQ(inPage.size(), inHelp.size()) << "a command listed twice";
  // And every option of every command, as the page writes it.
  for (const std::string& command : inHelp) {
    if (command == "help") continue;
    for (const auto& [name, text] : helpOptions(cli({command, "--help"}, false).out)) {
      const std::string word = name.substr(0, name.find(' '));
      // An option, a word of the command (drives add) or an operand (PATH).
      const bool operand = std::all_of(word.begin(), word.end(), [](char c) { return c >= 'A' && c <= 'Z'; });
      const std::string marked = word.starts_with("--") ? "Fl " + word.substr(1) : (operand ? "Ar " : "Cm ") + word;
      EXPECT_NE(page.find(marked), std::string::npos) << command << ": " << marked;
    }
  }
  for (const char* global : {"Fl -prefix", "Fl -format", "Fl -version", "Fl -help"})
    EXPECT_NE(page.find(global), std::string::npos) << global;
}

}  // namespace
