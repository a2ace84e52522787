// Directory entries: delete, rename, the attributes, and the synced
// replacement of one file by another. The DOS rules are checked here; the
// drive's backend makes the change.
#include "dos_internal.h"

namespace {

// Resolves a path that must name an existing entry.
std::uint16_t resolveExisting(const char* path, DosResolved& out) {
  if (const std::uint16_t error = dosResolve(path, false, out); error != 0) return error;
  // A path that resolves can still end in no name, as a bare root does, or name something the
  // listing lacks. Both give file not found here, so after a 0 the callers may dereference
  // out.entry without a check.
  if (out.parsed.name.empty() || out.entry == nullptr) return kDosErrFileNotFound;
  return 0;
}

DosResult deleteEntry(const char* path) {
  DosResolved resolved;
  if (const std::uint16_t error = resolveExisting(path, resolved); error != 0) return dosFail(error);
  // Resolving accepts directories as well as files, so they are turned away here, before the
  // backend is asked.
  if (resolved.entry->directory) return dosFail(kDosErrAccessDenied);
  if (const std::uint16_t error = resolved.backend->remove(resolved); error != 0) return dosFail(error);
  return dosOk();
}

// Nothing changes until both paths are resolved and every rule has passed. The source is checked
// first, so its error wins when both paths are bad.
DosResult renameEntry(const char* from, const char* to) {
  DosResolved source;
  if (const std::uint16_t error = resolveExisting(from, source); error != 0) return dosFail(error);
  DosResolved target;
  // The target need not exist, so it is resolved directly: a missing name leaves its entry null
  // and is no error here.
  if (const std::uint16_t error = dosResolve(to, false, target); error != 0) {
    return dosFail(dosPathError(error));
  }
  if (target.parsed.name.empty()) return dosFail(kDosErrPathNotFound);
  // The source's backend receives both resolved paths, and a backend path means something only to
  // the backend that made it.
  if (source.parsed.drive != target.parsed.drive) return dosFail(kDosErrNotSameDevice);
  // This also refuses a rename of an entry to its own name, since the target then resolves to the
  // source.
  if (target.entry != nullptr) return dosFail(kDosErrAccessDenied);  // the target exists
  // A directory is renamed in its place, never moved.
  if (source.entry->directory && source.dir != target.dir) return dosFail(kDosErrAccessDenied);
  if (const std::uint16_t error = source.backend->rename(source, target); error != 0) return dosFail(error);
  return dosOk();
}

DosResult getAttributes(const char* path) {
  DosResolved resolved;
  if (const std::uint16_t error = resolveExisting(path, resolved); error != 0) return dosFail(error);
  DosEntryState state;
  // The backend is asked for the state now, because the listing entry may be older than the file's
  // present attributes.
  if (const std::uint16_t error = resolved.backend->entryState(resolved.dir, *resolved.listing, *resolved.entry, state);
      error != 0) {
    return dosFail(error);
  }
  return dosOk(state.attributes);
}

DosResult setAttributes(const char* path, std::uint16_t attributes) {
  DosResolved resolved;
  if (const std::uint16_t error = resolveExisting(path, resolved); error != 0) return dosFail(error);
  // Checked before the cast below, which would cut 0120h to 20h and set the archive attribute
  // instead of failing.
  if (attributes > 0xFF) return dosFail(kDosErrAccessDenied);
  const std::uint16_t error = resolved.backend->setAttributes(resolved, static_cast<std::uint8_t>(attributes));
  return error != 0 ? dosFail(error) : dosOk();
}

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
  // Unlike a rename, this goes on when the target exists. The target's entry may be null or a
  // directory here, and the backend has to deal with both.
  if (const std::uint16_t error = source.backend->replace(source, target); error != 0) return dosFail(error);
  return dosOk();
}

}  // namespace

// The public calls trace after the work is done, so that the line carries the result; the path
// text is prepared only when tracing is on.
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
    // The whole word is shown, not just the low byte, so a refused 0120h appears as 120h.
    dosTraceCall("4301h set attributes", r, "%s attributes %02Xh", dosTraceText(path), attributes);
  }
  return r;
}

DosResult dosSyncReplace(const char* from, const char* to) {
  const DosResult r = syncReplace(from, to);
  if (traceOn(kTraceDos)) dosTraceCall("sync replace", r, "%s over %s", dosTraceText(from), dosTraceText(to));
  return r;
}
