// Fuzz target of the DOS names of host file names: any bytes, cut at '/'
// and NUL, as the names of one directory. Every name gets one DOS name in
// upper-case 8.3 form, no two the same, whatever the order of the names; a
// name that is a DOS name already keeps it, one that is so but for its case
// gets its upper case unless another name holds that. The same names as
// files of a drive: a search lists exactly those DOS names, and each opens
// the file it stands for.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "ansi.h"
#include "dos.h"
#include "dos_names.h"
#include "fuzz_support.h"

namespace {

std::vector<std::string> namesOf(std::string_view data) {
  std::set<std::string> unique;
  std::size_t pos = 0;
  while (pos <= data.size() && unique.size() < 24) {
    std::size_t end = data.find_first_of(std::string_view("/\0", 2), pos);
    if (end == std::string_view::npos) end = data.size();
    const std::string name(data.substr(pos, std::min<std::size_t>(end - pos, 200)));
    if (!name.empty() && name != "." && name != "..") unique.insert(name);
    pos = end + 1;
  }
  return {unique.begin(), unique.end()};
}

void checkMapping(const std::vector<std::string>& names, std::uint32_t h) {
  const std::vector<std::string> mapped = dosMapNames(names);
  require(mapped.size() == names.size(), "a name has no DOS name");
  std::set<std::string> seen;
  for (std::size_t i = 0; i < names.size(); ++i) {
    require(dosIsUpperShortName(mapped[i]), "a DOS name is no upper-case 8.3 name");
    require(seen.insert(mapped[i]).second, "two names have the same DOS name");
  }
  for (std::size_t i = 0; i < names.size(); ++i) {
    std::string ansi;
    if (!utf8ToAnsi(names[i], ansi) || !dosIsShortNameForm(ansi)) continue;
    const std::string upper = AnsiUpper(ansi);
    if (upper == ansi)
      require(mapped[i] == ansi, "a DOS name did not keep itself");
    else
      require(mapped[i] == upper || seen.count(upper) != 0, "a name lost its upper case to no other name");
  }
  // Another order of the same names: the same DOS names.
  std::vector<std::string> shuffled = names;
  std::reverse(shuffled.begin(), shuffled.end());
  if (!shuffled.empty()) std::rotate(shuffled.begin(), shuffled.begin() + h % shuffled.size(), shuffled.end());
  const std::vector<std::string> again = dosMapNames(shuffled);
  for (std::size_t i = 0; i < shuffled.size(); ++i) {
    const std::size_t at = static_cast<std::size_t>(std::find(names.begin(), names.end(), shuffled[i]) - names.begin());
    require(again[i] == mapped[at], "the DOS names depend on the order of the names");
  }
  for (std::uint32_t attempt : {0u, 1u, h % 1000u, h}) {
    const std::string alias = dosAliasName(names.empty() ? std::string("x") : names[h % names.size()], attempt);
    require(dosIsUpperShortName(alias) && alias.find('~') != std::string::npos, "an alias is no 8.3 name");
  }
}

// The names as files of D:\T, each holding its own name.
void checkDrive(const std::vector<std::string>& names) {
  static const std::string driveD = fuzzPrefix().addDrive('D');
  const std::filesystem::path dir = std::filesystem::path(driveD) / "T";
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
  std::filesystem::create_directory(dir, ec);
  std::vector<std::string> written;
  for (const std::string& name : names) {
    fuzzPrefix().writeFile((dir / name).string(), name);
    if (std::filesystem::is_regular_file(dir / name, ec)) written.push_back(name);
  }
  const std::vector<std::string> mapped = dosMapNames(written);

  std::uint8_t record[kDosFindRecordSize] = {};
  dosSetDta(record);
  std::vector<std::string> found;
  for (DosResult r = dosFindFirst("D:\\T\\*.*", kDosAttrHidden | kDosAttrSystem | kDosAttrReadOnly); r;
       r = dosFindNext()) {
    require(found.size() <= written.size(), "a search lists more files than there are");
    found.emplace_back(reinterpret_cast<const char*>(record + kDosFindName));
  }
  dosSetDta(nullptr);
  std::vector<std::string> expected = mapped;
  std::sort(expected.begin(), expected.end());
  std::sort(found.begin(), found.end());
  require(found == expected, "a search lists other names than the host files have");

  for (std::size_t i = 0; i < written.size(); ++i) {
    const std::string path = "D:\\T\\" + mapped[i];
    const DosResult opened = dosOpen(path.c_str(), kDosOpenRead);
    require(static_cast<bool>(opened), "a listed file does not open");
    char content[256] = {};
    const DosResult read = dosRead(opened.value, content, sizeof content);
    dosClose(opened.value);
    require(read && std::string_view(content, read.value) == written[i], "a DOS name opens another file");
  }
  require(dosOpenHandleCount() == 0, "a file stayed open");
}

}  // namespace

extern "C" void zekFuzzSeeds(std::vector<std::vector<std::uint8_t>>& seeds) {
  const auto add = [&](std::string_view s) { seeds.emplace_back(s.begin(), s.end()); };
  add("readme.txt/README.TXT/Readme.Txt/longfilename.txt/longfilename.txt.bak/a b.c/.hidden/x.y.z");
  add("\xC3\xA4rger.doc/\xC3\x84RGER.DOC/\xE2\x82\xAC.txt/\xFF\xFE bad utf8/\xC2\xA0nbsp/~1/~/LON~SRL8.TXT");
  add("AUTOEXEC.BAT/CONFIG.SYS/COMMAND.COM/IO.SYS/12345678.123/123456789.1234/.../ ./trailing dot.");
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const std::vector<std::string> names = namesOf(bytes);
  checkMapping(names, fuzzHash(bytes));
  checkDrive(names);
  return 0;
}
