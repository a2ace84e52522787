// Command 23 against the single calls it replaces: on a few hundred mixed
// operations (adds of changed, new and vanished files and directories,
// flag updates of missing entries and of paths the file does not hold, a
// second drive) the control file is byte for byte the one the single calls
// write in list order, and a stop keeps exactly what the operations before
// it made.
#include <algorithm>

#include "engine_fixture.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

class OperationListTest : public ChangeEngineTest {
 protected:
  void SetUp() override {
    ChangeEngineTest::SetUp();
    prefix.makeDir("CTL");
    for (int i = 0; i < kFiles; ++i) write(name(i), "original " + std::to_string(i));
    for (int i = 0; i < 5; ++i) write("GONE" + std::to_string(i) + "/X.COM", "x");
    const std::string d = prefix.addDrive('D');
    prefix.writeFile(d + "/ON_D.COM", "d");
    ASSERT_EQ(run(kChangeUpdateWithValues, "C:\\"), 0);
    // The changes a check would list.
    for (int i = 0; i < kFiles; i += 3) rewriteKeepingTime(name(i), "changed content of " + std::to_string(i));
    for (int i = 1; i < kFiles; i += 7) std::filesystem::remove(host(name(i)));
    for (int i = 0; i < 5; ++i) std::filesystem::remove_all(host("GONE" + std::to_string(i)));
    for (int i = 0; i < 40; ++i) write("NEW" + std::to_string(i % 4) + "/N" + std::to_string(i) + ".EXE", "new");
  }

  static std::string name(int i) { return "DIR" + std::to_string(i / 50) + "/F" + std::to_string(i) + ".COM"; }
  static std::string dosName(int i) { return "C:\\DIR" + std::to_string(i / 50) + "\\F" + std::to_string(i) + ".COM"; }

  // The mixed operations, as Initialize collects them from its lines.
  static std::vector<ChangeOperation> mixed() {
    std::vector<ChangeOperation> out;
    for (int i = 0; i < kFiles; ++i) {
      if (i % 7 == 1)
        out.push_back({false, kFlagsGone, dosName(i)});  // missing: accepted as gone
      else if (i % 3 == 0)
        out.push_back({true, 0, dosName(i)});                                              // changed
      if (i % 50 == 10) out.push_back({true, 0, "C:\\NEW" + std::to_string(i / 50 % 4)});  // a new directory
      if (i % 60 == 0) out.push_back({false, kFlagsGone, "C:\\GONE" + std::to_string(i / 60 % 5)});
      if (i % 90 == 0)
        out.push_back(
            {true, 0, "C:\\NEW" + std::to_string(i % 40 % 4) + "\\N" + std::to_string(i % 40) + ".EXE"});  // a new file
    }
    out.push_back({false, kFlagsGone, "C:\\NEVER\\RECORDED.COM"});  // matches nothing: writes nothing
    out.push_back({true, 0, "D:\\ON_D.COM"});                       // a drive of its own
    out.push_back({true, 0, "C:\\DIR1\\F51.COM"});                  // vanished since the check
    out.push_back({false, kFlagsExcluded, "C:\\DIR2\\F103.COM"});
    return out;
  }

  // The single calls of `ops`, in order; the answer of the first that stopped.
  std::uint16_t singleCalls(const std::vector<ChangeOperation>& ops, std::uint16_t addCommand) {
    const std::uint8_t emptyMasks[kMaskTableBytes] = {};
    std::vector<std::uint16_t> shown;
    std::uint16_t answer = 0;
    for (const ChangeOperation& op : ops) {
      messages.clear();
      answer = op.add ? changeEngineEntry(addCommand, kControl, op.path.c_str(), emptyMasks)
                      : flag(op.path.c_str(), op.flags);
      shown.insert(shown.end(), messages.begin(), messages.end());
      if (answer != 0) break;
    }
    messages = shown;
    return answer;
  }
  std::uint16_t oneCall(const std::vector<ChangeOperation>& ops, std::uint16_t addCommand) {
    ChangeOperationList list;
    list.addCommand = addCommand;
    list.operations = ops.data();
    list.count = ops.size();
    messages.clear();
    return changeEngineEntry(kChangeOperationList, kControl, "", &list);
  }

