#include "dos_names.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>
#include <unordered_set>

#include "ansi.h"

namespace {

constexpr std::string_view kPunctuation = "!#$%&'()-@^_`{}~";
constexpr std::string_view kHashDigits = "0123456789ABCDEFGHIJKLMNOPQRSTUV";
constexpr std::size_t kStemChars = 3;
constexpr std::size_t kExtensionChars = 3;
constexpr std::uint32_t kAliasHashMask = (1u << 20) - 1;  // four characters of five bits

// FNV-1a, 32 bits.
constexpr std::uint32_t kFnvOffset = 2166136261u;
constexpr std::uint32_t kFnvPrime = 16777619u;

std::uint32_t fnvAdd(std::uint32_t hash, unsigned char byte) { return (hash ^ byte) * kFnvPrime; }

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
    case 0x81:
    case 0x8D:
    case 0x8F:
    case 0x90:
    case 0x9D:  // unassigned
    case 0xA0:  // no-break space
      return false;
    default: return true;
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

bool dosIsUpperShortName(std::string_view name) { return dosIsShortNameForm(name) && AnsiUpper(name) == name; }

namespace {

// What the attempts of one name share: its prefix, the hash of its bytes
// before the attempt number, and its extension.
struct AliasParts {
  std::string prefix;
  std::uint32_t hash = kFnvOffset;
  std::string extension;
};

AliasParts aliasParts(std::string_view hashed, std::string_view stem, std::string_view ext) {
  AliasParts parts;
  for (char c : hashed) parts.hash = fnvAdd(parts.hash, static_cast<unsigned char>(c));
  parts.prefix = shortNameChars(stem, kStemChars);
  parts.extension = shortNameChars(ext, kExtensionChars);
  return parts;
}

AliasParts hostAliasParts(std::string_view hostName) {
  std::string text = utf8ToAnsiLossy(hostName);
  const auto firstNonDot = text.find_first_not_of('.');
  text.erase(0, firstNonDot == std::string::npos ? text.size() : firstNonDot);
  const auto lastDot = text.rfind('.');
  const std::string_view whole(text);
  const std::string_view stem = lastDot == std::string::npos ? whole : whole.substr(0, lastDot);
  const std::string_view ext = lastDot == std::string::npos ? std::string_view() : whole.substr(lastDot + 1);
  return aliasParts(hostName, stem, ext);
}

std::uint32_t attemptHash(const AliasParts& parts, std::uint32_t attempt) {
  std::uint32_t hash = parts.hash;
  if (attempt > 0) {
    for (int i = 0; i < 4; ++i) hash = fnvAdd(hash, static_cast<unsigned char>(attempt >> (8 * i)));
  }
  return hash & kAliasHashMask;
}

std::string aliasText(const AliasParts& parts, std::uint32_t hash) {
  std::string alias = parts.prefix;
  alias.push_back('~');
  for (int shift = 15; shift >= 0; shift -= 5) alias.push_back(kHashDigits[(hash >> shift) & 31u]);
  if (!parts.extension.empty()) {
    alias.push_back('.');
    alias += parts.extension;
  }
  return alias;
}

std::string aliasOf(const AliasParts& parts, std::uint32_t attempt) {
  return aliasText(parts, attemptHash(parts, attempt));
}

// The names of one directory that have an alias's form (prefix, "~", four
// hash characters, extension), kept as their prefix and extension (a class)
// and the 20 bits of their hash characters: an attempt tests one number.
class TakenAliases {
 public:
  // Notes a DOS name already given (an exact or folded one) that has the
  // form of an alias, so that no alias takes it again.
  void noteName(std::string_view name) {
    const auto dot = name.find('.');
    const std::string_view stem = name.substr(0, dot);
    const std::string_view ext = dot == std::string_view::npos ? std::string_view() : name.substr(dot + 1);
    if (stem.size() < 5 || stem[stem.size() - 5] != '~') return;
    std::uint32_t hash = 0;
    for (char c : stem.substr(stem.size() - 4)) {
      const auto digit = kHashDigits.find(c);
      if (digit == std::string_view::npos) return;
      hash = hash << 5 | static_cast<std::uint32_t>(digit);
    }
    take(classOf(stem.substr(0, stem.size() - 5), ext), hash);
  }
  std::uint64_t classOf(std::string_view prefix, std::string_view extension) {
    std::string key(prefix);
    key.push_back('.');
    key += extension;
    return classes_.try_emplace(std::move(key), classes_.size()).first->second;
  }
  // False when the alias is taken already.
  bool take(std::uint64_t aliasClass, std::uint32_t hash) { return taken_.insert(aliasClass << 20 | hash).second; }

