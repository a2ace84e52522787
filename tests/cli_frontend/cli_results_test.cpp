// zekwin-cli's results for scripts: the JSON lines against the TSV lines of
// the same run, and the exit statuses that scripts rely on.
#include <chrono>
#include <nlohmann/json.hpp>

#include "../virus_search/eicar_test_file.h"
#include "cli_process.h"

namespace fs = std::filesystem;

namespace {

class CliResults : public CliFixture {
 protected:
  void SetUp() override {
    CliFixture::SetUp();
    fs::create_directory_symlink(tree, devices() + "/d:");
  }

  // A JSON field as TSV writes it: control characters (C0, DEL, C1) as '?'.
  static std::string asTsv(const nlohmann::json& field) {
    const std::string utf8 = field.get<std::string>();
    std::string out;
    for (std::size_t i = 0; i < utf8.size(); ++i) {
      const auto c = static_cast<unsigned char>(utf8[i]);
      const bool c1 = c == 0xC2 && i + 1 < utf8.size() && (static_cast<unsigned char>(utf8[i + 1]) & 0xE0) == 0x80;
      if (c1) ++i;
      out += c < 0x20 || c == 0x7F || c1 ? '?' : utf8[i];
    }
    return out;
  }

  // The JSON lines of `args` parsed back, each checked against the TSV line
  // of the same run at the same place.
  std::vector<nlohmann::json> jsonMatchingTsv(const std::vector<std::string>& args) {
    const CliRun tsv = cli(args);
    std::vector<std::string> withFormat = {"--format", "json"};
    withFormat.insert(withFormat.end(), args.begin(), args.end());
    const CliRun json = cli(withFormat);
    EXPECT_EQ(json.status, tsv.status);
    const std::vector<std::string> tsvLines = linesOf(tsv.out);
    const std::vector<std::string> jsonLines = linesOf(json.out);
    EXPECT_EQ(jsonLines.size(), tsvLines.size()) << json.out;
    std::vector<nlohmann::json> objects;
    for (std::size_t i = 0; i < jsonLines.size() && i < tsvLines.size(); ++i) {
      const nlohmann::json object = nlohmann::json::parse(jsonLines[i]);
      const bool list = object["kind"] == "signature";
      const bool classified = object["kind"] == "change" || object["kind"] == "system-area";
      EXPECT_EQ(object.size(), list ? 4u : classified ? 8u : 7u) << jsonLines[i];
      if (!list) {
        for (const char* key : {"dos_path", "mark", "host_path"}) EXPECT_TRUE(object.contains(key)) << jsonLines[i];
      }
      EXPECT_EQ(asTsv(object["path"]) + "\t" + asTsv(object["text"]), tsvLines[i]);
      EXPECT_TRUE(object["code"].is_number_unsigned()) << jsonLines[i];
      objects.push_back(object);
    }
    return objects;
  }
};

TEST_F(CliResults, JsonLinesOfASearchAreTheTsvLines) {
  writeFile(tree + "/EICAR.COM", eicarTestFile());
  writeFile(tree + "/\xC3\x84RGER.COM", eicarTestFile());  // Ä: one Windows-1252 byte
  writeFile(tree + "/SUB/Q.COM", eicarTestFile());
  const std::vector<nlohmann::json> objects = jsonMatchingTsv({"search", "D:\\"});
  ASSERT_EQ(objects.size(), 3u);
  for (const nlohmann::json& object : objects) {
    EXPECT_EQ(object["kind"], "virus");
    EXPECT_EQ(object["text"], "EICAR-Test-File");
    EXPECT_EQ(object["code"], 0x900);
  }
  EXPECT_EQ(objects[0]["path"], "D:\\EICAR.COM");
  EXPECT_EQ(objects[2]["path"], "D:\\\xC3\x84RGER.COM");  // sorted as the results list sorts
  EXPECT_EQ(objects[1]["path"], "D:\\SUB\\Q.COM");
  // --format after the command works as well.
  EXPECT_EQ(cli({"search", "--format=json", "D:\\"}).out, cli({"--format", "json", "search", "D:\\"}).out);
}

// A virus name with a quote and a byte that Windows-1252 leaves unassigned:
// JSON escapes the one and keeps the other as the C1 control of its value.
TEST_F(CliResults, JsonKeepsEveryByteOfAName) {
  writeFile(tree + "/MY.VNL", ";a virus ID file of the test\nMy \"Quoted\" \x81Virus\nnotes\n58354F21\n");
  writeFile(tree + "/EICAR.COM", eicarTestFile());
  const std::vector<nlohmann::json> objects = jsonMatchingTsv({"search", "--vnl", "D:\\MY.VNL", "D:\\"});
  ASSERT_EQ(objects.size(), 1u);
  EXPECT_EQ(objects[0]["text"], "My \"Quoted\" \u0081Virus");
}

TEST_F(CliResults, JsonLinesOfACheckNameTheirKinds) {
  const auto old = fs::file_time_type::clock::now() - std::chrono::hours(30);
  for (const char* name : {"KEEP.COM", "GONE.COM", "GROWS.EXE"}) {
    writeFile(tree + "/" + name, name);
    fs::last_write_time(tree + "/" + name, old);
  }
  ASSERT_EQ(cli({"update", "--quick", "D:\\"}).status, 0);
  fs::remove(tree + "/GONE.COM");
  writeFile(tree + "/NEW.COM", "new");
  {
    std::ofstream grow(tree + "/GROWS.EXE", std::ios::app);
    grow << "more";
  }
  fs::last_write_time(tree + "/GROWS.EXE", old);
  const std::vector<nlohmann::json> objects = jsonMatchingTsv({"check", "--normal", "--quick"});
  std::map<std::string, std::string> kinds;
  for (const nlohmann::json& object : objects) kinds[object["path"]] = object["kind"];
  EXPECT_EQ(kinds["<D:\\GONE.COM>"], "missing");
  EXPECT_EQ(kinds["{D:\\NEW.COM}"], "new");
  EXPECT_EQ(kinds["D:\\GROWS.EXE"], "change");
  for (const nlohmann::json& object : objects) {
    if (object["path"] == "D:\\GROWS.EXE") {
      EXPECT_EQ(object["class"], "virus_suspected") << object;
    }
  }
  EXPECT_EQ(kinds.count("D:\\KEEP.COM"), 0u);
}

TEST_F(CliResults, ListOfVirusesInJson) {
  const std::vector<nlohmann::json> objects = jsonMatchingTsv({"viruses"});
  ASSERT_FALSE(objects.empty());
  for (const nlohmann::json& object : objects) EXPECT_EQ(object["kind"], "signature");
  // Listing the viruses is no finding.
  EXPECT_EQ(cli({"viruses"}).status, 0);
}

// info in JSON: the same states as its text, null where there is none.
TEST_F(CliResults, InfoInJsonHoldsWhatTheTextSays) {
  writeFile(tree + "/SAME.COM", "same");
  ASSERT_EQ(cli({"update", "D:\\"}).status, 0);
  writeFile(tree + "/SAME.COM", "grown by six");
  writeFile(tree + "/LATER.COM", "later");
  const CliRun text = cli({"info", "D:\\SAME.COM"});
  const CliRun json = cli({"--format", "json", "info", "D:\\SAME.COM"});
  ASSERT_EQ(json.status, 0) << json.err;
  ASSERT_EQ(linesOf(json.out).size(), 1u) << json.out;
  const nlohmann::json info = nlohmann::json::parse(json.out);
  EXPECT_EQ(info["path"], "D:\\SAME.COM");
  EXPECT_EQ(info["now"]["size"], 12);
  EXPECT_EQ(info["recorded"]["size"], 4);
  for (const char* half : {"now", "recorded"}) {
    const nlohmann::json& state = info[half];
    const std::string attributes = state["attributes"].get<std::string>();
    const std::string row = "size " + std::to_string(state["size"].get<int>()) + "  date " +
                            state["date"].get<std::string>() + "  time " + state["time"].get<std::string>() +
                            "  attributes " + (attributes.empty() ? "-" : attributes);
    EXPECT_NE(text.out.find(row), std::string::npos) << text.out << row;
  }
  const nlohmann::json later = nlohmann::json::parse(cli({"--format", "json", "info", "D:\\LATER.COM"}).out);
  EXPECT_TRUE(later["recorded"].is_null());
  EXPECT_EQ(later["now"]["size"], 5);
}

TEST_F(CliResults, UnknownFormatIsRefused) {
  for (const std::vector<std::string>& args : {std::vector<std::string>{"--format", "xml", "search", "D:\\"},
                                               {"search", "--format", "D:\\"},
                                               {"search", "D:\\", "--format"}}) {
    const CliRun run = cli(args);
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find("format"), std::string::npos) << run.err;
    EXPECT_EQ(run.out, "");
  }
}

