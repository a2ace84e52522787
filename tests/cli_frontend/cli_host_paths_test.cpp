// The host name of every result: JSON lines carry dos_path, mark and
// host_path (bytes that are not UTF-8 as \udcXX), TSV gets it as a last
// column with --host-paths, info prints it, and where maps a DOS path to
// its host file and back.
#include <chrono>
#include <nlohmann/json.hpp>

#include "../virus_search/eicar_test_file.h"
#include "cli_process.h"
#include "fat_tools.h"

namespace {

// Each test starts with D: linked to the shared tree, so a file written under the tree is at once
// a file on D: and its host path can be worked out from hostTree.
class CliHostPaths : public CliFixture {
 protected:
  void SetUp() override {
    CliFixture::SetUp();
    std::filesystem::create_directory_symlink(tree, devices() + "/d:");
    hostTree = std::filesystem::canonical(tree).string();
  }
  // The tree's path with symbolic links resolved. Expected host paths are built on this and not on
  // the path of the tree as given, which may differ if a directory above it is a link.
  std::string hostTree;
};

TEST_F(CliHostPaths, JsonLinesOfASearchNameTheHostFile) {
  writeFile(tree + "/Downloads/report-2026.pdf.com", eicarTestFile());
  writeFile(tree + "/EICAR.COM", eicarTestFile());
  writeFile(tree + "/caf\xff.com", eicarTestFile());  // not UTF-8
  const CliRun run = cli({"--format", "json", "search", "--complete", "D:\\"});
  EXPECT_EQ(run.status, 1) << run.err;
  const std::vector<std::string> lines = linesOf(run.out);
  ASSERT_EQ(lines.size(), 3u) << run.out;
  std::vector<std::string> hosts;
  for (const std::string& line : lines) {
    const std::size_t at = line.find(",\"host_path\":\"");
    ASSERT_NE(at, std::string::npos) << line;
    ASSERT_TRUE(line.ends_with("\"}")) << line;
    // The key text with its punctuation is 14 characters, and the closing quote and brace are 2
    // more, hence 16. A 5-character value gives a line of at + 21 characters, and 21 - 16 = 5.
    // This holds only while host_path is the last field, which the assertion above checks. The
    // value stays in its escaped JSON form.
    hosts.push_back(line.substr(at + 14, line.size() - at - 16));
    if (line.find("\\udc") != std::string::npos) continue;  // nlohmann refuses lone surrogates
    const nlohmann::json object = nlohmann::json::parse(line);
    EXPECT_EQ(object["dos_path"], object["path"]) << line;
    EXPECT_EQ(object["mark"], "") << line;
    EXPECT_TRUE(std::filesystem::exists(object["host_path"].get<std::string>())) << line;
    EXPECT_EQ(readFile(object["host_path"].get<std::string>()), eicarTestFile()) << line;
  }
  // Sorting frees the checks from the order of the results. It goes by byte value, so "/Downloads"
  // and "/EICAR.COM" come before the lower-case "/caf".
  std::sort(hosts.begin(), hosts.end());
  EXPECT_EQ(hosts[0], hostTree + "/Downloads/report-2026.pdf.com");
  EXPECT_EQ(hosts[1], hostTree + "/EICAR.COM");
  EXPECT_EQ(hosts[2], hostTree + "/caf\\udcff.com");
}

TEST_F(CliHostPaths, MarksOfACheckAndTheHostPathsOfTsv) {
  // keep.com grows with an old time stamp kept: "Virus!?", whatever the
  // time step of the run.
  const auto old = std::filesystem::file_time_type::clock::now() - std::chrono::hours(30);
  writeFile(tree + "/keep.com", "kept");
  std::filesystem::last_write_time(tree + "/keep.com", old);
  writeFile(tree + "/gone.com", "gone");
  std::filesystem::create_directories(tree + "/old dir");
  // Records the state that the later check compares with, so every change meant to be found has to
  // come after it.
  ASSERT_EQ(cli({"update", "D:\\"}).status, 0);
  std::filesystem::remove(tree + "/gone.com");
  writeFile(tree + "/new.com", "new");
  std::filesystem::create_directories(tree + "/fresh");
  writeFile(tree + "/keep.com", "kept, and longer now");
  // Writing the file has just renewed its time stamp, so the old one must be put back after the
  // write, not before.
  std::filesystem::last_write_time(tree + "/keep.com", old);
  const CliRun json = cli({"--format", "json", "check", "--normal"});
  EXPECT_EQ(json.status, 1) << json.err;
  std::map<std::string, std::pair<std::string, nlohmann::json>> byDos;  // dos_path: mark, host_path
  for (const std::string& line : linesOf(json.out)) {
    const nlohmann::json object = nlohmann::json::parse(line);
    byDos[object["dos_path"]] = {object["mark"], object["host_path"]};
  }
  // Looking up a missing key with [] would add an entry with an empty mark, which is just what
  // KEEP.COM is expected to have. The count rules that out first.
  ASSERT_EQ(byDos.count("D:\\KEEP.COM"), 1u) << json.out;
  EXPECT_EQ(byDos["D:\\KEEP.COM"].first, "");
  EXPECT_EQ(byDos["D:\\KEEP.COM"].second, hostTree + "/keep.com");
  EXPECT_EQ(byDos["D:\\NEW.COM"].first, "{");
  EXPECT_EQ(byDos["D:\\NEW.COM"].second, hostTree + "/new.com");
  EXPECT_EQ(byDos["D:\\FRESH"].first, "{[");
  EXPECT_EQ(byDos["D:\\FRESH"].second, hostTree + "/fresh");
  EXPECT_EQ(byDos["D:\\GONE.COM"].first, "<");
  EXPECT_TRUE(byDos["D:\\GONE.COM"].second.is_null());  // its host name went with it

  // A second check still has to report KEEP.COM, so the first must not have taken the changed
  // files as the new state.
  const CliRun tsv = cli({"check", "--host-paths"});
  EXPECT_EQ(tsv.status, 1);
  EXPECT_NE(tsv.out.find("D:\\KEEP.COM\tVirus!?\t" + hostTree + "/keep.com\n"), std::string::npos) << tsv.out;
  const CliRun info = cli({"info", "D:\\KEEP.COM"});
  EXPECT_NE(info.out.find("  host:     " + hostTree + "/keep.com\n"), std::string::npos) << info.out;
}

TEST_F(CliHostPaths, AnImageDriveNamesTheImageAndThePathInIt) {
  const std::string image = root + "/disk1.img";
  makeFloppy(image, {{"EICAR.COM", eicarTestFile()}});
  std::filesystem::create_symlink(image, devices() + "/a:");
  const CliRun run = cli({"--format", "json", "search", "--complete", "A:\\"});
  EXPECT_EQ(run.status, 1) << run.err;
  const nlohmann::json object = nlohmann::json::parse(linesOf(run.out).at(0));
  // The host path of a file inside an image is the image's own path, two colons and the path
  // within, here ending in disk1.img::\EICAR.COM.
  EXPECT_EQ(object["host_path"], std::filesystem::canonical(image).string() + "::\\EICAR.COM");
}

TEST_F(CliHostPaths, WhereMapsEitherWay) {
  writeFile(tree + "/Downloads/report-2026.pdf", "x");
  const std::string host = hostTree + "/Downloads/report-2026.pdf";
  const CliRun fromHost = cli({"where", host});
  EXPECT_EQ(fromHost.status, 0) << fromHost.err;
  const std::vector<std::string> columns = [&] {
    std::vector<std::string> out;
    std::string line = fromHost.out.substr(0, fromHost.out.find('\n'));
    out.push_back(line.substr(0, line.find('\t')));
    out.push_back(line.substr(line.find('\t') + 1));
    return out;
  }();
  // "Downloads" has nine characters, too long for a DOS name of eight, so a shortened one stands
  // in. Only its start is checked, and the later lookups reuse whatever name came back.
  EXPECT_TRUE(columns[0].starts_with("D:\\DOW~")) << fromHost.out;
  EXPECT_EQ(columns[1], host);
  const CliRun fromDos = cli({"where", columns[0]});
  EXPECT_EQ(fromDos.out, fromHost.out);
  const CliRun json = cli({"--format=json", "where", columns[0]});
  // Compares the whole text, which also fixes the order of the two fields; dump() supplies the
  // quotes and doubles the backslashes.
  EXPECT_EQ(json.out, "{\"dos_path\":" + nlohmann::json(columns[0]).dump() +
                          ",\"host_path\":" + nlohmann::json(host).dump() + "}\n");
  // A path outside the map, and a drive not in it: named, exit 2, the
  // others still answered.
  const CliRun mixed = cli({"where", "/nonexistent-zek/x", "Q:\\X", host});
  EXPECT_EQ(mixed.status, 2);
  EXPECT_EQ(mixed.out, fromHost.out);
  EXPECT_NE(mixed.err.find("/nonexistent-zek/x"), std::string::npos) << mixed.err;
  EXPECT_NE(mixed.err.find("Q:"), std::string::npos) << mixed.err;
}

}  // namespace
