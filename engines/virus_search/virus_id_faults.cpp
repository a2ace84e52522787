/*
 * Turns load faults and left-out records into one-line English texts. The two Text functions put
 * the prefix from place() before the sentence their Reason counterpart builds, so the sentence
 * also works alone. Text taken from the ID file or its path goes through shown() first, and limits
 * are printed from their constants, so a changed limit changes the message too.
 */
#include "virus_id_faults.h"

#include <cstdint>

#include "signature_table.h"

namespace {

// "63,488": the way the manual writes the limits.
std::string grouped(std::uint64_t n) {
  const std::string digits = std::to_string(n);
  std::string out;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    // A comma goes in where a multiple of three digits remains: in 63488 that is at i = 2, with
    // 488 left. The test i > 0 keeps 488 from becoming ",488".
    if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return out;
}

// Text of the file, shown without its control characters.
std::string shown(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    // Where char is signed, bytes from 0x80 up are negative and would pass the test for < 0x20,
    // turning umlauts into '?'.
    const auto b = static_cast<unsigned char>(c);
    // The five single values are the codes Windows-1252 leaves undefined.
    if (b < 0x20 || b == 0x7F || b == 0x81 || b == 0x8D || b == 0x8F || b == 0x90 || b == 0x9D) c = '?';
  }
  return out;
}

std::string fileName(std::string_view dosPath) {
  // The colon counts as a separator too, so "C:DEFAULT.VNL" also gives "DEFAULT.VNL".
  const std::size_t cut = dosPath.find_last_of("\\:");
  return shown(cut == std::string_view::npos ? dosPath : dosPath.substr(cut + 1));
}

std::string place(std::string_view dosPath, std::uint32_t line) {
  std::string out = fileName(dosPath);
  if (line != 0) {
    out += ':';
    out += std::to_string(line);
  }
  out += ": ";
  return out;
}

std::string leftOutReason(VirusIdLeftOutReason reason) {
  switch (reason) {
    case VirusIdLeftOutReason::PastReadLimit:
      return "the search reads only the first " + grouped(kVirusIdReadLimit) + " bytes of the file";
    case VirusIdLeftOutReason::TableFull:
      return "the signature table (" + grouped(kSignatureTableBytes) + " bytes) is full";
    case VirusIdLeftOutReason::Incomplete: return "the file ends before its signature line";
    case VirusIdLeftOutReason::None: break;
  }
  return {};
}

}  // namespace

std::string virusIdFaultReason(const VirusIdFault& fault) {
  const std::string column = std::to_string(fault.column);
  switch (fault.kind) {
    case VirusIdFaultKind::None: return {};
    case VirusIdFaultKind::Unreadable: return "the file cannot be read";
    case VirusIdFaultKind::Empty: return "the file is empty; its first line is a comment beginning with \";\"";
    case VirusIdFaultKind::NoLeadingSemicolon: return "the file does not begin with a comment line (\";\")";
    case VirusIdFaultKind::LoneCr: return "a CR without LF in column " + column + ": lines end with CR LF";
    case VirusIdFaultKind::NameTooLong: return "name longer than " + std::to_string(kMaxVirusNameChars) + " characters";
    case VirusIdFaultKind::NameWithDollar: return "name holds a \"$\" in column " + column;
    case VirusIdFaultKind::NotesTooLong: return "notes longer than " + std::to_string(kMaxNotesChars) + " characters";
    case VirusIdFaultKind::SignatureTooLong:
      return "signature longer than " + std::to_string(kMaxSignatureChars) + " characters";
    case VirusIdFaultKind::SignatureOddLength: return "signature of an odd number of characters: each byte takes two";
    case VirusIdFaultKind::SignatureBadPair:
      // The pair is shown as it stands in the file, so a scrambled signature shows its scrambled
      // characters. Columns count from 1: the third pair is reported in column 5.
      return "signature pair \"" + shown(std::string_view(fault.pair, 2)) + "\" in column " + column +
             " is neither a byte (digits 0-9 and A-F) nor a wildcard";
    case VirusIdFaultKind::SignatureWildcardAtEdge: return "signature begins or ends with a wildcard";
    case VirusIdFaultKind::SignatureTooManyWildcards:
      return "signature with more than " + std::to_string(kMaxSignatureWildcards) + " wildcards";
  }
  return {};
}

std::string virusIdFaultText(std::string_view dosPath, const VirusIdFault& fault) {
  return place(dosPath, fault.line) + virusIdFaultReason(fault);
}

std::string virusIdLeftOutReason(const VirusIdLeftOut& leftOut) {
  // Reached when the count stopped at its limit without meeting a record, so there is no name or
  // line to give.
  if (leftOut.count == 0)
    return leftOutReason(VirusIdLeftOutReason::PastReadLimit) + "; no record was found in its first " +
           grouped(kVirusIdCountLimit) + " bytes to count those past them";
  std::string count = (leftOut.atLeast ? "at least " : "") + grouped(leftOut.count);
  // Only an exact 1 takes the singular; "at least 1" leaves room for more.
  count += leftOut.count == 1 && !leftOut.atLeast ? " record is" : " records are";
  // The reason is that of the first record only; later ones in the count may have been left out
  // for another.
  return count + " not searched, the first \"" + shown(leftOut.firstName) + "\": " + leftOutReason(leftOut.firstReason);
}

std::string virusIdLeftOutText(std::string_view dosPath, const VirusIdLeftOut& leftOut) {
  return place(dosPath, leftOut.count == 0 ? 0 : leftOut.firstLine) + virusIdLeftOutReason(leftOut);
}
