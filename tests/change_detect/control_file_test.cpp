// The control file's format, reader and writers over a file in memory.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "ansi.h"
#include "control_file_check_value.h"
#include "control_file_format.h"
#include "control_file_reader.h"
#include "control_file_writer.h"
#include "memory_file.h"

namespace {

// One record as the reader hands it over.
struct Seen {
  // NewSection marks an entry for a drive header. The records themselves are stored with
  // SameSection, even the first one of a section, because readAll adds header and record
  // separately when one step brings both.
  ReaderStep step;
  std::string path;
  std::uint8_t type;
};

class ControlFileTest : public ::testing::Test {
 protected:
  // The file is reset before the writer starts on it. AContinuedSectionKeepsItsDrive calls this
  // again by hand to get a fresh file, writer and reader within one test.
  void SetUp() override {
    MemoryFile::reset();
    writer = std::make_unique<RecordWriter>();
    reader = std::make_unique<SectionReader>();
    writerStart(*writer, MemoryFile::io(), 1);
  }

  void header(const char* startPath, std::uint16_t flags = 0, const std::uint8_t* masks = nullptr,
              std::uint8_t bootFill = 0) {
    std::uint8_t boot[kSectorCopySize];
    std::memset(boot, bootFill, sizeof boot);
    std::uint8_t h[kDriveHeaderSize];
    buildDriveHeader(h, {startPath, "C:\\WINDOWS\\DEFAULT.ZEK", masks, flags, nullptr, boot});
    ASSERT_TRUE(writerPut(*writer, h, sizeof h));
  }
  void directory(const std::string& path) {
    std::uint8_t rec[kMaxPathRecord];
    const std::size_t n = buildDirectoryRecord(rec, path, 0);
    ASSERT_GT(n, 0u);
    ASSERT_TRUE(writerPut(*writer, rec, n));
  }
  void file(const std::string& path, std::uint32_t size = 10) {
    std::uint8_t rec[kMaxPathRecord];
    const std::size_t n = buildFileRecord(rec, path, {0x20, 0x6000, 0x1A21, size}, {1, 2});
    ASSERT_GT(n, 0u);
    ASSERT_TRUE(writerPut(*writer, rec, n));
  }
  // Ends the file as an older build did (no trailer), or sealed with the
  // trailer as the writers end it now.
  void finish() {
    ASSERT_TRUE(writerFlush(*writer));
    MemoryFile::position = 0;
  }
  void finishSealed() {
    ASSERT_TRUE(writerFinish(*writer));
    MemoryFile::position = 0;
  }
  ReaderStep verify() {
    MemoryFile::position = 0;
    return readerVerify(*reader, MemoryFile::io(), 1);
  }

  // Reads the whole file; the walk is bounded so that a reader that loops
  // fails the test instead of hanging it.
  std::vector<Seen> readAll(ReaderStep* last = nullptr) {
    std::vector<Seen> seen;
    readerStart(*reader, MemoryFile::io(), 1);
    ReaderStep step = readerLoad(*reader);
    // If the guard runs out, step is still SameSection or NewSection. A caller that compares the
    // last step with End or Damaged then fails.
    for (int guard = 0; guard < 1000000; ++guard) {
      if (step == ReaderStep::End || step == ReaderStep::Damaged || step == ReaderStep::Failed) break;
      if (step == ReaderStep::NewSection) {
        const std::uint8_t* h = readerHeader(*reader);
        // EXPECT is needed here, as an ASSERT cannot be used in a function that returns a value.
        // Hence the separate null test before the header is used.
        EXPECT_NE(h, nullptr);
        if (h != nullptr) seen.push_back({step, recordPath(h), kRecordDriveHeader});
      }
      // This is no else branch: a NewSection step can also stand on the section's first record. In
      // a file with one directory and one file, the load gives two entries and the next step gives
      // the third.
      if (readerAtRecord(*reader)) {
        const std::uint8_t* rec = readerRecord(*reader);
        seen.push_back({ReaderStep::SameSection, recordPath(rec), recordType(rec)});
      }
      step = readerNext(*reader);
    }
    if (last != nullptr) *last = step;
    return seen;
  }

  std::unique_ptr<RecordWriter> writer;
  std::unique_ptr<SectionReader> reader;
};

TEST(ScrambleTest, EveryByteComesBackAndChanges) {
  int unchanged = 0;
  for (int b = 0; b < 256; ++b) {
    const auto v = static_cast<std::uint8_t>(b);
    // Getting every one of the 256 values back also proves that no two bytes scramble to the same
    // value.
    EXPECT_EQ(unscrambleByte(scrambleByte(v)), v);
    unchanged += scrambleByte(v) == v;
  }
  EXPECT_LT(unchanged, 4);  // the transform really scrambles
}

TEST_F(ControlFileTest, OneFileOnDriveCIs1754BytesAndReadsBack) {
  header("C:\\");
  directory("C:\\");
  file("C:\\A.COM", 1234);
  finish();
  ASSERT_EQ(MemoryFile::bytes.size(), 1754u);
  // Stored scrambled: the header's length field is not readable as such.
  EXPECT_NE(getU16(MemoryFile::bytes.data()), 1705);
  // The length is stored low byte first and each byte is unscrambled on its own: 1705 is 0x06A9,
  // so the plain bytes are 0xA9 and 0x06.
  EXPECT_EQ(unscrambleByte(MemoryFile::bytes[0]) | (unscrambleByte(MemoryFile::bytes[1]) << 8), 1705);

  ReaderStep last;
  const auto seen = readAll(&last);
  EXPECT_EQ(last, ReaderStep::End);
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0].step, ReaderStep::NewSection);
  EXPECT_EQ(seen[0].path, "C:\\");
  EXPECT_EQ(seen[1].path, "C:\\");
  EXPECT_EQ(seen[1].type, kRecordDirectory);
  EXPECT_EQ(seen[2].path, "C:\\A.COM");
  EXPECT_EQ(seen[2].type, kRecordFile);

  // One file on drive C: is a 1705-byte drive header, a 22-byte directory
  // record and a 27-byte file record; then the file record's fields.
  readerStart(*reader, MemoryFile::io(), 1);
  ASSERT_EQ(readerLoad(*reader), ReaderStep::NewSection);
  EXPECT_EQ(recordLength(reader->buffer), 1705);
  EXPECT_EQ(recordLength(reader->buffer + 1705), 22);
  // 1727 is 1705 + 22, the end of the directory record. The buffer holds plain bytes after the
  // load, so records can be read from it without moving the reader.
  const std::uint8_t* rec = reader->buffer + 1727;
  EXPECT_EQ(recordLength(rec), 27);
  const FileState s = recordState(rec);
  EXPECT_EQ(s.attribute, 0x20);
  EXPECT_EQ(s.time, 0x6000);
  EXPECT_EQ(s.date, 0x1A21);
  EXPECT_EQ(s.size, 1234u);
  EXPECT_EQ(recordCheckValue(rec), (CheckValue{1, 2}));
  // The reader has not been stepped since the load. It stands on the directory record behind the
  // header, not on the header at 0 or on the file record examined above.
  EXPECT_EQ(readerRecordPosition(*reader), 1705u);
  EXPECT_EQ(reader->fileSize, 1754u);
}

