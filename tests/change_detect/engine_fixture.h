// A fresh DOS prefix with the engine's callbacks caught: reports, messages,
// found extensions; progress that can stop a run after a number of calls.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "change_engine.h"
#include "control_file_format.h"
#include "control_file_reader.h"
#include "dos.h"
#include "dos_test_prefix.h"
#include "engine_callbacks.h"
#include "engine_frame.h"
#include "memory_file.h"

// Drives the change engine through its one entry point and keeps what it calls back with in
// fixture fields for a test to compare. SetUp installs lambdas that capture the fixture; run and
// flag empty the report and message lists, call the engine and return its result, and the tests
// then read the lists directly or through hasReport and visibleReports. Files made through write
// share one old modification time, so a test decides whether a later change shows in the time.
// Control files are checked by reading them back from the host with records.
struct Report {
  std::uint16_t code;
  std::string text;
  bool operator==(const Report&) const = default;
};
inline std::ostream& operator<<(std::ostream& os, const Report& r) { return os << r.code << " " << r.text; }

// One record of a control file as read back.
struct StoredRecord {
  // kRecordDriveHeader marks a section's header; its state and value are left value-initialised.
  std::uint8_t type;
  std::uint16_t flags;
  std::string path;
  FileState state;
  CheckValue value;
};

class ChangeEngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A failed assertion only leaves this function, so a derived SetUp must test HasFatalFailure
    // before it goes on.
    ASSERT_TRUE(prefix.ok()) << prefix.error();
    EngineCallbacks callbacks;
    callbacks.report = [this](const char* text, std::uint16_t code) -> std::uint16_t {
      // Here text points to a binary block of fixed size, not a string, so it is copied by length
      // and kept out of reports.
      if (code == kReportComparisonRecord) {
        comparison.assign(reinterpret_cast<const std::uint8_t*>(text),
                          reinterpret_cast<const std::uint8_t*>(text) + kComparisonBlockSize);
      } else {
        reports.push_back({code, text});
      }
      return 1;
    };
    callbacks.message = [this](std::uint16_t id) -> std::uint16_t {
      messages.push_back(id);
      return 1;
    };
    callbacks.progress = [this](const char*, std::int32_t, std::int32_t) -> std::uint16_t {
      ++progressCalls;
      // Runs before the stop decision, so the hook can still change stopAfter for this same call.
      if (onProgress) onProgress(progressCalls);
      // Zero asks the engine to stop. With stopAfter 3, calls 1 and 2 return 1 and call 3 returns
      // 0; a negative value never stops.
      return stopAfter >= 0 && progressCalls >= stopAfter ? 0 : 1;
    };
    callbacks.foundExtensions = [this](const char* list) {
      extensions.clear();
      // The list is three-character entries run together with one final NUL: "COMEXE" gives "COM"
      // and "EXE". Its length must be a multiple of three, or the step would jump over the NUL.
      for (std::size_t i = 0; list[i] != '\0'; i += 3) extensions.emplace_back(list + i, 3);
    };
    setEngineCallbacks(callbacks);
    setMasks({"*.COM", "*.EXE"});
  }
  // The installed lambdas hold this, so they must be replaced before the fixture is destroyed.
  void TearDown() override { setEngineCallbacks(EngineCallbacks{}); }

  void setMasks(const std::vector<std::string>& list) {
    std::memset(masks, 0, sizeof masks);
    // Each mask has a 12-byte slot, "*.COM" at offset 0 and "*.EXE" at 12. At most 11 characters
    // are copied, so the cleared table leaves a NUL after each. The list must fit in
    // kMaskTableBytes.
    for (std::size_t i = 0; i < list.size(); ++i)
      std::memcpy(masks + 12 * i, list[i].data(), std::min<std::size_t>(11, list[i].size()));
  }

  // comparison, extensions and stopAfter carry over from one run to the next.
  std::uint16_t run(std::uint16_t command, const char* startPath, const char* control = kControl) {
    reports.clear();
    messages.clear();
    progressCalls = 0;
    return changeEngineEntry(command, control, startPath, masks);
  }
  // The fourth argument, the mask table in run, carries the new flag value here.
  std::uint16_t flag(const char* path, std::uint16_t value, const char* control = kControl) {
    reports.clear();
    messages.clear();
    return changeEngineEntry(kChangeFlagUpdate, control, path, changeEngineFlagsArgument(value));
  }

  // Host files on drive C:, with a fixed modification time so that a
  // rewrite can keep it.
  std::string write(const std::string& dosRelative, std::string_view bytes) {
    const std::string host = prefix.writeFile(dosRelative, bytes);
    std::filesystem::last_write_time(host, baseTime);
    return host;
  }
  std::string host(const std::string& relative) const { return prefix.driveC() + "/" + relative; }
  static std::string bytes(std::size_t n, char fill = 'x') { return std::string(n, fill); }

  // Rewrites a file's content and gives it its old modification time again.
  void rewriteKeepingTime(const std::string& relative, std::string_view content) {
    const std::string h = host(relative);
    const auto when = std::filesystem::last_write_time(h);
    // The temporary stream closes at the end of this statement, so its writes are finished before
    // the old time is set.
    std::ofstream(h, std::ios::binary | std::ios::trunc)
        .write(content.data(), static_cast<std::streamsize>(content.size()));
    std::filesystem::last_write_time(h, when);
  }

  static std::vector<std::uint8_t> readHost(const std::string& hostPath) {
    std::ifstream in(hostPath, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }

  // The records of a control file given by its host path, headers included.
  static std::vector<StoredRecord> records(const std::string& hostPath) {
    // MemoryFile and the static reader are shared by all calls, so each call loads and starts them
    // afresh.
    MemoryFile::reset(readHost(hostPath));
    static SectionReader reader;
    readerStart(reader, MemoryFile::io(), 1);
    std::vector<StoredRecord> out;
    // Any other step ends the loop, so the result holds whatever was read up to then.
    for (ReaderStep step = readerLoad(reader); step == ReaderStep::SameSection || step == ReaderStep::NewSection;
         step = readerNext(reader)) {
      if (step == ReaderStep::NewSection) {
        const std::uint8_t* h = reader.buffer;
        out.push_back({kRecordDriveHeader, recordFlags(h), recordPath(h), {}, {}});
      }
      // A section can have a header and no record; its header is already in the list.
      if (!readerAtRecord(reader)) continue;
      const std::uint8_t* r = readerRecord(reader);
      out.push_back({recordType(r), recordFlags(r), recordPath(r), recordState(r), recordCheckValue(r)});
    }
    return out;
  }
  static std::vector<std::string> paths(const std::vector<StoredRecord>& rs) {
    std::vector<std::string> out;
    for (const auto& r : rs) out.push_back((r.type == kRecordDriveHeader ? "H " : "") + r.path);
    return out;
  }

  bool hasReport(std::uint16_t code, const std::string& text) const {
    for (const auto& r : reports)
      if (r.code == code && r.text == text) return true;
    return false;
  }
  std::vector<Report> visibleReports() const {
    std::vector<Report> out;
    // Keeps the engine's order and drops codes below 2000, which hasReport still finds.
    for (const auto& r : reports)
      if (r.code >= 2000) out.push_back(r);
    return out;
  }

  static constexpr const char* kControl = "C:\\CTL\\TEST.ZEK";
  std::string controlHost() const { return host("CTL/TEST.ZEK"); }

  DosTestPrefix prefix;
  std::filesystem::file_time_type baseTime = std::filesystem::file_time_type::clock::now() - std::chrono::hours(48);
  std::uint8_t masks[kMaskTableBytes] = {};
  std::vector<Report> reports;
  std::vector<std::uint16_t> messages;
  std::vector<std::uint8_t> comparison;
  std::vector<std::string> extensions;
  int progressCalls = 0;
  int stopAfter = -1;
  std::function<void(int)> onProgress;
};
