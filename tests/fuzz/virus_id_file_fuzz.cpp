// Fuzz target of the virus ID file: any bytes as the file. The compiler
// either builds the table that the format gives (checked entry by entry
// against a reading of the format written here from its description, with
// every entry inside the limits) or refuses the data; the loader does the
// same through the DOS layer and says nothing but 3333 when it refuses; the
// line reader, the lister and the notes lookup take the lines that their
// rules give, whatever the bytes.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "ansi.h"
#include "dos.h"
#include "engine_callbacks.h"
#include "engine_frame.h"
#include "fuzz_engine_callbacks.h"
#include "fuzz_support.h"
#include "signature_masking.h"
#include "signature_table.h"
#include "virus_id_file.h"
#include "virus_id_readers.h"

// Each input is judged twice: by small reference readers written here and by the program's own
// compiler, loader and readers, and the first difference ends in a failed require. The compiler
// gets the bytes directly. The other checks open the same bytes as a file, so that file must be
// written before they run. Messages and reports arrive in one shared recorder, which has to be
// installed before the loader or lister is called and cleared before each call whose output is
// compared. The three ways of splitting lines differ on purpose, so each check must keep the one
// that belongs to its reader.
extern const std::uint8_t fuzz_DEFAULT_VNL[];
extern const std::size_t fuzz_DEFAULT_VNL_size;

