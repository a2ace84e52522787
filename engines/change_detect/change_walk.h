// The tree walk of the update, the add and the extension survey: from the
// start directory through every directory below it, depth first, in the
// order DOS lists them; in each directory the files of every mask of the
// table in table order, each in the order DOS lists them. Each directory is
// listed once, and the masks are matched against that listing. The depth
// is 32 levels, the start directory included; directories below that are
// not entered.
#pragma once

#include <cstdint>

#include "change_engine_state.h"
#include "change_listing.h"

struct WalkHandlers {
  // A file matched by a mask (full path in `path`); each file once, even
  // when several masks match it.
  void (*file)(const char* path, const ListedEntry& entry) = nullptr;
  // A directory entered below the start directory (the current directory
  // path is its path).
  void (*directory)() = nullptr;
};

// Walks the tree below the current directory, which the caller has entered
// (enterDirectory) and handled itself. `masks` is a 610-byte mask table.
void walkTree(const std::uint8_t* masks, const WalkHandlers& handlers);