// A drive letter that the drive map does not hold is an error that names the
// map, whichever command meets it.
TEST_F(CliResults, ADriveNotInTheMapIsAnErrorInEveryCommand) {
  ASSERT_EQ(cli({"update", "D:\\"}).status, 0);
  const std::vector<std::vector<std::string>> commands = {
      {"search", "Q:\\"},
      {"search", "--vnl", "Q:\\X.VNL", "D:\\"},
      {"viruses", "--vnl", "Q:\\X.VNL"},
      {"update", "D:\\", "Q:\\DOS"},
      {"add", "q:"},
      {"check", "--control", "Q:\\X.ZEK"},
      {"check", "--control", "C:\\NEW.ZEK", "Q:\\"},
      {"info", "Q:\\A.COM"},
      {"exclude", "Q:\\A.COM"},
      {"include", "--control", "Q:\\X.ZEK", "D:\\A.COM"},
      {"ignore", "Q:\\A.COM"},
      {"restore", "--yes", "Q:"},
  };
  const std::string map = fs::canonical(prefix).string() + "/dosdevices";
  for (const std::vector<std::string>& args : commands) {
    const CliRun run = cli(args);
    EXPECT_EQ(run.status, 2) << args[0] << " " << args.back();
    EXPECT_NE(run.err.find("drive Q: is not in the drive map " + map), std::string::npos) << args[0] << ": " << run.err;
  }
  // A host path outside every drive names the map too, where it must be in
  // it (a search takes it through a drive of its own).
  const CliRun outside = cli({"update", root});
  EXPECT_EQ(outside.status, 2);
  EXPECT_NE(outside.err.find("drive map " + map), std::string::npos) << outside.err;
}

