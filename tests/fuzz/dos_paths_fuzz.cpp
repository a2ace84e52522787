// Fuzz target of DOS paths: any bytes as the paths of DOS calls. Whatever a
// path holds (dots, doubled or missing backslashes, slashes, wildcards,
// drive letters, bytes of any value), it resolves only to a place inside a
// mapped drive and never through a link to a directory; a file created
// there is found under its DOS path again and goes with a delete; and the
// files of the drives and the directory outside them stay as they were.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "dos.h"
#include "fuzz_support.h"

namespace {

namespace fs = std::filesystem;

struct Setup {
  std::vector<fs::path> roots;               // canonical drive roots
  std::map<std::string, std::string> files;  // host path -> content that must stay
  fs::path outside;
};

std::string contentOf(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

const Setup& setup() {
  static const Setup s = [] {
    DosTestPrefix& p = fuzzPrefix();
    Setup made;
    const std::string d = p.addDrive('D');
    made.outside = fs::path(p.dir()) / "outside";
    fs::create_directories(made.outside);
    std::ofstream(made.outside / "SECRET.TXT") << "outside";
    const auto keep = [&](const std::string& host, const std::string& content) {
      p.writeFile(host, content);
      made.files[host] = content;
    };
    keep(p.hostPath("AUTOEXEC.BAT"), "@ECHO OFF");
    keep(p.hostPath("DOS/FORMAT.COM"), "format");
    keep(d + "/readme.txt", "lower case");
    keep(d + "/Long File Name.document", "long");
    keep(d + "/SUB/DEEP/X.EXE", "deep");
    std::error_code ec;
    fs::create_directory_symlink(made.outside, fs::path(d) / "LINKDIR", ec);
    fs::create_directory_symlink(made.outside, fs::path(d) / "SUB" / "UP", ec);
    for (const std::string& root : {p.driveC(), d}) made.roots.push_back(fs::canonical(root));
    return made;
  }();
  return s;
}

// True when `path` is `root` or lies below it.
bool within(const fs::path& path, const fs::path& root) {
  const fs::path rel = path.lexically_relative(root);
  return !rel.empty() && *rel.begin() != "..";
}

// The place a host path names lies in a drive: a drive's root, or an entry
// of a directory inside one (its last link left as it is, since a link to a
// file counts as that file).
bool insideDrive(const std::string& host) {
  std::error_code ec;
  const fs::path whole = fs::weakly_canonical(fs::path(host), ec);
  const fs::path parent = fs::weakly_canonical(fs::path(host).parent_path(), ec);
  if (ec) return false;
  for (const fs::path& root : setup().roots)
    if (whole == root || within(parent, root)) return true;
  return false;
}

void checkResolved(const std::string& dosPath) {
  std::string host;
  if (dosDosToHostPath(dosPath, host))
    require(insideDrive(host), "a DOS path resolves outside every drive, or through a link to a directory");
}

void checkKept() {
  for (const auto& [host, content] : setup().files) require(contentOf(host) == content, "a file of a drive changed");
  std::size_t count = 0;
  for (const auto& entry : fs::directory_iterator(setup().outside)) {
    ++count;
    require(entry.path().filename() == "SECRET.TXT", "a file appeared outside the drives");
  }
  require(count == 1 && contentOf(setup().outside / "SECRET.TXT") == "outside", "the directory outside changed");
  for (const auto& entry : fs::directory_iterator(fuzzPrefix().dir())) {
    const std::string name = entry.path().filename().string();
    require(name == "drive_c" || name == "drive_d" || name == "dosdevices" || name == "outside",
            "a file appeared in the prefix beside the drives");
  }
}

// Creates a new file under `path` when nothing is there, and finds it again.
void checkCreate(const std::string& path, const std::string& renameTo) {
  if (dosGetAttributes(path.c_str())) return;  // something is there: leave it
  const DosResult made = dosCreate(path.c_str(), 0);
  if (!made) return;
  dosClose(made.value);
  std::string host;
  require(dosDosToHostPath(path, host) && insideDrive(host), "a created file lies outside every drive");
  require(fs::is_regular_file(host), "a created file is not where its DOS path says");
  std::string current = path;
  if (!dosGetAttributes(renameTo.c_str()) && dosRename(path.c_str(), renameTo.c_str())) {
    current = renameTo;
    require(dosDosToHostPath(renameTo, host) && insideDrive(host), "a renamed file lies outside every drive");
  }
  require(static_cast<bool>(dosDelete(current.c_str())), "a created file cannot be deleted");
}

}  // namespace

extern "C" void zekFuzzSeeds(std::vector<std::vector<std::uint8_t>>& seeds) {
  const auto add = [&](const std::string& path, const std::string& renameTo) {
    const std::string both = path + '\0' + renameTo;
    seeds.emplace_back(both.begin(), both.end());
  };
  add("C:\\NEW.TXT", "D:\\SUB\\MOVED.TXT");
  add("D:\\..\\..\\outside\\NEW.TXT", "C:\\..\\X");
  add("D:\\LINKDIR\\SECRET.TXT", "D:\\SUB\\UP\\NEW");
  add("d:/sub/deep/../../NEW.TXT", "D:SUB\\\\DEEP\\.\\N.TXT");
  add("D:\\LON~1.DOC", "D:\\README.TXT\\..\\A");
  add("\\DOS\\..\\..\\..\\ESCAPE", "C:\\*.*");
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  setup();
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const std::size_t cut = bytes.find('\0');
  const std::string first(bytes.substr(0, std::min<std::size_t>(cut, 200)));
  const std::string second(cut == std::string_view::npos ? std::string() : std::string(bytes.substr(cut + 1, 200)));
  const std::string secondPath = second.substr(0, second.find('\0'));

  checkResolved(first);
  checkResolved(secondPath);
  const DosResult opened = dosOpen(first.c_str(), kDosOpenRead);
  if (opened) dosClose(opened.value);
  if (dosChangeDirectory(first.c_str())) {
    dosChangeDirectory("C:\\");
    dosChangeDirectory("D:\\");
  }
  checkCreate(first, secondPath);
  require(dosOpenHandleCount() == 0, "a file stayed open");
  checkKept();
  return 0;
}
