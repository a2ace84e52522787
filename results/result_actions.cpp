// Delete, Bracket, Unbracket, Remove from display and Initialize: the
// results window's actions on its lines, each under the busy display, each
// talking to the change-detection engine with the control file of the run.
#include <array>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "action_scope.h"
#include "ansi.h"
#include "change_engine.h"
#include "engine_protocol.h"
#include "kernel.h"
#include "program_services.h"
#include "results_actions.h"
#include "results_entries.h"
#include "results_window.h"
#include "winuser.h"

namespace {

constexpr std::size_t kNewLineBuffer = kLineBuffer + 2;  // the line and its two parentheses
constexpr std::size_t kQuestionFormat = 128;

enum class Answer { Yes, No, Cancel };

HWND listOf(HWND window) { return GetDlgItem(window, kIdResultsList); }
int lineCount(HWND window) { return static_cast<int>(SendMessage(listOf(window), LB_GETCOUNT, 0, 0)); }
bool isSelected(HWND window, int index) {
  return SendMessage(listOf(window), LB_GETSEL, static_cast<WPARAM>(index), 0) > 0;
}
bool changesMode() { return results.titleId == kResultsChanges; }
bool isUpperLetter(char c) { return c >= 'A' && c <= 'Z'; }

// One engine call with the control file of the run; non-zero stops the
// action.
std::uint16_t engine(std::uint16_t command, const char* path, const void* fourth) {
  const char* control = currentControlFile();
  if (control == nullptr) return 1;
  return callChangeEngine(command, control, path, fourth);
}

// A directory goes to the engine without its square brackets; the line
// keeps them.
std::string engineName(std::string_view name) {
  if (name.size() >= 2 && name.front() == '[' && name.back() == ']')
    return std::string(name.substr(1, name.size() - 2));
  return std::string(name);
}

std::uint16_t flagUpdate(std::string_view name, std::uint32_t flags) {
  return engine(kChangeFlagUpdate, engineName(name).c_str(), changeEngineFlagsArgument(flags));
}

std::uint16_t addEntry(std::string_view name) {
  const std::array<char, kMaskTableBytes> emptyMasks{};
  return engine(addCommand(), engineName(name).c_str(), emptyMasks.data());
}

// A per-entry question with Yes, No and Cancel. False when the question
// cannot be built.
bool askAbout(HWND window, WORD stringId, const char* name, Answer& answer) {
  const int pressed = askWithName(window, stringId, name, MB_YESNOCANCEL);
  answer = pressed == IDYES ? Answer::Yes : pressed == IDNO ? Answer::No : Answer::Cancel;
  return pressed != 0;
}

// Bracket takes files and directories, recorded or new; a missing entry, a
// system area or an excluded line is passed over.
bool bracketable(const char* line) {
  switch (resultsEntryKind(line)) {
    case ResultsEntryKind::File:
    case ResultsEntryKind::Directory:
    case ResultsEntryKind::NewFile:
    case ResultsEntryKind::NewDirectory: return true;
    default: return false;
  }
}

// Asks the per-entry question or, working without asking, reports the
// entry to the progress callback (a stop counts as Cancel, anything else as
// Yes). False, after message `failure`, when the question cannot be built.
bool decideEntry(HWND window, bool ask, WORD question, WORD failure, const char* name, int position, int total,
                 Answer& answer) {
  answer = Answer::Yes;
  if (!ask) {
    if (progressCallback(name, position, total) == 0) answer = Answer::Cancel;
    return true;
  }
  if (askAbout(window, question, name, answer)) return true;
  showMessage(failure);
  return false;
}

// The end of every action but Initialize.
void endAction(HWND window, bool refresh) {
  if (refresh) postSelectionRefresh(window);
  progressCallback(nullptr, 1, 1);
  closeBusyAfterAction();
}

struct LineBuffer {
  char* text = static_cast<char*>(allocWorkBuffer(kLineBuffer));
  ~LineBuffer() { freeWorkBuffer(text); }
  LineBuffer() = default;
  LineBuffer(const LineBuffer&) = delete;
  LineBuffer& operator=(const LineBuffer&) = delete;
};

// Cuts `line` at its first tab; answers the text after it (null without a tab).
char* cutAtTab(char* line) {
  char* tab = std::strchr(line, '\t');
  if (tab == nullptr) return nullptr;
  *tab = '\0';
  return tab + 1;
}

// Drops a last `closing` character of the name part (the text before the
// first tab, or the whole line): "}" is a legal DOS character, so a new
// file's name ends at the "}" just before the tab.
void dropClosingBeforeTab(char* line, char closing) {
  char* tab = std::strchr(line, '\t');
  char* end = tab != nullptr ? tab : line + std::strlen(line);
  if (end > line && end[-1] == closing) std::memmove(end - 1, end, std::strlen(end) + 1);
}

// Adds `newLine` to the list, selects it and removes line `i`; i and the
// count follow the list. False when the new line could not be added (the
// old line stays).
bool replaceLine(HWND window, const char* newLine, int& i, int& count) {
  const LRESULT j = SendMessage(listOf(window), LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(newLine));
  if (j < 0) return false;
  SendMessage(listOf(window), LB_SETSEL, TRUE, j);
  if (j <= i) ++i;  // the old line moved down
  if (SendMessage(listOf(window), LB_DELETESTRING, static_cast<WPARAM>(i), 0) != LB_ERR) {
    count = lineCount(window);
    --i;
  }
  return true;
}

}  // namespace

