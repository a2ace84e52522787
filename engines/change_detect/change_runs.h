// What one run of the change-detection engine keeps while it works, by
// command: the update's and the add's records in the making, the extension
// survey's groups found so far, and the check's records with their index.
// They are members of the one engine state, emptied at every entry.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "change_listing.h"
#include "change_recorded_paths.h"
#include "control_file_format.h"

// Records one after another in blocks of 1 MB that are filled and never
// moved: one growing block would copy itself as it grows, and for that
// moment hold the records twice. A record never spans two blocks.
class RecordBlocks {
 public:
  static constexpr std::size_t kBlockBytes = std::size_t{1} << 20;
  void append(const std::uint8_t* record, std::size_t length) {
    if (blocks_.empty() || blocks_.back().capacity() - blocks_.back().size() < length) {
      blocks_.emplace_back().reserve(std::max(kBlockBytes, length));
    }
    blocks_.back().insert(blocks_.back().end(), record, record + length);
  }
  // Calls visit(record) for each record in the order appended.
  template <typename Visit>
  void forEach(Visit visit) {
    for (std::vector<std::uint8_t>& block : blocks_)
      for (std::size_t at = 0; at < block.size(); at += recordLength(block.data() + at)) visit(block.data() + at);
  }
  void clear() { blocks_ = {}; }

 private:
  std::vector<std::vector<std::uint8_t>> blocks_;
};

// Update and add: the walk lists each directory once and counts the files,
// then the records are written with the total known.
struct UpdateRun {
  bool noCheckValues = true;  // the records being built carry no check values
  RecordBlocks treeRecords;   // the tree's records as the walk found them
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
//
// What a record costs while the check runs: its bytes in `records`, 12
// bytes of index and 4 to 8 of the recorded-path set; a directory's
// listing costs 28 bytes an entry and 4 of its name index, and goes when
// the next directory is listed.
struct CheckRun {
  RecordedPaths recorded;  // every recorded path, by its record in `records`
  std::vector<std::array<std::uint8_t, kMaskTableBytes>> sectionMasks;
  std::vector<bool> sectionNoCheckValues;
  struct Section {
    std::array<std::uint8_t, kDriveHeaderSize> header;  // with the recorded sector copies
    std::string firstPath;                              // the path the sector reports name
  };
  std::vector<Section> sections;
  std::vector<std::uint8_t> records;
  struct Entry {
    std::uint32_t offset;        // in `records` (which a 32-bit control file bounds)
    std::uint32_t filePosition;  // in the control file
    std::uint32_t section;
  };
  std::vector<Entry> entries;
  std::uint32_t fileSize = 0;
  // The directory listed last, and the indexes of its entries sorted by
  // upper-cased name.
  std::string listedDirectory;
  std::vector<ListedEntry> listing;
  std::vector<std::uint32_t> byName;
  // The listed directory is there but could not be read (a damaged
  // directory of an image, one the user may not read): its records are
  // neither missing nor unchanged, and the run names the directory.
  bool listingUnreadable = false;
};
