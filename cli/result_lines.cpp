// The results list of a run: one ordered lookup per line.
#include "result_lines.h"

#include "ansi.h"

bool CliResultLineOrder::operator()(const CliResultLine& a, const CliResultLine& b) const {
  return lstrcmpi(std::string_view(a.text), std::string_view(b.text)) < 0;
}
bool CliResultLineOrder::operator()(std::string_view a, const CliResultLine& b) const {
  return lstrcmpi(a, std::string_view(b.text)) < 0;
}
bool CliResultLineOrder::operator()(const CliResultLine& a, std::string_view b) const {
  return lstrcmpi(std::string_view(a.text), b) < 0;
}

bool addResultLine(CliResultLines& lines, CliResultLine line) {
  // A text that begins with `line` is not below it, and nothing lies in the
  // order between `line` and such a text but texts that begin with it too:
  // the first text not below `line` answers for them all.
  const auto first = lines.lower_bound(std::string_view(line.text));
  if (first != lines.end() && ansiHasPrefix(first->text, line.text)) return false;
  lines.emplace_hint(first, std::move(line));
  return true;
}
