// The shell's own file access. Every call goes through the emulated DOS, so
// the shell sees the same drives, names and errors as the engines; an HFILE
// is the DOS handle.
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "ansi.h"
#include "dos.h"
#include "kernel.h"
#include "kernel_names.h"

namespace {

constexpr UINT kAccessMask = 0x0003;
constexpr HFILE kDeleted = 1;  // what OpenFile answers for a deleted file

// The full DOS path of `name` (upper case, drive and root, no "." or ".."),
// resolved against the current drive and its current directory. Fails with
// the DOS error when the drive is unknown or the path would not fit.
bool fullDosPath(std::string_view name, std::string& full, WORD& error) {
  std::string path = AnsiUpper(name);
  for (char& c : path)
    if (c == '/') c = '\\';
  std::uint8_t drive = 0;
  if (path.size() >= 2 && path[1] == ':') {
    if (path[0] < 'A' || path[0] > 'Z') {
      error = kDosErrInvalidDrive;
      return false;
    }
    drive = static_cast<std::uint8_t>(path[0] - 'A');
    path.erase(0, 2);
  } else {
    drive = static_cast<std::uint8_t>(dosGetCurrentDisk().value);
  }
  std::vector<std::string> parts;
  auto addParts = [&parts](std::string_view text) {
    while (!text.empty()) {
      const std::size_t cut = text.find('\\');
      const std::string_view part = text.substr(0, cut);
      if (part == "..") {
        if (!parts.empty()) parts.pop_back();
      } else if (!part.empty() && part != ".") {
        parts.emplace_back(part);
      }
      if (cut == std::string_view::npos) break;
      text.remove_prefix(cut + 1);
    }
  };
  if (path.empty() || path.front() != '\\') {
    char current[64] = {};
    const DosResult r = dosGetCurrentDirectory(static_cast<std::uint8_t>(drive + 1), current);
    if (!r) {
      error = r.value;
      return false;
    }
    addParts(current);
  }
  addParts(path);
  full.assign(1, static_cast<char>('A' + drive));
  full += ":\\";
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) full += '\\';
    full += parts[i];
  }
  if (full.size() >= sizeof(OFSTRUCT::szPathName)) {
    error = kDosErrPathNotFound;
    return false;
  }
  return true;
}

bool isBareName(std::string_view name) { return name.find_first_of(":\\/") == std::string_view::npos; }

// OpenFile looks for a bare name in the current directory, then in the
// Windows directory and the program's directory.
bool findBareName(std::string_view name, std::string& full, WORD& error) {
  std::string programDir(kModuleFileName);
  programDir.erase(programDir.rfind('\\'));
  const std::string candidates[] = {std::string(name), std::string(kWindowsDirectory) + "\\" + std::string(name),
                                    programDir + "\\" + std::string(name)};
  for (const std::string& candidate : candidates) {
    std::string path;
    if (!fullDosPath(candidate, path, error)) continue;
    const DosResult attributes = dosGetAttributes(path.c_str());
    if (attributes && (attributes.value & kDosAttrDirectory) == 0) {
      full = path;
      return true;
    }
  }
  // Not found anywhere: the answer names the file in the current directory.
  return fullDosPath(name, full, error);
}

HFILE fail(OFSTRUCT* info, WORD error) {
  info->nErrCode = error;
  return HFILE_ERROR;
}

bool validHandle(HFILE file) { return file >= 0 && file <= 0xFFFF; }

}  // namespace

HFILE OpenFile(LPCSTR fileName, OFSTRUCT* info, UINT style) {
  if (info == nullptr) return HFILE_ERROR;
  std::string name;
  if ((style & OF_REOPEN) != 0)
    name.assign(info->szPathName, strnlen(info->szPathName, sizeof(info->szPathName)));
  else if (fileName != nullptr)
    name = fileName;
  info->cBytes = static_cast<BYTE>(sizeof(OFSTRUCT));
  info->nErrCode = 0;
  if (name.empty()) return fail(info, kDosErrFileNotFound);

  std::string full;
  WORD error = 0;
  const bool search = isBareName(name) && (style & (OF_CREATE | OF_DELETE | OF_PARSE)) == 0;
  if (!(search ? findBareName(name, full, error) : fullDosPath(name, full, error))) return fail(info, error);
  ansiCopy(info->szPathName, sizeof(info->szPathName), full);
  info->fFixedDisk = full[0] >= 'C' ? 1 : 0;
  if ((style & OF_PARSE) != 0) return 0;

  if ((style & OF_DELETE) != 0) {
    const DosResult r = dosDelete(full.c_str());
    return r ? kDeleted : fail(info, r.value);
  }
  const DosResult r = (style & OF_CREATE) != 0 ? dosCreate(full.c_str(), 0)
                                               : dosOpen(full.c_str(), static_cast<std::uint8_t>(style & kAccessMask));
  if (!r) return fail(info, r.value);
  if ((style & OF_EXIST) != 0) dosClose(r.value);
  return static_cast<HFILE>(r.value);
}

HFILE _lopen(LPCSTR path, int mode) {
  if (path == nullptr) return HFILE_ERROR;
  const DosResult r = dosOpen(path, static_cast<std::uint8_t>(mode & kAccessMask));
  return r ? static_cast<HFILE>(r.value) : HFILE_ERROR;
}

HFILE _lcreat(LPCSTR path, int attributes) {
  if (path == nullptr) return HFILE_ERROR;
  const DosResult r = dosCreate(path, static_cast<std::uint16_t>(attributes & 0x07));
  return r ? static_cast<HFILE>(r.value) : HFILE_ERROR;
}

UINT _lread(HFILE file, void* buffer, UINT count) {
  if (!validHandle(file) || (buffer == nullptr && count > 0)) return 0xFFFF;
  const DosResult r = dosRead(static_cast<std::uint16_t>(file), buffer, count);
  return r ? r.value : 0xFFFF;
}

UINT _lwrite(HFILE file, const void* buffer, UINT count) {
  if (!validHandle(file) || (buffer == nullptr && count > 0)) return 0xFFFF;
  const DosResult r = dosWrite(static_cast<std::uint16_t>(file), buffer, count);
  return r ? r.value : 0xFFFF;
}

LONG _llseek(HFILE file, LONG offset, int origin) {
  if (!validHandle(file) || origin < 0 || origin > 2) return HFILE_ERROR;
  std::uint32_t position = 0;
  const DosResult r = dosSeek(static_cast<std::uint16_t>(file), static_cast<std::uint8_t>(origin), offset, &position);
  return r ? static_cast<LONG>(position) : HFILE_ERROR;
}

HFILE _lclose(HFILE file) {
  if (!validHandle(file)) return HFILE_ERROR;
  return dosClose(static_cast<std::uint16_t>(file)) ? 0 : HFILE_ERROR;
}