  void putControl(const Bytes& bytes) {
    std::ofstream(controlHost(), std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  bool controlExists() const { return std::filesystem::exists(controlHost()); }

  static constexpr int kFiles = 450;
};

TEST_F(OperationListTest, OneCallWritesTheFileTheSingleCallsWriteInListOrder) {
  const std::vector<ChangeOperation> ops = mixed();
  ASSERT_GT(ops.size(), 200u);
  const Bytes recorded = readHost(controlHost());
  for (const std::uint16_t addCommand : {std::uint16_t{kChangeAdd}, std::uint16_t{kChangeAddWithValues}}) {
    SCOPED_TRACE(addCommand);
    putControl(recorded);
    ASSERT_EQ(singleCalls(ops, addCommand), 0);
    const Bytes single = readHost(controlHost());
    putControl(recorded);
    ASSERT_EQ(oneCall(ops, addCommand), 0);
    EXPECT_EQ(messages, std::vector<std::uint16_t>{});
    EXPECT_TRUE(readHost(controlHost()) == single);
    EXPECT_NE(single, recorded);
    // Every flag update matches its one record, but the one of a path never recorded.
    const auto flagUpdates = std::count_if(ops.begin(), ops.end(), [](const ChangeOperation& op) { return !op.add; });
    EXPECT_EQ(changeEngineLastRun().recordsFlagged, static_cast<std::uint32_t>(flagUpdates - 1));
  }
  // Without a control file the first add makes it, and a flag update
  // before it fails as its single call does.
  std::filesystem::remove(controlHost());
  std::vector<ChangeOperation> fresh(ops.begin(), ops.begin() + 40);
  fresh.insert(fresh.begin(), ChangeOperation{true, 0, "C:\\DIR0"});
  ASSERT_EQ(singleCalls(fresh, kChangeAdd), 0);
  const Bytes single = readHost(controlHost());
  std::filesystem::remove(controlHost());
  ASSERT_EQ(oneCall(fresh, kChangeAdd), 0);
  EXPECT_TRUE(readHost(controlHost()) == single);
  std::filesystem::remove(controlHost());
  EXPECT_EQ(oneCall({{false, kFlagsGone, dosName(1)}, {true, 0, "C:\\DIR0"}}, kChangeAdd), kEngineStopped);
  EXPECT_EQ(messages, std::vector<std::uint16_t>{kDosErrorMessageBase + kDosErrFileNotFound});
  EXPECT_FALSE(controlExists());
}

TEST_F(OperationListTest, AnErrorKeepsWhatTheOperationsBeforeItMade) {
  std::vector<ChangeOperation> ops = mixed();
  const Bytes recorded = readHost(controlHost());
  // A start directory that is not there stops its add with 3003; a path
  // longer than DOS allows stops its flag update.
  for (const ChangeOperation& failing :
       {ChangeOperation{true, 0, "C:\\NOPE"}, ChangeOperation{false, kFlagsGone, "C:\\" + std::string(200, 'A')}}) {
    for (const std::size_t at : {std::size_t{0}, std::size_t{1}, ops.size() / 2, ops.size()}) {
      SCOPED_TRACE(failing.path.substr(0, 10) + " at " + std::to_string(at));
      std::vector<ChangeOperation> withError = ops;
      withError.insert(withError.begin() + static_cast<std::ptrdiff_t>(at), failing);
      putControl(recorded);
      ASSERT_EQ(singleCalls(withError, kChangeAdd), kEngineStopped);
      const std::vector<std::uint16_t> singleMessages = messages;
      const Bytes single = readHost(controlHost());
      putControl(recorded);
      EXPECT_EQ(oneCall(withError, kChangeAdd), kEngineStopped);
      EXPECT_EQ(messages, singleMessages);
      EXPECT_TRUE(readHost(controlHost()) == single);
      if (at == 0) {
        EXPECT_TRUE(single == recorded);
      }
    }
  }
  EXPECT_TRUE(std::filesystem::is_empty(host("CTL")) || std::filesystem::exists(controlHost()));
}

TEST_F(OperationListTest, ACancelKeepsTheStateAfterTheFinishedOperations) {
  std::vector<ChangeOperation> ops = mixed();
  ops.resize(24);
  const Bytes recorded = readHost(controlHost());
  // The states after each prefix of the list, written by the single calls.
  std::vector<Bytes> states{recorded};
  for (std::size_t n = 1; n <= ops.size(); ++n) {
    putControl(recorded);
    ASSERT_EQ(singleCalls({ops.begin(), ops.begin() + static_cast<std::ptrdiff_t>(n)}, kChangeAdd), 0);
    states.push_back(readHost(controlHost()));
  }
  putControl(recorded);
  progressCalls = 0;
  ASSERT_EQ(oneCall(ops, kChangeAdd), 0);
  const int points = progressCalls;
  std::size_t previous = 0;
  for (const int stop : {1, points / 4, points / 2, points - 2}) {
    SCOPED_TRACE(stop);
    putControl(recorded);
    progressCalls = 0;
    stopAfter = stop;
    EXPECT_EQ(oneCall(ops, kChangeAdd), kEngineStopped);
    stopAfter = -1;
    const Bytes kept = readHost(controlHost());
    EXPECT_EQ(messages, std::vector<std::uint16_t>{});
    const auto found = std::find(states.begin(), states.end() - 1, kept);
    ASSERT_NE(found, states.end() - 1) << "not the state after the operations before the stop";
    const auto finished = static_cast<std::size_t>(found - states.begin());
    EXPECT_GE(finished, previous);  // a later stop has finished no fewer
    previous = finished;
    std::vector<std::string> leftovers;
    for (const auto& entry : std::filesystem::directory_iterator(host("CTL")))
      leftovers.push_back(entry.path().filename());
    EXPECT_EQ(leftovers, std::vector<std::string>{"TEST.ZEK"});
  }
  EXPECT_GT(previous, 0u);
}

}  // namespace
