// The help lines of the options that several commands share.
#pragma once

#include "cli_command.h"

// The first text is the option with its argument, the second what it does; the doubled backslashes
// print as single ones.
inline constexpr CliOptionHelp kHelpControl = {
    "--control FILE", "the control file (default: the settings' control file, C:\\WINDOWS\\DEFAULT.ZEK)"};
// The quotes in the example make LIST one argument and keep the shell from expanding the asterisks
// to file names.
inline constexpr CliOptionHelp kHelpMasks = {
    "--masks LIST",
    "the extension masks of the files, such as \"*.EXE *.COM\" (default: the settings' selected masks)"};
inline constexpr CliOptionHelp kHelpRecordComplete = {
    "--complete", "record and compare a check value of every file's content too (default: Complete Check)"};
// The opposite of --complete: a file whose content alone changed, with size, date, time and
// attributes as before, shows no difference in this mode.
inline constexpr CliOptionHelp kHelpRecordQuick = {"--quick",
                                                   "record and compare sizes, dates, times and attributes only"};
// The two string pieces join into one; the space ending the first keeps "its" and "own" apart.
inline constexpr CliOptionHelp kHelpControlDir = {
    "--control-dir DIR",
    "every PATH is a disk image (raw, VHD, VHDX, VMDK, QCOW2), each with a control file of its "
    "own in DIR on the host, named after it (disk042.img: DIR/DISK042.ZEK)"};
inline constexpr CliOptionHelp kHelpRecursive = {
    "--recursive DIR", "every disk image under DIR too (by its content), each as a drive of its own for the run"};
inline constexpr CliOptionHelp kHelpNormal = {"--normal", "show normal changes too (Display Normal Changes)"};
inline constexpr CliOptionHelp kHelpExcluded = {"--excluded", "show excluded files too (Display Excluded Files)"};
inline constexpr CliOptionHelp kHelpMetrics = {
    "--metrics FILE", "write the run's figures to the host file FILE for node_exporter's textfile collector"};
inline constexpr CliOptionHelp kHelpVnl = {
    "--vnl FILE", "the virus ID file (default: the settings' virus ID file, C:\\ZEKWIN\\DEFAULT.VNL)"};
