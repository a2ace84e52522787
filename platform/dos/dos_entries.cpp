// Directory entries: delete, rename, the attributes, and the synced
// replacement of one file by another. The DOS rules are checked here; the
// drive's backend makes the change.
#include <sys/stat.h>

#include "dos_internal.h"
#include "host_calls.h"

namespace {

// Resolves a path that must name an existing entry.
std::uint16_t resolveExisting(const char* path, DosResolved& out) {
  // The resolver's code is passed on as it is here; the calls that resolve a target or a new
  // directory put theirs through dosPathError first.
  if (const std::uint16_t error = dosResolve(path, false, out); error != 0) return error;
  // A path that ends at a root has no name, and a name nobody holds has no entry. Both count as
  // file not found, so after a result of 0 callers may dereference `out.entry` without a test of
  // their own.
  if (out.parsed.name.empty() || out.entry == nullptr) return kDosErrFileNotFound;
  return 0;
}

DosResult deleteEntry(const char* path) {
  DosResolved resolved;
  if (const std::uint16_t error = resolveExisting(path, resolved); error != 0) return dosFail(error);
  if (resolved.entry->directory) return dosFail(kDosErrAccessDenied);
  // The device and inode have to be read before the removal, since the host path names nothing
  // afterwards. lstat takes the numbers of a link itself, not of the file it leads to. On a drive
  // without host files the path is empty, `known` stays false and no made file is forgotten.
  struct stat st {};
  const std::string host = resolved.backend->hostPath(resolved.path);
  const bool known = !host.empty() && hostLstat(host.c_str(), &st) == 0;
  if (const std::uint16_t error = resolved.backend->remove(resolved); error != 0) return dosFail(error);
  // A file made new and deleted is no longer one: its number may come again.
  if (known) dosForgetMadeFile({static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)});
  return dosOk();
}

// The source must exist; the target must resolve but be free. The order of the checks decides
// which error a caller sees: renaming C:\A to an existing D:\B answers "not same device", because
// the drives are compared before the target's entry.
DosResult renameEntry(const char* from, const char* to) {
  DosResolved source;
  if (const std::uint16_t error = resolveExisting(from, source); error != 0) return dosFail(error);
  DosResolved target;
  if (const std::uint16_t error = dosResolve(to, false, target); error != 0) {
    return dosFail(dosPathError(error));
  }
  if (target.parsed.name.empty()) return dosFail(kDosErrPathNotFound);
  if (source.parsed.drive != target.parsed.drive) return dosFail(kDosErrNotSameDevice);
  if (target.entry != nullptr) return dosFail(kDosErrAccessDenied);  // the target exists
  // A directory is renamed in its place, never moved.
  if (source.entry->directory && source.dir != target.dir) return dosFail(kDosErrAccessDenied);
  // Both paths are on one drive by now, so the source's backend can serve the two of them.
  if (const std::uint16_t error = source.backend->rename(source, target); error != 0) return dosFail(error);
  return dosOk();
}

DosResult getAttributes(const char* path) {
  DosResolved resolved;
  if (const std::uint16_t error = resolveExisting(path, resolved); error != 0) return dosFail(error);
  DosEntryState state;
  if (const std::uint16_t error = resolved.backend->entryState(resolved.dir, *resolved.listing, *resolved.entry, state);
      error != 0) {
    return dosFail(error);
  }
  return dosOk(state.attributes);
}

DosResult setAttributes(const char* path, std::uint16_t attributes) {
  DosResolved resolved;
  if (const std::uint16_t error = resolveExisting(path, resolved); error != 0) return dosFail(error);
  // Tested before the cast to eight bits: 0120h would otherwise lose its high byte and go to the
  // backend as 20h.
  if (attributes > 0xFF) return dosFail(kDosErrAccessDenied);
  const std::uint16_t error = resolved.backend->setAttributes(resolved, static_cast<std::uint8_t>(attributes));
  return error != 0 ? dosFail(error) : dosOk();
}

// Unlike renameEntry, this lets the target exist. What kind of target may be replaced is left to
// the backend; the FAT one refuses a directory.
DosResult syncReplace(const char* from, const char* to) {
  DosResolved source;
  if (const std::uint16_t error = resolveExisting(from, source); error != 0) return dosFail(error);
  if (source.entry->directory) return dosFail(kDosErrAccessDenied);
  DosResolved target;
  if (const std::uint16_t error = dosResolve(to, false, target); error != 0) {
    return dosFail(dosPathError(error));
  }
  if (target.parsed.name.empty()) return dosFail(kDosErrPathNotFound);
  if (source.parsed.drive != target.parsed.drive) return dosFail(kDosErrNotSameDevice);
  if (const std::uint16_t error = source.backend->replace(source, target); error != 0) return dosFail(error);
  return dosOk();
}

