// Fuzz target of the control file: any bytes as its content, taken once as
// the bytes on disk and once as the plain records (scrambled before they are
// stored). The section reader must end, hand out only sound records, each at
// its place in the file and with its bytes, and agree with a walk of the
// format written here: the same records when the file is sound, a prefix of
// them and "damaged" when it is not; its verifying read must judge the
// trailer as the format does. The engine's check, information query and
// flag update over the same file end with their answer, say nothing but
// 3013 (or the mismatch message) about a file that is not sound, and then
// nothing else, leave no file open, and change nothing in the file but the
// flags words of the records the flag update names and the trailer over them.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "ansi.h"
#include "change_engine.h"
#include "change_engine_state.h"
#include "control_file_format.h"
#include "control_file_reader.h"
#include "control_file_trailer.h"
#include "dos.h"
#include "engine_callbacks.h"
#include "engine_frame.h"
#include "fuzz_engine_callbacks.h"
#include "fuzz_support.h"
#include "memory_file.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// ---- The format, read from its description ----------------------------------

struct FormatRecord {
  std::size_t offset;
  std::uint8_t type;
};

// Walks the plain records: a sound file is a drive header, then records of
// its drive, then perhaps further sections, ending either with the file
// after a whole record, or with a length 0 and the trailer (its tag and the
// data's length) and nothing after it. True for a sound file, false for a
// damaged one (the records before the damage are in `out`). `trailerAt`
// gets the trailer's offset, or npos for a file without one; `marked`
// whether a drive header carries the trailer's mark (at offset 75).
bool walkFormat(const Bytes& plain, std::vector<FormatRecord>& out, std::size_t& trailerAt, bool& marked) {
  trailerAt = std::string::npos;
  marked = false;
  if (plain.empty()) return false;
  std::size_t offset = 0;
  char drive[2] = {};
  for (;;) {
    const std::size_t available = plain.size() - offset;
    if (available == 0) return true;  // the end of a file without a trailer
    if (available < 2) return false;  // a length cut by the end of the file
    const std::uint8_t* rec = plain.data() + offset;
    const std::size_t length = rec[0] | (rec[1] << 8);
    if (length == 0) {
      if (offset == 0 || available != kTrailerSize) return false;
      if (std::memcmp(rec + 2, "ZXH1", 4) != 0 || getU32(rec + 6) != offset) return false;
      trailerAt = offset;
      return true;
    }
    if (length < 18) return false;
    if (available > 2) {
      const std::uint8_t type = rec[2];
      if (type == 1 && length != 1705) return false;
      if ((type == 2 || type == 3) && (length <= 18 || length > 18 + 128)) return false;
      if (type < 1 || type > 3) return false;
    }
    if (length > available) return false;  // a record cut by the end of the file
    const std::uint8_t type = rec[2];
    const std::size_t pathRoom = type == 1 ? 57 : length - 18;
    const void* nul = std::memchr(rec + 18, 0, pathRoom);
    if (nul == nullptr || static_cast<const std::uint8_t*>(nul) - (rec + 18) < 2) return false;
    const char letter = AnsiUpperChar(static_cast<char>(rec[18]));
    const char colon = static_cast<char>(rec[19]);
    if (type == 1) {
      drive[0] = letter;
      drive[1] = colon;
      marked = marked || std::memcmp(rec + 75, "ZXH1", 4) == 0;
    } else if (offset == 0 || letter != drive[0] || colon != drive[1]) {
      return false;  // every record belongs to the section of its drive
    }
    out.push_back({offset, type});
    offset += length;
  }
}

// The trailer `plain` would have for its data before `trailerAt`.
Bytes expectedTrailer(const Bytes& plain, std::size_t trailerAt) {
  static ControlFileHash hash;
  hash.reset();
  hash.add(plain.data(), trailerAt);
  Bytes trailer(kTrailerSize);
  hash.finishTrailer(static_cast<std::uint32_t>(trailerAt), trailer.data());
  return trailer;
}

// What every command makes of a file: sound, damaged (3013), or sound in
// its shape with a trailer that does not match its data (or without the
// trailer that a drive header's mark promises).
enum class Verdict { Sound, Damaged, Mismatch };

