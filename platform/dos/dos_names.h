// The DOS 8.3 names of host file names. Control files store these names, so
// the mapping is part of the file format: README.md describes it, and it
// must stay as it is.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

// True for the bytes a DOS name may hold in upper case: A-Z, 0-9,
// ! # $ % & ' ( ) - @ ^ _ ` { } ~ and the assigned Windows-1252 characters
// from 80h up, except the no-break space A0h.
bool dosIsShortNameChar(unsigned char c);
// True for a Windows-1252 text of one to eight name characters, optionally
// followed by a dot and one to three more (case is not looked at here).
bool dosIsShortNameForm(std::string_view name);
// True when `name` is a DOS name as find first returns it: the 8.3 form in
// upper case.
bool dosIsUpperShortName(std::string_view name);

// The alias of a host name (UTF-8 bytes as stored) for attempt 0, 1, ...:
// up to three name characters, "~", four hash characters, and up to three
// extension characters.
std::string dosAliasName(std::string_view hostName, std::uint32_t attempt);

// The attempts a name gets to find a free alias (README: File names). The
// four hash characters give 2^20 aliases per prefix and extension, so only
// a directory of about a million names alike runs out of them; a name that
// finds none within this many attempts has no DOS name and is left out.
constexpr std::uint32_t kDosAliasAttempts = 1024;

// The DOS names of all host names of one directory ("." and ".." left out),
// in the order given; an empty name for one that has no DOS name within
// kDosAliasAttempts. Deterministic: the result depends only on the set of
// names, never on their order. `attempts` bounds the alias attempts (tests
// give a small bound).
std::vector<std::string> dosMapNames(const std::vector<std::string>& hostNames,
                                     std::uint32_t attempts = kDosAliasAttempts);
// The same mapping over `count` host names that `nameOf` gives by index;
// each name's DOS name goes to `give` (a name without one gets no call),
// so that a listing keeps the names where it wants them.
void dosMapNamesEach(std::size_t count, const std::function<std::string_view(std::size_t)>& nameOf,
                     const std::function<void(std::size_t, std::string_view)>& give,
                     std::uint32_t attempts = kDosAliasAttempts);

// The DOS name `hostName` would have alone in its directory (its folded
// form or its first alias): what a search's pattern is matched against for
// an entry that is not listed.
std::string dosNameAlone(std::string_view hostName);

// A name of a FAT directory entry: its 11 name bytes as stored, and their
// stem and extension in Windows-1252, upper case, blanks at the end cut off.
struct DosStoredName {
  std::string bytes;  // the 11 stored bytes
  std::string stem;
  std::string extension;
};
// The alias of a stored name for attempt 0, 1, ...: the host rule with the
// stem and extension as stored and the hash over the 11 stored bytes.
std::string dosStoredAlias(const DosStoredName& name, std::uint32_t attempt);
// The DOS names of the entries of one FAT directory, in the order given (the
// directory's): a stored name that DOS can open (an upper-case 8.3 name) is
// its own DOS name, the first of equal ones in directory order; every other
// one gets an alias, in byte order of the stored bytes (then directory
// order), empty when none is free within `attempts`.
std::vector<std::string> dosMapStoredNames(const std::vector<DosStoredName>& names,
                                           std::uint32_t attempts = kDosAliasAttempts);
