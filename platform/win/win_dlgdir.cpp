// The system's directory listing into list boxes (DlgDirList, LB_DIR) and
// its selection routine (DlgDirSelect), over the emulated DOS.
#include <cstring>

#include "ansi.h"
#include "dos.h"
#include "win_internal.h"

namespace winimpl {

namespace {

bool hasWildcard(std::string_view s) { return s.find_first_of("*?") != std::string_view::npos; }

// DOS keeps a found name as 8.3 text with a closing zero: 8 + 1 + 3 characters and the zero make
// the 13 bytes read at most.
std::string findName(const std::uint8_t* record) {
  const char* name = reinterpret_cast<const char*>(record + kDosFindName);
  return std::string(name, strnlen(name, 13));
}

// Whether a file of these attributes belongs to a listing of these flags.
bool fileWanted(std::uint8_t attr, UINT flags) {
  // The DDL_ flags are masked straight against the attribute byte, so both sets must share their
  // bit values. A hidden file with flags 0 leaves the hidden bit over and is refused.
  std::uint8_t special = attr & (kDosAttrReadOnly | kDosAttrHidden | kDosAttrSystem);
  UINT wantSpecial = flags & (DDL_READONLY | DDL_HIDDEN | DDL_SYSTEM);
  if ((special & ~wantSpecial) != 0) return false;  // an attribute not asked for
  if ((flags & DDL_EXCLUSIVE) == 0) return true;
  // An exclusive listing needs at least one requested attribute, so a file with none set is left
  // out. The archive bit counts only here; above it refuses nothing.
  UINT wantAny = flags & (DDL_READONLY | DDL_HIDDEN | DDL_SYSTEM | DDL_ARCHIVE);
  return (attr & wantAny) != 0;
}

// The current directory of the current drive, "C:\DOS".
std::string currentDirectory() {
  // The drive number counts from 0, so 2 gives "C". A failing DOS call yields an empty string,
  // which addEntries treats like a root.
  DosResult disk = dosGetCurrentDisk();
  if (!disk) return {};
  char dir[64] = {};
  if (!dosGetCurrentDirectory(0, dir)) return {};
  std::string out;
  out += static_cast<char>('A' + disk.value);
  out += ":\\";
  out += dir;
  return out;
}

// Runs up to three passes: files, directories, drives. Returns the index of the last entry added,
// LB_ERR if there was none, or LB_ERRSPACE once an add fails; entries added before that stay in
// the list.
int addEntries(HWND list, const std::string& dirPrefix, const std::string& pattern, UINT flags) {
  int last = LB_ERR;
  auto add = [&](const std::string& text) {
    int r = listBoxAdd(list, text);
    if (r < 0) return false;
    last = r;
    return true;
  };
  std::uint8_t record[kDosFindRecordSize] = {};
  // Both searches deliver their finds here, and DOS keeps its search state in the same buffer, so
  // the DTA must not be moved between dosFindFirst and the last dosFindNext.
  dosSetDta(record);
  bool wantFiles =
      (flags & DDL_EXCLUSIVE) == 0 || (flags & (DDL_READONLY | DDL_HIDDEN | DDL_SYSTEM | DDL_ARCHIVE)) != 0;
  if (wantFiles) {
    std::string search = dirPrefix + pattern;
    // DOS returns hidden and system files only on request, but read-only and archive ones
    // regardless; fileWanted sorts those out.
    std::uint16_t attrs = static_cast<std::uint16_t>(flags & (DDL_HIDDEN | DDL_SYSTEM));
    for (DosResult r = dosFindFirst(search.c_str(), attrs); r; r = dosFindNext()) {
      std::uint8_t attr = record[kDosFindAttribute];
      if ((attr & (kDosAttrDirectory | kDosAttrVolume)) != 0) continue;
      if (!fileWanted(attr, flags)) continue;
      if (!add(findName(record))) return LB_ERRSPACE;
    }
  }
  if ((flags & DDL_DIRECTORY) != 0) {
    // Directories ignore the caller's pattern: a listing of "*.TXT" still shows every subdirectory
    // the attributes allow.
    std::string search = dirPrefix + "*.*";
    bool root = true;
    std::string base = dirPrefix.empty() ? currentDirectory() : dirPrefix;
    while (!base.empty() && base.back() == '\\') base.pop_back();
    // "C:\" is trimmed to "C:" and counts as a root, without "[..]"; "C:\DOS" has a backslash at
    // index 2 and gets the entry.
    if (base.size() > 2 && base.find('\\', 2) != std::string::npos) root = false;
    if (!root && !add("[..]")) return LB_ERRSPACE;
    std::uint16_t attrs = static_cast<std::uint16_t>(kDosAttrDirectory | (flags & (DDL_HIDDEN | DDL_SYSTEM)));
    for (DosResult r = dosFindFirst(search.c_str(), attrs); r; r = dosFindNext()) {
      // The directory attribute widens a DOS search instead of narrowing it, so plain files turn
      // up here too.
      if ((record[kDosFindAttribute] & kDosAttrDirectory) == 0) continue;
      std::string name = findName(record);
      if (name == "." || name == "..") continue;
      if (!add("[" + name + "]")) return LB_ERRSPACE;
    }
  }
  if ((flags & DDL_DRIVES) != 0) {
    std::uint32_t mask = dosDriveMask();
    // Bit 0 is drive A, so bit 2 adds "[-c-]", the form DlgDirSelect takes apart again.
    for (int d = 0; d < 26; ++d) {
      if ((mask & (1u << d)) == 0) continue;
      std::string drive = "[-";
      drive += static_cast<char>('a' + d);
      drive += "-]";
      if (!add(drive)) return LB_ERRSPACE;
    }
  }
  return last;
}

}  // namespace

int listBoxAddDir(HWND list, const char* pathPattern, UINT flags) {
  std::string s = pathPattern != nullptr ? pathPattern : "";
  if (s.empty()) s = "*.*";
  // The cut falls after the last backslash or colon: "C:\DOS\*.TXT" becomes "C:\DOS\" and "*.TXT",
  // while "A:" leaves an empty pattern that turns into "*.*".
  std::size_t cut = s.find_last_of("\\:");
  std::string dir = cut == std::string::npos ? "" : s.substr(0, cut + 1);
  std::string pattern = cut == std::string::npos ? s : s.substr(cut + 1);
  if (pattern.empty()) pattern = "*.*";
  if (!dir.empty()) {
    std::string probe = dir;
    if (probe.size() > 1 && probe.back() == '\\' && probe[probe.size() - 2] != ':') probe.pop_back();
    if (probe.size() == 2 && probe[1] == ':') probe += '\\';
    // "C:\DOS\" is probed as "C:\DOS", but "C:\" keeps its backslash. A failed probe of three
    // characters or fewer, such as a root, is passed on to the search.
    if (!dosGetAttributes(probe.c_str()) && probe.size() > 3) return LB_ERR;
  }
  return addEntries(list, dir, pattern, flags);
}

}  // namespace winimpl