TEST_F(ControlFileTest, DriveHeaderLayout) {
  std::uint8_t masks[kMaskTableBytes] = {};
  // Each mask has a slot of 12 bytes, NUL included. Slot i gets the number i + 10, so slot 40, the
  // last one kept, must read *.E50.
  for (int i = 0; i < 50; ++i) wsprintf(reinterpret_cast<char*>(masks + 12 * i), 12, "*.E%d", i + 10);
  std::uint8_t part[kSectorCopySize], boot[kSectorCopySize];
  std::memset(part, 0x11, sizeof part);
  std::memset(boot, 0x22, sizeof boot);
  std::uint8_t h[kDriveHeaderSize];
  buildDriveHeader(h, {"C:\\DOS", "C:\\X.ZEK", masks, kFlagNoCheckValues, part, boot});
  EXPECT_EQ(getU16(h), 1705);
  EXPECT_EQ(h[2], 1);
  EXPECT_EQ(h[5], 0);
  for (std::size_t off : {3u, 6u, 8u, 10u, 12u, 14u, 16u}) EXPECT_EQ(getU16(h + off), 4) << off;
  EXPECT_STREQ(reinterpret_cast<char*>(h + 18), "C:\\DOS");
  EXPECT_STREQ(reinterpret_cast<char*>(h + 98), "C:\\X.ZEK");
  // The mask slots run from 178 to 178 + 41 * 12 = 670. Nine zero bytes follow, then 512 bytes of
  // the first sector copy from 679 to 1190, a zero, the second copy from 1192 to 1703, and a final
  // zero at 1704.
  EXPECT_STREQ(reinterpret_cast<char*>(h + 178 + 40 * 12), "*.E50");
  for (std::size_t i = 670; i < 679; ++i) EXPECT_EQ(h[i], 0);
  EXPECT_EQ(h[679], 0x11);
  EXPECT_EQ(h[1190], 0x11);
  EXPECT_EQ(h[1191], 0);
  EXPECT_EQ(h[1192], 0x22);
  EXPECT_EQ(h[1703], 0x22);
  EXPECT_EQ(h[1704], 0);
  // Only 41 of the 50 masks are kept, and a check takes over those 41.
  std::uint8_t table[kMaskTableBytes];
  driveHeaderMasks(h, table);
  EXPECT_STREQ(reinterpret_cast<char*>(table + 40 * 12), "*.E50");
  // The table was not initialised, so this zero must come from driveHeaderMasks itself. It makes
  // slot 41 an empty mask right after the last one kept.
  EXPECT_EQ(table[41 * 12], 0);
}

// A start path too long for the header's 57 bytes leaves there its deepest
// ancestor directory that fits, never a cut name.
TEST(DriveHeaderStartPathTest, KeepsTheDeepestDirectoryThatFits) {
  const std::string six = "C:\\AAAAAAAA\\BBBBBBBB\\CCCCCCCC\\DDDDDDDD\\EEEEEEEE\\FFFFFFFF";  // 56
  ASSERT_EQ(six.size(), 56u);
  const struct {
    std::string startPath;
    std::string kept;
  } cases[] = {
      {"C:\\", "C:\\"},
      {"C:\\DOS", "C:\\DOS"},
      {six, six},
      {six + "\\G", six},
      {six + "\\GGGGGG.GG", six},
      {six + "\\GGGGGG.GG\\YYYYYYYY.COM", six},
      {six.substr(0, 55) + "X\\G", six.substr(0, 55) + "X"},
      {six.substr(0, 47) + "\\FFFFFFFF.FF", six.substr(0, 47)},  // the last name would be cut
      {"C:\\" + std::string(70, 'A'), "C:\\"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(driveHeaderStartPath(c.startPath), c.kept) << c.startPath;
    std::uint8_t h[kDriveHeaderSize];
    buildDriveHeader(h, {c.startPath, "C:\\X.ZEK", nullptr, 0, nullptr, nullptr});
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(h + kHdrStartPath)), c.kept) << c.startPath;
    EXPECT_EQ(checkRecord(h, sizeof h), RecordCheck::Whole);
  }
}

