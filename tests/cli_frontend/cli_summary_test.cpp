// The report of a run: the summary on standard error after search, update,
// add and check (its figures on a known tree, with one read-ahead thread
// and with several), --quiet and --no-summary, and --metrics FILE (each
// metric with the run's own values, the Prometheus text format as promtool
// reads it, a planted link at the target, a target that cannot be
// written); the README's cron line and the systemd unit as written.
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <map>
#include <regex>

#include "../virus_search/eicar_test_file.h"
#include "cli_process.h"

namespace fs = std::filesystem;

namespace {

// ZEKWIN_THREADS for the runs of one scope.
struct Threads {
  explicit Threads(const char* value) { setenv("ZEKWIN_THREADS", value, 1); }
  ~Threads() { unsetenv("ZEKWIN_THREADS"); }
};

// The summary's rows by name ("files searched" -> "5"), the first word of
// each value; empty when there is no summary.
std::map<std::string, std::string> summaryOf(const std::string& err) {
  std::map<std::string, std::string> rows;
  const std::size_t at = err.find("zekwin-cli: summary of the ");
  if (at == std::string::npos) return rows;
  static const std::regex kRow("^  ([A-Za-z ,]+?)  +(\\S+).*$");
  for (const std::string& line : linesOf(err.substr(at))) {
    std::smatch m;
    if (std::regex_match(line, m, kRow)) rows[m[1]] = m[2];
  }
  return rows;
}

// The samples of a metrics file: "name{labels}" -> value.
std::map<std::string, std::string> samplesOf(const std::string& text) {
  std::map<std::string, std::string> samples;
  for (const std::string& line : linesOf(text)) {
    if (line.empty() || line[0] == '#') continue;
    const std::size_t space = line.rfind(' ');
    samples[line.substr(0, space)] = line.substr(space + 1);
  }
  return samples;
}

// The bytes a complete search reads of a file: 2048-byte chunks that
// overlap by 64, and the 64 bytes read again after the last.
std::uint64_t completeSearchBytes(std::uint64_t size) {
  std::uint64_t bytes = 0;
  for (std::uint64_t at = 0;;) {
    const std::uint64_t valid = std::min<std::uint64_t>(2048, at >= size ? 0 : size - at);
    bytes += valid;
    if (valid <= 64) return bytes;
    at += valid - 64;
  }
}

// A quick search reads the first 2048 bytes, and the last 2048 of a file
// of that size or more.
std::uint64_t quickSearchBytes(std::uint64_t size) { return size < 2048 ? size : 4096; }

class CliSummary : public CliFixture {
 protected:
  void SetUp() override {
    CliFixture::SetUp();
    fs::create_directory_symlink(tree, devices() + "/d:");
    // Four directories, five files the masks take (two large enough for
    // the read-ahead workers), one they do not.
    for (const auto& [name, size] : kFiles) writeFile(tree + "/" + name, std::string(size, 'z'));
    writeFile(tree + "/SUB2/NOTES.TXT", "not a program");
  }
  static constexpr std::pair<const char*, std::size_t> kFiles[] = {
      {"A.COM", 100}, {"BIG.EXE", 40000}, {"SUB1/C.COM", 3000}, {"SUB1/HUGE.COM", 70001}, {"SUB1/DEEP/D.EXE", 2048}};
  static std::uint64_t totalBytes(std::uint64_t (*perFile)(std::uint64_t)) {
    std::uint64_t bytes = 0;
    for (const auto& [name, size] : kFiles) bytes += perFile(size);
    return bytes;
  }
  static std::uint64_t identity(std::uint64_t size) { return size; }
  const std::vector<std::string> masks = {"--masks", "*.COM *.EXE"};
  std::vector<std::string> with(std::vector<std::string> args, const std::vector<std::string>& more) const {
    args.insert(args.end(), more.begin(), more.end());
    return args;
  }
};

TEST_F(CliSummary, TheFiguresOfAKnownTreeWithOneThreadAndWithSeveral) {
  for (const char* threads : {"1", "4"}) {
    const Threads set(threads);
    const struct {
      std::vector<std::string> args;
      int status;
      const char* files;  // the row of the files
      std::uint64_t bytes;
    } runs[] = {
        {with({"search", "--complete"}, masks), 0, "files searched", totalBytes(completeSearchBytes)},
        {with({"search", "--quick"}, masks), 0, "files searched", totalBytes(quickSearchBytes)},
        {with({"update", "--quick"}, masks), 0, "files recorded", 0},  // no check values: no content read
        {with({"update", "--complete"}, masks), 0, "files recorded", totalBytes(identity)},
        {with({"add", "--complete"}, masks), 0, "files recorded", totalBytes(identity)},
        {{"check", "--complete"}, 0, "files compared", totalBytes(identity)},
    };
    for (const auto& run : runs) {
      std::vector<std::string> args = run.args;
      args.push_back("D:\\");
      if (args[0] == "check") args.pop_back();
      const CliRun got = cli(args);
      const std::string what = std::string(threads) + " thread(s), " + args[0] + " " + args[1];
      EXPECT_EQ(got.status, run.status) << what << ": " << got.err;
      const auto rows = summaryOf(got.err);
      EXPECT_EQ(rows.size(), 12u) << what << ": " << got.err;
      EXPECT_EQ(rows.count(run.files), 1u) << what << ": " << got.err;
      EXPECT_EQ(rows.at(run.files), "5") << what;
      EXPECT_EQ(rows.at("directories entered"), "4") << what;
      EXPECT_EQ(rows.at("bytes read"), std::to_string(run.bytes)) << what;
      EXPECT_EQ(rows.at("results"), "0") << what;
      for (const char* reason : {"unreadable", "past bounds", "no DOS name", "vanished", "not a file", "too deep"})
        EXPECT_EQ(rows.at(std::string("left out, ") + reason), "0") << what << ": " << reason;
      EXPECT_TRUE(rows.count("time")) << what;
      EXPECT_NE(got.err.find("zekwin-cli: summary of the " + args[0] + ":\n"), std::string::npos) << got.err;
    }
  }
}

TEST_F(CliSummary, ResultsAndEntriesLeftOutAreCounted) {
  writeFile(tree + "/SUB1/EICAR.COM", eicarTestFile());
  CliRun search = cli(with({"search"}, with(masks, {"D:\\"})));
  EXPECT_EQ(search.status, 1);
  EXPECT_EQ(summaryOf(search.err).at("results"), "1") << search.err;
  EXPECT_EQ(summaryOf(search.err).at("files searched"), "6");
  // A directory deeper than DOS paths reach.
  std::string deep = tree;
  for (int level = 0; level < 12; ++level) deep += "/LEVEL" + std::to_string(level);
  writeFile(deep + "/X.COM", "deep");
  search = cli(with({"search"}, with(masks, {"D:\\"})));
  EXPECT_NE(search.err.find("too deep for DOS paths"), std::string::npos) << search.err;
  EXPECT_EQ(summaryOf(search.err).at("left out, too deep"), "1") << search.err;
  EXPECT_EQ(summaryOf(search.err).at("left out, unreadable"), "0") << search.err;
  // The metrics name each reason by its label.
  const std::string metrics = root + "/deep.prom";
  cli(with({"search", "--metrics", metrics}, with(masks, {"D:\\"})));
  const auto samples = samplesOf(readFile(metrics));
  const std::string c = "zekwin_run_left_out{command=\"search\",reason=";
  EXPECT_EQ(samples.at(c + "\"too_deep\"}"), "1");
  for (const char* label : {"unreadable", "archive_bound", "no_dos_name", "vanished", "not_a_file"})
    EXPECT_EQ(samples.at(c + "\"" + label + "\"}"), "0");
}

// --quiet leaves the summary out with the notes; --no-summary, before or
// after the command, the summary alone.
TEST_F(CliSummary, QuietAndNoSummary) {
  ASSERT_EQ(cli(with({"update"}, with(masks, {"D:\\"}))).status, 0);
  const struct {
    std::vector<std::string> args;
    bool summary;
    bool note;  // "No changes found ..."
  } cases[] = {
      {{"check"}, true, true},
      {{"--no-summary", "check"}, false, true},
      {{"check", "--no-summary"}, false, true},
      {{"-q", "check"}, false, false},
      {{"check", "--quiet"}, false, false},
      {{"--quiet", "--no-summary", "check"}, false, false},
  };
  for (const auto& c : cases) {
    const CliRun run = cli(c.args);
    const std::string what = c.args[0] + " " + c.args[c.args.size() - 1];
    EXPECT_EQ(run.status, 0) << what << run.err;
    EXPECT_EQ(run.out, "") << what;
    EXPECT_EQ(run.err.find("summary of the check") != std::string::npos, c.summary) << what << ": " << run.err;
    EXPECT_EQ(run.err.find("No changes found") != std::string::npos, c.note) << what << ": " << run.err;
    if (!c.summary && !c.note) {
      EXPECT_EQ(run.err, "") << what;
    }
  }
  // Every command that reports takes it; the others do not have a summary
  // but take the run option all the same.
  for (const char* command : {"search", "update", "add"}) {
    const CliRun run = cli(with({command, "--no-summary"}, with(masks, {"D:\\"})));
    EXPECT_EQ(run.status, 0) << command << run.err;
    EXPECT_EQ(run.err.find("summary of the"), std::string::npos) << command;
  }
  EXPECT_EQ(cli({"drives", "--no-summary"}).status, 0);
}

// Each metric carries the figures of the very run that wrote the file.
TEST_F(CliSummary, TheMetricsFileHoldsTheRunsOwnValues) {
  const std::string metrics = root + "/zekwin.prom";
  ASSERT_EQ(cli(with({"update", "--complete"}, with(masks, {"D:\\"}))).status, 0);
  // A changed file, a new one and a missing one.
  writeFile(tree + "/A.COM", std::string(101, 'z'));
  writeFile(tree + "/SUB1/NEW.COM", "new");
  fs::remove(tree + "/SUB1/C.COM");
  const double before = std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
  const CliRun run = cli({"check", "--complete", "--normal", "--metrics", metrics});
  const double after = std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
  EXPECT_EQ(run.status, 1) << run.err;
  const auto rows = summaryOf(run.err);
  const auto samples = samplesOf(readFile(metrics));
  const std::string c = "{command=\"check\"";
  EXPECT_EQ(samples.at("zekwin_run_files" + c + "}"), rows.at("files compared"));
  EXPECT_EQ(rows.at("files compared"), "4");
  EXPECT_EQ(samples.at("zekwin_run_directories" + c + "}"), "4");
  EXPECT_EQ(samples.at("zekwin_run_read_bytes" + c + "}"), std::to_string(101 + 40000 + 70001 + 2048));
  EXPECT_EQ(samples.at("zekwin_run_results" + c + ",kind=\"change\"}"), "1");
  EXPECT_EQ(samples.at("zekwin_run_results" + c + ",kind=\"new\"}"), "1");
  EXPECT_EQ(samples.at("zekwin_run_results" + c + ",kind=\"missing\"}"), "1");
  EXPECT_EQ(samples.at("zekwin_run_results" + c + ",kind=\"virus\"}"), "0");
  EXPECT_EQ(samples.at("zekwin_run_results" + c + ",kind=\"excluded\"}"), "0");
  EXPECT_EQ(samples.at("zekwin_run_results" + c + ",kind=\"system-area\"}"), "0");
  EXPECT_EQ(linesOf(run.out).size(), 3u) << run.out;
  for (const char* reason :
       {"unreadable", "archive_bound", "damaged_image", "no_dos_name", "vanished", "not_a_file", "too_deep"})
    EXPECT_EQ(samples.at("zekwin_run_left_out" + c + ",reason=\"" + reason + "\"}"), "0") << reason;
  EXPECT_EQ(samples.at("zekwin_run_exit_status" + c + "}"), "1");
  const double duration = std::stod(samples.at("zekwin_run_duration_seconds" + c + "}"));
  EXPECT_GT(duration, 0);
  EXPECT_LE(duration, after - before);
  const double end = std::stod(samples.at("zekwin_run_end_timestamp_seconds" + c + "}"));
  EXPECT_GE(end, before - 0.001);
  EXPECT_LE(end, after + 0.001);
  // No disk images in this run: both outcomes are written, as 0.
  EXPECT_EQ(samples.at("zekwin_run_images" + c + ",outcome=\"done\"}"), "0");
  EXPECT_EQ(samples.at("zekwin_run_images" + c + ",outcome=\"passed_over\"}"), "0");
  EXPECT_EQ(samples.size(), 21u);

  // A search with a find, with the summary left out: the file is the same.
  writeFile(tree + "/SUB1/EICAR.COM", eicarTestFile());
  const CliRun search = cli(with({"-q", "search", "--metrics=" + metrics}, with(masks, {"D:\\"})));
  EXPECT_EQ(search.status, 1);
  EXPECT_EQ(search.err, "");
  const auto found = samplesOf(readFile(metrics));
  EXPECT_EQ(found.at("zekwin_run_results{command=\"search\",kind=\"virus\"}"), "1");
  EXPECT_EQ(found.at("zekwin_run_files{command=\"search\"}"), "6");
  EXPECT_EQ(found.at("zekwin_run_exit_status{command=\"search\"}"), "1");
  EXPECT_EQ(found.count("zekwin_run_files{command=\"check\"}"), 0u) << "replaced whole";

  // A run that cannot start tells of it too: exit status 2.
  const CliRun wrong = cli({"check", "--control", "C:\\NONE.ZEK", "--metrics", metrics});
  EXPECT_EQ(wrong.status, 2);
  EXPECT_EQ(samplesOf(readFile(metrics)).at("zekwin_run_exit_status{command=\"check\"}"), "2");
  // Nothing else is left in the folder: the new file became the target.
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(root)) names.push_back(entry.path().filename().string());
  EXPECT_EQ(std::count_if(names.begin(), names.end(),
                          [](const std::string& n) { return n.find(".prom") != std::string::npos; }),
            1);
}

