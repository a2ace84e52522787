// ARJ archives in tests: the file headers of an archive that Debian's arj
// made, changes to one entry's header or packed stream with the header's
// CRC made good again (so that only the entry is damaged, never the walk
// over the rest), and bytes that pack in every method.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct ArjTestEntry {
  std::size_t basic = 0;  // where the basic header begins (after id and size)
  std::size_t basicSize = 0;
  std::size_t data = 0;  // where the packed stream begins
  std::string name;
  std::uint8_t method = 0;
  std::uint32_t packed = 0, original = 0, crc = 0;
};

// Offsets of the basic header's fields that the tests change.
constexpr std::size_t kArjMethodField = 5, kArjPackedField = 12, kArjOriginalField = 16, kArjCrcField = 20;

inline std::uint32_t arjTestCrc(const std::string& bytes, std::size_t from, std::size_t count) {
  std::uint32_t crc = 0xFFFFFFFFu;
  for (std::size_t i = from; i < from + count; ++i) {
    crc ^= static_cast<unsigned char>(bytes[i]);
    for (int k = 0; k < 8; ++k) crc = (crc & 1) != 0 ? 0xEDB88320u ^ (crc >> 1) : crc >> 1;
  }
  return crc ^ 0xFFFFFFFFu;
}

inline std::uint32_t arjTestLe(const std::string& bytes, std::size_t at, int width) {
  std::uint32_t v = 0;
  for (int k = width - 1; k >= 0; --k) v = (v << 8) | static_cast<unsigned char>(bytes[at + k]);
  return v;
}

inline void arjTestPutLe(std::string& bytes, std::size_t at, std::uint32_t value, int width) {
  for (int k = 0; k < width; ++k) bytes[at + k] = static_cast<char>((value >> (8 * k)) & 0xFF);
}

// The file headers after the main header (empty when the bytes are no
// archive that arj wrote).
inline std::vector<ArjTestEntry> arjTestEntries(const std::string& archive) {
  std::vector<ArjTestEntry> entries;
  std::size_t at = 0;
  for (bool main = true; at + 4 <= archive.size(); main = false) {
    const std::size_t size = arjTestLe(archive, at + 2, 2);
    if (size == 0 || at + 4 + size + 4 > archive.size()) break;
    ArjTestEntry e;
    e.basic = at + 4;
    e.basicSize = size;
    std::size_t next = e.basic + size + 4;
    for (std::size_t ext; next + 2 <= archive.size() && (ext = arjTestLe(archive, next, 2)) != 0;) next += 2 + ext + 4;
    e.data = next + 2;
    if (main) {
      at = e.data;
      continue;
    }
    const std::size_t first = static_cast<unsigned char>(archive[e.basic]);
    e.name = archive.substr(e.basic + first, archive.find('\0', e.basic + first) - (e.basic + first));
    e.method = static_cast<std::uint8_t>(archive[e.basic + kArjMethodField]);
    e.packed = arjTestLe(archive, e.basic + kArjPackedField, 4);
    e.original = arjTestLe(archive, e.basic + kArjOriginalField, 4);
    e.crc = arjTestLe(archive, e.basic + kArjCrcField, 4);
    entries.push_back(e);
    at = e.data + e.packed;
  }
  return entries;
}

// Sets a field of the entry's basic header and its CRC to match.
inline void arjTestSetField(std::string& archive, const ArjTestEntry& e, std::size_t field, std::uint32_t value,
                            int width) {
  arjTestPutLe(archive, e.basic + field, value, width);
  arjTestPutLe(archive, e.basic + e.basicSize, arjTestCrc(archive, e.basic, e.basicSize), 4);
}

// Puts `stream` in the place of the entry's packed bytes, with the packed
// size to match.
inline void arjTestReplaceStream(std::string& archive, const ArjTestEntry& e, const std::string& stream) {
  archive.replace(e.data, e.packed, stream);
  arjTestSetField(archive, e, kArjPackedField, static_cast<std::uint32_t>(stream.size()), 4);
}

// Bytes that every method packs, the same in every run: runs of words of a
// small vocabulary, each followed by as many bytes of noise, in pieces of
// `piece` bytes. With 4 KiB pieces, 200 KB hold more codes than one block
// of the Huffman methods takes.
inline std::string arjTestMixedBytes(std::size_t size, std::size_t piece = 4096) {
  static const char* const kWords[] = {"search ", "drive ", "archive ",  "control ", "file ", "the ",   "virus ",
                                       "check ",  "DOS ",   "entry\r\n", "of ",      "a ",    "window "};
  std::string out;
  std::uint32_t seed = 12345;
  const auto next = [&] {
    seed = seed * 1103515245u + 12345u;
    return seed >> 16;
  };
  while (out.size() < size) {
    const std::size_t end = std::min(size, out.size() + piece);
    while (out.size() < end) out += kWords[next() % (sizeof kWords / sizeof kWords[0])];
    out.resize(end);
    for (std::size_t k = 0; k < piece && out.size() < size; ++k) out += static_cast<char>(next() & 0xFF);
  }
  return out;
}