TEST_F(ControlFileTest, EachDriveIsASectionOfItsOwn) {
  header("C:\\");
  directory("C:\\");
  file("C:\\A.COM");
  header("D:\\");
  directory("D:\\");
  file("D:\\B.COM");
  finish();
  readerStart(*reader, MemoryFile::io(), 1);
  ASSERT_EQ(readerLoad(*reader), ReaderStep::NewSection);
  // The first buffer holds C's records only, though D's would fit.
  EXPECT_EQ(reader->bytesInBuffer, 1705 + 22 + 27);
  // The flag tells a section that ended inside the buffer from one that goes on in the next load.
  EXPECT_FALSE(reader->sectionContinues);
  EXPECT_EQ(readerNext(*reader), ReaderStep::SameSection);
  EXPECT_EQ(readerNext(*reader), ReaderStep::NewSection);
  EXPECT_STREQ(recordPath(readerHeader(*reader)), "D:\\");
  EXPECT_STREQ(recordPath(readerRecord(*reader)), "D:\\");
  EXPECT_EQ(readerNext(*reader), ReaderStep::SameSection);
  EXPECT_STREQ(recordPath(readerRecord(*reader)), "D:\\B.COM");
  EXPECT_EQ(readerNext(*reader), ReaderStep::End);
}

TEST_F(ControlFileTest, LargeSectionIsReadInBuffersEveryRecordOnce) {
  header("C:\\");
  directory("C:\\");
  const int files = 3000;  // about 80 KB
  for (int i = 0; i < files; ++i) file("C:\\DIR\\FILE" + std::to_string(i) + ".EXE");
  header("E:\\");
  directory("E:\\");
  finish();
  ASSERT_GT(MemoryFile::bytes.size(), 2 * kRecordBufferSize);

  readerStart(*reader, MemoryFile::io(), 1);
  ReaderStep step = readerLoad(*reader);
  ASSERT_EQ(step, ReaderStep::NewSection);
  // next is the number expected in the following file name. Comparing it with every path shows a
  // record that is lost, repeated or out of order at a buffer border.
  int next = 0, sections = 1, continued = 0;
  std::uint32_t lastPosition = 0;
  std::vector<std::string> paths;
  while (step != ReaderStep::End) {
    ASSERT_NE(step, ReaderStep::Damaged);
    ASSERT_NE(step, ReaderStep::Failed);
    if (readerAtRecord(*reader)) {
      const std::string path = recordPath(readerRecord(*reader));
      // With a start position of 0, rfind matches at the beginning of the path or not at all. This
      // keeps the two directory records out of the count.
      if (path.rfind("C:\\DIR\\FILE", 0) == 0) {
        EXPECT_EQ(path, "C:\\DIR\\FILE" + std::to_string(next) + ".EXE");
        ++next;
      }
      paths.push_back(path);
      EXPECT_GT(readerRecordPosition(*reader), lastPosition);
      lastPosition = readerRecordPosition(*reader);
    }
    // This has to be saved before the step, because readerNext may load another buffer and set the
    // flag anew.
    const bool wasFull = reader->sectionContinues;
    step = readerNext(*reader);
    if (step == ReaderStep::NewSection) ++sections;
    // After a full buffer, SameSection with current at 0 means that a new buffer was loaded and
    // begins directly with a record, without a header in front.
    if (wasFull && step == ReaderStep::SameSection && reader->current == 0) ++continued;
  }
  EXPECT_EQ(next, files);
  EXPECT_EQ(sections, 2);
  EXPECT_GE(continued, 2);
  EXPECT_EQ(paths.back(), "E:\\");
}

TEST_F(ControlFileTest, TheTrailerEndsTheFileAndOlderReadersStopBeforeIt) {
  header("C:\\");
  directory("C:\\");
  file("C:\\A.COM", 1234);
  finishSealed();
  ASSERT_EQ(MemoryFile::bytes.size(), 1754u + kTrailerSize);
  std::vector<std::uint8_t> plain = MemoryFile::bytes;
  unscrambleBytes(plain.data(), plain.size());
  // The length word 0 right after the last record, then the tag and the
  // data's length: a reader that knows no trailer stops at the 0.
  EXPECT_EQ(getU16(plain.data() + 1754), 0);
  EXPECT_EQ(std::string(plain.begin() + 1756, plain.begin() + 1760), "ZXH1");
  EXPECT_EQ(getU32(plain.data() + 1760), 1754u);

  ReaderStep last;
  const auto seen = readAll(&last);
  EXPECT_EQ(last, ReaderStep::End);
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen.back().path, "C:\\A.COM");
  EXPECT_TRUE(reader->hasTrailer);
  EXPECT_EQ(reader->dataEnd, 1754u);
  EXPECT_EQ(verify(), ReaderStep::End);
}

// A file of an older build: no trailer, and no mark for one in its header.
TEST_F(ControlFileTest, AFileWithoutTrailerReadsAsBefore) {
  header("C:\\");
  directory("C:\\");
  file("C:\\A.COM");
  finish();
  for (std::size_t i = 0; i < 4; ++i) MemoryFile::bytes[kHdrTrailerMark + i] = scrambleByte(0);
  EXPECT_EQ(verify(), ReaderStep::End);
  EXPECT_FALSE(reader->hasTrailer);
  EXPECT_EQ(reader->dataEnd, 1754u);
}

// A file whose header is marked for a trailer, cut at the end of any of its
// records: it would pass for a shorter file of an older build.
TEST_F(ControlFileTest, AMarkedFileCutAtARecordsEndMismatches) {
  header("C:\\");
  directory("C:\\");
  file("C:\\A.COM");
  file("C:\\B.COM");
  finishSealed();
  const auto whole = MemoryFile::bytes;
  for (std::size_t end : {1705u, 1727u, 1754u, 1781u}) {
    MemoryFile::reset({whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(end)});
    EXPECT_EQ(verify(), ReaderStep::Mismatch) << end;
  }
}