TEST_F(CliSummary, PromtoolAcceptsTheMetricsFile) {
  const std::string promtool = "/usr/bin/promtool";
  if (access(promtool.c_str(), X_OK) != 0)
    GTEST_SKIP()
        << "promtool is missing (Debian's prometheus package; scripts/setup-debian.sh installs it with CI=true)";
  writeFile(tree + "/SUB1/EICAR.COM", eicarTestFile());
  for (const std::vector<std::string>& args :
       {with({"search"}, with(masks, {"D:\\"})), with({"update"}, with(masks, {"D:\\"})),
        with({"add"}, with(masks, {"D:\\"})), std::vector<std::string>{"check"}}) {
    const std::string metrics = root + "/" + args[0] + ".prom";
    cli(with(args, {"--metrics", metrics}));
    const std::string command = promtool + " check metrics < '" + metrics + "' > '" + root + "/promtool.out' 2>&1";
    EXPECT_EQ(std::system(command.c_str()), 0) << args[0] << ": " << readFile(root + "/promtool.out");
    EXPECT_EQ(readFile(root + "/promtool.out"), "") << args[0];
  }
}

// A link planted at the target is replaced by the new file; the file it
// led to stays as it was. A folder that does not exist, or a target that
// is a directory, is an error: exit status 2.
TEST_F(CliSummary, TheMetricsFileIsNeverWrittenThroughALink) {
  const std::string victim = root + "/victim";
  writeFile(victim, "keep me");
  const std::string metrics = root + "/zekwin.prom";
  fs::create_symlink(victim, metrics);
  const CliRun run = cli(with({"search", "--metrics", metrics}, with(masks, {"D:\\"})));
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(readFile(victim), "keep me");
  EXPECT_FALSE(fs::is_symlink(metrics));
  EXPECT_NE(readFile(metrics).find("zekwin_run_files{command=\"search\"} 5\n"), std::string::npos);
  // A dangling link is replaced the same way, and nothing is made where it points.
  fs::remove(metrics);
  fs::create_symlink(root + "/made", metrics);
  EXPECT_EQ(cli(with({"search", "--metrics", metrics}, with(masks, {"D:\\"}))).status, 0);
  EXPECT_FALSE(fs::exists(root + "/made"));
  EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(metrics)));

  // A pipe (as a device such as /dev/null) is no file to replace.
  const std::string pipe = root + "/pipe.prom";
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  const struct {
    std::string target;
    const char* says;
  } failing[] = {
      {root + "/no/such/folder/zekwin.prom", "No such file or directory"},
      {tree, "rename"},
      {root + "/", "names a directory"},
      {pipe, "not a regular file"},
  };
  for (const auto& f : failing) {
    const CliRun bad = cli(with({"search", "--metrics", f.target}, with(masks, {"D:\\"})));
    EXPECT_EQ(bad.status, 2) << f.target;
    EXPECT_NE(bad.err.find("not written"), std::string::npos) << bad.err;
    EXPECT_NE(bad.err.find(f.says), std::string::npos) << bad.err;
  }
  EXPECT_EQ(cli({"search", "--metrics=", "D:\\"}).status, 2);
  EXPECT_TRUE(fs::is_fifo(fs::symlink_status(pipe)));
}

