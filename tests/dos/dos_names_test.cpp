#include "dos_names.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>

#include "dos_test_prefix.h"
#include "dos_test_util.h"

namespace {

// Relies on dosMapNames returning its results in the order of its input. Keyed by host name, two
// results can be compared whatever the order of their inputs.
std::map<std::string, std::string> mapped(const std::vector<std::string>& names) {
  const std::vector<std::string> dos = dosMapNames(names);
  std::map<std::string, std::string> out;
  for (std::size_t i = 0; i < names.size(); ++i) out[names[i]] = dos[i];
  return out;
}

// The mapping is part of the control file format: these values must never
// change.
TEST(DosNames, MappingOfSingleNames) {
  const struct {
    const char* host;
    const char* dos;
  } cases[] = {
      {"README", "README"},
      {"COMMAND.COM", "COMMAND.COM"},
      {"readme.txt", "README.TXT"},
      {"Makefile", "MAKEFILE"},
      {"file.TXT", "FILE.TXT"},
      {"A", "A"},
      {"12345678.123", "12345678.123"},
      {"!#$%&'(.)-@", "!#$%&'(.)-@"},
      {"^_`{}~", "^_`{}~"},
      {"\xC3\x9C"
       "bung.txt",
       "\xDC"
       "BUNG.TXT"},  // "Übung.txt", Windows-1252 in DOS
      {"longfilename.txt", "LON~SRL8.TXT"},
      {".bashrc", "BAS~51DO"},
      {"My File.doc", "MYF~I4VN.DOC"},
      {"x.html", "X~C2C6.HTM"},
      {"\xE6\x97\xA5\xE6\x9C\xAC.txt", "~S00N.TXT"},  // no Windows-1252 form
      {"a.b.c", "AB~SL3V.C"},
      {"ABC+.TXT", "ABC~EINM.TXT"},
      {"FOO.", "FOO~5P4R"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(dosMapNames({c.host}).at(0), c.dos) << c.host;
  }
}

TEST(DosNames, ValidityOfShortNames) {
  for (const char* valid : {"A", "ABCDEFGH.XYZ", "A.B", "~1", "\xC9T\xC9"}) {
    EXPECT_TRUE(dosIsUpperShortName(valid)) << valid;
  }
  for (const char* invalid : {"", ".", "..", "ABCDEFGHI", "A.BCDE", "A..B", "A B", "a.txt", "A+B", "A.", ".A",
                              "A\xA0"
                              "B",
                              "A*", "A?"}) {
    EXPECT_FALSE(dosIsUpperShortName(invalid)) << invalid;
  }
}

TEST(DosNames, ExactNamesWinThenTheFirstInByteOrder) {
  auto m = mapped({"foo.txt", "FOO.TXT", "Foo.txt"});
  EXPECT_EQ(m["FOO.TXT"], "FOO.TXT");
  // The same alias as in the second set below: it comes from the name itself, not from which rival
  // took FOO.TXT.
  EXPECT_EQ(m["foo.txt"], "FOO~9I6H.TXT");
  EXPECT_NE(m["Foo.txt"].find('~'), std::string::npos);

  m = mapped({"foo.txt", "Foo.txt"});
  EXPECT_EQ(m["Foo.txt"], "FOO.TXT");  // 'F' sorts before 'f'
  EXPECT_EQ(m["foo.txt"], "FOO~9I6H.TXT");
}

TEST(DosNames, OrderOfInputDoesNotMatter) {
  std::vector<std::string> names = {"b.txt",    "B.txt", "B.TXT", "long name.txt", "long name!.txt",
                                    ".profile", "x",     "X",     "Data.Base.dat"};
  const auto reference = mapped(names);
  std::mt19937 random(7);
  for (int i = 0; i < 20; ++i) {
    std::shuffle(names.begin(), names.end(), random);
    EXPECT_EQ(mapped(names), reference);
  }
}

TEST(DosNames, NamesStayWhenOtherFilesComeAndGo) {
  const std::vector<std::string> base = {"report.doc", "Report Final.doc", "notes.txt", ".config", "LICENSE"};
  const auto before = mapped(base);
  std::vector<std::string> more = base;
  // None of these differs from a base name only in case. REPORT.DOC, for instance, would take the
  // plain name from report.doc by the rule for exact names.
  for (const char* extra : {"zzz.txt", "another long name.doc", "aaa", "Report Draft.doc", "rep~1.doc"}) {
    more.push_back(extra);
  }
  const auto after = mapped(more);
  for (const auto& [host, dos] : before) EXPECT_EQ(after.at(host), dos) << host;
}

TEST(DosNames, AliasCollisionsGetTheNextAttempt) {
  // Find two names whose first aliases collide.
  std::map<std::string, std::string> byAlias;
  std::string first;
  std::string second;
  for (int i = 0; i < 200000 && second.empty(); ++i) {
    // The leading letters and the extension are the same for every candidate, so two aliases are
    // equal as soon as their codes are.
    const std::string name = "document number " + std::to_string(i) + ".text";
    const std::string alias = dosAliasName(name, 0);
    // emplace keeps the older entry when the alias is already there and returns it, which gives
    // the other half of the pair.
    const auto [it, inserted] = byAlias.emplace(alias, name);
    if (!inserted) {
      first = it->second;
      second = name;
    }
  }
  ASSERT_FALSE(second.empty());
  // Passed with the later find first, since byte order and not position decides who gets attempt
  // 0.
  const auto m = mapped({second, first, "other.txt"});
  const std::string& earlier = std::min(first, second);
  const std::string& later = std::max(first, second);
  EXPECT_EQ(m.at(earlier), dosAliasName(earlier, 0));
  EXPECT_EQ(m.at(later), dosAliasName(later, 1));
  EXPECT_NE(m.at(earlier), m.at(later));
}

TEST(DosNames, EveryNameOfADirectoryIsUnique) {
  std::vector<std::string> names;
  // For each number, the second and third names want the same DOS name, so one of them needs an
  // alias. The first holds a space and needs one anyway.
  for (int i = 0; i < 3000; ++i) {
    names.push_back("file " + std::to_string(i) + ".dat");
    names.push_back("F" + std::to_string(i) + ".DAT");
    names.push_back("f" + std::to_string(i) + ".dat");
  }
  const auto dos = dosMapNames(names);
  std::vector<std::string> sorted = dos;
  std::sort(sorted.begin(), sorted.end());
  // After sorting, equal names are neighbours, so finding no equal pair means there are no
  // duplicates.
  EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end());
  for (const std::string& name : dos) EXPECT_TRUE(dosIsUpperShortName(name)) << name;
}

TEST(DosNames, FindShowsTheMappingAndPathsResolveBack) {
  DosTestPrefix prefix;
  ASSERT_TRUE(prefix.ok()) << prefix.error();
  prefix.writeFile("dir/Program Files.txt", "long");
  prefix.writeFile("dir/readme.txt", "lower");
  prefix.writeFile("dir/README.TXT", "upper");
  const auto names = findNames("C:\\DIR\\*.*", 0xE7);
  EXPECT_THAT(names, ::testing::UnorderedElementsAre(dosAliasName("Program Files.txt", 0), "README.TXT",
                                                     dosAliasName("readme.txt", 0)));
  std::string content;
  ASSERT_TRUE(dosReadWhole("c:\\dir\\readme.txt", content));  // resolves case-insensitively to the exact name
  EXPECT_EQ(content, "upper");
  ASSERT_TRUE(dosReadWhole(("C:\\DIR\\" + dosAliasName("readme.txt", 0)).c_str(), content));
  EXPECT_EQ(content, "lower");
  // A host name that is no UTF-8 at all still gets its alias and opens.
  prefix.writeFile(
      "odd/\xFF\xFE"
      "bad.txt",
      "odd bytes");
  const std::string odd = dosAliasName(
      "\xFF\xFE"
      "bad.txt",
      0);
  EXPECT_EQ(odd.substr(0, 4), "BAD~");
  EXPECT_EQ(findNames("C:\\ODD\\*.*", 0), std::vector<std::string>{odd});
  ASSERT_TRUE(dosReadWhole(("C:\\ODD\\" + odd).c_str(), content));
  EXPECT_EQ(content, "odd bytes");
  std::string host;
  ASSERT_TRUE(dosDosToHostPath("C:\\DIR\\" + dosAliasName("Program Files.txt", 0), host));
  EXPECT_EQ(host, prefix.hostPath("dir/Program Files.txt"));
}

// The alias attempts are bounded (kDosAliasAttempts): a name that finds no
// free alias within them has no DOS name, and every other name keeps the
// alias it had with unbounded attempts. Here the first aliases of one name
// are all taken by exact names; with the bound at 1, a collision leaves the
// later name out and its partner unchanged.
TEST(DosNames, ANamePastTheAliasBoundHasNoDosNameAndTheOthersKeepTheirs) {
  const std::string longName = "a long name of its own.txt";
  std::vector<std::string> names = {longName, "OTHER.TXT", "other file.txt"};
  for (std::uint32_t a = 0; a < kDosAliasAttempts; ++a) names.push_back(dosAliasName(longName, a));
  std::vector<std::string> dos = dosMapNames(names);
  EXPECT_EQ(dos[0], "") << "every alias within the bound is taken";
  EXPECT_EQ(dos[1], "OTHER.TXT");
  EXPECT_EQ(dos[2], dosAliasName("other file.txt", 0));
  for (std::size_t i = 3; i < names.size(); ++i) EXPECT_EQ(dos[i], names[i]);
  // One exact name fewer, and the last attempt within the bound is its alias.
  names.pop_back();
  dos = dosMapNames(names);
  EXPECT_EQ(dos[0], dosAliasName(longName, kDosAliasAttempts - 1));

  std::map<std::string, std::string> byAlias;
  std::string first, second;
  for (int i = 0; i < 200000 && second.empty(); ++i) {
    const std::string name = "document number " + std::to_string(i) + ".text";
    const auto [it, inserted] = byAlias.emplace(dosAliasName(name, 0), name);
    if (!inserted) first = it->second, second = name;
  }
  ASSERT_FALSE(second.empty());
  const std::string& earlier = std::min(first, second);
  const std::string& later = std::max(first, second);
  const std::vector<std::string> bounded = dosMapNames({later, earlier}, 1);
  EXPECT_EQ(bounded[0], "");
  EXPECT_EQ(bounded[1], dosAliasName(earlier, 0));
}

// More than 2^20 long names of one prefix and extension: the four hash
// characters cannot tell them apart. The mapping ends after at most
// kDosAliasAttempts attempts per name; those left over have no DOS name,
// and every DOS name given is unique and is one of its name's first
// kDosAliasAttempts aliases.
TEST(DosNames, MoreNamesAlikeThanAliasesEndWithinTheBound) {
  std::vector<std::string> names;
  const std::size_t count = (std::size_t{1} << 20) + 4096;
  names.reserve(count);
  for (std::size_t i = 0; i < count; ++i) names.push_back("longname" + std::to_string(i) + ".txt");
  const std::vector<std::string> dos = dosMapNames(names);
  std::size_t without = 0;
  std::vector<std::string> given;
  for (const std::string& name : dos) {
    if (name.empty()) {
      ++without;
      continue;
    }
    ASSERT_EQ(name.substr(0, 4), "LON~");
    given.push_back(name);
  }
  EXPECT_GE(without, std::size_t{4096});
  EXPECT_LT(without, std::size_t{20000});
  std::sort(given.begin(), given.end());
  EXPECT_EQ(std::adjacent_find(given.begin(), given.end()), given.end());
  // A sample: each given name is one of the name's first attempts.
  for (std::size_t i = 0; i < count; i += 4099) {
    if (dos[i].empty()) continue;
    bool within = false;
    for (std::uint32_t a = 0; a < kDosAliasAttempts && !within; ++a) within = dosAliasName(names[i], a) == dos[i];
    EXPECT_TRUE(within) << names[i];
  }
}

// The names of a FAT directory: a stored 8.3 name is its own DOS name (the
// first of equal ones, in directory order); a name DOS cannot open gets an
// alias from its stored stem and extension, the hash over the 11 stored
// bytes, the same from run to run.
TEST(DosNames, StoredNamesOfAnImageDirectory) {
  const auto stored = [](std::string bytes, std::string stem, std::string extension) {
    return DosStoredName{std::move(bytes), std::move(stem), std::move(extension)};
  };
  const std::vector<DosStoredName> names = {
      stored("README  TXT", "README", "TXT"), stored("A?B     COM", "A?B", "COM"), stored("..      EXE", "..", "EXE"),
      stored("README  TXT", "README", "TXT"),  // a second entry of the same name
      stored(" X      COM", " X", "COM"),
  };
  const std::vector<std::string> dos = dosMapStoredNames(names);
  EXPECT_EQ(dos[0], "README.TXT");
  EXPECT_EQ(dos[1], dosStoredAlias(names[1], 0));
  EXPECT_EQ(dos[1].substr(0, 3), "AB~");
  EXPECT_EQ(dos[1].substr(dos[1].size() - 4), ".COM");
  EXPECT_EQ(dos[2].substr(0, 1), "~");
  EXPECT_EQ(dos[2].substr(dos[2].size() - 4), ".EXE") << "the extension as stored, not after the last dot";
  // The same bytes as the first: this one gets an alias.
  EXPECT_EQ(dos[3], dosStoredAlias(names[3], 0));
  EXPECT_EQ(dos[4].substr(0, 2), "X~");
  for (const std::string& name : dos) EXPECT_TRUE(dosIsUpperShortName(name)) << name;
  EXPECT_EQ(dosMapStoredNames(names), dos);
}

}  // namespace