int askWithName(HWND window, WORD stringId, const char* name, UINT buttons) {
  char* format = static_cast<char*>(allocWorkBuffer(kQuestionFormat));
  char* text = static_cast<char*>(allocWorkBuffer(kLineBuffer));
  const bool built =
      format != nullptr && text != nullptr && LoadString(results.instance, stringId, format, kQuestionFormat) > 0;
  int pressed = 0;
  if (built) {
    wsprintf(text, kLineBuffer, format, name);
    pressed = MessageBox(window, text, "ZEKwin", MB_ICONQUESTION | buttons);
  }
  freeWorkBuffer(text);
  freeWorkBuffer(format);
  return pressed;
}

void deleteSelectedFiles(HWND window) {
  ActionScope scope(window);
  setBusyText(kStringBusyDeleting);
  progressCallback(nullptr, 0, 1);
  const int deletable = countDeletableLines(listOf(window), true);
  bool ask = true;
  if (deletable == 0) return endAction(window, true);
  if (deletable > 1) {
    const WORD answer = showMessage(kMsgConfirmEachDelete);
    if (answer != kAnswerYes && answer != kAnswerNo) return endAction(window, true);
    ask = answer == kAnswerYes;
  }
  LineBuffer buffer;
  if (buffer.text == nullptr) return endAction(window, true);
  const int total = lineCount(window);
  int running = total;
  int i = 0, k = 0;
  while (i < running) {
    if (!isSelected(window, i)) {
      ++i, ++k;
      continue;
    }
    char* line = buffer.text;
    if (!readListLine(listOf(window), i, line, kLineBuffer)) {
      showMessage(kMsgResultsLineUnreadable);
      break;
    }
    char* name = line;
    if (name[0] == '{') {
      ++name;
      dropClosingBeforeTab(name, '}');
    }
    if (!isUpperLetter(name[0])) {
      ++i, ++k;
      continue;
    }
    cutAtTab(name);
    Answer answer = Answer::Yes;
    if (!decideEntry(window, ask, kStringDeleteFileQuestion, kMsgDeleteQuestionFailed, name, k, total, answer)) break;
    if (answer == Answer::Cancel) break;
    if (answer == Answer::No) {
      ++i, ++k;
      continue;
    }
    // Through DOS, so that DOS refuses a read-only file.
    OFSTRUCT info{};
    if (OpenFile(name, &info, OF_DELETE) == HFILE_ERROR) {
      MessageBeep(0);
      ++i, ++k;
      continue;
    }
    SendMessage(listOf(window), LB_DELETESTRING, static_cast<WPARAM>(i), 0);
    // Deleted: silent while it stays away, new if it comes back (a reinfected copy).
    if (changesMode() && flagUpdate(name, kFlagsGone) != 0) break;
    --running;
    ++k;
  }
  endAction(window, true);
}

