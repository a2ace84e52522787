// The entry states of one engine call: the stat of each host entry, taken
// once per call and used by every lookup of that entry in the call (find,
// open, attributes, size, date). Outside an engine call there is no table
// and every lookup asks the host. The layer's own changes (a write, a new
// or removed entry, new attributes) start the table afresh; changes that
// others make during a call show in the next call.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <string>

// The state of `hostPath` (links followed), from the table when the call
// has taken it already (then only the fields DosEntryStat keeps: kind and
// permission bits, size, modification time); false (errno set) when the
// host cannot give it.
// (A listed entry keeps its state in its listing entry instead, by
// dosEntryStatesVersion.)
bool dosEntryStat(const std::string& hostPath, struct stat& out);
// The layer changed an entry: what the table holds may be old.
void dosEntryStatesChanged();
// A number that stays the same while what the table holds stays good; 0
// outside an engine call. (An open file keeps its size by it.)
std::uint64_t dosEntryStatesVersion();

// Whether the process may read the entry (and search it, for a
// directory) without asking the host, for the common cases: the owner's
// own bits decide for the owner; a process with the capability to pass by
// read checks reads all (in the first user namespace only, where it holds
// for every file). Answers -1 when the host must be asked (faccessat), so
// that access lists and security modules decide the rest.
int dosReadableWithoutAsking(const struct stat& st, bool directory);