 private:
  std::unordered_map<std::string, std::uint64_t> classes_;
  std::unordered_set<std::uint64_t> taken_;
};

// Gives each name of `order` the first free alias within `attempts`; a
// name without one gets none.
template <typename Parts, typename Give>
void giveAliases(const std::vector<std::size_t>& order, Parts partsOf, std::uint32_t attempts, TakenAliases& taken,
                 Give give) {
  for (std::size_t i : order) {
    const AliasParts parts = partsOf(i);
    const std::uint64_t aliasClass = taken.classOf(parts.prefix, parts.extension);
    for (std::uint32_t attempt = 0; attempt < attempts; ++attempt) {
      const std::uint32_t hash = attemptHash(parts, attempt);
      if (taken.take(aliasClass, hash)) {
        give(i, aliasText(parts, hash));
        break;
      }
    }
  }
}

// A DOS name of the mapping in place (8.3 fits 12 characters) with the
// index of the host name it belongs to: the names a directory's mapping
// keeps while it works cost no block of their own.
struct MappedName {
  char text[13];
  std::uint32_t index;
  std::string_view view() const { return {text}; }
};

MappedName mappedName(std::string_view text, std::size_t index) {
  MappedName name{};
  const std::size_t length = std::min(text.size(), sizeof name.text - 1);
  std::memcpy(name.text, text.data(), length);
  name.index = static_cast<std::uint32_t>(index);
  return name;
}

}  // namespace

std::string dosAliasName(std::string_view hostName, std::uint32_t attempt) {
  return aliasOf(hostAliasParts(hostName), attempt);
}

void dosMapNamesEach(std::size_t count, const std::function<std::string_view(std::size_t)>& nameOf,
                     const std::function<void(std::size_t, std::string_view)>& give, std::uint32_t attempts) {
  // The names that are DOS names already keep them; they cannot collide
  // (the host names differ, and so do their Windows-1252 forms). They are
  // kept sorted, so that a folded name finds whether one took it; no set
  // of copied names (a million-entry directory would pay more for it than
  // for its listing).
  TakenAliases aliases;
  std::vector<MappedName> exact;
  std::vector<MappedName> folded;
  std::vector<std::size_t> aliased;
  // Reserved whole, so that none of them copies itself as it grows (the
  // pages no name fills are never touched).
  exact.reserve(count);
  folded.reserve(count);
  aliased.reserve(count);
  std::string ansi;
  for (std::size_t i = 0; i < count; ++i) {
    if (!utf8ToAnsi(nameOf(i), ansi) || !dosIsShortNameForm(ansi)) {
      aliased.push_back(i);
      continue;
    }
    std::string upper = AnsiUpper(ansi);
    if (upper == ansi) {
      exact.push_back(mappedName(ansi, i));
      aliases.noteName(ansi);
      give(i, ansi);
    } else {
      folded.push_back(mappedName(upper, i));
    }
  }
  const auto byText = [](const MappedName& a, const MappedName& b) { return a.view() < b.view(); };
  std::sort(exact.begin(), exact.end(), byText);

  // Of the names that fold to one DOS name, the first in host name order
  // takes it, unless a name that is that DOS name already has it.
  std::sort(folded.begin(), folded.end(), [&nameOf](const MappedName& a, const MappedName& b) {
    const int order = a.view().compare(b.view());
    return order != 0 ? order < 0 : nameOf(a.index) < nameOf(b.index);
  });
  for (std::size_t k = 0; k < folded.size(); ++k) {
    const MappedName& name = folded[k];
    const bool firstOfItsForm = k == 0 || folded[k - 1].view() != name.view();
    if (firstOfItsForm && !std::binary_search(exact.begin(), exact.end(), name, byText)) {
      aliases.noteName(name.view());
      give(name.index, name.view());
    } else {
      aliased.push_back(name.index);
    }
  }
  exact = {};
  folded = {};

  std::sort(aliased.begin(), aliased.end(), [&nameOf](std::size_t a, std::size_t b) { return nameOf(a) < nameOf(b); });
  giveAliases(
      aliased, [&nameOf](std::size_t i) { return hostAliasParts(nameOf(i)); }, attempts, aliases, give);
}

std::vector<std::string> dosMapNames(const std::vector<std::string>& hostNames, std::uint32_t attempts) {
  std::vector<std::string> result(hostNames.size());
  dosMapNamesEach(
      hostNames.size(), [&hostNames](std::size_t i) { return std::string_view(hostNames[i]); },
      [&result](std::size_t i, std::string_view name) { result[i] = name; }, attempts);
  return result;
}

std::string dosNameAlone(std::string_view hostName) {
  std::string ansi;
  if (utf8ToAnsi(hostName, ansi) && dosIsShortNameForm(ansi)) return AnsiUpper(ansi);
  return dosAliasName(hostName, 0);
}

std::string dosStoredAlias(const DosStoredName& name, std::uint32_t attempt) {
  return aliasOf(aliasParts(name.bytes, name.stem, name.extension), attempt);
}

std::vector<std::string> dosMapStoredNames(const std::vector<DosStoredName>& names, std::uint32_t attempts) {
  std::vector<std::string> result(names.size());
  std::unordered_set<std::string> taken;
  TakenAliases aliases;
  std::vector<std::size_t> aliased;
  for (std::size_t i = 0; i < names.size(); ++i) {
    const DosStoredName& n = names[i];
    std::string shown = n.stem;
    if (!n.extension.empty()) shown += "." + n.extension;
    if (dosIsUpperShortName(shown) && taken.insert(shown).second) {
      aliases.noteName(shown);
      result[i] = std::move(shown);
    } else {
      aliased.push_back(i);
    }
  }
  std::stable_sort(aliased.begin(), aliased.end(),
                   [&names](std::size_t a, std::size_t b) { return names[a].bytes < names[b].bytes; });
  giveAliases(
      aliased, [&names](std::size_t i) { return aliasParts(names[i].bytes, names[i].stem, names[i].extension); },
      attempts, aliases, [&result](std::size_t i, std::string alias) { result[i] = std::move(alias); });
  return result;
}