DosResult deleteLeftover(const char* path) {
  DosResolved resolved;
  if (const std::uint16_t error = resolveExisting(path, resolved); error != 0) return dosFail(error);
  // A second condition beyond deleteEntry's: the backend must also recognise the entry as its own
  // regular file before anything is removed.
  if (resolved.entry->directory || !resolved.backend->isOwnRegularFile(resolved)) return dosFail(kDosErrAccessDenied);
  if (const std::uint16_t error = resolved.backend->remove(resolved); error != 0) return dosFail(error);
  return dosOk();
}

// The host file (or the backend's file) that a DOS path names, for a
// comparison of two paths.
struct NamedFile {
  // Compared by address only, to tell one drive from another.
  const DosDriveBackend* backend = nullptr;
  std::string path;      // backend path
  std::string hostPath;  // empty for a drive without host files
};

// Fails for a name without an entry, but accepts a root, which has no name and so needs no entry.
bool namedFile(const char* path, NamedFile& out) {
  DosResolved resolved;
  if (dosResolve(path, false, resolved) != 0) return false;
  if (!resolved.parsed.name.empty() && resolved.entry == nullptr) return false;
  out.backend = resolved.backend;
  out.path = resolved.path;
  out.hostPath = resolved.backend->hostPath(resolved.path);
  return true;
}

bool sameFile(const char* a, const char* b) {
  NamedFile first;
  NamedFile second;
  // False also covers a path that does not resolve, so it does not prove that two files differ.
  if (!namedFile(a, first) || !namedFile(b, second)) return false;
  // Without host files on both sides there are no inodes to compare, so the backend and its path
  // decide. A file in an image and one on a host drive have different backends and never match.
  if (first.hostPath.empty() || second.hostPath.empty()) {
    return first.backend == second.backend && first.path == second.path;
  }
  // Listed links are shown as the file they lead to: so is it compared.
  struct stat one {};
  struct stat other {};
  return hostStat(first.hostPath.c_str(), &one) == 0 && hostStat(second.hostPath.c_str(), &other) == 0 &&
         one.st_dev == other.st_dev && one.st_ino == other.st_ino;
}

}  // namespace

// The FAT backend uses this test unchanged: there each entry that is not a directory qualifies.
bool DosDriveBackend::isOwnRegularFile(const DosResolved& r) { return r.entry != nullptr && !r.entry->directory; }

DosResult dosDeleteLeftover(const char* path) {
  const DosResult r = deleteLeftover(path);
  if (traceOn(kTraceDos)) dosTraceCall("delete leftover", r, "%s", dosTraceText(path));
  return r;
}

// The one call here that leaves no trace line.
bool dosSameFile(const char* a, const char* b) { return sameFile(a, b); }

DosResult dosDelete(const char* path) {
  const DosResult r = deleteEntry(path);
  if (traceOn(kTraceDos)) dosTraceCall("41h delete", r, "%s", dosTraceText(path));
  return r;
}

DosResult dosRename(const char* from, const char* to) {
  const DosResult r = renameEntry(from, to);
  if (traceOn(kTraceDos)) dosTraceCall("56h rename", r, "%s to %s", dosTraceText(from), dosTraceText(to));
  return r;
}

DosResult dosGetAttributes(const char* path) {
  const DosResult r = getAttributes(path);
  if (traceOn(kTraceDos)) dosTraceCall("4300h get attributes", r, "%s", dosTraceText(path));
  return r;
}

DosResult dosSetAttributes(const char* path, std::uint16_t attributes) {
  const DosResult r = setAttributes(path, attributes);
  if (traceOn(kTraceDos)) {
    // The word is traced as the caller gave it, before any narrowing, so a refused 0120h shows as
    // 120h.
    dosTraceCall("4301h set attributes", r, "%s attributes %02Xh", dosTraceText(path), attributes);
  }
  return r;
}

DosResult dosSyncReplace(const char* from, const char* to) {
  const DosResult r = syncReplace(from, to);
  if (traceOn(kTraceDos)) dosTraceCall("sync replace", r, "%s over %s", dosTraceText(from), dosTraceText(to));
  return r;
}
