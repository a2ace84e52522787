/*
 * Builds a getopt_long table from a command's help entries plus the run options, and sorts the
 * arguments into options and operands. Each long option's code is its index in `names` plus a
 * fixed base, which leads back from a parsed option to its full name. Once the whole line has
 * parsed, the run options are put into effect through process-wide setters; they stay in the list
 * too, where commands may pass over them.
 */
#include "cli_arguments.h"

#include <getopt.h>

#include <cstring>

#include "cli_output.h"
#include "cli_session.h"
#include "run_report.h"

namespace {

bool quiet = false;

// The options every command takes after its name.
const CliOptionHelp kRunOptions[] = {
    {"--format tsv|json", ""}, {"--quiet", ""}, {"--no-summary", ""}, {"--host-paths", ""}, {"--help", ""},
};

struct OptionName {
  std::string name;  // "--control"
  bool value = false;
};

// "--control FILE" gives "--control" with a value, "--yes" gives "--yes" without one: the space in
// the help text decides.
OptionName optionName(const CliOptionHelp& help) {
  const char* space = std::strchr(help.name, ' ');
  if (space == nullptr) return {help.name, false};
  return {std::string(help.name, static_cast<std::size_t>(space - help.name)), true};
}

// Lies above every character code, so a long option cannot be mistaken for 'q', 'h', ':' or '?'.
constexpr int kFirstLongOption = 1000;

}  // namespace

bool CliArguments::has(std::string_view name) const { return value(name) != nullptr; }

// The pointer leads into `options` and holds only while that vector is unchanged. A flag without a
// value yields an empty string, not null, which is what has() relies on.
const std::string* CliArguments::value(std::string_view name) const {
  const std::string* found = nullptr;
  for (const auto& [option, value] : options)
    if (option == name) found = &value;
  return found;
}

bool parseCliArguments(std::span<char* const> args, const CliCommand& command, CliArguments& out) {
  std::vector<OptionName> names;
  for (const CliOptionHelp& help : command.options)
    if (std::strncmp(help.name, "--", 2) == 0) names.push_back(optionName(help));
  for (const CliOptionHelp& help : kRunOptions) names.push_back(optionName(help));

  // The table points into the strings of `names`, so `names` must be complete by now: growing it
  // later would leave dangling pointers.
  std::vector<option> table;
  for (std::size_t i = 0; i < names.size(); ++i)
    table.push_back(option{names[i].name.c_str() + 2, names[i].value ? required_argument : no_argument, nullptr,
                           kFirstLongOption + static_cast<int>(i)});
  table.push_back(option{nullptr, 0, nullptr, 0});

  // getopt_long permutes its vector: hand it a copy, led by a program name.
  std::vector<char*> argv;
  std::string program = "zekwin-cli";
  argv.push_back(program.data());
  argv.insert(argv.end(), args.begin(), args.end());
  argv.push_back(nullptr);
  const int argc = static_cast<int>(argv.size() - 1);
  const std::string commandName = command.name;

  // Needed because the options before the command have already gone through getopt_long, which
  // keeps its position between calls.
  optind = 0;  // start afresh (GNU)
  opterr = 0;  // the messages are ours
  for (;;) {
    // The leading ':' makes a missing value come back as ':' instead of '?', so the two mistakes
    // get different messages.
    const int got = getopt_long(argc, argv.data(), ":qh", table.data(), nullptr);
    if (got == -1) break;
    if (got == 'q') {
      out.options.emplace_back("--quiet", "");
    } else if (got == 'h') {
      out.options.emplace_back("--help", "");
    } else if (got == ':') {
      const std::string name = optopt >= kFirstLongOption
                                   ? names[static_cast<std::size_t>(optopt - kFirstLongOption)].name
                                   : std::string(argv[static_cast<std::size_t>(optind - 1)]);
      CliSession::showError(name + " needs a value (" + commandName + " --help lists the options)");
      return false;
    } else if (got == '?') {
      // For an unknown short option optopt holds its letter, which matters in a cluster such as
      // -xq. An unknown long option leaves it 0, and --yes=1 sets it to a code from 1000 up; both
      // are quoted as typed.
      const std::string given = optopt != 0 && optopt < kFirstLongOption
                                    ? std::string("-") + static_cast<char>(optopt)
                                    : std::string(argv[static_cast<std::size_t>(optind - 1)]);
      CliSession::showError("unknown option " + given + " for " + commandName + " (" + commandName +
                            " --help lists its options)");
      return false;
    } else {
      out.options.emplace_back(names[static_cast<std::size_t>(got - kFirstLongOption)].name,
                               optarg != nullptr ? optarg : "");
    }
  }
  // By now getopt_long has moved the operands behind the options, so they start at optind.
  for (int i = optind; i < argc; ++i) out.operands.emplace_back(argv[static_cast<std::size_t>(i)]);

  for (const auto& [name, value] : out.options) {
    if (name == "--help") {
      out.help = true;
    } else if (name == "--quiet") {
      setCliQuiet(true);
    } else if (name == "--no-summary") {
      setCliSummary(false);
    } else if (name == "--host-paths") {
      setCliHostPaths(true);
    } else if (name == "--format") {
      CliFormat format = CliFormat::Tsv;
      if (!parseCliFormat(value, format)) {
        CliSession::showError("unknown format '" + value + "' (tsv or json)");
        return false;
      }
      setCliFormat(format);
    }
  }
  return true;
}

bool cliQuiet() { return quiet; }
void setCliQuiet(bool value) { quiet = value; }