// The trailer wherever the data ends near the end of the record buffer:
// before it, across it, or in the next buffer.
TEST_F(ControlFileTest, ATrailerAcrossTheBufferEndIsReadWhole) {
  for (std::size_t dataEnd = kRecordBufferSize - kTrailerSize - 2; dataEnd <= kRecordBufferSize + 2; ++dataEnd) {
    SetUp();
    header("C:\\");
    std::size_t size = kDriveHeaderSize;
    while (dataEnd - size > 2 * kMaxPathRecord) {
      file("C:\\" + std::string(100 - kRecPath - 4, 'F'));
      size += 100;
    }
    // Two records fill what is left.
    const std::size_t rest = dataEnd - size;
    file("C:\\" + std::string(rest / 2 - kRecPath - 4, 'G'));
    file("C:\\" + std::string(rest - rest / 2 - kRecPath - 4, 'H'));
    finishSealed();
    ASSERT_EQ(MemoryFile::bytes.size(), dataEnd + kTrailerSize);
    EXPECT_EQ(verify(), ReaderStep::End) << dataEnd;
    EXPECT_EQ(reader->dataEnd, dataEnd);
    // The last byte of the data is covered too.
    MemoryFile::bytes[dataEnd - 2] = scrambleByte('X');
    EXPECT_EQ(verify(), ReaderStep::Mismatch) << dataEnd;
  }
}

// Damage no structural check sees: each gives Mismatch, the file as
// written gives End.
struct FlipCase {
  const char* name;
  std::size_t offset;  // in the unscrambled file of MismatchTest
  std::uint8_t bits;
};

const FlipCase kFlipCases[] = {
    {"a bit of a path", 1727 + kRecPath + 4, 0x01},
    {"a date", 1727 + kRecDate, 0x20},
    {"a time", 1727 + kRecTime, 0x01},
    {"a size", 1727 + kRecSize + 1, 0x80},
    {"a flags word", 1727 + kRecFlags, kFlagExcluded},
    {"a check value", 1727 + kRecSumB, 0x10},
    {"a directory record's flags", 1705 + kRecFlags, kFlagIgnored},
    {"the recorded boot sector", kBootCopy + 100, 0x04},
    {"a mask of the header", kHdrMasks + 2, 0x01},
    {"the trailer's digest", 1754 + kTrailerDigest + 15, 0x01},
};

void PrintTo(const FlipCase& c, std::ostream* out) { *out << c.name; }

class MismatchTest : public ControlFileTest, public ::testing::WithParamInterface<FlipCase> {};

TEST_P(MismatchTest, AFlippedBitMismatchesTheTrailer) {
  std::uint8_t masks[kMaskTableBytes] = {'*', '.', 'C', 'O', 'M'};
  header("C:\\", 0, masks, 0x33);
  directory("C:\\");
  file("C:\\A.COM", 1234);
  finishSealed();
  ASSERT_EQ(verify(), ReaderStep::End);
  MemoryFile::bytes[GetParam().offset] =
      scrambleByte(unscrambleByte(MemoryFile::bytes[GetParam().offset]) ^ GetParam().bits);
  EXPECT_EQ(verify(), ReaderStep::Mismatch);
  // A walk that does not compare (the flag update's) reads it as sound.
  ReaderStep last;
  readAll(&last);
  EXPECT_EQ(last, ReaderStep::End);
}

INSTANTIATE_TEST_SUITE_P(Flips, MismatchTest, ::testing::ValuesIn(kFlipCases), [](const auto& info) {
  std::string n = info.param.name;
  for (char& c : n)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  return n;
});

// The flag update's walk: records rewritten in place, then the trailer
// written anew for them; the file verifies again and nothing else changed.
TEST_F(ControlFileTest, ARewrittenTrailerFollowsTheNewFlags) {
  header("C:\\");
  directory("C:\\");
  for (int i = 0; i < 1500; ++i) file("C:\\SUB\\F" + std::to_string(i) + ".COM");
  finishSealed();
  ASSERT_GT(MemoryFile::bytes.size(), kRecordBufferSize);
  const auto before = MemoryFile::bytes;
  readerStart(*reader, MemoryFile::io(), 1);
  int flagged = 0;
  for (ReaderStep step = readerLoad(*reader); step != ReaderStep::End; step = readerNext(*reader)) {
    ASSERT_TRUE(step == ReaderStep::SameSection || step == ReaderStep::NewSection);
    if (!readerAtRecord(*reader)) continue;
    std::uint8_t* rec = readerRecord(*reader);
    const std::string path = recordPath(rec);
    if (path != "C:\\SUB\\F7.COM" && path != "C:\\SUB\\F1400.COM") continue;
    putU16(rec + kRecFlags, kFlagExcluded);
    ASSERT_TRUE(readerRewrite(*reader));
    ++flagged;
  }
  ASSERT_EQ(flagged, 2);
  EXPECT_EQ(verify(), ReaderStep::Mismatch);  // the old trailer
  readerStart(*reader, MemoryFile::io(), 1);
  for (ReaderStep step = readerLoad(*reader); step != ReaderStep::End; step = readerNext(*reader)) {
  }
  ASSERT_TRUE(readerRewriteTrailer(*reader));
  EXPECT_EQ(verify(), ReaderStep::End);
  ASSERT_EQ(MemoryFile::bytes.size(), before.size());
  std::size_t differ = 0;
  for (std::size_t i = 0; i < before.size() - kTrailerDigestSize; ++i) differ += before[i] != MemoryFile::bytes[i];
  EXPECT_EQ(differ, 2u);  // one flags byte in each of the two records
}

