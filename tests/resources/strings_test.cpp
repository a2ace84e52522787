// The program's string table against the code that loads it: every number
// the code loads or computes has its text in the form the loader needs; the
// texts of the results lines, which saved protocols and zekwin-cli's lines
// carry, stay as they are.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "change_engine.h"
#include "dirpik.h"
#include "dos.h"
#include "engine_frame.h"
#include "engine_protocol.h"
#include "resources.h"
#include "virus_id_file.h"
#include "zekwin_ids.h"

namespace {

struct NamedString {
  std::string name;
  std::uint16_t id;
};
#define ZEK_NAMED_STRING(name, value) NamedString{#name, name},

// The strings the code loads by name: the window program's list and the
// messages the engines raise.
std::vector<NamedString> namedStrings() {
  std::vector<NamedString> named = {ZEKWIN_STRING_IDS(ZEK_NAMED_STRING)};
  for (const NamedString& engine : {
           NamedString{"kMsgPartitionUnreadable", kMsgPartitionUnreadable},
           NamedString{"kMsgRestoreCopyEmpty", kMsgRestoreCopyEmpty},
           NamedString{"kMsgFalseData", kMsgFalseData},
           NamedString{"kMsgControlFileMismatch", kMsgControlFileMismatch},
           NamedString{"kMessageVirusIdFormat", kMessageVirusIdFormat},
           NamedString{"kMessageVirusIdCannotOpen", kMessageVirusIdCannotOpen},
       })
    named.push_back(engine);
  return named;
}

bool isMessageName(const std::string& name) { return name.rfind("kMsg", 0) == 0 || name.rfind("kMessage", 0) == 0; }

// The message box takes the first character for its icon and the second for
// its buttons, and shows the rest: a text without them loses its first two
// characters.
bool hasMessagePrefix(const std::string& text) {
  return text.size() >= 3 && std::string("S!?I").find(text[0]) != std::string::npos &&
         std::string("123").find(text[1]) != std::string::npos;
}

// The DOS errors the engines show: "DOS error." and the error's own line.
void expectDosErrorMessage(std::uint16_t id, const std::string& what) {
  const std::string* text = zekwinResources().findString(id);
  ASSERT_NE(text, nullptr) << what << ": no message " << id;
  const std::string head = "!1DOS error.\n";
  EXPECT_TRUE(text->rfind(head, 0) == 0) << what << " (" << id << "): \"" << *text << "\"";
  EXPECT_GT(text->size(), head.size()) << what << " (" << id << ") says nothing of the error";
}

// Every string the code loads by name exists. A message (kMsg..., shown
// through the message box) starts with its icon and button characters; a
// text (kString..., shown as it stands in a caption, a busy window or a
// question the code builds) does not, or the user would see them.
TEST(StringTable, EveryStringTheCodeLoadsExistsInItsForm) {
  const ResourceModule& r = zekwinResources();
  for (const NamedString& s : namedStrings()) {
    const std::string* text = r.findString(s.id);
    ASSERT_NE(text, nullptr) << s.name << " (" << s.id << ")";
    if (isMessageName(s.name)) {
      EXPECT_TRUE(hasMessagePrefix(*text)) << s.name << " (" << s.id << "): \"" << *text << "\"";
    } else {
      EXPECT_FALSE(hasMessagePrefix(*text)) << s.name << " (" << s.id << "): \"" << *text << "\"";
    }
  }
}

// An internal error is shown as 200 + its code: "Internal Error.", its kind
// in parentheses, and "Error code" with the code, so that a user can report
// the number the box shows.
TEST(StringTable, InternalErrorsNameTheirKindAndTheirCode) {
  const std::vector<std::string> kinds = {"Program error", "Memory error", "Memory conflict"};
  for (int code = 1; code <= 21; ++code) {
    const std::uint16_t id = static_cast<std::uint16_t>(200 + code);
    const std::string* text = zekwinResources().findString(id);
    ASSERT_NE(text, nullptr) << "internal error " << code;
    bool matched = false;
    for (const std::string& kind : kinds) {
      std::string expected = "S1Internal Error.\n(";
      expected += kind;
      expected += ")\nError code ";
      expected += std::to_string(code);
      expected += '.';
      matched = matched || *text == expected;
    }
    EXPECT_TRUE(matched) << "string " << id << ": \"" << *text << "\"";
  }
}

// The engines show a failed DOS call as 3000 + its error code and a failed
// sector read or write as 3019 + its device error code: every code the DOS
// layer answers with has its message (a number without one shows nothing,
// so the user would never learn why the run stopped), and every message of
// those blocks reads as a DOS error.
TEST(StringTable, EveryErrorTheDosLayerAnswersWithHasItsMessage) {
  struct Code {
    const char* name;
    std::uint16_t value;
  };
  const Code dosErrors[] = {
      {"kDosErrInvalidFunction", kDosErrInvalidFunction},
      {"kDosErrFileNotFound", kDosErrFileNotFound},
      {"kDosErrPathNotFound", kDosErrPathNotFound},
      {"kDosErrTooManyOpenFiles", kDosErrTooManyOpenFiles},
      {"kDosErrAccessDenied", kDosErrAccessDenied},
      {"kDosErrInvalidHandle", kDosErrInvalidHandle},
      {"kDosErrInvalidAccess", kDosErrInvalidAccess},
      {"kDosErrInvalidDrive", kDosErrInvalidDrive},
      {"kDosErrCurrentDirectory", kDosErrCurrentDirectory},
      {"kDosErrNotSameDevice", kDosErrNotSameDevice},
      {"kDosErrNoMoreFiles", kDosErrNoMoreFiles},
      {"kDosErrWriteProtect", kDosErrWriteProtect},
      {"kDosErrNotReady", kDosErrNotReady},
      {"kDosErrSectorNotFound", kDosErrSectorNotFound},
      {"kDosErrWriteFault", kDosErrWriteFault},
      {"kDosErrReadFault", kDosErrReadFault},
      {"kDosErrFileExists", kDosErrFileExists},
  };
  for (const Code& c : dosErrors)
    expectDosErrorMessage(static_cast<std::uint16_t>(kDosErrorMessageBase + c.value), c.name);
  // INT 25h and 26h answer device codes 0 to 12.
  for (std::uint16_t device = 0; device <= kDevErrGeneral; ++device) {
    expectDosErrorMessage(static_cast<std::uint16_t>(kDeviceErrorMessageBase + device),
                          "device error " + std::to_string(device));
  }
  for (const auto& [id, text] : zekwinResources().strings) {
    if (id > kDosErrorMessageBase && id < kDosErrorMessageBase + 100) {
      expectDosErrorMessage(id, "the DOS errors' block");
    }
  }
}

// The texts of the results lines: saved protocols and zekwin-cli's lines
// carry them, and users and scripts read them.
TEST(StringTable, ResultsLineTextsStayAsProtocolsCarryThem) {
  EXPECT_EQ(zekwinString(kReportFileMissing), "File missing!");
  EXPECT_EQ(zekwinString(kReportExcluded), "Excluded");
  EXPECT_EQ(zekwinString(kReportDirectoryMissing), "Directory missing!");
  EXPECT_EQ(zekwinString(kReportNewFile), "New file.");
  EXPECT_EQ(zekwinString(kReportNewDirectory), "New directory.");
  // A changed entry: kReportChanged + its change bits.
  for (int bits = 1; bits < 32; ++bits) {
    const bool size = bits & kChangeSize, date = bits & kChangeDate, time = bits & kChangeTime,
               attribute = bits & kChangeAttribute, sum = bits & kChangeCheckValue;
    std::string expected;
    if (time) {
      expected = (date && !size && !sum)    ? "New time entry."
                 : (!date && !size && !sum) ? "New time."
                                            : "Normal changes.";
    } else if (date) {
      expected = size ? "Time unchanged!" : "New date!";
    } else if (size || sum) {
      expected = "Virus!?";
    } else {
      expected = attribute ? "Attribute changed." : "";
    }
    EXPECT_EQ(zekwinString(static_cast<std::uint16_t>(kReportChanged + bits)), expected)
        << "code " << kReportChanged + bits;
  }
}

// Everything the message box shows (the named messages, the internal
// errors, the DOS and device errors) carries its prefix; no string is
// longer than the 255 characters that LoadString gives the box.
TEST(StringTable, MessagesCarryAValidPrefixAndFitTheBox) {
  std::vector<std::uint16_t> messages;
  for (const NamedString& s : namedStrings()) {
    if (isMessageName(s.name)) messages.push_back(s.id);
  }
  for (const auto& [id, text] : zekwinResources().strings) {
    EXPECT_LE(text.size(), 255u) << "string " << id;
    if ((id > 200 && id <= 221) || (id > kDosErrorMessageBase && id < kDosErrorMessageBase + 100))
      messages.push_back(id);
  }
  for (std::uint16_t id : messages) {
    const std::string text = zekwinString(id);
    EXPECT_TRUE(hasMessagePrefix(text)) << "string " << id << ": \"" << text << "\"";
  }
}

// The results window's questions are built by formatting the entry's name
// into the text: exactly one %s, and no other directive that would read an
// argument the code does not pass.
TEST(StringTable, QuestionsTakeTheOneNameTheCodePasses) {
  int questions = 0;
  for (const NamedString& s : namedStrings()) {
    const std::string text = zekwinString(s.id);
    const bool question = s.name.size() > 8 && s.name.compare(s.name.size() - 8, 8, "Question") == 0;
    int directives = 0, names = 0;
    for (std::size_t at = text.find('%'); at != std::string::npos; at = text.find('%', at + 2)) {
      ++directives;
      if (at + 1 < text.size() && text[at + 1] == 's') ++names;
    }
    if (question) {
      ++questions;
      EXPECT_EQ(names, 1) << s.name << ": \"" << text << "\"";
      EXPECT_EQ(directives, 1) << s.name << ": \"" << text << "\"";
    } else {
      EXPECT_EQ(directives, 0) << s.name << " is shown as it stands: \"" << text << "\"";
    }
  }
  EXPECT_GT(questions, 0);
}

TEST(StringTable, TextsFitTheBuffersTheyAreLoadedInto) {
  struct Limit {
    std::uint16_t id;
    std::size_t bufferBytes;  // the terminator included
  };
  const FileSelectBlock block{};
  const std::size_t busyText = 40, heading = 64, menuLabel = 64, questionFormat = 128;
  const Limit limits[] = {
      {kStringBusyDeleting, busyText},
      {kStringBusyCannotDisplay, busyText},
      {kStringBusyCannotCheck, busyText},
      {kStringBusyCheckingFiles, busyText},
      {kStringBusySearchingDisk, busyText},
      {kStringBusyUpdatingControlFile, busyText},
      {kStringBusySaving, busyText},
      {kStringBusyPrinting, busyText},
      {kStringBusyLoadVirusIds, busyText},
      {kStringBusySearch, busyText},
      {kStringBusyUpdate, busyText},
      {kStringBusyCheck, busyText},
      {kStringBusyExtensions, busyText},
      {kStringHeadingChanged, heading},
      {kStringHeadingInfected, heading},
      {kStringHeadingAllViruses, heading},
      {kStringControlFileMenu, menuLabel},
      {kStringVirusIdFileMenu, menuLabel},
      {kStringDeleteFileQuestion, questionFormat},
      {kStringUpdateFileQuestion, questionFormat},
      {kStringUpdateDirectoryQuestion, questionFormat},
      {kStringRestoreQuestion, questionFormat},
      {kStringReplaceFileQuestion, questionFormat},
      // Into Dirpik's parameter block.
      {kStringSelectDirectory, sizeof block.title},
      {kStringSelectControlFile, sizeof block.title},
      {kStringSelectVirusIdFile, sizeof block.title},
      {kStringSaveFile, sizeof block.title},
      {kStringSearchWhichDrive, sizeof block.title},
      {kStringOk, sizeof block.buttonText},
      {kStringAddIt, sizeof block.buttonText},
      {kStringProtocolMask, sizeof block.mask},
  };
  for (const Limit& l : limits) {
    const std::string* s = zekwinResources().findString(l.id);
    ASSERT_NE(s, nullptr) << "string " << l.id;
    EXPECT_LT(s->size(), l.bufferBytes) << "string " << l.id << ": \"" << *s << "\"";
  }
}

TEST(StringTable, SystemAreaNamesHaveTheFormTheResultsLinesCut) {
  // A results line puts the drive between "<<" and the name's third
  // character on: <<A:\Boot Sector>>.
  for (std::uint16_t id : {kStringBootSector, kStringPartitionSector, kStringMainMemory}) {
    const std::string s = zekwinString(id);
    ASSERT_GE(s.size(), 5u);
    EXPECT_EQ(s.substr(0, 2), "<<");
    EXPECT_EQ(s.substr(s.size() - 2), ">>");
  }
}

}  // namespace
