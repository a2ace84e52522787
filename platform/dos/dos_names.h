// The DOS 8.3 names of host file names. Control files store these names, so
// the mapping is part of the file format: README.md describes it, and it
// must stay as it is.
#pragma once

#include <cstdint>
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

// The DOS names of all host names of one directory ("." and ".." left out),
// in the order given. Deterministic: the result depends only on the set of
// names, never on their order.
std::vector<std::string> dosMapNames(const std::vector<std::string>& hostNames);
