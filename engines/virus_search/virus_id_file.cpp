#include "virus_id_file.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "signature_masking.h"
#include "signature_table.h"

static_assert(kVirusIdNameChars == kMaxVirusNameChars);

namespace {

constexpr char kCtrlZ = 0x1A;

int digitValue(char c) {  // upper-case digits only: lower case is no digit here
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// One line of the data: up to the next LF, without the CR before it.
struct Line {
  std::string_view text;
  std::size_t start = 0;     // offset in the data
  std::uint32_t number = 0;  // from 1
  bool whole = true;         // false: the read limit may have cut it
  std::uint16_t loneCr = 0;  // column of a CR that no LF follows, 0: none
};

// Lines of the data in order; a Ctrl-Z at the start of a line ends them.
class LineReader {
 public:
  LineReader(const std::uint8_t* data, std::size_t size, bool cut)
      : data_(reinterpret_cast<const char*>(data)), size_(size), cut_(cut) {}

  bool next(Line& line) {
    if (pos_ >= size_) return false;
    if (data_[pos_] == kCtrlZ) {
      ended_ = true;
      return false;
    }
    const std::size_t start = pos_;
    const void* lf = std::memchr(data_ + pos_, '\n', size_ - pos_);
    std::size_t end = lf ? static_cast<std::size_t>(static_cast<const char*>(lf) - data_) : size_;
    line.whole = lf != nullptr || !cut_;
    pos_ = lf ? end + 1 : size_;
    // CR LF, or a CR at the end of the data (its LF may lie past the cut).
    if (end > start && data_[end - 1] == '\r') --end;
    line.text = std::string_view(data_ + start, end - start);
    line.start = start;
    line.number = ++lines_;
    const std::size_t cr = line.text.find('\r');
    line.loneCr = cr == std::string_view::npos ? 0 : static_cast<std::uint16_t>(std::min<std::size_t>(cr + 1, 0xFFFF));
    if (!line.whole) partial_ = line;
    return true;
  }
  bool ended() const { return ended_; }
  // Where the data past the cut go on: the line the cut split, or the next.
  std::size_t resumeOffset() const { return partial_.whole ? size_ : partial_.start; }
  std::uint32_t resumeLine() const { return partial_.whole ? lines_ + 1 : partial_.number; }

 private:
  const char* data_;
  std::size_t size_;
  bool cut_;
  std::size_t pos_ = 0;
  std::uint32_t lines_ = 0;
  bool ended_ = false;
  Line partial_;
};

struct CompiledSignature {
  std::uint8_t bytes[kMaxSignatureBytes] = {};
  std::uint8_t length = 0;
  std::uint8_t kinds[kMaxSignatureWildcards] = {};
  std::uint8_t positions[kMaxSignatureWildcards] = {};
  std::uint8_t wildcards = 0;
};

// One pair of the signature line: a literal byte, or a wildcard kind.
bool readPair(char a, char b, bool& literal, std::uint8_t& value) {
  int high = digitValue(a), low = digitValue(b);
  literal = high >= 0 && low >= 0;
  if (literal) {
    value = static_cast<std::uint8_t>(high * 16 + low + kSignatureAddend);
  } else if (a == '*') {
    value = kWildcardStar;
  } else if (a == '?' && b == '?') {
    value = kWildcardQuestions;
  } else if (high >= 0 && b == '?') {
    value = kWildcardDigitQuestion;
  } else {
    return false;  // "?5", "G0", lower case ...: no meaning in the format
  }
  return true;
}

VirusIdFault compileSignature(std::string_view line, bool scrambled, CompiledSignature& out) {
  VirusIdFault fault;
  if (line.size() > kMaxSignatureChars)
    fault.kind = VirusIdFaultKind::SignatureTooLong;
  else if (line.empty() || line.size() % 2 != 0)
    fault.kind = VirusIdFaultKind::SignatureOddLength;
  if (fault.kind != VirusIdFaultKind::None) return fault;
  char plain[kMaxSignatureChars];
  for (std::size_t k = 0; k < line.size(); ++k) plain[k] = scrambled ? unscrambleSignatureChar(line[k], k) : line[k];
  out.length = static_cast<std::uint8_t>(line.size() / 2);
  for (std::size_t i = 0; i < out.length; ++i) {
    bool literal = false;
    std::uint8_t value = 0;
    if (!readPair(plain[2 * i], plain[2 * i + 1], literal, value)) {
      fault.kind = VirusIdFaultKind::SignatureBadPair;
      fault.column = static_cast<std::uint16_t>(2 * i + 1);
      fault.pair[0] = line[2 * i];
      fault.pair[1] = line[2 * i + 1];
      return fault;
    }
    if (literal) {
      out.bytes[i] = value;
      continue;
    }
    if (i == 0 || i + 1 == out.length)
      fault.kind = VirusIdFaultKind::SignatureWildcardAtEdge;
    else if (out.wildcards == kMaxSignatureWildcards)
      fault.kind = VirusIdFaultKind::SignatureTooManyWildcards;
    if (fault.kind != VirusIdFaultKind::None) return fault;
    out.bytes[i] = kWildcardPlaceholder;
    out.kinds[out.wildcards] = value;
    out.positions[out.wildcards++] = static_cast<std::uint8_t>(i);
  }
  return fault;
}

// Appends one entry when it fits with two bytes to spare for the end mark;
// false when it does not.
bool appendEntry(std::uint8_t* table, std::size_t& used, const CompiledSignature& sig, std::string_view name) {
  std::size_t size = signatureEntrySize(sig.length, sig.wildcards, name.size());
  if (used + size + 2 > kSignatureTableBytes) return false;
  std::uint8_t* at = table + used;
  *at++ = sig.length;
  std::memcpy(at, sig.bytes, sig.length);
  at += sig.length;
  for (int i = 0; i < 3; ++i) *at++ = 0xFF;
  for (std::size_t i = 0; i < sig.wildcards; ++i) {
    *at++ = sig.kinds[i];
    *at++ = sig.positions[i];
  }
  *at++ = 0;
  *at++ = 0;
  std::memcpy(at, name.data(), name.size());
  at += name.size();
  *at++ = '$';
  used += size;
  return true;
}

void noteLeftOut(VirusIdLeftOut& out, VirusIdLeftOutReason reason, std::uint32_t line, std::string_view name) {
  if (out.count++ > 0) return;
  out.firstLine = line;
  out.firstReason = reason;
  const std::size_t length = std::min(name.size(), kVirusIdNameChars);
  std::memcpy(out.firstName, name.data(), length);
  out.firstName[length] = '\0';
}

}  // namespace

bool compileVirusIdFile(const std::uint8_t* data, std::size_t size, bool cut, std::uint8_t* table) {
  VirusIdCompileReport report;
  return compileVirusIdFile(data, size, cut, table, report);
}

bool compileVirusIdFile(const std::uint8_t* data, std::size_t size, bool cut, std::uint8_t* table,
                        VirusIdCompileReport& report) {
  std::memset(table, kTableEnd, kSignatureTableBytes);
  report.fault = VirusIdFault{};
  report.leftOut = VirusIdLeftOut{};
  report.goesOn = false;
  const bool collect = report.allFaults != nullptr;
  auto fault = [&](VirusIdFault found) {
    if (report.fault.kind == VirusIdFaultKind::None) report.fault = found;
    if (collect) report.allFaults->push_back(found);
  };
  // Only a check collecting every fault goes on after the first.
  auto stopped = [&] { return !collect && report.fault.kind != VirusIdFaultKind::None; };

  if (size == 0)
    fault({VirusIdFaultKind::Empty, 0});
  else if (data[0] != ';')
    fault({VirusIdFaultKind::NoLeadingSemicolon, 1});
  if (stopped() || size == 0) return false;

  LineReader reader(data, size, cut);
  // The next line that is neither empty nor a comment; a lone CR is a fault
  // in any line, since the readers of the program would end the line there.
  auto meaningful = [&](Line& line) {
    while (reader.next(line)) {
      if (line.loneCr != 0) fault({VirusIdFaultKind::LoneCr, line.number, line.loneCr});
      if (stopped()) return false;
      if (!line.text.empty() && line.text[0] != ';') return true;
    }
    return false;
  };
  std::size_t used = 0;
  Line name, notes, signature;
  bool inRecord = false;
  while (meaningful(name)) {
    inRecord = true;
    const bool complete = meaningful(notes) && meaningful(signature) && signature.whole;
    if (stopped()) break;
    if (!complete) {
      if (cut && !reader.ended()) {
        // The read limit cut this record: it and what follows are counted
        // past the data.
        report.goesOn = true;
        report.resumeOffset = name.start;
        report.resumeLine = name.number;
      } else {
        noteLeftOut(report.leftOut, VirusIdLeftOutReason::Incomplete, name.number, name.text);
      }
      break;
    }
    inRecord = false;
    std::string_view notesText = notes.text;
    const bool scrambled = notesText[0] == '$';
    if (scrambled) notesText.remove_prefix(1);
    bool good = true;
    auto check = [&](bool bad, VirusIdFault found) {
      if (!bad) return;
      fault(found);
      good = false;
    };
    const std::size_t dollar = name.text.find('$');
    check(name.text.size() > kMaxVirusNameChars, {VirusIdFaultKind::NameTooLong, name.number});
    check(good && dollar != std::string_view::npos,
          {VirusIdFaultKind::NameWithDollar, name.number,
           static_cast<std::uint16_t>(std::min<std::size_t>(dollar + 1, 0xFFFF))});
    check(notesText.size() > kMaxNotesChars, {VirusIdFaultKind::NotesTooLong, notes.number});
    CompiledSignature sig;
    VirusIdFault signatureFault = compileSignature(signature.text, scrambled, sig);
    signatureFault.line = signature.number;
    check(signatureFault.kind != VirusIdFaultKind::None, signatureFault);
    if (stopped()) break;
    const bool inTable = good && appendEntry(table, used, sig, name.text);
    if (good && !inTable) noteLeftOut(report.leftOut, VirusIdLeftOutReason::TableFull, name.number, name.text);
    if (report.loaded != nullptr) report.loaded->push_back(inTable);
  }
  if (cut && !inRecord && !reader.ended()) {
    report.goesOn = true;
    report.resumeOffset = reader.resumeOffset();
    report.resumeLine = reader.resumeLine();
  }
  if (report.fault.kind == VirusIdFaultKind::None) return true;
  if (collect)  // a lone CR is found as its line is read, ahead of the record's checks
    std::stable_sort(report.allFaults->begin(), report.allFaults->end(),
                     [](const VirusIdFault& a, const VirusIdFault& b) { return a.line < b.line; });
  std::memset(table, kTableEnd, kSignatureTableBytes);
  return false;
}

void VirusIdRecordCounter::feed(const std::uint8_t* data, std::size_t size) {
  for (std::size_t i = 0; i < size && !ended_; ++i) {
    const char c = static_cast<char>(data[i]);
    switch (state_) {
      case Line::Start:
        if (c == kCtrlZ)
          ended_ = true;
        else if (c == '\n')
          ++line_;  // an empty line
        else if (c == ';')
          state_ = Line::Comment;
        else if (c == '\r')
          state_ = Line::CrFirst;
        else
          beginCounted(c);
        break;
      case Line::CrFirst:
        if (c == '\n') {
          state_ = Line::Start;
          ++line_;
        } else {
          beginCounted(c);
        }
        break;
      case Line::Comment:
        if (c == '\n') endLine();
        break;
      case Line::Counted:
        if (c == '\n')
          endLine();
        else if (inFirstName_ && c != '\r' && nameLength_ < kVirusIdNameChars)
          firstName_[nameLength_++] = c;
        break;
    }
  }
}

void VirusIdRecordCounter::beginCounted(char c) {
  state_ = Line::Counted;
  if (lines_ > 0) return;
  firstLine_ = line_;
  inFirstName_ = true;
  firstName_[nameLength_++] = c;
}

void VirusIdRecordCounter::endLine() {
  if (state_ == Line::Counted) {
    ++lines_;
    inFirstName_ = false;
  }
  state_ = Line::Start;
  ++line_;
}

void VirusIdRecordCounter::finish() {
  if (state_ == Line::Counted) ++lines_;
  inFirstName_ = false;
  state_ = Line::Start;
}

VirusIdLeftOut mergeLeftOut(const VirusIdLeftOut& inData, const VirusIdRecordCounter& counter, bool atLeast) {
  VirusIdLeftOut out = inData;
  out.atLeast = atLeast;
  if (counter.records() == 0) return out;
  if (out.count == 0) noteLeftOut(out, VirusIdLeftOutReason::PastReadLimit, counter.firstLine(), counter.firstName());
  out.count = inData.count + counter.records();
  return out;
}

namespace {

// The records past the read limit, counted in the lent block up to
// kVirusIdCountLimit bytes of the file.
VirusIdLeftOut countPastReadLimit(std::uint16_t handle, std::uint8_t* block, std::size_t read,
                                  const VirusIdCompileReport& report) {
  VirusIdRecordCounter counter(report.resumeLine);
  counter.feed(block + report.resumeOffset, read - report.resumeOffset);
  std::size_t total = read;
  bool end = false;
  while (!end && !counter.ended() && total < kVirusIdCountLimit) {
    const auto want = static_cast<std::uint16_t>(std::min(kVirusIdReadLimit, kVirusIdCountLimit - total));
    const DosResult more = dosRead(handle, block, want);
    if (more.carry) break;  // counted as far as it could be read
    counter.feed(block, more.value);
    total += more.value;
    end = more.value < want;
  }
  counter.finish();
  return mergeLeftOut(report.leftOut, counter, !end && !counter.ended());
}

}  // namespace

void loadVirusIdFile(EngineFrame& frame, const char* path, std::uint8_t* table, VirusIdFault& fault,
                     VirusIdLeftOut& leftOut) {
  fault = VirusIdFault{};
  leftOut = VirusIdLeftOut{};
  FrameLentBlock block;
  if (!block) {
    frame.runFlag = 0;  // the lender has shown why
    frameStop(frame);
  }
  std::memset(block.data(), 0xFF, kVirusIdReadLimit);
  FrameFile file;
  if (!file.openForReading(frame, path)) frameFail(frame, kMessageVirusIdCannotOpen);
  // Reading and closing the virus ID file are direct calls, no progress points.
  DosResult read = dosRead(file.handle(), block.data(), static_cast<std::uint16_t>(kVirusIdReadLimit));
  if (read.carry) {
    fault.kind = VirusIdFaultKind::Unreadable;
    frameFail(frame, kMessageVirusIdFormat);
  }
  const bool cut = read.value >= kVirusIdReadLimit;
  VirusIdCompileReport report;
  if (!compileVirusIdFile(block.data(), read.value, cut, table, report)) {
    fault = report.fault;
    frameFail(frame, kMessageVirusIdFormat);
  }
  leftOut = report.goesOn ? countPastReadLimit(file.handle(), block.data(), read.value, report) : report.leftOut;
  file.closeQuietly();
}