Verdict verdictOf(const Bytes& plain, std::vector<FormatRecord>& records, std::size_t& trailerAt) {
  bool marked = false;
  if (!walkFormat(plain, records, trailerAt, marked)) return Verdict::Damaged;
  if (trailerAt == std::string::npos) return marked ? Verdict::Mismatch : Verdict::Sound;
  const Bytes want = expectedTrailer(plain, trailerAt);
  return std::equal(want.begin(), want.end(), plain.begin() + static_cast<std::ptrdiff_t>(trailerAt))
             ? Verdict::Sound
             : Verdict::Mismatch;
}

// ---- The section reader --------------------------------------------------------

void checkReader(const Bytes& plain) {
  Bytes scrambled = plain;
  scrambleBytes(scrambled.data(), scrambled.size());
  MemoryFile::reset(scrambled);

  std::vector<FormatRecord> expected;
  std::size_t trailerAt = 0;
  const Verdict verdict = verdictOf(plain, expected, trailerAt);
  const bool sound = verdict != Verdict::Damaged;

  static SectionReader reader;
  readerStart(reader, MemoryFile::io(), 0);
  std::vector<FormatRecord> seen;
  const std::size_t bound = plain.size() / 18 + 8;
  ReaderStep step = readerLoad(reader);
  for (std::size_t steps = 0; step == ReaderStep::NewSection || step == ReaderStep::SameSection; ++steps) {
    require(steps <= bound, "the reader does not come to an end");
    require(reader.bytesInBuffer <= kRecordBufferSize && reader.current <= reader.bytesInBuffer,
            "the reader's place lies outside its buffer");
    if (step == ReaderStep::NewSection) {
      require(readerHeader(reader) == reader.buffer, "a new section has no drive header");
      const std::size_t at = reader.filePosition - reader.bytesInBuffer;
      require(
          at + kDriveHeaderSize <= plain.size() && std::memcmp(reader.buffer, plain.data() + at, kDriveHeaderSize) == 0,
          "a drive header differs from the file");
      seen.push_back({at, kRecordDriveHeader});
    }
    if (readerAtRecord(reader)) {
      const std::uint8_t* rec = readerRecord(reader);
      const std::size_t available = reader.bytesInBuffer - reader.current;
      require(checkRecord(rec, available) == RecordCheck::Whole, "the reader gave an unsound record");
      require(recordType(rec) == kRecordFile || recordType(rec) == kRecordDirectory,
              "a record inside a section is no file or directory");
      const std::size_t at = readerRecordPosition(reader);
      require(at + recordLength(rec) <= plain.size() && std::memcmp(rec, plain.data() + at, recordLength(rec)) == 0,
              "a record differs from the file");
      seen.push_back({at, recordType(rec)});
    } else {
      require(step == ReaderStep::NewSection, "the reader stands on no record");
    }
    step = readerNext(reader);
  }
  require(step != ReaderStep::Failed, "the reader failed over memory");
  require(seen.size() <= expected.size(), "the reader gave more records than the file holds");
  for (std::size_t i = 0; i < seen.size(); ++i)
    require(seen[i].offset == expected[i].offset && seen[i].type == expected[i].type,
            "the reader gave other records than the file holds");
  if (sound) {
    require(step == ReaderStep::End, "a sound file was read as damaged");
    require(seen.size() == expected.size(), "the reader left records out");
    require(reader.hasTrailer == (trailerAt != std::string::npos), "the reader saw another trailer");
  } else {
    require(step == ReaderStep::Damaged, "a damaged file was read as sound");
  }
  MemoryFile::position = 0;
  const ReaderStep verified = readerVerify(reader, MemoryFile::io(), 0);
  require(verified == (verdict == Verdict::Sound     ? ReaderStep::End
                       : verdict == Verdict::Damaged ? ReaderStep::Damaged
                                                     : ReaderStep::Mismatch),
          "the verifying read judged the file otherwise");
}

// ---- The engine on the file -------------------------------------------------------

FuzzCallbacks caught;

DosTestPrefix& prefix() {
  static const bool ready = [] {
    DosTestPrefix& p = fuzzPrefix();
    const std::string d = p.addDrive('D');
    p.writeFile(d + "/A.COM", "a small program");
    p.writeFile(d + "/SUB/B.EXE", std::string(3000, 'b'));
    p.writeFile(d + "/SUB/C.TXT", "text");
    p.makeDir(d + "/EMPTY");
    caught.install();
    return true;
  }();
  (void)ready;
  return fuzzPrefix();
}

