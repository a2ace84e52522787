#include "virus_id_readers.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <vector>

#include "ansi.h"
#include "dos.h"
#include "engine_callbacks.h"
#include "engine_protocol.h"
#include "signature_table.h"

namespace {

constexpr char kCtrlZ = 0x1A;
// A size below this fits the 16-bit count of one dosRead, so the cast in listAllViruses loses
// nothing.
constexpr std::uint32_t kInMemoryLimit = 65536;

bool isLineEnd(char c) { return c == '\r' || c == '\n' || c == kCtrlZ; }

// A DOS file handle closed when it goes.
class OpenFile {
 public:
  explicit OpenFile(const char* path) {
    DosResult opened = dosOpen(path, kDosOpenRead);
    open_ = !opened.carry;
    // Set even when the open failed, so isOpen() has to be asked before handle() is used.
    handle_ = opened.value;
  }
  ~OpenFile() {
    if (open_) dosClose(handle_);
  }
  // A copy would close the same handle a second time.
  OpenFile(const OpenFile&) = delete;
  OpenFile& operator=(const OpenFile&) = delete;
  bool isOpen() const { return open_; }
  std::uint16_t handle() const { return handle_; }

 private:
  std::uint16_t handle_ = 0;
  bool open_ = false;
};

// Lines of a whole file in memory: empty lines and comments passed over,
// a Ctrl-Z ends the data.
class MemoryLines {
 public:
  explicit MemoryLines(std::string_view data) : data_(data) {}
  std::size_t consumed() const { return pos_; }

  bool next(std::string_view& line) {
    while (true) {
      while (pos_ < data_.size() && (data_[pos_] == '\r' || data_[pos_] == '\n')) ++pos_;
      if (pos_ >= data_.size() || data_[pos_] == kCtrlZ) return false;
      if (data_[pos_] != ';') break;
      while (pos_ < data_.size() && !isLineEnd(data_[pos_])) ++pos_;
    }
    // A Ctrl-Z right after the text ends the line without being consumed: this line is still given
    // out, and the next call answers false.
    std::size_t start = pos_;
    while (pos_ < data_.size() && !isLineEnd(data_[pos_])) ++pos_;
    line = data_.substr(start, pos_ - start);
    if (pos_ < data_.size() && data_[pos_] == '\r') ++pos_;
    if (pos_ < data_.size() && data_[pos_] == '\n') ++pos_;
    if (pos_ < data_.size() && data_[pos_] == kCtrlZ) data_ = data_.substr(0, pos_);
    return true;
  }

 private:
  std::string_view data_;
  std::size_t pos_ = 0;
};

// The four-digit record counter: "0009" becomes "0010", "9999" "0000".
void countUp(char* counter) {
  for (int i = 3; i >= 0; --i) {
    if (counter[i] != '9') {
      ++counter[i];
      return;
    }
    counter[i] = '0';
  }
}

// Up to `limit` bytes of the open file from where it stands; false on a
// read error.
bool readUpTo(std::uint16_t handle, std::size_t limit, std::vector<std::uint8_t>& data) {
  data.resize(limit);
  std::size_t got = 0;
  while (got < limit) {
    const auto want = static_cast<std::uint16_t>(std::min(limit - got, kVirusIdReadLimit));
    const DosResult read = dosRead(handle, data.data() + got, want);
    if (read.carry) return false;
    got += read.value;
    if (read.value < want) break;
  }
  data.resize(got);
  return true;
}

// Which records of the file a search loads, in order; empty when it would
// refuse the file.
std::vector<bool> recordsASearchLoads(const char* virusIdFilePath) {
  std::vector<bool> loaded;
  OpenFile file(virusIdFilePath);
  std::vector<std::uint8_t> data;
  if (!file.isOpen() || !readUpTo(file.handle(), kVirusIdReadLimit, data)) return loaded;
  std::vector<std::uint8_t> table(kSignatureTableBytes);
  VirusIdCompileReport report;
  report.loaded = &loaded;
  if (!compileVirusIdFile(data.data(), data.size(), data.size() >= kVirusIdReadLimit, table.data(), report))
    loaded.clear();
  return loaded;
}

// The counter column of the listed records, with the mark on those that a
// search does not load.
class RecordMarks {
 public:
  RecordMarks(const char* virusIdFilePath, const char* mark) : mark_(mark) {
    if (mark_ != nullptr) loaded_ = recordsASearchLoads(virusIdFilePath);
  }
  std::string column(const char* counter) const {
    std::string text = counter;
    if (mark_ != nullptr && !(index_ < loaded_.size() && loaded_[index_])) text += std::string(" ") + mark_;
    return text;
  }
  void next() { ++index_; }

