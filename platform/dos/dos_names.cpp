/*
 * Gives each name of a host directory a distinct 8.3 name, or an empty one if it finds none free.
 * dosMapNames works in three passes that share one set of taken names: names already in upper-case
 * 8.3 form stay, those that differ only in case are upper-cased, and the rest get an alias from
 * dosAliasName. The order matters, since an earlier pass claims its names before a later one can.
 */
#include "dos_names.h"

#include <algorithm>
#include <unordered_set>

#include "ansi.h"

namespace {

constexpr std::string_view kPunctuation = "!#$%&'()-@^_`{}~";
constexpr std::string_view kHashDigits = "0123456789ABCDEFGHIJKLMNOPQRSTUV";
// Three stem characters, the tilde and four hash digits fill the eight places of a DOS stem.
constexpr std::size_t kStemChars = 3;
constexpr std::size_t kExtensionChars = 3;

// FNV-1a, 32 bits.
constexpr std::uint32_t kFnvOffset = 2166136261u;
constexpr std::uint32_t kFnvPrime = 16777619u;

std::uint32_t fnvAdd(std::uint32_t hash, unsigned char byte) {
  return (hash ^ byte) * kFnvPrime;
}

// Keeps the upper-cased name characters of `text`, at most `limit` of them.
std::string shortNameChars(std::string_view text, std::size_t limit) {
  // The limit counts characters kept, not read: "a b c d" with limit 3 gives "ABC", as spaces are
  // dropped.
  std::string out;
  for (char c : text) {
    if (out.size() == limit) break;
    const char upper = AnsiUpperChar(c);
    if (dosIsShortNameChar(static_cast<unsigned char>(upper))) out.push_back(upper);
  }
  return out;
}

}  // namespace

bool dosIsShortNameChar(unsigned char c) {
  if (c >= 'A' && c <= 'Z') return true;
  if (c >= '0' && c <= '9') return true;
  if (c < 0x80) return kPunctuation.find(static_cast<char>(c)) != std::string_view::npos;
  switch (c) {
    case 0x81: case 0x8D: case 0x8F: case 0x90: case 0x9D:  // unassigned
    case 0xA0:                                              // no-break space
      return false;
    default:
      return true;
  }
}

bool dosIsShortNameForm(std::string_view name) {
  // The split is at the first dot, so in "A.B.C" the extension is "B.C" and fails, a dot being no
  // name character. "A." fails for its empty extension.
  const auto dot = name.find('.');
  const std::string_view stem = name.substr(0, dot);
  const std::string_view ext = dot == std::string_view::npos ? std::string_view() : name.substr(dot + 1);
  if (stem.empty() || stem.size() > 8) return false;
  if (dot != std::string_view::npos && (ext.empty() || ext.size() > 3)) return false;
  const auto valid = [](std::string_view part) {
    return std::all_of(part.begin(), part.end(), [](char c) {
      const char upper = AnsiUpperChar(c);
      return dosIsShortNameChar(static_cast<unsigned char>(upper));
    });
  };
  return valid(stem) && valid(ext);
}

bool dosIsUpperShortName(std::string_view name) {
  return dosIsShortNameForm(name) && AnsiUpper(name) == name;
}

std::string dosAliasName(std::string_view hostName, std::uint32_t attempt) {
  std::uint32_t hash = kFnvOffset;
  for (char c : hostName) hash = fnvAdd(hash, static_cast<unsigned char>(c));
  // Attempt 0 hashes the name alone, so an alias without a clash does not depend on the other
  // names in the directory.
  if (attempt > 0) {
    for (int i = 0; i < 4; ++i) hash = fnvAdd(hash, static_cast<unsigned char>(attempt >> (8 * i)));
  }

  std::string text = utf8ToAnsiLossy(hostName);
  const auto firstNonDot = text.find_first_not_of('.');
  // Leading dots go first, so ".bashrc" yields the stem "BAS" rather than an extension with no
  // stem.
  text.erase(0, firstNonDot == std::string::npos ? text.size() : firstNonDot);
  const auto lastDot = text.rfind('.');
  const std::string_view whole(text);
  const std::string_view stem = lastDot == std::string::npos ? whole : whole.substr(0, lastDot);
  const std::string_view ext = lastDot == std::string::npos ? std::string_view() : whole.substr(lastDot + 1);

  std::string alias = shortNameChars(stem, kStemChars);
  alias.push_back('~');
  // The low 20 bits of the hash become four base-32 digits. "archive.tar.gz" splits at its last
  // dot and becomes "ARC~" plus the digits plus ".GZ".
  for (int shift = 15; shift >= 0; shift -= 5) alias.push_back(kHashDigits[(hash >> shift) & 31u]);
  const std::string extension = shortNameChars(ext, kExtensionChars);
  if (!extension.empty()) {
    alias.push_back('.');
    alias += extension;
  }
  return alias;
}

std::vector<std::string> dosMapNames(const std::vector<std::string>& hostNames) {
  std::vector<std::string> result(hostNames.size());
  std::unordered_set<std::string> taken;
  std::vector<std::size_t> folded;
  std::vector<std::size_t> aliased;

  // Names that are DOS names already keep them; they cannot collide.
  for (std::size_t i = 0; i < hostNames.size(); ++i) {
    std::string ansi;
    if (!utf8ToAnsi(hostNames[i], ansi) || !dosIsShortNameForm(ansi)) {
      aliased.push_back(i);
    } else if (AnsiUpper(ansi) == ansi) {
      result[i] = ansi;
      taken.insert(ansi);
    } else {
      folded.push_back(i);
    }
  }

  // Sorting by host name makes the outcome independent of the order the host lists entries in. Of
  // "Readme.txt" and "readme.txt", the first sorts lower and takes README.TXT; the second gets an
  // alias.
  const auto byHostName = [&hostNames](std::size_t a, std::size_t b) { return hostNames[a] < hostNames[b]; };
  std::sort(folded.begin(), folded.end(), byHostName);
  for (std::size_t i : folded) {
    std::string ansi;
    utf8ToAnsi(hostNames[i], ansi);
    std::string upper = AnsiUpper(ansi);
    if (taken.insert(upper).second) {
      result[i] = std::move(upper);
    } else {
      aliased.push_back(i);
    }
  }

  std::sort(aliased.begin(), aliased.end(), byHostName);
  for (std::size_t i : aliased) {
    // A directory would need about a million names of one stem and
    // extension to exhaust the attempts; such a name stays unlisted.
    for (std::uint32_t attempt = 0; attempt < (1u << 24); ++attempt) {
      std::string alias = dosAliasName(hostNames[i], attempt);
      // The set also holds the real names, so an alias cannot hide a file already called that.
      if (taken.insert(alias).second) {
        result[i] = std::move(alias);
        break;
      }
    }
  }
  return result;
}