void bracketSelectedEntries(HWND window) {
  ActionScope scope(window);
  setBusyText(kStringBusyCannotCheck);
  progressCallback(nullptr, 0, 1);
  LineBuffer buffer;
  char* built = static_cast<char*>(allocWorkBuffer(kNewLineBuffer));
  if (buffer.text == nullptr || built == nullptr) {
    freeWorkBuffer(built);
    return endAction(window, true);
  }
  buffer.text[0] = '(';
  char* line = buffer.text + 1;
  int count = lineCount(window);
  for (int i = 0; i < count; ++i) {
    if (!isSelected(window, i) || !readListLine(listOf(window), i, line, kLineBuffer - 1) || !bracketable(line))
      continue;
    if (line[0] == '{') {
      // A new entry goes into the control file before it is excluded.
      std::memmove(line, line + 1, std::strlen(line));
      dropClosingBeforeTab(line, '}');
      char* tab = std::strchr(line, '\t');
      const std::string_view name(line, tab != nullptr ? static_cast<std::size_t>(tab - line) : std::strlen(line));
      if (addEntry(name) != 0) break;
    }
    const char* rest = cutAtTab(line);
    if (flagUpdate(line, kFlagsExcluded) != 0) break;
    built[0] = '\0';
    ansiAppend(built, kNewLineBuffer, buffer.text);
    ansiAppend(built, kNewLineBuffer, ")");
    if (rest != nullptr) {
      ansiAppend(built, kNewLineBuffer, "\t");
      ansiAppend(built, kNewLineBuffer, rest);
    }
    replaceLine(window, built, i, count);
    if (progressCallback(line, i, count) == 0) break;
  }
  freeWorkBuffer(built);
  endAction(window, true);
}

void unbracketSelectedEntries(HWND window) {
  ActionScope scope(window);
  setBusyText(kStringBusyCheckingFiles);
  progressCallback(nullptr, 0, 1);
  LineBuffer buffer;
  if (buffer.text == nullptr) return endAction(window, true);
  char* line = buffer.text;
  int count = lineCount(window);
  for (int i = 0; i < count; ++i) {
    if (!isSelected(window, i) || !readListLine(listOf(window), i, line, kLineBuffer) || line[0] != '(') continue;
    LineBuffer second;
    if (second.text == nullptr) {
      if (progressCallback(nullptr, i, count) == 0) break;
      continue;
    }
    // The name between "(" and the tab, without the ")" before the tab;
    // braces of a former new entry are not restored.
    dropClosingBeforeTab(line + 1, ')');
    char* tab = std::strchr(line + 1, '\t');
    const std::string_view name(line + 1,
                                tab != nullptr ? static_cast<std::size_t>(tab - line - 1) : std::strlen(line + 1));
    ansiCopy(second.text, kLineBuffer, line + 1);
    if (flagUpdate(name, kFlagsChecked) != 0) break;
    replaceLine(window, second.text, i, count);
    const std::string shown(name);
    if (progressCallback(shown.c_str(), i, count) == 0) break;
  }
  endAction(window, true);
}

void removeExcludedFromDisplay(HWND window) {
  ActionScope scope(window);
  setBusyText(kStringBusyCannotDisplay);
  progressCallback(nullptr, 0, 1);
  LineBuffer buffer;
  if (buffer.text == nullptr) return endAction(window, true);
  char* line = buffer.text;
  int count = lineCount(window);
  int i = 0;
  while (i < count) {
    if (!isSelected(window, i) || !readListLine(listOf(window), i, line, kLineBuffer) || line[0] != '(') {
      ++i;
      continue;
    }
    cutAtTab(line);
    dropClosingBeforeTab(line, ')');
    const char* name = line + 1;
    if (flagUpdate(name, kFlagsExcludedSilent) != 0) break;
    SendMessage(listOf(window), LB_DELETESTRING, static_cast<WPARAM>(i), 0);
    --count;
    // The next line has moved up: i stays.
    if (progressCallback(name, i > 0 ? i - 1 : 0, count) == 0) break;
  }
  endAction(window, true);
}