 private:
  const char* mark_;
  std::vector<bool> loaded_;
  std::size_t index_ = 0;
};

// One listed record: its line, and the counter moved on once the record
// is whole. Answers false when the record is incomplete.
template <typename NextLine>
bool listRecord(NextLine next, char* counter, RecordMarks& marks) {
  char name[kVirusIdLineBuffer + 1];
  if (!next(name)) return false;
  callReport(name, kReportVirusName);
  callReport(marks.column(counter).c_str(), kReportInfectedPlace);
  char other[kVirusIdLineBuffer + 1];
  if (!next(other) || !next(other)) return false;
  countUp(counter);
  marks.next();
  return true;
}

}  // namespace

// Reads a full buffer, cuts it at the first line end and seeks back over the rest. With size 257
// and "ABC", CR, LF ahead in a long file, 256 bytes are read, length is 3, consumed 5, and the
// position moves back 251. A line longer than the buffer comes back in pieces, one per call.
int readVirusIdLine(std::uint16_t handle, char* buffer, std::size_t size) {
  if (size == 0) return -1;
  buffer[0] = '\0';
  std::uint16_t want = static_cast<std::uint16_t>(size - 1 < 0xFFFF ? size - 1 : 0xFFFF);
  if (want == 0) return -1;
  DosResult read = dosRead(handle, buffer, want);
  if (read.carry || read.value == 0) return -1;
  std::size_t got = read.value;
  std::size_t length = 0;
  while (length < got && !isLineEnd(buffer[length])) ++length;
  std::size_t consumed = length;
  bool endOfData = false;
  if (length < got) {
    char end = buffer[length];
    consumed = length + 1;
    // When the CR is the last byte read, its LF stays in the file and comes back as an empty line,
    // which readMeaningfulLine passes over.
    if (end == '\r' && consumed < got && buffer[consumed] == '\n') ++consumed;
    endOfData = end == kCtrlZ;
  }
  buffer[length] = '\0';
  std::uint32_t position = 0;
  // Moving to the end of the file makes the next read return nothing, so the following call
  // answers -1.
  if (endOfData)
    dosSeek(handle, kDosSeekEnd, 0, &position);
  else if (consumed < got)
    dosSeek(handle, kDosSeekCurrent, -static_cast<std::int32_t>(got - consumed), &position);
  return static_cast<int>(length);
}

int readMeaningfulLine(std::uint16_t handle, char* buffer, std::size_t size) {
  while (true) {
    int length = readVirusIdLine(handle, buffer, size);
    // Length 0 is an empty line, not the end; only a negative length stops the loop.
    if (length < 0) return -1;
    if (length > 0 && buffer[0] != ';') return length;
  }
}

