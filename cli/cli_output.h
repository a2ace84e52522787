// What zekwin-cli writes to standard output, in the format chosen with
// --format: tab-separated lines (the default), or one JSON object per line
// for tools that gather results from many machines.
//
// Texts inside the program are Windows-1252; both formats write them as
// UTF-8 through the same conversion. Every byte has a counterpart there: the
// five bytes that Windows-1252 leaves unassigned (81h, 8Dh, 8Fh, 90h, 9Dh)
// become the C1 controls of the same value (U+0081 ...), so a name reads
// back to the bytes it came from. Host paths (the drive map) are written as
// the host holds them in TSV (but for the control characters below); in
// JSON a byte sequence that is not UTF-8 becomes U+FFFD.
//
// Names come from disks and files that others prepared: in TSV (and in the
// plain text of `info`) every control character of a field, the tab
// included, is written as '?', as the progress bar shows it, so that no
// escape sequence reaches a terminal and a line keeps its fields. JSON
// escapes them itself (\u001b) and keeps them.
//
// Every write to standard output is checked: the first failure is kept, and
// the program's end turns it into a message and exit status 2.
#pragma once

#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

enum class CliFormat { Tsv, Json };

// False when `name` is neither "tsv" nor "json".
bool parseCliFormat(std::string_view name, CliFormat& format);
void setCliFormat(CliFormat format);
CliFormat cliFormat();
// --host-paths: each TSV results line gets the host name of its file as a
// last column (empty for a system area). JSON lines always carry it.
void setCliHostPaths(bool shown);

// What a report code stands for, as the JSON lines name it: "virus" (a find,
// or an entry of the list of viruses), "missing", "new", "excluded",
// "system-area" (a changed partition or boot sector, or main memory) or
// "change".
const char* reportKind(std::uint16_t code);
// The kind of the lines of the list of viruses.
inline constexpr const char* kKindSignature = "signature";
// What a change's classification is, for the "class" of JSON lines:
// "virus_suspected" (Virus!?), "new_date", "time_unchanged", "new_time",
// "normal", "new_time_entry" or "attribute_changed".
const char* changeClass(std::uint16_t code);

// One results line ("left column<TAB>right column", Windows-1252, the left
// column `leftLength` bytes long) with its report code: the two columns
// (with --host-paths, a tab and the host name), or {"path","text","code",
// "kind"[,"class"],"dos_path","mark","host_path"}; a line of the list of
// viruses (kind "signature") has no paths.
void printResultLine(std::string_view ansiLine, std::size_t leftLength, std::uint16_t code, const char* kind);

// A UTF-8 field for TSV or plain text: C0 controls (tab, CR, LF, ESC ...),
// DEL and the C1 controls U+0080 to U+009F each become '?', and so does a
// byte from 80h to 9Fh that is no part of a UTF-8 sequence (the C1 control
// of that value to a terminal that reads 8-bit text). Other bytes stay.
std::string plainTextField(std::string_view utf8);

// Writes a message to standard error: the first line after "zekwin-cli: "
// and `lead`, the others as they are, each line as a plain text field, so
// that a name in a message shows as it does in TSV and brings no escape
// sequence, and no line break of its own, to the terminal.
void writeStandardErrorLines(std::string_view lead, const std::vector<std::string>& utf8Lines);

// Writes to standard output; a failure is kept for finishStandardOutput.
void writeStandardOutput(std::string_view text);
// Flushes standard output; false once any write to it failed.
bool flushStandardOutput();
// The exit status at the program's end: flushes standard output; after a
// failed write says so on standard error and answers 2, else `status`. A
// reader that went away (a closed pipe) ends the output quietly.
int finishStandardOutput(int status);

// One JSON object on a line of its own, keys in the order they were set.
void printJsonLine(const nlohmann::ordered_json& object);
// The same with the key "host_path" last: the host bytes kept losslessly
// (invalid UTF-8 as \udcXX escapes), or null.
void printJsonLineWithHostPath(const nlohmann::ordered_json& object, const std::optional<std::string>& hostPath);