// The README's cron line, as written, on a fresh home: a clean check prints
// nothing, and the metrics file is where the line says.
TEST_F(CliSummary, TheReadmesCronLineWorksAsWritten) {
  std::string line, folder;
  for (const std::string& l : linesOf(readFile(ZEK_README))) {
    if (l.starts_with("0 3 * * * zekwin-cli")) line = l.substr(std::string("0 3 * * * ").size());
    if (l.starts_with("mkdir -p ~/.local/state/zekwin")) folder = l;
  }
  ASSERT_FALSE(line.empty()) << "no cron line in the README";
  ASSERT_FALSE(folder.empty()) << "the README makes the metrics folder";
  ASSERT_EQ(cli(with({"update"}, with(masks, {"D:\\"}))).status, 0);
  const std::string home = root + "/home";
  fs::create_directories(home);
  const std::string bin = fs::path(ZEK_CLI).parent_path().string();
  // cron runs the line with sh, HOME and a plain PATH.
  const std::string script = "cd / && " + folder + " && " + line;
  const std::string command = "env -i HOME='" + home + "' PATH='" + bin + ":/usr/bin:/bin' ZEKWIN_PREFIX='" + prefix +
                              "' sh -c '" + std::regex_replace(script, std::regex("'"), "'\\''") + "' > '" + root +
                              "/cron.out' 2>&1";
  EXPECT_EQ(std::system(command.c_str()), 0) << readFile(root + "/cron.out");
  EXPECT_EQ(readFile(root + "/cron.out"), "");
  const auto samples = samplesOf(readFile(home + "/.local/state/zekwin/zekwin-check.prom"));
  EXPECT_EQ(samples.at("zekwin_run_exit_status{command=\"check\"}"), "0");
  EXPECT_EQ(samples.at("zekwin_run_files{command=\"check\"}"), "5");
}

