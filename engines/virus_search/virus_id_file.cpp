#include "virus_id_file.h"

#include <cstring>
#include <string_view>

#include "signature_masking.h"
#include "signature_table.h"

namespace {

constexpr char kCtrlZ = 0x1A;

int digitValue(char c) {  // upper-case digits only: lower case is no digit here
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Lines of the data: up to the next LF, without the CR before it.
class LineReader {
 public:
  LineReader(const std::uint8_t* data, std::size_t size, bool cut)
      : data_(reinterpret_cast<const char*>(data)), size_(size), cut_(cut) {}

  // The next line that is neither empty nor a comment. False at the end of
  // the data (or a Ctrl-Z); `whole` is false for a line that the read limit
  // may have cut.
  bool next(std::string_view& line, bool& whole) {
    while (pos_ < size_) {
      if (data_[pos_] == kCtrlZ) return false;
      std::size_t start = pos_;
      const void* lf = std::memchr(data_ + pos_, '\n', size_ - pos_);
      std::size_t end = lf ? static_cast<std::size_t>(static_cast<const char*>(lf) - data_) : size_;
      whole = lf != nullptr || !cut_;
      pos_ = lf ? end + 1 : size_;
      if (end > start && data_[end - 1] == '\r') --end;
      line = std::string_view(data_ + start, end - start);
      if (line.empty() || line[0] == ';') continue;
      return true;
    }
    return false;
  }

 private:
  const char* data_;
  std::size_t size_;
  bool cut_;
  std::size_t pos_ = 0;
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

bool compileSignature(std::string_view line, bool scrambled, CompiledSignature& out) {
  if (line.empty() || line.size() > kMaxSignatureChars || line.size() % 2 != 0) return false;
  char plain[kMaxSignatureChars];
  for (std::size_t k = 0; k < line.size(); ++k)
    plain[k] = scrambled ? unscrambleSignatureChar(line[k], k) : line[k];
  out.length = static_cast<std::uint8_t>(line.size() / 2);
  for (std::size_t i = 0; i < out.length; ++i) {
    bool literal = false;
    std::uint8_t value = 0;
    if (!readPair(plain[2 * i], plain[2 * i + 1], literal, value)) return false;
    if (literal) {
      out.bytes[i] = value;
      continue;
    }
    if (i == 0 || i + 1 == out.length || out.wildcards == kMaxSignatureWildcards) return false;
    out.bytes[i] = kWildcardPlaceholder;
    out.kinds[out.wildcards] = value;
    out.positions[out.wildcards++] = static_cast<std::uint8_t>(i);
  }
  return true;
}

// Appends one entry when it fits with two bytes to spare for the end mark.
void appendEntry(std::uint8_t* table, std::size_t& used, const CompiledSignature& sig,
                 std::string_view name) {
  std::size_t size = signatureEntrySize(sig.length, sig.wildcards, name.size());
  if (used + size + 2 > kSignatureTableBytes) return;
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
}

}  // namespace

bool compileVirusIdFile(const std::uint8_t* data, std::size_t size, bool cut,
                        std::uint8_t* table) {
  std::memset(table, kTableEnd, kSignatureTableBytes);
  if (size == 0 || data[0] != ';') return false;
  LineReader reader(data, size, cut);
  std::size_t used = 0;
  std::string_view name, notes, signature;
  bool whole = true;
  while (reader.next(name, whole)) {
    if (!reader.next(notes, whole) || !reader.next(signature, whole) || !whole)
      break;  // an incomplete last record counts as absent
    bool scrambled = notes[0] == '$';
    if (scrambled) notes.remove_prefix(1);
    if (name.size() > kMaxVirusNameChars || name.find('$') != std::string_view::npos ||
        notes.size() > kMaxNotesChars) {
      std::memset(table, kTableEnd, kSignatureTableBytes);
      return false;
    }
    CompiledSignature sig;
    if (!compileSignature(signature, scrambled, sig)) {
      std::memset(table, kTableEnd, kSignatureTableBytes);
      return false;
    }
    appendEntry(table, used, sig, name);
  }
  return true;
}

void loadVirusIdFile(EngineFrame& frame, const char* path, std::uint8_t* table) {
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
  if (read.carry || read.value == 0 || block.data()[0] != ';') frameFail(frame, kMessageVirusIdFormat);
  bool cut = read.value >= kVirusIdReadLimit;
  if (!compileVirusIdFile(block.data(), read.value, cut, table)) frameFail(frame, kMessageVirusIdFormat);
  file.closeQuietly();
}