// A check takes its drives from the control file: one that has left the
// map since is named before the run, also behind a section of many buffers.
TEST_F(CliResults, ACheckNamesARecordedDriveThatLeftTheMap) {
  for (int i = 0; i < 1500; ++i) writeFile(tree + "/MANY/F" + std::to_string(i) + ".COM", "x");
  fs::create_directories(root + "/other");
  writeFile(root + "/other/E.COM", "e");
  ASSERT_EQ(cli({"drives", "add", "E:", root + "/other"}).status, 0);
  ASSERT_EQ(cli({"update", "--quick", "D:\\", "E:\\"}).status, 0);
  ASSERT_GT(fs::file_size(prefix + "/drive_c/WINDOWS/DEFAULT.ZEK"), 32768u);  // more than one buffer
  EXPECT_EQ(cli({"check", "--quick"}).status, 0);
  ASSERT_EQ(cli({"drives", "remove", "E:"}).status, 0);
  const CliRun run = cli({"check", "--quick"});
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.out, "");
  EXPECT_NE(run.err.find("drive E: is not in the drive map " + fs::canonical(prefix).string() + "/dosdevices"),
            std::string::npos)
      << run.err;
  EXPECT_NE(run.err.find("the control file C:\\WINDOWS\\DEFAULT.ZEK records it"), std::string::npos) << run.err;
}

// restore that writes nothing has not done what it was asked to.
TEST_F(CliResults, RestoreThatWritesNothingExitsTwo) {
  ASSERT_EQ(cli({"update", "D:\\"}).status, 0);
  const CliRun run = cli({"restore", "--yes", "C:"});
  EXPECT_EQ(run.status, 2);
  EXPECT_NE(run.err.find("nothing written"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("holds no sector of C: that can be written"), std::string::npos) << run.err;
}

}  // namespace
