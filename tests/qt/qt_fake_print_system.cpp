// A print system of two printers for the printer tests, in place of the
// CUPS server's: the test program defines (and exports) the four CUPS client
// calls through which Qt's print support learns the printers, so that Qt's
// CUPS plugin, loaded into the program, takes these instead of asking a
// server. "Office" is the system's default printer, "Lab-Laser" the other.
// The rest of the client library (the PPD parser among it) is the real one.
#include "qt_fake_print_system.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// The client library's records (cups/cups.h), whose layout has not changed
// since CUPS 1.1.
struct CupsOption {
  char* name;
  char* value;
};
struct CupsDest {
  char* name;
  char* instance;
  int isDefault;
  int numOptions;
  CupsOption* options;
};

constexpr const char* kPrinters[] = {"Office", "Lab-Laser"};

void fill(CupsDest& dest, const char* name) {
  dest.name = strdup(name);
  dest.instance = nullptr;
  dest.isDefault = std::strcmp(name, kFakeDefaultPrinter) == 0 ? 1 : 0;
  dest.numOptions = 0;
  dest.options = nullptr;
}

// A small PPD that the real parser takes: one page size.
constexpr const char* kPpd =
    "*PPD-Adobe: \"4.3\"\n*FormatVersion: \"4.3\"\n*FileVersion: \"1.0\"\n*LanguageVersion: English\n"
    "*LanguageEncoding: ISOLatin1\n*PCFileName: \"FAKE.PPD\"\n*Manufacturer: \"Test\"\n*Product: \"(Fake)\"\n"
    "*ModelName: \"Fake\"\n*ShortNickName: \"Fake\"\n*NickName: \"Fake\"\n*PSVersion: \"(3010.000) 0\"\n"
    "*ColorDevice: False\n*DefaultColorSpace: Gray\n*FileSystem: False\n*Throughput: \"1\"\n"
    "*LandscapeOrientation: Plus90\n*TTRasterizer: Type42\n"
    "*OpenUI *PageSize/Media Size: PickOne\n*OrderDependency: 10 AnySetup *PageSize\n*DefaultPageSize: A4\n"
    "*PageSize A4/A4: \"<</PageSize[595 842]/ImagingBBox null>>setpagedevice\"\n*CloseUI: *PageSize\n"
    "*OpenUI *PageRegion: PickOne\n*OrderDependency: 10 AnySetup *PageRegion\n*DefaultPageRegion: A4\n"
    "*PageRegion A4/A4: \"<</PageSize[595 842]/ImagingBBox null>>setpagedevice\"\n*CloseUI: *PageRegion\n"
    "*DefaultImageableArea: A4\n*ImageableArea A4/A4: \"18 18 577 824\"\n"
    "*DefaultPaperDimension: A4\n*PaperDimension A4/A4: \"595 842\"\n";

}  // namespace

extern "C" {

__attribute__((visibility("default"))) int cupsGetDests(CupsDest** dests) {
  constexpr int count = sizeof kPrinters / sizeof kPrinters[0];
  *dests = static_cast<CupsDest*>(std::calloc(count, sizeof(CupsDest)));
  for (int i = 0; i < count; ++i) fill((*dests)[i], kPrinters[i]);
  return count;
}

__attribute__((visibility("default"))) CupsDest* cupsGetNamedDest(void*, const char* name, const char* instance) {
  if (instance != nullptr) return nullptr;
  if (name == nullptr) name = kFakeDefaultPrinter;
  for (const char* printer : kPrinters) {
    if (std::strcmp(printer, name) != 0) continue;
    auto* dest = static_cast<CupsDest*>(std::calloc(1, sizeof(CupsDest)));
    fill(*dest, printer);
    return dest;
  }
  return nullptr;
}

__attribute__((visibility("default"))) void cupsFreeDests(int count, CupsDest* dests) {
  for (int i = 0; i < count; ++i) {
    std::free(dests[i].name);
    std::free(dests[i].instance);
  }
  std::free(dests);
}

// The caller removes the file.
__attribute__((visibility("default"))) const char* cupsGetPPD(const char* name) {
  static char path[64];
  bool known = false;
  for (const char* printer : kPrinters) known = known || (name != nullptr && std::strcmp(printer, name) == 0);
  if (!known) return nullptr;
  std::snprintf(path, sizeof path, "/tmp/zek-fake-ppd-XXXXXX");
  const int fd = mkstemp(path);
  if (fd < 0) return nullptr;
  const std::size_t length = std::strlen(kPpd);
  const bool written = write(fd, kPpd, length) == static_cast<ssize_t>(length);
  close(fd);
  if (!written) {
    unlink(path);
    return nullptr;
  }
  return path;
}

}  // extern "C"