constexpr const char* kControl = "C:\\FUZZ.ZEK";

Bytes readControl() {
  std::ifstream in(prefix().hostPath("FUZZ.ZEK"), std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::uint16_t run(std::uint16_t command, const char* start, const void* masks) {
  caught.clear();
  const std::uint16_t answer = changeEngineEntry(command, kControl, start, masks);
  require(answer == kEngineDone || answer == kEngineStopped, "the engine answered neither 0 nor -1");
  require(dosOpenHandleCount() == 0, "the engine left a file open");
  require(!caught.lent, "the engine kept the lent block");
  return answer;
}

bool isDeviceMessage(std::uint16_t id) { return id >= kDeviceErrorMessageBase && id < kDeviceErrorMessageBase + 256; }

// What a run may say: 3013 for a damaged file, the mismatch message for a
// trailer that does not match (either one last, and it stops the run); the
// partition sector and device messages of the drives the file names.
void checkMessages(std::uint16_t answer, Verdict verdict) {
  for (std::size_t i = 0; i < caught.messages.size(); ++i) {
    const std::uint16_t id = caught.messages[i];
    const bool last = i + 1 == caught.messages.size();
    if (id == kMsgFalseData || id == kMsgControlFileMismatch) {
      const Verdict said = id == kMsgFalseData ? Verdict::Damaged : Verdict::Mismatch;
      require(verdict == said && last && answer == kEngineStopped, "3013 or a mismatch said of another file");
      continue;
    }
    require(verdict == Verdict::Sound, "the engine went on with a damaged control file");
    require(id == kMsgPartitionUnreadable || isDeviceMessage(id) || id == kDosErrorMessageBase + kDosErrPathNotFound,
            "the engine said something else about the control file");
  }
  if (verdict != Verdict::Sound) require(answer == kEngineStopped, "a damaged control file went through");
  if (answer == kEngineStopped) require(!caught.messages.empty(), "a run stopped without a word");
}

// The path of the first file record that the engine takes whole as its
// start path (a whole DOS path), or a file of D:.
std::string firstFilePath(const Bytes& plain, const std::vector<FormatRecord>& records) {
  for (const FormatRecord& r : records) {
    const std::string path = reinterpret_cast<const char*>(plain.data() + r.offset + kRecPath);
    if (r.type == kRecordFile && path.size() <= kChangeStartPathChars) return path;
  }
  return "D:\\A.COM";
}

void checkEngine(const Bytes& plain, const Bytes& stored) {
  prefix().writeFile("FUZZ.ZEK", std::string(stored.begin(), stored.end()));
  std::vector<FormatRecord> records;
  std::size_t trailerAt = 0;
  const Verdict verdict = verdictOf(plain, records, trailerAt);
  std::uint8_t masks[kMaskTableBytes] = {'*', '.', '*'};

  // The check reads the file only.
  std::uint16_t answer = run(kChangeCheck, "", masks);
  checkMessages(answer, verdict);
  require(readControl() == stored, "the check changed the control file");

  // The information query reports one comparison record, or stops.
  const std::string path = firstFilePath(plain, records);
  answer = run(kChangeInfo, path.c_str(), masks);
  checkMessages(answer, verdict);
  if (answer == kEngineDone)
    require(std::count_if(caught.reports.begin(), caught.reports.end(),
                          [](const auto& r) { return r.second == kReportComparisonRecord; }) == 1,
            "the information query gave no comparison record");
  require(readControl() == stored, "the information query changed the control file");

  // The flag update changes the flags words of the records of its path only.
  constexpr std::uint16_t kNewFlags = kFlagExcluded | kFlagIgnored;
  answer = run(kChangeFlagUpdate, path.c_str(), changeEngineFlagsArgument(kNewFlags));
  checkMessages(answer, verdict);
  Bytes after = readControl();
  require(after.size() == stored.size(), "the flag update changed the file's size");
  unscrambleBytes(after.data(), after.size());
  if (verdict != Verdict::Sound) {
    require(after == plain, "the flag update wrote into a damaged control file");
    return;
  }
  // The flags of its path's records, and the trailer for them.
  Bytes allowed = plain;
  bool changed = false;
  for (const FormatRecord& r : records) {
    if (r.type == kRecordDriveHeader || path != reinterpret_cast<const char*>(plain.data() + r.offset + kRecPath))
      continue;
    require(getU16(after.data() + r.offset + kRecFlags) == kNewFlags, "the flag update left a record of its path out");
    putU16(allowed.data() + r.offset + kRecFlags, kNewFlags);
    changed = true;
  }
  if (changed && trailerAt != std::string::npos) {
    const Bytes trailer = expectedTrailer(allowed, trailerAt);
    std::copy(trailer.begin(), trailer.end(), allowed.begin() + static_cast<std::ptrdiff_t>(trailerAt));
  }
  require(after == allowed, "the flag update changed more than the flags of its path and the trailer");
}

Bytes scrambledCopy(const Bytes& plain) {
  Bytes out = plain;
  scrambleBytes(out.data(), out.size());
  return out;
}

Bytes plainCopy(const Bytes& stored) {
  Bytes out = stored;
  unscrambleBytes(out.data(), out.size());
  return out;
}

// A path record of `length` bytes on drive D: (or E:).
void appendRecord(Bytes& plain, std::size_t length, char drive = 'D') {
  std::string path = std::string(1, drive) + ":\\";
  path.resize(length - kRecPath - 1, 'F');
  std::uint8_t rec[kMaxPathRecord];
  const std::size_t n = buildFileRecord(rec, path, FileState{0x20, 1, 2, 3}, CheckValue{4, 5});
  require(n == length, "a seed record has the wrong length");
  plain.insert(plain.end(), rec, rec + n);
}

// A sound file whose first section fills the record buffer exactly (the
// next buffer begins on a record boundary), then one more record of the
// same drive or of another, which no writer puts there.
Bytes exactFit(char lastDrive) {
  Bytes plain(kDriveHeaderSize, 0);
  putU16(plain.data(), kDriveHeaderSize);
  plain[kRecType] = kRecordDriveHeader;
  std::memcpy(plain.data() + kRecPath, "D:\\", 4);
  const std::size_t records = (kRecordBufferSize - kDriveHeaderSize) / 100;  // 310 of 100 bytes
  for (std::size_t i = 0; i < records; ++i) appendRecord(plain, 100);
  appendRecord(plain, kRecordBufferSize - plain.size());  // the 63 bytes left
  require(plain.size() == kRecordBufferSize, "the seed does not fill the buffer");
  appendRecord(plain, 40, lastDrive);
  appendRecord(plain, 40);
  return plain;
}

}  // namespace

extern "C" void zekFuzzSeeds(std::vector<Bytes>& seeds) {
  prefix();
  std::uint8_t masks[kMaskTableBytes] = {};
  std::memcpy(masks, "*.COM", 5);
  std::memcpy(masks + 12, "*.EXE", 5);
  for (std::uint16_t command : {kChangeUpdate, kChangeUpdateWithValues}) {
    require(run(command, "D:\\", masks) == kEngineDone, "the seed's update failed");
    seeds.push_back(readControl());
  }
  // Two sections: D: and C:.
  require(run(kChangeAdd, "C:\\", masks) == kEngineDone, "the seed's add failed");
  seeds.push_back(readControl());
  // The same as plain records, so that the plain reading starts sound too.
  for (std::size_t i = 0, n = seeds.size(); i < n; ++i) seeds.push_back(plainCopy(seeds[i]));
  seeds.push_back(scrambledCopy(exactFit('D')));
  seeds.push_back(scrambledCopy(exactFit('E')));
  seeds.emplace_back();
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool inverse = [] {
    for (int b = 0; b < 256; ++b)
      require(unscrambleByte(scrambleByte(static_cast<std::uint8_t>(b))) == b, "unscrambling does not undo scrambling");
    return true;
  }();
  (void)inverse;
  const Bytes input(data, data + size);
  // As the bytes on disk, and as the plain records.
  const Bytes plainOfStored = plainCopy(input);
  checkReader(plainOfStored);
  checkReader(input);
  if (size <= 40000) {
    if (fuzzHash(std::string_view(reinterpret_cast<const char*>(data), size)) & 1)
      checkEngine(input, scrambledCopy(input));
    else
      checkEngine(plainOfStored, input);
  }
  return 0;
}
