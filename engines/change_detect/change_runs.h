// What one run of the change-detection engine keeps while it works, by
// command: the update's and the add's records in the making, the extension
// survey's groups found so far, and the check's records with their index.
// They are members of the one engine state, emptied at every entry.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "change_listing.h"
#include "control_file_format.h"

// Update and add: the walk lists each directory once and counts the files,
// then the records are written with the total known.
struct UpdateRun {
  bool noCheckValues = true;              // the records being built carry no check values
  std::vector<std::uint8_t> treeRecords;  // the tree's records as the walk found them
};

// The extension survey: the 3-character groups go into the record buffer.
struct SurveyRun {
  std::size_t groups = 0;                  // groups in the buffer
  std::unordered_set<std::uint32_t> seen;  // the groups found, as 3-byte keys
};

// The check reads the control file once: the records of all sections go
// into memory together with the index of their paths and each section's
// drive header, and then each record is compared with the disk, each
// section's sectors before its first record. Each recorded directory is
// listed once; its listing answers for the files recorded in it and, the
// index being complete by then, for the new entries found in it.
struct CheckRun {
  std::unordered_set<std::string> recorded;  // every recorded path, upper-cased
  std::vector<std::array<std::uint8_t, kMaskTableBytes>> sectionMasks;
  std::vector<bool> sectionNoCheckValues;
  struct Section {
    std::array<std::uint8_t, kDriveHeaderSize> header;  // with the recorded sector copies
    std::string firstPath;                              // the path the sector reports name
  };
  std::vector<Section> sections;
  std::vector<std::uint8_t> records;
  struct Entry {
    std::size_t offset;          // in `records`
    std::uint32_t filePosition;  // in the control file
    std::size_t section;
  };
  std::vector<Entry> entries;
  std::uint32_t fileSize = 0;
  // The directory listed last, and its entries by upper-cased name.
  std::string listedDirectory;
  std::vector<ListedEntry> listing;
  std::unordered_map<std::string, std::size_t> byName;
};
