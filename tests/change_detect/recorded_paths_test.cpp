// The check's set of recorded paths: every record's path is found with its
// letters in either case, nothing else is, across many growths of the table.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "change_recorded_paths.h"
#include "control_file_format.h"

namespace {

struct Records {
  std::vector<std::uint8_t> bytes;
  RecordedPaths paths;

  void add(const std::string& path) {
    std::uint8_t record[kMaxPathRecord];
    const std::size_t length = buildFileRecord(record, path, FileState{}, CheckValue{});
    ASSERT_NE(length, 0u) << path;
    const auto offset = static_cast<std::uint32_t>(bytes.size());
    bytes.insert(bytes.end(), record, record + length);
    paths.insert(bytes, offset);
  }
  bool has(const std::string& path) const { return paths.contains(bytes, path); }
};

TEST(RecordedPaths, FindsEveryRecordedPathInEitherCaseAndNothingElse) {
  Records r;
  EXPECT_FALSE(r.has("C:\\X.COM"));  // an empty set
  const std::string deepest = "C:\\" + std::string(60, 'D') + "\\" + std::string(50, 'E') + "\\ABCDEFGH.XYZ";
  for (const std::string& path : {std::string("C:\\"), std::string("C:\\DOS"), std::string("C:\\DOS\\FORMAT.COM"),
                                  std::string("C:\\\xC9T\xC9.COM"), deepest})
    r.add(path);
  r.add("C:\\DOS");  // twice: counted once
  EXPECT_EQ(r.paths.size(), 5u);

  struct Case {
    std::string path;
    bool recorded;
  };
  for (const Case& c : std::vector<Case>{
           {"C:\\", true},
           {"c:\\", true},
           {"C:\\DOS", true},
           {"c:\\dos\\format.com", true},
           {"C:\\\xE9t\xE9.com", true},  // Windows-1252 letters fold too
           {deepest, true},
           {"C:\\DO", false},     // a prefix of a recorded path
           {"C:\\DOS\\", false},  // a trailing backslash
           {"C:\\DOS\\FORMAT.CO", false},
           {"D:\\DOS", false},  // another drive
           {"", false},
           {std::string(200, 'A'), false},  // longer than any record holds
       }) {
    EXPECT_EQ(r.has(c.path), c.recorded) << c.path;
  }
}

TEST(RecordedPaths, KeepsEveryPathThroughTheTablesGrowth) {
  Records r;
  constexpr unsigned kPaths = 70000;  // the table starts at 1024 slots
  char path[64];
  for (unsigned i = 0; i < kPaths; ++i) {
    std::snprintf(path, sizeof path, "C:\\D%04u\\F%07u.COM", i % 1000, i);
    r.add(path);
  }
  EXPECT_EQ(r.paths.size(), kPaths);
  for (unsigned i = 0; i < kPaths; ++i) {
    std::snprintf(path, sizeof path, "c:\\d%04u\\f%07u.com", i % 1000, i);
    ASSERT_TRUE(r.has(path)) << path;
    std::snprintf(path, sizeof path, "C:\\D%04u\\F%07u.COM", (i + 1) % 1000, i);
    ASSERT_FALSE(r.has(path)) << path;
  }
}

}  // namespace
