// The library as a file: exactly its five exports, none of the layers'
// functions of its own, and the program needing it at load time.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <set>
#include <sstream>
#include <string>

namespace {

std::string run(const std::string& command) {
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
  if (!pipe) return {};
  std::string out;
  char buffer[512];
  while (std::fgets(buffer, sizeof buffer, pipe.get()) != nullptr) out += buffer;
  return out;
}

std::set<std::string> names(const std::string& listing) {
  std::set<std::string> out;
  std::istringstream lines(listing);
  std::string line;
  while (std::getline(lines, line)) {
    const std::size_t space = line.find_last_of(' ');
    if (space != std::string::npos) out.insert(line.substr(space + 1));
  }
  return out;
}

TEST(DirpikLibrary, ExportsExactlyItsFiveNames) {
  const std::set<std::string> defined = names(run("nm -D --defined-only '" DIRPIK_LIBRARY "'"));
  EXPECT_EQ(defined, (std::set<std::string>{"FILESELECT", "MAKEPATH", "SPLITPATH", "WEP", "WNDPROC"}));
}

TEST(DirpikLibrary, TakesTheLayersFromThePlatformLibrary) {
  // The window layer, DOS and KERNEL are the program's, not copies.
  const std::string dynamic = run("readelf -d '" DIRPIK_LIBRARY "'");
  EXPECT_NE(dynamic.find("Shared library: [libzekplatform.so]"), std::string::npos) << dynamic;
  // A copy with hidden names would not show in the dynamic symbols.
  const std::string defined = run("nm -C --defined-only '" DIRPIK_LIBRARY "'");
  ASSERT_NE(defined.find("FILESELECT"), std::string::npos);  // the table is there to read
  for (const char* name : {"DialogBoxParam", "DlgDirList", "LocalAlloc", "dosGetCurrentDirectory"})
    EXPECT_EQ(defined.find(name), std::string::npos) << name;
  const std::set<std::string> undefined = names(run("nm -D --undefined-only '" DIRPIK_LIBRARY "'"));
  for (const char* name : {"DialogBoxParam", "DlgDirList", "SetProp", "LocalAlloc", "dosGetCurrentDirectory"}) {
    bool found = false;
    for (const std::string& symbol : undefined) found = found || symbol.find(name) != std::string::npos;
    EXPECT_TRUE(found) << name;
  }
}

#ifdef ZEKWIN_BINARY
TEST(DirpikLibrary, TheProgramNeedsItAtLoadTime) {
  const std::string dynamic = run("readelf -d '" ZEKWIN_BINARY "'");
  EXPECT_NE(dynamic.find("Shared library: [libdirpik.so]"), std::string::npos) << dynamic;
  EXPECT_NE(dynamic.find("BIND_NOW"), std::string::npos) << dynamic;
}
#endif

}  // namespace