// The systemd unit's command, with its environment and %S as the user
// manager sets them.
TEST_F(CliSummary, TheSystemdUnitsCheckWritesItsMetrics) {
  std::string exec, metricsPath;
  for (const std::string& l : linesOf(readFile(ZEK_SYSTEMD_DIR "/zekwin-check.service.in"))) {
    if (l.starts_with("ExecStart=")) exec = l.substr(10);
    if (l.starts_with("Environment=ZEKWIN_METRICS=")) metricsPath = l.substr(27);
  }
  ASSERT_FALSE(exec.empty());
  ASSERT_TRUE(metricsPath.starts_with("%S/zekwin/")) << metricsPath;
  const std::string state = root + "/state";
  fs::create_directories(state + "/zekwin");  // StateDirectory=zekwin
  metricsPath = state + metricsPath.substr(2);
  exec = std::regex_replace(exec, std::regex("@CMAKE_INSTALL_FULL_BINDIR@/zekwin-cli"), ZEK_CLI);
  exec = std::regex_replace(exec, std::regex("\\$\\{ZEKWIN_METRICS\\}"), metricsPath);
  ASSERT_EQ(cli(with({"update"}, with(masks, {"D:\\"}))).status, 0);
  const std::string command =
      "ZEKWIN_PREFIX='" + prefix + "' ZEKWIN_THREADS=2 " + exec + " > '" + root + "/unit.out' 2>&1";
  EXPECT_EQ(std::system(command.c_str()), 0) << readFile(root + "/unit.out");
  EXPECT_EQ(readFile(root + "/unit.out"), "") << "--quiet: a clean check prints nothing";
  EXPECT_EQ(samplesOf(readFile(metricsPath)).at("zekwin_run_exit_status{command=\"check\"}"), "0");
}

}  // namespace