TEST_F(ControlFileTest, RewriteChangesOnlyTheRecordsFlags) {
  header("C:\\");
  directory("C:\\");
  file("C:\\A.COM");
  finish();
  const auto before = MemoryFile::bytes;
  readerStart(*reader, MemoryFile::io(), 1);
  ASSERT_EQ(readerLoad(*reader), ReaderStep::NewSection);
  ASSERT_EQ(readerNext(*reader), ReaderStep::SameSection);
  // readerRecord points into the reader's buffer, so the change stays in memory until
  // readerRewrite stores it.
  putU16(readerRecord(*reader) + kRecFlags, kFlagExcluded);
  ASSERT_TRUE(readerRewrite(*reader));
  // The position must be back where the reader continues, or the next load would read from the
  // wrong place.
  EXPECT_EQ(MemoryFile::position, reader->filePosition);
  ASSERT_EQ(MemoryFile::bytes.size(), before.size());
  int differ = 0;
  for (std::size_t i = 0; i < before.size(); ++i) differ += before[i] != MemoryFile::bytes[i];
  // The stored bytes are compared in scrambled form. Since each byte is scrambled on its own, one
  // changed plain byte gives exactly one changed stored byte, and rewriting the rest must
  // reproduce it unchanged.
  EXPECT_EQ(differ, 1);
  EXPECT_EQ(unscrambleByte(MemoryFile::bytes[1727 + kRecFlags]), kFlagExcluded);
}

TEST_F(ControlFileTest, AFullDiskFailsTheWriter) {
  // Set after SetUp has reset the file, and smaller than the 1705 bytes of the header. A
  // successful writerPut therefore proves nothing about the disk: the failure appears at the
  // flush, whose result must be checked.
  MemoryFile::capacity = 1000;
  std::uint8_t h[kDriveHeaderSize];
  buildDriveHeader(h, {"C:\\", "C:\\X.ZEK", nullptr, 0, nullptr, nullptr});
  ASSERT_TRUE(writerPut(*writer, h, sizeof h));  // still buffered
  EXPECT_FALSE(writerFlush(*writer));
}

// A control file that lies past 2 GiB: only its bytes from `base` on are
// held; a read or a write below them, or a position DOS cannot have,
// fails. Seeks take DOS's signed 32-bit offsets.
struct FarFile {
  static inline std::uint64_t base = 0;
  static inline std::vector<std::uint8_t> tail;
  static inline std::uint64_t position = 0;

  static DosResult read(std::uint16_t, void* buffer, std::uint16_t count) {
    if (position < base) return {true, kDosErrReadFault};
    const std::uint64_t at = position - base;
    const std::size_t n = at >= tail.size() ? 0 : std::min<std::size_t>(count, tail.size() - at);
    if (n > 0) std::memcpy(buffer, tail.data() + at, n);
    position += n;
    return {false, static_cast<std::uint16_t>(n)};
  }
  static DosResult write(std::uint16_t, const void* buffer, std::uint16_t count) {
    if (position < base || position - base + count > tail.size()) return {true, kDosErrWriteFault};
    std::memcpy(tail.data() + (position - base), buffer, count);
    position += count;
    return {false, count};
  }
  static DosResult seek(std::uint16_t, std::uint8_t origin, std::int32_t offset, std::uint32_t* out) {
    const std::int64_t from = origin == kDosSeekSet       ? 0
                              : origin == kDosSeekCurrent ? static_cast<std::int64_t>(position)
                                                          : static_cast<std::int64_t>(base + tail.size());
    const std::int64_t to = from + offset;
    if (to < 0 || to > 0xFFFFFFFFll) return {true, kDosErrInvalidFunction};
    position = static_cast<std::uint64_t>(to);
    if (out != nullptr) *out = static_cast<std::uint32_t>(position);
    return {false, 0};
  }
  static ControlFileIo io() { return {&read, &write, &seek}; }
};

// Positions are unsigned 32 bits up to 4 GiB - 1: a section that begins at
// 3 GiB is read, placed and rewritten where it lies.
TEST_F(ControlFileTest, ASectionPast2GiBIsReadAndRewrittenInPlace) {
  header("C:\\");
  directory("C:\\");
  file("C:\\A.COM");
  finish();
  FarFile::base = 0xC0000000u;
  FarFile::tail = MemoryFile::bytes;
  FarFile::position = 0;
  readerStart(*reader, FarFile::io(), 1);
  // As after the sections before it.
  reader->filePosition = 0xC0000000u;
  reader->loadedAny = true;
  ASSERT_EQ(readerLoad(*reader), ReaderStep::NewSection);
  EXPECT_EQ(reader->fileSize, 0xC0000000u + 1754u);
  ASSERT_EQ(readerNext(*reader), ReaderStep::SameSection);
  EXPECT_STREQ(recordPath(readerRecord(*reader)), "C:\\A.COM");
  EXPECT_EQ(readerRecordPosition(*reader), 0xC0000000u + 1727u);
  putU16(readerRecord(*reader) + kRecFlags, kFlagExcluded);
  ASSERT_TRUE(readerRewrite(*reader));
  EXPECT_EQ(FarFile::position, 0xC0000000u + 1754u);
  EXPECT_EQ(unscrambleByte(FarFile::tail[1727 + kRecFlags]), kFlagExcluded);
  EXPECT_EQ(readerNext(*reader), ReaderStep::End);
  EXPECT_EQ(reader->dataEnd, 0xC0000000u + 1754u);
  // The last position DOS has, and none past it.
  EXPECT_TRUE(seekTo(FarFile::io(), 1, 0xFFFFFFFFu));
  EXPECT_EQ(FarFile::position, 0xFFFFFFFFu);
}