void listAllViruses(const char* virusIdFilePath, const char* notSearchedMark) {
  OpenFile file(virusIdFilePath);
  if (!file.isOpen()) return;
  RecordMarks marks(virusIdFilePath, notSearchedMark);
  char counter[5] = "0001";
  std::uint32_t size = 0;
  bool sized = !dosSeek(file.handle(), kDosSeekEnd, 0, &size).carry;
  std::uint32_t start = 0;
  dosSeek(file.handle(), kDosSeekSet, 0, &start);

  if (sized && size < kInMemoryLimit) {
    std::vector<char> data(size);
    DosResult read = size > 0 ? dosRead(file.handle(), data.data(), static_cast<std::uint16_t>(size)) : DosResult{};
    if (read.carry) return;
    MemoryLines lines(std::string_view(data.data(), read.value));
    auto next = [&](char* out) {
      std::string_view line;
      if (!lines.next(line)) return false;
      ansiCopy(out, kVirusIdLineBuffer + 1, line);
      return true;
    };
    while (listRecord(next, counter, marks)) {
      if (callProgress(nullptr, static_cast<std::int32_t>(lines.consumed()), static_cast<std::int32_t>(size)) == 0)
        return;
    }
    return;
  }
  // A large file is listed as far as its records are counted elsewhere
  // (kVirusIdCountLimit bytes), and Cancel stops it: a huge or sparse file
  // would otherwise keep the lister reading for hours.
  auto next = [&](char* out) { return readMeaningfulLine(file.handle(), out, kVirusIdLineBuffer + 1) >= 0; };
  while (listRecord(next, counter, marks)) {
    std::uint32_t position = 0;
    if (dosSeek(file.handle(), kDosSeekCurrent, 0, &position).carry || position >= kVirusIdCountLimit) return;
    if (callProgress(nullptr, 0, 1) == 0) return;
  }
}

bool lookupVirusNotes(const char* virusIdFilePath, const char* name, std::string& notes) {
  OpenFile file(virusIdFilePath);
  if (!file.isOpen()) return false;
  char line[kVirusIdLineBuffer + 1];
  while (readMeaningfulLine(file.handle(), line, sizeof line) >= 0) {
    if (lstrcmp(line, name) == 0) {
      if (readMeaningfulLine(file.handle(), line, sizeof line) < 0) return false;
      notes = line[0] == '$' ? line + 1 : line;
      return true;
    }
    // Skipping notes and signature keeps the loop on name lines, so notes that happen to equal
    // `name` cannot match.
    if (readMeaningfulLine(file.handle(), line, sizeof line) < 0 ||
        readMeaningfulLine(file.handle(), line, sizeof line) < 0)
      return false;
  }
  return false;
}

bool checkVirusIdFile(const char* virusIdFilePath, VirusIdCheck& check) {
  check = VirusIdCheck{};
  OpenFile file(virusIdFilePath);
  if (!file.isOpen()) return false;
  std::vector<std::uint8_t> data;
  if (!readUpTo(file.handle(), kVirusIdCountLimit, data)) {
    check.faults.push_back({VirusIdFaultKind::Unreadable, 0});
    return true;
  }
  std::uint8_t probe = 0;
  const bool goesOn = data.size() == kVirusIdCountLimit && dosRead(file.handle(), &probe, 1).value == 1;
  std::vector<std::uint8_t> table(kSignatureTableBytes);
  // Every fault, wherever it lies: the records past the read limit would
  // be searched once the file is made shorter.
  VirusIdCompileReport whole;
  whole.allFaults = &check.faults;
  compileVirusIdFile(data.data(), data.size(), goesOn, table.data(), whole);
  // What a search leaves out: the same load as the engine's.
  const std::size_t read = std::min(data.size(), kVirusIdReadLimit);
  VirusIdCompileReport search;
  if (!compileVirusIdFile(data.data(), read, read >= kVirusIdReadLimit, table.data(), search)) return true;
  check.leftOut = search.leftOut;
  if (search.goesOn) {
    VirusIdRecordCounter counter(search.resumeLine);
    counter.feed(data.data() + search.resumeOffset, data.size() - search.resumeOffset);
    counter.finish();
    check.leftOut = mergeLeftOut(search.leftOut, counter, goesOn && !counter.ended());
  }
  return true;
}
