// Fuzz target of Dirpik's path routines: any bytes as the path that
// SPLITPATH splits and as the directory and name that MAKEPATH joins. The
// routines write only inside the fields they are given (a guard after each
// stays untouched), every result is zero-terminated, a split that fits is
// joined back to the same path, and a join that fits holds both parts.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "dirpik.h"
#include "fuzz_seed_dir.h"

namespace {

constexpr char kGuard = '\x5A';

void require(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" void zekFuzzSeeds(std::vector<std::vector<std::uint8_t>>& seeds) {
  for (const char* seed : {"C:\\DOS\\X.TXT", "C:X", "X.TXT", "C:\\DOS\\", "A:", "\\\\:", "C:\\ABCDEFGHIJKLM.TXT"}) {
    seeds.emplace_back(seed, seed + std::strlen(seed));
  }
  seeds.emplace_back(300, static_cast<std::uint8_t>('\\'));
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The input up to its first zero byte is the path; the rest, split at the
  // next zero, is a directory and a name for MAKEPATH.
  const std::string all(reinterpret_cast<const char*>(data), size);
  const std::string path = all.substr(0, all.find('\0'));
  std::string rest = path.size() < all.size() ? all.substr(path.size() + 1) : std::string();
  const std::string directory = rest.substr(0, rest.find('\0'));
  const std::string name = directory.size() < rest.size() ? rest.substr(directory.size() + 1) : std::string();
  const std::string nameText = name.substr(0, name.find('\0'));

  struct {
    char directory[kDirpikPathBytes];
    char guard1[8];
    char name[kDirpikNameBytes];
    char guard2[8];
  } split;
  std::memset(&split, kGuard, sizeof split);
  SPLITPATH(path.c_str(), split.directory, split.name);
  for (const char g : split.guard1) require(g == kGuard);
  for (const char g : split.guard2) require(g == kGuard);
  const std::size_t dirLength = strnlen(split.directory, sizeof split.directory);
  const std::size_t nameLength = strnlen(split.name, sizeof split.name);
  require(dirLength < sizeof split.directory);
  require(nameLength + 1 < sizeof split.name && split.name[nameLength + 1] == '\0');
  if (dirLength + nameLength == path.size() && path.size() < kDirpikPathBytes) {
    char joined[kDirpikPathBytes];
    MAKEPATH(joined, split.directory, split.name);
    // A directory that ends in a separator (or none) comes back as it was.
    if (dirLength == 0 || split.directory[dirLength - 1] == '\\' || split.directory[dirLength - 1] == ':')
      require(path == joined);
  }

  struct {
    char destination[kDirpikPathBytes];
    char guard[8];
  } made;
  std::memset(&made, kGuard, sizeof made);
  char* end = MAKEPATH(made.destination, directory.c_str(), nameText.c_str());
  for (const char g : made.guard) require(g == kGuard);
  require(end >= made.destination && end < made.destination + kDirpikPathBytes && *end == '\0');
  const std::string result(made.destination);
  require(result.empty() || (result.rfind(directory, 0) == 0 &&
                             result.compare(result.size() - nameText.size(), nameText.size(), nameText) == 0));
  return 0;
}