// A control file may not pass 4 GiB - 1, its trailer included: the put
// that would carry it past is refused (the engine shows write error 29)
// and nothing of it is written.
TEST_F(ControlFileTest, TheWriterStopsBeforeTheFilePasses4GiB) {
  std::uint8_t rec[kMaxPathRecord];
  const std::size_t n = buildFileRecord(rec, "C:\\A.COM", {}, {});
  writer->written =
      static_cast<std::uint32_t>(kMaxControlFileSize - kTrailerSize - 2 * n);  // as after 4 GiB of records
  ASSERT_TRUE(writerPut(*writer, rec, n));
  ASSERT_TRUE(writerPut(*writer, rec, n));
  EXPECT_FALSE(writer->overLimit);
  EXPECT_EQ(writer->used, 2 * n);
  EXPECT_FALSE(writerPut(*writer, rec, 1));
  EXPECT_TRUE(writer->overLimit);
  EXPECT_EQ(writer->used, 2 * n);
}

TEST(RecordBuilderTest, PathLimits) {
  std::uint8_t rec[kMaxPathRecord];
  // The limit is 127 characters plus the NUL behind the 18 fixed bytes, 146 in all. One character
  // more gives 0 instead of a shortened path.
  EXPECT_EQ(buildFileRecord(rec, std::string(127, 'A'), {}, {}), kMaxPathRecord);
  EXPECT_EQ(buildFileRecord(rec, std::string(128, 'A'), {}, {}), 0u);
  // C:\DOS\UTIL has 11 characters: 18 + 11 + 1 = 30.
  EXPECT_EQ(buildDirectoryRecord(rec, "C:\\DOS\\UTIL", 4), 30u);
  EXPECT_EQ(recordFlags(rec), 4);
  // The fields a file record uses for its state and check value must be zero in a directory
  // record.
  for (std::size_t i = kRecAttribute; i < kRecPath; ++i) EXPECT_EQ(rec[i], 0);
}

// Damaged control files: each gives Damaged, never a crash or a loop (nor
// an end of the data that hides the damage). The file is the drive header,
// C:\ (1705), C:\A.COM (1727) and C:\B.COM (1754, up to 1781), with the
// trailer after it when the case says `sealed`.
struct DamageCase {
  const char* name;
  void (*damage)(std::vector<std::uint8_t>& plain);
  bool sealed = false;
};

void setLength(std::vector<std::uint8_t>& p, std::size_t at, std::uint16_t v) { putU16(p.data() + at, v); }
void cutBy(std::vector<std::uint8_t>& p, std::size_t n) { p.resize(p.size() - n); }

const DamageCase kDamageCases[] = {
    {"empty", [](std::vector<std::uint8_t>& p) { p.clear(); }},
    {"zero length first", [](std::vector<std::uint8_t>& p) { setLength(p, 0, 0); }},
    {"first record not a header", [](std::vector<std::uint8_t>& p) { p.erase(p.begin(), p.begin() + 1705); }},
    {"header not 1705 bytes", [](std::vector<std::uint8_t>& p) { setLength(p, 0, 1700); }},
    {"record shorter than 18", [](std::vector<std::uint8_t>& p) { setLength(p, 1705, 10); }},
    {"record of length 1", [](std::vector<std::uint8_t>& p) { setLength(p, 1705, 1); }},
    {"path without NUL", [](std::vector<std::uint8_t>& p) { p[1705 + 21] = 'X'; }},
    {"unknown type", [](std::vector<std::uint8_t>& p) { p[1705 + 2] = 9; }},
    {"header without start path NUL", [](std::vector<std::uint8_t>& p) { std::memset(p.data() + 18, 'C', 57); }},
    {"record longer than a path allows", [](std::vector<std::uint8_t>& p) { setLength(p, 1705, 300); }},
    {"second section without header", [](std::vector<std::uint8_t>& p) { p[1727 + 18] = 'D'; }},
    {"cut one byte short", [](std::vector<std::uint8_t>& p) { cutBy(p, 1); }},
    {"cut inside a record", [](std::vector<std::uint8_t>& p) { cutBy(p, 5); }},
    {"cut inside a fixed part", [](std::vector<std::uint8_t>& p) { cutBy(p, 27 - 7); }},
    {"cut inside the header", [](std::vector<std::uint8_t>& p) { p.resize(1000); }},
    {"last record runs past the end", [](std::vector<std::uint8_t>& p) { setLength(p, 1754, 40); }},
    {"zero length followed by more records",
     [](std::vector<std::uint8_t>& p) {
       p.insert(p.begin() + 1754, {0, 0});
     }},
    {"zero length followed by a byte",
     [](std::vector<std::uint8_t>& p) {
       p.insert(p.end(), {0, 0, 7});
     }},
    {"zero length and no trailer", [](std::vector<std::uint8_t>& p) { cutBy(p, kTrailerSize - 2); }, true},
    {"trailer cut one byte short", [](std::vector<std::uint8_t>& p) { cutBy(p, 1); }, true},
    {"a byte after the trailer", [](std::vector<std::uint8_t>& p) { p.push_back(0); }, true},
    {"records after the trailer",
     [](std::vector<std::uint8_t>& p) { p.insert(p.end(), p.begin() + 1754, p.begin() + 1781); }, true},
    {"trailer with another tag", [](std::vector<std::uint8_t>& p) { p[1781 + kTrailerTag] = 'Y'; }, true},
    {"trailer with another data length",
     [](std::vector<std::uint8_t>& p) { putU32(p.data() + 1781 + kTrailerDataLength, 1754); }, true},
    {"trailer after the first record",
     [](std::vector<std::uint8_t>& p) { p.erase(p.begin() + 1727, p.begin() + 1781); }, true},
};

