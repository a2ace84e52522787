/*
 * Checks the life of file handles: opening, creating, reading, seeking, writing, committing and
 * closing, with contents compared against known bytes. A DosResult carries either a value, such as
 * a handle or a byte count, or an error code with carry set, and it converts to bool for success.
 * Open handles are counted for the whole layer, so a test has to close what it opens, or call
 * dosShutdown, before TearDown looks at the count.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "dos_backends.h"
#include "dos_test_prefix.h"
#include "dos_test_util.h"
#include "file_size_limit.h"

namespace {

class DosFiles : public DosBackendTest {
 protected:
  void TearDown() override { EXPECT_EQ(dosOpenHandleCount(), 0u); }
};

// Fills a buffer whose bytes depend on their index alone, so a test can compute the expected part
// of a file afresh. i * 7 by itself repeats every 256 bytes; i / 251 shifts it, so data read 256
// bytes off shows: index 0 holds 0, index 256 holds (1792 + 1) & 0xFF = 1.
std::string pattern(std::size_t size) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
  return bytes;
}

TEST_P(DosFiles, ReadsInDosChunksGiveTheWholeFile) {
  const std::string bytes = pattern(100000);
  writeFile("DATA.BIN", bytes);
  // 1000 divides the file evenly, 2048 leaves a last piece of 1696 bytes, and 40000 does not fit a
  // signed 16-bit count.
  for (std::uint16_t chunk : {1000, 2048, 64, 40000}) {
    std::string read;
    ASSERT_TRUE(dosReadWhole("C:\\DATA.BIN", read, chunk)) << chunk;
    EXPECT_EQ(read, bytes) << chunk;
  }
}

TEST_P(DosFiles, SeekFromEachOrigin) {
  writeFile("DATA.BIN", pattern(10000));
  const DosResult h = dosOpen("C:\\DATA.BIN", kDosOpenRead);
  ASSERT_TRUE(h);
  std::uint32_t position = 0;
  ASSERT_TRUE(dosSeek(h.value, kDosSeekEnd, 0, &position));
  EXPECT_EQ(position, 10000u);
  // 10000 - 2048 = 7952, so the read below stops exactly at the end of the file.
  ASSERT_TRUE(dosSeek(h.value, kDosSeekEnd, -2048, &position));
  EXPECT_EQ(position, 7952u);
  char buffer[2048];
  EXPECT_EQ(dosRead(h.value, buffer, 2048).value, 2048);
  EXPECT_EQ(std::string(buffer, 2048), pattern(10000).substr(7952));
  EXPECT_EQ(dosRead(h.value, buffer, 2048).value, 0);  // at the end
  // The empty read left the position at 10000, so this gives 9936.
  ASSERT_TRUE(dosSeek(h.value, kDosSeekCurrent, -64, &position));
  EXPECT_EQ(position, 9936u);
  ASSERT_TRUE(dosSeek(h.value, kDosSeekSet, 3, &position));
  EXPECT_EQ(dosRead(h.value, buffer, 1).value, 1);
  EXPECT_EQ(buffer[0], pattern(4)[3]);
  EXPECT_TRUE(dosSeek(h.value, kDosSeekSet, -1, &position).carry);
  EXPECT_TRUE(dosSeek(h.value, 3, 0, &position).carry);
  EXPECT_TRUE(dosClose(h.value));
}

TEST_P(DosFiles, WritesStayCoherentWithBufferedReads) {
  writeFile("DATA.BIN", pattern(8192));
  const DosResult reader = dosOpen("C:\\DATA.BIN", kDosOpenRead);
  const DosResult writer = dosOpen("C:\\DATA.BIN", kDosOpenReadWrite);
  ASSERT_TRUE(reader && writer);
  char buffer[16];
  ASSERT_EQ(dosRead(reader.value, buffer, 16).value, 16);  // fills the reader's buffer
  ASSERT_EQ(dosRead(writer.value, buffer, 16).value, 16);
  std::uint32_t position = 0;
  // Offset 100 lies past the 16 bytes asked for but within what a buffered read may have fetched
  // ahead, so stale data would show below.
  ASSERT_TRUE(dosSeek(writer.value, kDosSeekSet, 100, &position));
  ASSERT_EQ(dosWrite(writer.value, "HELLO", 5).value, 5);
  // The write moved the position on to 105.
  ASSERT_TRUE(dosSeek(writer.value, kDosSeekSet, 100, &position));
  ASSERT_EQ(dosRead(writer.value, buffer, 5).value, 5);
  EXPECT_EQ(std::string(buffer, 5), "HELLO");
  ASSERT_TRUE(dosSeek(reader.value, kDosSeekSet, 100, &position));
  ASSERT_EQ(dosRead(reader.value, buffer, 5).value, 5);
  EXPECT_EQ(std::string(buffer, 5), "HELLO");
  EXPECT_TRUE(dosClose(reader.value));
  EXPECT_TRUE(dosClose(writer.value));
}

TEST_P(DosFiles, CreateTruncatesAndAWriteOfNothingSetsTheEnd) {
  writeFile("OLD.TXT", "old contents");
  // The new text is shorter than the old, so leftover bytes would show.
  ASSERT_TRUE(dosWriteWhole("C:\\OLD.TXT", "new"));
  std::string read;
  ASSERT_TRUE(dosReadWhole("C:\\OLD.TXT", read));
  EXPECT_EQ(read, "new");

  const DosResult h = dosOpen("C:\\OLD.TXT", kDosOpenWrite);
  ASSERT_TRUE(h);
  std::uint32_t position = 0;
  ASSERT_TRUE(dosSeek(h.value, kDosSeekSet, 1, &position));
  // A write of zero bytes cuts the file at the current position, here 1, which leaves the first
  // letter of "new".
  EXPECT_TRUE(dosWrite(h.value, "", 0));
  EXPECT_TRUE(dosClose(h.value));
  ASSERT_TRUE(dosReadWhole("C:\\OLD.TXT", read));
  EXPECT_EQ(read, "n");
}

TEST_P(DosFiles, NewFilesGetUpperCaseHostNames) {
  ZEK_NEEDS_HOST_FILES();
  ASSERT_TRUE(dosWriteWhole("c:\\new.txt", "x"));
  EXPECT_TRUE(std::filesystem::exists(prefix.hostPath("NEW.TXT")));
  EXPECT_EQ(findNames("C:\\NEW.TXT", 0).size(), 1u);
}

TEST_P(DosFiles, ErrorCodes) {
  ZEK_NEEDS_HOST_FILES();
  writeFile("DIR/FILE.TXT", "x");
  EXPECT_EQ(dosOpen("C:\\MISSING.TXT", kDosOpenRead).value, kDosErrFileNotFound);
  EXPECT_EQ(dosOpen("C:\\NODIR\\FILE.TXT", kDosOpenRead).value, kDosErrPathNotFound);
  EXPECT_EQ(dosOpen("C:\\DIR", kDosOpenRead).value, kDosErrAccessDenied);
  EXPECT_EQ(dosOpen("C:\\DIR\\FILE.TXT", 3).value, kDosErrInvalidAccess);
  EXPECT_EQ(dosOpen("Q:\\FILE.TXT", kDosOpenRead).value, kDosErrInvalidDrive);
  EXPECT_EQ(dosOpen("C:\\DIR\\FILE.TXT\\X", kDosOpenRead).value, kDosErrPathNotFound);
  EXPECT_EQ(dosCreate("C:\\NODIR\\NEW.TXT", 0).value, kDosErrPathNotFound);
  EXPECT_EQ(dosCreate("C:\\DIR", 0).value, kDosErrAccessDenied);
  EXPECT_EQ(dosCreate("C:\\BAD NAME.TXT", 0).value, kDosErrPathNotFound);
  EXPECT_EQ(dosCreate("C:\\TOOLONGNAME.TXT", 0).value, kDosErrPathNotFound);  // never cut to 8.3
  EXPECT_EQ(dosClose(4).value, kDosErrInvalidHandle);
  EXPECT_EQ(dosClose(200).value, kDosErrInvalidHandle);
  char buffer[4];
  EXPECT_EQ(dosRead(77, buffer, 4).value, kDosErrInvalidHandle);

  const DosResult readOnly = dosOpen("C:\\DIR\\FILE.TXT", kDosOpenRead);
  ASSERT_TRUE(readOnly);
  EXPECT_EQ(dosWrite(readOnly.value, "x", 1).value, kDosErrAccessDenied);
  EXPECT_TRUE(dosClose(readOnly.value));
  EXPECT_EQ(dosClose(readOnly.value).value, kDosErrInvalidHandle);
  const DosResult writeOnly = dosOpen("C:\\DIR\\FILE.TXT", kDosOpenWrite);
  ASSERT_TRUE(writeOnly);
  EXPECT_EQ(dosRead(writeOnly.value, buffer, 1).value, kDosErrAccessDenied);
  EXPECT_TRUE(dosClose(writeOnly.value));

  chmod(prefix.hostPath("DIR/FILE.TXT").c_str(), 0444);  // the read-only attribute
  // The layer refuses this because of the attribute; for a root process the host itself would
  // allow it.
  EXPECT_EQ(dosOpen("C:\\DIR\\FILE.TXT", kDosOpenReadWrite).value, kDosErrAccessDenied);
  EXPECT_EQ(dosCreate("C:\\DIR\\FILE.TXT", 0).value, kDosErrAccessDenied);
  EXPECT_TRUE(dosGetAttributes("C:\\DIR\\FILE.TXT").value & kDosAttrReadOnly);
}

TEST_P(DosFiles, TooManyOpenFiles) {
  writeFile("FILE.TXT", "x");
  std::vector<std::uint16_t> open;
  DosResult r;
  while ((r = dosOpen("C:\\FILE.TXT", kDosOpenRead))) open.push_back(r.value);
  EXPECT_EQ(r.value, kDosErrTooManyOpenFiles);
  EXPECT_GE(open.size(), 20u);
  EXPECT_EQ(open.front(), 5);  // handles 0 to 4 are DOS's own
  EXPECT_EQ(dosOpenHandleCount(), open.size());
  for (std::uint16_t h : open) EXPECT_TRUE(dosClose(h));
}

TEST_P(DosFiles, WriteTheHostCannotTakeFailsWithError29) {
  ZEK_NEEDS_HOST_FILES();
  const DosResult h = dosCreate("C:\\BIG.BIN", 0);
  ASSERT_TRUE(h);
  const std::string block = pattern(3000);
  DosResult first, second, third;
  {
    // The limit covers just the three writes. Their results are declared outside the block so that
    // they can be checked after it ends.
    FileSizeLimit limit(4096);
    ASSERT_TRUE(limit.ok());
    first = dosWrite(h.value, block.data(), 3000);
    // 1096 bytes still fit after the first 3000, so the host takes a part. The layer reports that
    // as a fault instead of a short count, and the part stays in the file.
    second = dosWrite(h.value, block.data(), 3000);
    third = dosWrite(h.value, block.data(), 3000);
  }
  EXPECT_TRUE(first);
  EXPECT_EQ(first.value, 3000);
  EXPECT_TRUE(second.carry);
  EXPECT_EQ(second.value, kDosErrWriteFault);
  EXPECT_EQ(third.value, kDosErrWriteFault);
  EXPECT_TRUE(dosClose(h.value));
  EXPECT_EQ(std::filesystem::file_size(prefix.hostPath("BIG.BIN")), 4096u);  // what fitted stays
}

TEST_P(DosFiles, SizesFrom4GiBOnAreCut) {
  ZEK_NEEDS_HOST_FILES();
  const std::string host = writeFile("HUGE.BIN", "");
  if (truncate(host.c_str(), 5LL << 30) != 0) GTEST_SKIP() << "no sparse 5 GiB file here";
  // A size has 32 bits here. 5 GiB is shown as the largest value, not as its low 32 bits,
  // 0x40000000, which would look like a 1 GiB file.
  EXPECT_EQ(findAll("C:\\HUGE.BIN", 0).at(0).size, 0xFFFFFFFFu);
  const DosResult h = dosOpen("C:\\HUGE.BIN", kDosOpenRead);
  ASSERT_TRUE(h);
  std::uint32_t position = 0;
  // The end is that of the cut size: 0xFFFFFFFF - 10 = 0xFFFFFFF5, which leaves 10 bytes for the
  // read of 100.
  ASSERT_TRUE(dosSeek(h.value, kDosSeekEnd, -10, &position));
  EXPECT_EQ(position, 0xFFFFFFF5u);
  char buffer[100];
  EXPECT_EQ(dosRead(h.value, buffer, 100).value, 10);
  EXPECT_EQ(dosRead(h.value, buffer, 100).value, 0);  // reading stops at 4 GiB - 1
  EXPECT_TRUE(dosClose(h.value));
}

TEST_P(DosFiles, CommitAndShutdownCloseEverything) {
  const DosResult h = dosCreate("C:\\A.TXT", 0);
  ASSERT_TRUE(h);
  EXPECT_TRUE(dosCommit(h.value));
  EXPECT_EQ(dosCommit(99).value, kDosErrInvalidHandle);
  // This handle is not kept, so it is left to dosShutdown to close it.
  ASSERT_TRUE(dosOpen("C:\\A.TXT", kDosOpenRead));
  EXPECT_EQ(dosOpenHandleCount(), 2u);
  dosShutdown();
  EXPECT_EQ(dosOpenHandleCount(), 0u);
}

ZEK_DOS_BACKEND_TESTS(DosFiles);

}  // namespace