namespace {

// Initialize's adds and flag updates, collected in list order and made in
// one engine call (one rewrite of the control file) before anything that
// must follow them: a sector restore, the end, a stop.
struct PendingOperations {
  std::vector<ChangeOperation> operations;

  void add(std::string_view name) { operations.push_back({true, 0, engineName(name)}); }
  void flags(std::string_view name, std::uint16_t value) { operations.push_back({false, value, engineName(name)}); }
  // Non-zero when the engine stopped: what the operations before the stop
  // made is kept, the rest is not made.
  std::uint16_t make() {
    if (operations.empty()) return 0;
    ChangeOperationList list;
    list.addCommand = addCommand();
    list.operations = operations.data();
    list.count = operations.size();
    const std::uint16_t answer = engine(kChangeOperationList, "", &list);
    operations.clear();
    return answer;
  }
};

}  // namespace

void initializeListedEntries(HWND window) {
  {
    ActionScope scope(window);
    const int n = lineCount(window);
    bool ask = true;
    bool run = n > 0;
    if (n > 1) {
      const WORD answer = showMessage(kMsgUpdateOneAtATime);
      run = answer == kAnswerYes || answer == kAnswerNo;
      ask = answer == kAnswerYes;
    }
    LineBuffer buffer;
    if (run && buffer.text != nullptr) {
      setBusyText(kStringBusyUpdatingControlFile);
      progressCallback(nullptr, 0, 1);
      char* line = buffer.text;
      PendingOperations pending;
      for (int i = 0; i < n; ++i) {
        if (!readListLine(listOf(window), i, line, kLineBuffer)) {
          if (pending.make() == 0) showMessage(kMsgResultsLineUnreadable);
          break;
        }
        if (line[0] == '(') continue;
        const char first = line[0];
        char* name = line;
        if (first == '<' || first == '{') {
          ++name;
          cutAtTab(name);
          const std::size_t length = std::strlen(name);
          if (length > 0 && (name[length - 1] == '>' || name[length - 1] == ')' || name[length - 1] == '}'))
            name[length - 1] = '\0';
        } else {
          cutAtTab(name);
        }
        // A system area's restore writes to the drive: the operations
        // before it are made first, and it asks only if they were.
        const bool systemArea = name[0] == '<' && name[2] == ':';
        if (systemArea && pending.make() != 0) break;
        Answer answer = Answer::Yes;
        WORD question = kStringUpdateFileQuestion;
        if (ask) {
          if (name[0] == '<') {
            if (name[2] != ':') continue;  // main memory: nothing to restore
            question = kStringRestoreQuestion;
          } else if (name[0] == '[') {
            question = kStringUpdateDirectoryQuestion;
          }
        }
        if (!decideEntry(window, ask, question, kMsgInitializeQuestionFailed, name, i, n, answer)) break;
        if (answer == Answer::Cancel) break;
        if (answer == Answer::No) continue;

        if (name[0] == '<') {
          if (name[2] != ':') continue;
          if (!ask) {
            Answer restore = Answer::No;
            if (!askAbout(window, kStringRestoreQuestion, name, restore)) {
              showMessage(kMsgInitializeQuestionFailed);
              break;
            }
            if (restore != Answer::Yes) continue;
          }
          const std::array<char, 4> root = {name[1], ':', '\\', '\0'};
          const std::array<char, kMaskTableBytes> emptyMasks{};
          std::uint16_t answerCode = engine(kChangeRestorePartition, root.data(), emptyMasks.data());
          if (answerCode == 0) answerCode = engine(kChangeRestoreBoot, root.data(), emptyMasks.data());
          if (answerCode != 0) break;
        } else if (first == '<') {
          pending.flags(name, kFlagsGone);  // accepted as missing
        } else {
          pending.add(name);
        }
      }
      pending.make();
      progressCallback(nullptr, 1, 1);
      closeBusyAfterAction();
    }
  }
  // The window closes in every case.
  if (IsWindow(window)) closeResultsWindow(window);
}

void resetInfoPanelState();
void resetSaveState();

void resetActionsState() {
  resetInfoPanelState();
  resetSaveState();
}