// GoogleTest finds this by argument type and prints the case name in place of the raw bytes of the
// struct.
void PrintTo(const DamageCase& c, std::ostream* out) { *out << c.name; }

class DamagedControlFileTest : public ControlFileTest, public ::testing::WithParamInterface<DamageCase> {};

TEST_P(DamagedControlFileTest, IsReportedAsDamaged) {
  header("C:\\");
  directory("C:\\");
  file("C:\\A.COM");
  file("C:\\B.COM");
  if (GetParam().sealed)
    finishSealed();
  else
    finish();
  std::vector<std::uint8_t> plain = MemoryFile::bytes;
  unscrambleBytes(plain.data(), plain.size());
  GetParam().damage(plain);
  scrambleBytes(plain.data(), plain.size());
  MemoryFile::reset(plain);
  ReaderStep last;
  readAll(&last);
  EXPECT_EQ(last, ReaderStep::Damaged);
  EXPECT_EQ(verify(), ReaderStep::Damaged);
}

INSTANTIATE_TEST_SUITE_P(Cases, DamagedControlFileTest, ::testing::ValuesIn(kDamageCases), [](const auto& info) {
  std::string n = info.param.name;
  for (char& c : n)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  return n;
});

TEST_F(ControlFileTest, AHugeRecordInAFullBufferIsDamagedNotALoop) {
  header("C:\\");
  directory("C:\\");
  for (int i = 0; i < 2000; ++i) file("C:\\F" + std::to_string(i));
  finish();
  std::vector<std::uint8_t> plain = MemoryFile::bytes;
  unscrambleBytes(plain.data(), plain.size());
  // The record right after the header claims most of the buffer.
  setLength(plain, 1705, 40000);
  scrambleBytes(plain.data(), plain.size());
  MemoryFile::reset(plain);
  ReaderStep last;
  readAll(&last);
  EXPECT_EQ(last, ReaderStep::Damaged);
}

// A section that fills the buffer to its last byte goes on in the next one
// only with records of its own drive.
TEST_F(ControlFileTest, AContinuedSectionKeepsItsDrive) {
  for (const char* lastDrive : {"C", "D"}) {
    SetUp();
    header("C:\\");
    std::size_t size = kDriveHeaderSize;
    const auto filler = [&](std::size_t length, const char* drive) {
      std::string path = std::string(drive) + ":\\";
      // Pads the path so that the record has exactly the wanted length: for 100 bytes, 100 - 18 -
      // 1 = 81 characters plus the NUL.
      path.resize(length - kRecPath - 1, 'F');
      file(path);
      size += length;
    };
    while (kRecordBufferSize - size > kMaxPathRecord) filler(100, "C");
    // The loop takes off 100 while more than 146 bytes are left, so 47 to 146 remain. That is
    // always enough for one valid record, which then ends on the buffer's last byte.
    filler(kRecordBufferSize - size, "C");
    ASSERT_EQ(size, kRecordBufferSize);
    // This record begins right behind the full buffer, so the drive has to be compared across two
    // loads. Its path has 40 - 18 - 1 = 21 characters.
    filler(40, lastDrive);
    finish();
    ReaderStep last;
    const auto seen = readAll(&last);
    if (lastDrive[0] == 'C') {
      EXPECT_EQ(last, ReaderStep::End);
      EXPECT_EQ(seen.back().path.size(), 40 - kRecPath - 1);
    } else {
      EXPECT_EQ(last, ReaderStep::Damaged);
    }
  }
}

// Random and mutated files: the reader ends (End or Damaged) within a
// bounded number of steps, reads only inside its buffer (the sanitizer
// build checks that), and every record it hands over is sound.
TEST_F(ControlFileTest, FuzzedFilesNeverCrashOrHang) {
  header("C:\\");
  directory("C:\\");
  for (int i = 0; i < 1500; ++i) file("C:\\SUB\\F" + std::to_string(i) + ".COM");
  header("D:\\");
  directory("D:\\");
  file("D:\\X.EXE");
  finish();
  std::vector<std::uint8_t> base = MemoryFile::bytes;
  unscrambleBytes(base.data(), base.size());

  std::mt19937 rng(4711);
  for (int round = 0; round < 400; ++round) {
    std::vector<std::uint8_t> plain;
    if (round % 10 == 0) {
      plain.resize(rng() % 70000);
      for (auto& b : plain) b = static_cast<std::uint8_t>(rng());
      if (plain.size() > 2) putU16(plain.data(), 1705);
    } else {
      plain = base;
      const int mutations = 1 + static_cast<int>(rng() % 8);
      for (int m = 0; m < mutations; ++m) {
        const std::size_t at = rng() % plain.size();
        switch (rng() % 4) {
          case 0: plain[at] = static_cast<std::uint8_t>(rng()); break;
          case 1: plain[at] = 0; break;
          case 2:
            if (at + 1 < plain.size()) putU16(plain.data() + at, static_cast<std::uint16_t>(rng()));
            break;
          default: plain.resize(at); break;
        }
        if (plain.empty()) break;
      }
    }
    scrambleBytes(plain.data(), plain.size());
    MemoryFile::reset(plain);
    readerStart(*reader, MemoryFile::io(), 1);
    ReaderStep step = readerLoad(*reader);
    int steps = 0;
    while (step == ReaderStep::SameSection || step == ReaderStep::NewSection) {
      ASSERT_LT(++steps, 100000) << "round " << round;
      if (readerAtRecord(*reader)) {
        const std::uint8_t* rec = readerRecord(*reader);
        ASSERT_EQ(checkRecord(rec, reader->bytesInBuffer - reader->current), RecordCheck::Whole);
      }
      step = readerNext(*reader);
    }
    ASSERT_LT(MemoryFile::reads, 1000) << "round " << round;
  }
}

