// zekwin-cli's help: the list of commands and the options before them, and
// one command's usage and options, one line on what each does.
#pragma once

#include <cstdio>
#include <span>

#include "cli_command.h"

void printHelp(std::FILE* out, std::span<const CliCommand* const> commands);
void printCommandHelp(std::FILE* out, const CliCommand& command);
// The version line: "zekwin-cli VERSION".
void printVersion();