using namespace winimpl;

int DlgDirList(HWND dialog, LPSTR pathPattern, int listId, int staticId, UINT fileType) {
  std::string given = pathPattern != nullptr ? pathPattern : "";
  std::string pattern = "*.*";
  std::string dir;
  // A drive of its own ("A:") selects the drive.
  if (given.size() >= 2 && given[1] == ':') {
    char letter = AnsiUpperChar(given[0]);
    if (letter < 'A' || letter > 'Z' || !dosDriveExists(static_cast<std::uint8_t>(letter - 'A'))) {
      return FALSE;
    }
  }
  if (!given.empty()) {
    if (!hasWildcard(given) && dosChangeDirectory(given.c_str())) {
      dir = given;  // a directory alone: its *.*
    } else {
      std::size_t cut = given.find_last_of("\\:");
      if (cut == std::string::npos) {
        pattern = given;
      } else {
        dir = given.substr(0, cut + 1);
        pattern = given.substr(cut + 1);
        if (pattern.empty()) pattern = "*.*";
      }
    }
  }
  if (dir.size() >= 2 && dir[1] == ':') {
    // The letter was range-checked above, as dir begins with the same text as given. The drive is
    // selected first, so that the remaining path is applied to it.
    char letter = AnsiUpperChar(dir[0]);
    if (!dosSelectDisk(static_cast<std::uint8_t>(letter - 'A'))) return FALSE;
    dir = dir.substr(2);
  }
  if (!dir.empty()) {
    std::string target = dir;
    if (target.size() > 1 && target.back() == '\\') target.pop_back();
    if (!dosChangeDirectory(target.c_str())) return FALSE;
  }
  // The length of the caller's own text is the one size known for its buffer, so the pattern is
  // copied within that.
  if (pathPattern != nullptr) ansiCopy(pathPattern, std::strlen(pathPattern) + 1, pattern);
  if (listId != 0) {
    HWND list = GetDlgItem(dialog, listId);
    if (list != 0) {
      SendMessage(list, LB_RESETCONTENT, 0, 0);
      // The pattern holds no path by now; the listing reads the directory made current above.
      listBoxAddDir(list, pattern.c_str(), fileType);
    }
  }
  if (staticId != 0) SetDlgItemText(dialog, staticId, AnsiLower(currentDirectory()).c_str());
  return TRUE;
}

BOOL DlgDirSelect(HWND dialog, LPSTR out, int listId) {
  if (out == nullptr) return FALSE;
  out[0] = '\0';
  HWND list = GetDlgItem(dialog, listId);
  if (list == 0) return FALSE;
  int i = static_cast<int>(SendMessage(list, LB_GETCURSEL, 0, 0));
  if (i < 0) return FALSE;
  std::string line = winListBoxLine(list, i);
  constexpr std::size_t kOut = 16;
  // Drives are tested before directories, since "[-c-]" also fits the bracket test below. It
  // yields "c:", and "[dos]" yields "dos\", both ready to have a pattern appended.
  if (line.size() >= 5 && line[0] == '[' && line[1] == '-' && line[3] == '-' && line[4] == ']') {
    std::string drive{line[2], ':'};
    ansiCopy(out, kOut, drive);
    return TRUE;
  }
  if (line.size() >= 2 && line.front() == '[' && line.back() == ']') {
    ansiCopy(out, kOut, line.substr(1, line.size() - 2) + "\\");
    return TRUE;
  }
  // A file name without an extension gets a closing dot, "README" becoming "README.". The FALSE
  // that follows means a file; with no selection, out is empty as well.
  if (line.find('.') == std::string::npos) line += '.';
  ansiCopy(out, kOut, line);
  return FALSE;
}