// ---- Check value ----------------------------------------------------------------

// The check value of one block computed the plain way: the mixing table
// built from its seed, then each byte folded in, one step after the other.
// Within a single block the whole-content value and the per-block value agree.
CheckValue referenceOneBlock(const std::vector<std::uint8_t>& data) {
  std::uint8_t table[512];
  unsigned t = kMixTableSeed;
  // k runs 0, 255, 254 down to 1, twice over, while e fills the table upwards. Each entry depends
  // on the one before it, so the order matters.
  for (int c = 512, e = 0; c >= 1; --c, ++e) {
    const int k = c % 256;
    t = ((t ^ k) + k) % 256;
    // A shift by 8 or more empties an 8-bit value. With t = 0 and k = 38, the line above gives 38
    // + 38 = 76, and 38 % 32 = 6 makes it 76 >> 6 = 1.
    t = (k % 32) >= 8 ? 0 : t >> (k % 32);
    table[e] = static_cast<std::uint8_t>(t);
  }
  std::uint16_t a = 0, b = 0, w = 0;
  const std::size_t n = data.size();
  for (std::size_t i = 0; i < n; ++i) {
    // Counts down to 1 at the last byte, modulo 256, so the rotation depends on the block's
    // length. For n = 999 the first byte has k = 231 and is rotated by 7.
    const int k = static_cast<int>((n - i) % 256);
    const int r = k % 8;
    // A left rotation within 8 bits: 0x81 rotated by 1 becomes 0x03.
    const std::uint8_t rot = static_cast<std::uint8_t>(r == 0 ? data[i] : (data[i] << r) | (data[i] >> (8 - r)));
    w = static_cast<std::uint16_t>((w & 0xFF00) | rot);
    // Doubling moves the top bit of the low byte into the high byte, which the next round keeps.
    // From w = 0, a rotated byte of 0x81 gives 0x0102, so earlier bytes go on influencing later
    // ones.
    w = static_cast<std::uint16_t>(w * 2);
    a = static_cast<std::uint16_t>(a + w);
    const std::uint8_t v = table[w & 0xFF];
    w = static_cast<std::uint16_t>((w & 0xFF00) | v);
    // The table changes while it is used, so later lookups depend on earlier bytes. It has to be
    // built anew for every calculation.
    table[v] = v;
    b = static_cast<std::uint16_t>(b + w);
  }
  return {a, b};
}

// The same length and seed give the same bytes on every platform, as the standard fixes the output
// of mt19937.
std::vector<std::uint8_t> pattern(std::size_t n, unsigned seed) {
  std::vector<std::uint8_t> v(n);
  std::mt19937 rng(seed);
  for (auto& b : v) b = static_cast<std::uint8_t>(rng());
  return v;
}

TEST(CheckValueTest, OneBlockFollowsTheSteps) {
  // The lengths lie around the point where the countdown wraps at 256 and stop at 1000, the
  // largest single block.
  for (std::size_t n : {1u, 2u, 7u, 255u, 256u, 257u, 999u, 1000u}) {
    const auto data = pattern(n, static_cast<unsigned>(n));
    EXPECT_EQ(checkValueOfBytes(data.data(), n), referenceOneBlock(data)) << n;
  }
}

TEST(CheckValueTest, EveryBlockOfTheFileCounts) {
  auto a = pattern(2500, 1);
  auto b = a;
  // The last 500 bytes stay equal, so a value that depended on the final block alone would not
  // differ here.
  for (std::size_t i = 0; i < 2000; ++i) b[i] = static_cast<std::uint8_t>(b[i] ^ 0x5A);
  EXPECT_NE(checkValueOfBytes(a.data(), a.size()), checkValueOfBytes(b.data(), b.size()));
  // A change of one byte in the first block shows as well.
  auto c = a;
  c[10] ^= 1;
  EXPECT_NE(checkValueOfBytes(a.data(), a.size()), checkValueOfBytes(c.data(), c.size()));
  // The same bytes cut into other blocks give another countdown: the value
  // is the one of 1000-byte blocks.
  CheckValueState s;
  checkValueStart(s);
  checkValueAddBlock(s, a.data(), 1000);
  checkValueAddBlock(s, a.data() + 1000, 1000);
  checkValueAddBlock(s, a.data() + 2000, 500);
  EXPECT_EQ(checkValueResult(s), checkValueOfBytes(a.data(), a.size()));
}

TEST(CheckValueTest, ChangingTheLastByteAlwaysChangesSumA) {
  for (std::size_t n : {1u, 999u, 1000u, 1001u, 2500u}) {
    auto data = pattern(n, 7);
    const CheckValue before = checkValueOfBytes(data.data(), n);
    for (int v = 1; v < 256; ++v) {
      auto changed = data;
      // Adding 1 to 255 modulo 256 tries every other value of the byte. The last byte has
      // countdown 1, so it is rotated by 1, doubled and added to sumA. The sum moves by twice the
      // difference of the rotated bytes, which is below 512 and never zero. sumB goes through the
      // table, where different bytes may meet in one value, so it is not tested.
      changed[n - 1] = static_cast<std::uint8_t>(changed[n - 1] + v);
      EXPECT_NE(checkValueOfBytes(changed.data(), n).sumA, before.sumA) << n << " " << v;
    }
  }
}

TEST(CheckValueTest, EmptyFileIsZeroWhateverCameBefore) {
  const auto data = pattern(1500, 3);
  EXPECT_NE(checkValueOfBytes(data.data(), data.size()), (CheckValue{0, 0}));
  // The longer calculation before this must leave nothing behind. With a length of 0 the pointer
  // may be null.
  EXPECT_EQ(checkValueOfBytes(nullptr, 0), (CheckValue{0, 0}));
}

}  // namespace