namespace {

constexpr char kCtrlZ = 0x1A;

// ---- The format, read from its description ------------------------------------

struct Wildcard {
  std::uint8_t kind;
  std::uint8_t position;
};
// A wildcard's position is an index into bytes, where a 0x00 placeholder stands for it, so
// bytes.size() is the number of pairs in the signature line, wildcards included.
struct Record {
  std::vector<std::uint8_t> bytes;  // masked literals, placeholders
  std::vector<Wildcard> wildcards;
  std::string name;
};

// Lower-case digits give -1, so a plain signature line in lower case is refused. A scrambled one
// may be in lower case, because unscramble answers in upper case.
int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A scrambled character: its value selects a digit of the substitution
// table, whose value is turned left by k mod 3 bits within four bits.
char unscramble(char c, std::size_t k) {
  const bool digit = c >= '0' && c <= '9';
  const bool letter = (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
  if (!digit && !letter) return c;
  // The low four bits of 'A' and 'a' are both 1, so adding 9 gives 10 for either case, and 15 for
  // 'F' and 'f'.
  const int v = digit ? c - '0' : (c & 0x0F) + 9;
  const int t = hexValue(kSubstitutionTable[v]);
  const int r = static_cast<int>(k % 3);
  // The bits pushed out on the left come back on the right: t = 9 (1001) with r = 1 gives 0011,
  // which is 3. With r = 0 the right-hand part is zero and t stays as it is.
  const int w = ((t << r) | (t >> (4 - r))) & 0x0F;
  return "0123456789ABCDEF"[w];
}

// On false, out may already hold some of the pairs, so the caller must drop the record. The limit
// of 126 characters is 63 pairs.
bool readSignature(std::string_view line, bool scrambled, Record& out) {
  if (line.empty() || line.size() % 2 != 0 || line.size() > 126) return false;
  std::string plain(line);
  if (scrambled)
    for (std::size_t k = 0; k < plain.size(); ++k) plain[k] = unscramble(plain[k], k);
  const std::size_t pairs = plain.size() / 2;
  for (std::size_t i = 0; i < pairs; ++i) {
    const char a = plain[2 * i], b = plain[2 * i + 1];
    const bool literal = hexValue(a) >= 0 && hexValue(b) >= 0;
    if (literal) {
      // The sum is cut to eight bits, so a large literal wraps round. E8 is 14 * 16 + 8 = 232
      // before the addend.
      out.bytes.push_back(static_cast<std::uint8_t>(hexValue(a) * 16 + hexValue(b) + kSignatureAddend));
      continue;
    }
    std::uint8_t kind = 0;
    // Any character may follow the star, so "*9" is a wildcard just as "**" is. "?5" fits none of
    // the cases and refuses the line.
    if (a == '*')
      kind = 0x00;
    else if (a == '?' && b == '?')
      kind = 0x82;
    else if (hexValue(a) >= 0 && b == '?')
      kind = 0x7A;
    else
      return false;
    // This also refuses a signature of one wildcard pair, which is first and last at once.
    if (i == 0 || i + 1 == pairs) return false;  // first and last pair are literal
    out.wildcards.push_back({kind, static_cast<std::uint8_t>(i)});
    out.bytes.push_back(0x00);
  }
  return out.wildcards.size() <= 39;
}

// The records of the data, or false when they are not a virus ID file.
bool readFormat(std::string_view data, bool cut, std::vector<Record>& records) {
  if (data.empty() || data[0] != ';') return false;
  std::size_t pos = 0;
  bool whole = true;
  bool loneCr = false;  // a CR that no LF follows, in any line: not the format
  auto next = [&](std::string_view& line) {
    // Ctrl-Z ends the data only where a line would begin; within a line it is an ordinary
    // character.
    while (pos < data.size() && data[pos] != kCtrlZ) {
      const std::size_t lf = data.find('\n', pos);
      const std::size_t end = lf == std::string_view::npos ? data.size() : lf;
      whole = lf != std::string_view::npos || !cut;
      line = data.substr(pos, end - pos);
      pos = lf == std::string_view::npos ? data.size() : lf + 1;
      if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
      loneCr = loneCr || line.find('\r') != std::string_view::npos;
      // Blank lines and comments are skipped inside a record as well. An empty notes line
      // therefore does not give empty notes: the next meaningful line is taken in its place.
      if (!line.empty() && line[0] != ';') return true;
    }
    return false;
  };
  std::string_view name, notes, signature;
  while (next(name)) {
    // Only the last line of the data can be unfinished, so testing whole once, after the
    // signature, is enough. It must come before the signature is judged, or a half line at the cut
    // would refuse the whole file.
    if (!next(notes) || !next(signature) || !whole) break;
    const bool scrambled = notes[0] == '$';
    // The "$" goes before the length is measured, so scrambled notes may take 128 characters in
    // the file. A name may not hold "$", since that character ends the name in the table.
    if (scrambled) notes.remove_prefix(1);
    if (name.size() > 63 || name.find('$') != std::string_view::npos || notes.size() > 127) return false;
    Record record;
    record.name = std::string(name);
    if (loneCr || !readSignature(signature, scrambled, record)) return false;
    records.push_back(std::move(record));
  }
  return !loneCr;
}

// The table must hold the records that fit, in order, then only 0xFF.
void checkTable(const std::uint8_t* table, const std::vector<Record>& records) {
  std::size_t offset = 0, used = 0;
  for (const Record& record : records) {
    const std::size_t size = signatureEntrySize(record.bytes.size(), record.wildcards.size(), record.name.size());
    // The two extra bytes stay free behind the last entry. A record that does not fit is passed
    // over, not the end of the list: a shorter one later in the file may still go in, and the
    // compiler must do the same.
    if (used + size + 2 > kSignatureTableBytes) continue;  // skipped: no room
    used += size;
    SignatureEntry entry;
    require(loadSignatureEntry(table, offset, entry), "a compiled entry does not load");
    // loadSignatureEntry moves offset on past the entry, so comparing it with the summed sizes
    // shows a wrong size at the entry that causes it.
    require(offset == used, "an entry has the wrong size");
    require(entry.length >= 1 && entry.length <= kMaxSignatureBytes, "an entry's length is out of range");
    require(entry.length == record.bytes.size(), "an entry has the wrong length");
    require(std::memcmp(entry.bytes, record.bytes.data(), entry.length) == 0, "an entry has the wrong bytes");
    require(entry.wildcardCount <= kMaxSignatureWildcards, "too many wildcards");
    require(entry.wildcardCount == record.wildcards.size(), "an entry has the wrong wildcards");
    for (std::size_t i = 0; i < entry.wildcardCount; ++i)
      require(entry.wildcardKinds[i] == record.wildcards[i].kind &&
                  entry.wildcardPositions[i] == record.wildcards[i].position,
              "a wildcard has the wrong kind or place");
    require(entry.nameLength >= 1 && entry.nameLength <= kMaxVirusNameChars, "a name is out of range");
    require(std::string_view(entry.name, entry.nameLength) == record.name && entry.name[entry.nameLength] == '$',
            "an entry has the wrong name");
  }
  SignatureEntry entry;
  std::size_t probe = offset;
  require(!loadSignatureEntry(table, probe, entry), "the table holds more entries than the file");
  for (std::size_t i = used; i < kSignatureTableBytes; ++i)
    require(table[i] == kTableEnd, "the table's rest is not 0xFF");
}

// ---- The readers' line rules -----------------------------------------------------

// The line reader with a buffer of `size`: what one read of size - 1 bytes
// gives, up to the first CR, LF or Ctrl-Z.
std::vector<std::string> readerLines(std::string_view data, std::size_t size) {
  std::vector<std::string> lines;
  std::size_t pos = 0;
  while (pos < data.size() && size > 1) {
    const std::string_view chunk = data.substr(pos, size - 1);
    const std::size_t stop = chunk.find_first_of(std::string_view("\r\n\x1A", 3));
    if (stop == std::string_view::npos) {
      lines.emplace_back(chunk);
      pos += chunk.size();
      continue;
    }
    // The text before a Ctrl-Z is still given as a last line, even when it is empty.
    lines.emplace_back(chunk.substr(0, stop));
    if (chunk[stop] == kCtrlZ) break;
    pos += stop + 1;
    if (chunk[stop] == '\r' && stop + 1 < chunk.size() && chunk[stop + 1] == '\n') ++pos;
  }
  return lines;
}

// The filter works on pieces, not on lines of the file: the second piece of an overlong comment
// counts as meaningful unless it happens to begin with ";".
std::vector<std::string> meaningful(const std::vector<std::string>& lines) {
  std::vector<std::string> out;
  for (const std::string& line : lines)
    if (!line.empty() && line[0] != ';') out.push_back(line);
  return out;
}

// Names and notes are compared as C strings, so a NUL among the input bytes cuts the expected text
// too.
std::string cString(std::string_view s) { return std::string(s.substr(0, s.find('\0'))); }

// The lister's in-memory line parser, step by step as described.
std::vector<std::string> memoryLines(std::string_view data) {
  std::vector<std::string> lines;
  std::size_t pos = 0, end = data.size();
  auto isEnd = [](char c) { return c == '\r' || c == '\n' || c == kCtrlZ; };
  while (pos < end && data[pos] != kCtrlZ) {
    for (;;) {
      while (pos < end && (data[pos] == '\r' || data[pos] == '\n')) ++pos;
      if (pos < end && data[pos] == ';') {
        while (pos < end && !isEnd(data[pos])) ++pos;
        if (pos < end && data[pos] == '\r') ++pos;
        if (pos < end && data[pos] == '\n') ++pos;
        continue;
      }
      break;
    }
    if (pos >= end || data[pos] == kCtrlZ) break;
    const std::size_t start = pos;
    while (pos < end && !isEnd(data[pos])) ++pos;
    lines.emplace_back(data.substr(start, pos - start));
    if (pos < end && data[pos] == '\r') ++pos;
    if (pos < end && data[pos] == '\n') ++pos;
    if (pos < end && data[pos] == kCtrlZ) end = pos;
  }
  return lines;
}

// ---- The program around the readers ------------------------------------------------

FuzzCallbacks recorder;

// The recorder is installed once per process, however many inputs run.
DosTestPrefix& prefix() {
  static const bool ready = [] {
    fuzzPrefix();
    recorder.install();
    return true;
  }();
  (void)ready;
  return fuzzPrefix();
}

constexpr const char* kPath = "C:\\FUZZ.VNL";

// The messages are cleared first, so afterwards the recorder holds those of this call alone. The
// block and handle checks apply to refused files as much as to loaded ones.
std::uint16_t load(std::uint8_t* table, const char* path) {
  static EngineFrame frame;
  recorder.messages.clear();
  VirusIdFault fault;
  VirusIdLeftOut leftOut;
  const std::uint16_t answer = frameRun(
      frame, [] {}, [&] { loadVirusIdFile(frame, path, table, fault, leftOut); });
  require(!recorder.lent, "the loader kept the lent block");
  require(dosOpenHandleCount() == 0, "the loader left the file open");
  return answer;
}

void checkLoader(std::string_view data) {
  // The table keeps what the previous input left in it, so a loader that does not fill the rest
  // with 0xFF is caught by checkTable.
  static std::uint8_t table[kSignatureTableBytes];
  static bool missingChecked = false;
  if (!missingChecked) {
    missingChecked = true;
    require(load(table, "C:\\NO\\SUCH.VNL") == kEngineStopped, "a missing file loaded");
    require(recorder.messages == std::vector<std::uint16_t>{kMessageVirusIdCannotOpen},
            "a missing file gave another message");
  }
  // A file of exactly the limit counts as cut as well. If its last line has no LF, the record it
  // belongs to is left out, while the file stays valid.
  const bool cut = data.size() >= kVirusIdReadLimit;
  const std::string_view read = data.substr(0, kVirusIdReadLimit);
  std::vector<Record> records;
  const bool valid = readFormat(read, cut, records);
  const std::uint16_t answer = load(table, kPath);
  if (valid) {
    require(answer == kEngineDone && recorder.messages.empty(), "a valid file was refused");
    checkTable(table, records);
  } else {
    require(answer == kEngineStopped, "a malformed file loaded");
    require(recorder.messages == std::vector<std::uint16_t>{kMessageVirusIdFormat},
            "a malformed file gave another message");
  }
}

void checkLineReader(std::string_view data, std::size_t size) {
  const DosResult opened = dosOpen(kPath, kDosOpenRead);
  require(!opened.carry, "the file does not open");
  const std::vector<std::string> expected = readerLines(data, size);
  // One byte more than the reader is told of: it keeps 0x55, and a write past the given size would
  // change it.
  std::vector<char> buffer(size + 1, '\x55');
  std::size_t count = 0;
  for (;; ++count) {
    const int length = readVirusIdLine(opened.value, buffer.data(), size);
    if (length < 0) break;
    // This must come before expected[count] is used, since a reader that gives too many lines
    // would otherwise index past the end.
    require(count < expected.size(), "the line reader gave more lines");
    require(static_cast<std::size_t>(length) == expected[count].size() && buffer[length] == '\0' &&
                std::memcmp(buffer.data(), expected[count].data(), expected[count].size()) == 0,
            "the line reader gave another line");
    require(buffer[size] == '\x55', "the line reader wrote past its buffer");
  }
  require(count == expected.size(), "the line reader gave fewer lines");
  dosClose(opened.value);
}

void checkLister(std::string_view data) {
  recorder.reports.clear();
  listAllViruses(kPath);
  const std::vector<std::string> lines = memoryLines(data);
  std::vector<std::pair<std::string, std::uint16_t>> expected;
  // One name line is enough for a report, so a last record without notes or signature is listed
  // although the compiler drops it.
  for (std::size_t i = 0; i < lines.size(); i += 3) {
    expected.emplace_back(cString(std::string_view(lines[i]).substr(0, kVirusIdLineBuffer)), 2013);
    // The counter has four digits and starts at 1: the name at line index 33 gives 33 / 3 + 1 =
    // 12, shown as "0012". The 10000th name shows "0000".
    const std::size_t number = (i / 3 + 1) % 10000;
    std::string counter = "0000";
    for (std::size_t k = 0, n = number; k < 4; ++k, n /= 10) counter[3 - k] = static_cast<char>('0' + n % 10);
    expected.emplace_back(counter, 0x900);
  }
  require(recorder.reports == expected, "the lister listed other names");
  require(dosOpenHandleCount() == 0, "the lister left the file open");
}

void checkLookups(std::string_view data) {
  const std::vector<std::string> lines = meaningful(readerLines(data, kVirusIdLineBuffer + 1));
  // One fixed name, then up to three taken from the file.
  std::vector<std::string> names{"No Such Virus"};
  for (std::size_t i = 0; i < lines.size() && names.size() < 4; i += 3) names.push_back(cString(lines[i]));
  for (const std::string& name : names) {
    bool found = false;
    std::string notes;
    for (std::size_t i = 0; i < lines.size(); i += 3) {
      // The first record with the name decides, even when a later one has it too. If the data ends
      // right after that name, the lookup must answer that nothing was found.
      if (cString(lines[i]) == name) {
        if (i + 1 < lines.size()) {
          found = true;
          notes = cString(lines[i + 1]);
          if (!notes.empty() && notes[0] == '$') notes.erase(0, 1);
        }
        break;
      }
      if (i + 2 >= lines.size()) break;
    }
    std::string got;
    require(lookupVirusNotes(kPath, name.c_str(), got) == found, "the notes lookup found another record");
    if (found) require(got == notes, "the notes lookup gave other notes");
  }
  require(dosOpenHandleCount() == 0, "the notes lookup left the file open");
}

}  // namespace

extern "C" void zekFuzzSeeds(std::vector<std::vector<std::uint8_t>>& seeds) {
  const auto add = [&](std::string_view s) { seeds.emplace_back(s.begin(), s.end()); };
  seeds.emplace_back(fuzz_DEFAULT_VNL, fuzz_DEFAULT_VNL + fuzz_DEFAULT_VNL_size);
  add(";\r\n");
  // The literal is split after \x1A because the "af" of "after" would otherwise be read as more
  // digits of the escape.
  add(";test\r\nTest\r\nnotes\r\nE8??0000CD21\r\nStar\r\n\r\nE8*90000CD21\r\n"
      ";between\r\nDigit\r\nn\r\n4D5?3?9?00\r\n\x1A"
      "after\r\nthe\r\nend\r\n");
  add(";scrambled\r\nHidden\r\n$Only the sentence shows.\r\n" + scrambleSignatureLine("4D5A9000CD21") +
      "\r\nLower\r\n$x\r\n" + AnsiLower(scrambleSignatureLine("0102030405")) + "\r\n");
  // Two whole records, one with a comment inside, and a third that ends after its notes and is
  // dropped.
  add(";lf only\nA\nn\n0102\nB\n;inside\nn\n0304\nC\nno signature");
  add(";odd\r\nOdd\r\nn\r\nE8000\r\n");
  std::string many = ";many\r\n";
  // Each signature has 62 pairs, with its one wildcard at position 60. The data runs at least 200
  // bytes past the read limit, so the loader sees it cut while the compiler gets it whole.
  for (int i = 0; many.size() < kVirusIdReadLimit + 200; ++i)
    many += "Virus number " + std::to_string(i) + "\r\nnotes\r\n" + std::string(120, '9') + "??" + "41\r\n";
  add(many);
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* input, std::size_t size) {
  const std::string_view data(reinterpret_cast<const char*>(input), size);

  // The compiler on its own.
  static std::uint8_t table[kSignatureTableBytes];
  // Taking cut from a hash tries both settings over many inputs, yet gives the same one whenever
  // an input is run again.
  const bool cut = (fuzzHash(data) & 1) != 0;
  std::vector<Record> records;
  const bool valid = readFormat(data, cut, records);
  require(compileVirusIdFile(input, size, cut, table) == valid, "the compiler judged the data otherwise");
  if (valid)
    checkTable(table, records);
  else
    for (std::size_t i = 0; i < kSignatureTableBytes; ++i)
      require(table[i] == kTableEnd, "a refused table is not empty");

  // The loader and the readers on the file.
  prefix().writeFile("FUZZ.VNL", data);
  checkLoader(data);
  checkLineReader(data, kVirusIdLineBuffer + 1);
  // Buffer sizes run from 2 to 10, so reads take 1 to 9 bytes, and a CR and its LF often fall into
  // different reads.
  if (size <= 8192) checkLineReader(data, 2 + fuzzHash(data) % 9);  // a read per few bytes
  if (size < 65536) checkLister(data);
  checkLookups(data);
  return 0;
}
