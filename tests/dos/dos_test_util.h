// Helpers of the DOS layer's tests.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "dos.h"

// One find result, decoded from the 43-byte record.
struct FoundEntry {
  std::string name;
  std::uint8_t attributes = 0;
  std::uint16_t time = 0;
  std::uint16_t date = 0;
  std::uint32_t size = 0;
};

inline FoundEntry decodeFindRecord(const std::uint8_t* r) {
  FoundEntry e;
  e.name = reinterpret_cast<const char*>(r + kDosFindName);
  e.attributes = r[kDosFindAttribute];
  e.time = static_cast<std::uint16_t>(r[kDosFindTime] | (r[kDosFindTime + 1] << 8));
  e.date = static_cast<std::uint16_t>(r[kDosFindDate] | (r[kDosFindDate + 1] << 8));
  e.size = static_cast<std::uint32_t>(r[kDosFindSize]) | (static_cast<std::uint32_t>(r[kDosFindSize + 1]) << 8) |
           (static_cast<std::uint32_t>(r[kDosFindSize + 2]) << 16) |
           (static_cast<std::uint32_t>(r[kDosFindSize + 3]) << 24);
  return e;
}

// Every entry find first/next returns for the pattern and attribute mask.
inline std::vector<FoundEntry> findAll(const char* pattern, std::uint16_t attributes) {
  std::uint8_t record[kDosFindRecordSize + 8] = {};
  dosSetDta(record);
  std::vector<FoundEntry> out;
  for (DosResult r = dosFindFirst(pattern, attributes); r; r = dosFindNext()) out.push_back(decodeFindRecord(record));
  dosSetDta(nullptr);
  return out;
}

inline std::vector<std::string> findNames(const char* pattern, std::uint16_t attributes) {
  std::vector<std::string> names;
  for (const FoundEntry& e : findAll(pattern, attributes)) names.push_back(e.name);
  return names;
}

// Reads a whole file through DOS calls, `chunk` bytes at a time.
inline bool dosReadWhole(const char* path, std::string& out, std::uint16_t chunk = 2048) {
  const DosResult h = dosOpen(path, kDosOpenRead);
  if (!h) return false;
  out.clear();
  std::vector<char> buffer(chunk);
  for (;;) {
    const DosResult r = dosRead(h.value, buffer.data(), chunk);
    if (!r) {
      dosClose(h.value);
      return false;
    }
    out.append(buffer.data(), r.value);
    if (r.value < chunk) break;
  }
  return static_cast<bool>(dosClose(h.value));
}

// Creates a file through DOS with the given bytes (with 5Bh when `fresh`).
inline bool dosWriteWhole(const char* path, const std::string& bytes, bool fresh = false) {
  const DosResult h = fresh ? dosCreateNew(path, 0) : dosCreate(path, 0);
  if (!h) return false;
  const DosResult w = dosWrite(h.value, bytes.data(), static_cast<std::uint16_t>(bytes.size()));
  const DosResult c = dosClose(h.value);
  return w && w.value == bytes.size() && c;
}
