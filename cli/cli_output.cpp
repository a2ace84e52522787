#include "cli_output.h"

#include <cstdio>

#include "ansi.h"
#include "result_paths.h"
#include "engine_protocol.h"
#include "report_lines.h"

namespace {

CliFormat format = CliFormat::Tsv;
bool hostPaths = false;

}  // namespace

bool parseCliFormat(std::string_view name, CliFormat& out) {
  if (name == "tsv") out = CliFormat::Tsv;
  else if (name == "json") out = CliFormat::Json;
  else return false;
  return true;
}

void setCliFormat(CliFormat chosen) { format = chosen; }

CliFormat cliFormat() { return format; }

void setCliHostPaths(bool shown) { hostPaths = shown; }

const char* reportKind(std::uint16_t code) {
  if (reportIsVirusFind(code)) return "virus";
  switch (code) {
    case kReportFileMissing:
    case kReportDirectoryMissing: return "missing";
    case kReportNewFile:
    case kReportNewDirectory: return "new";
    case kReportExcluded: return "excluded";
    default: break;
  }
  if (reportNamesSystemArea(code)) return "system-area";
  return "change";
}

void printJsonLine(const nlohmann::ordered_json& object) {
  // Replacing what is not UTF-8 keeps dump() from throwing on a host path.
  const std::string text = object.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
  std::printf("%s\n", text.c_str());
}

const char* changeClass(std::uint16_t code) {
  // By the text of the classification, which several codes share.
  static const struct {
    const char* text;
    const char* name;
  } kClasses[] = {
      {"Virus!?", "virus_suspected"},       {"New date!", "new_date"},
      {"Time unchanged!", "time_unchanged"}, {"New time.", "new_time"},
      {"Normal changes.", "normal"},         {"New time entry.", "new_time_entry"},
      {"Attribute changed.", "attribute_changed"},
  };
  const std::string text = reportCodeText(static_cast<std::uint16_t>(code & ~kAreaFlags));
  for (const auto& entry : kClasses)
    if (text == entry.text) return entry.name;
  return "other";
}

void printResultLine(std::string_view ansiLine, std::uint16_t code, const char* kind) {
  const std::string utf8 = ansiToUtf8(ansiLine);
  // The list of viruses names no files.
  const bool names = std::string_view(kind) != kKindSignature;
  const ResultPaths paths = names ? resultPaths(ansiLine.substr(0, ansiLine.find('\t')), code) : ResultPaths{};
  if (format == CliFormat::Tsv) {
    if (hostPaths) std::printf("%s\t%s\n", utf8.c_str(), paths.hostPath.value_or("").c_str());
    else std::printf("%s\n", utf8.c_str());
    return;
  }
  const std::size_t tab = utf8.find('\t');
  nlohmann::ordered_json object;
  object["path"] = utf8.substr(0, tab);
  object["text"] = tab == std::string::npos ? std::string() : utf8.substr(tab + 1);
  object["code"] = code;
  object["kind"] = kind;
  const std::string_view kindName(kind);
  if (kindName == "change" || kindName == "system-area") object["class"] = changeClass(code);
  if (!names) {
    printJsonLine(object);
    return;
  }
  object["dos_path"] = paths.dosPath ? nlohmann::ordered_json(ansiToUtf8(*paths.dosPath)) : nlohmann::ordered_json();
  object["mark"] = paths.mark ? nlohmann::ordered_json(*paths.mark) : nlohmann::ordered_json();
  printJsonLineWithHostPath(object, paths.hostPath);
}

void printJsonLineWithHostPath(const nlohmann::ordered_json& object, const std::optional<std::string>& hostPath) {
  // The host path keeps every byte, which a JSON string of nlohmann's
  // cannot hold: it is written as a literal of its own, last.
  std::string text = object.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
  text.pop_back();
  if (!object.empty()) text += ',';
  text += "\"host_path\":";
  text += hostPath ? jsonHostPathLiteral(*hostPath) : std::string("null");
  text += '}';
  std::printf("%s\n", text.c_str());
}
