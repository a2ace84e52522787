/*
 * Passes each of the 256 byte values once through iconv in both directions and keeps the answers
 * in a FatCodePage. The string conversions afterwards are plain table lookups that need no iconv
 * handle and cannot fail inside the C library. A caller gets its table from fatLoadCodePage or
 * shares the one that fatDefaultCodePage keeps.
 */
#include "fat_codepage.h"

#include <iconv.h>

#include <memory>

namespace {

struct IconvCloser {
  void operator()(void* cd) const { iconv_close(static_cast<iconv_t>(cd)); }
};
using IconvHandle = std::unique_ptr<void, IconvCloser>;

IconvHandle openIconv(const std::string& to, const std::string& from) {
  iconv_t cd = iconv_open(to.c_str(), from.c_str());
  // iconv_open reports failure as -1, not null. Turned into an empty handle here, it tests false
  // and never reaches iconv_close.
  if (cd == reinterpret_cast<iconv_t>(-1)) return nullptr;
  return IconvHandle(cd);
}

// Converts one byte; false when the target has no single-byte counterpart.
bool convertByte(void* cd, std::uint8_t in, std::uint8_t& out) {
  iconv(static_cast<iconv_t>(cd), nullptr, nullptr, nullptr, nullptr);  // reset the state
  char src = static_cast<char>(in);
  char dst[8] = {};
  char* inPtr = &src;
  char* outPtr = dst;
  std::size_t inLeft = 1;
  std::size_t outLeft = sizeof dst;
  if (iconv(static_cast<iconv_t>(cd), &inPtr, &inLeft, &outPtr, &outLeft) == static_cast<std::size_t>(-1)) return false;
  // Just one output byte counts as mapped. The buffer has room for more, so a longer result shows
  // up as a length and is refused, not cut.
  if (sizeof dst - outLeft != 1) return false;
  out = static_cast<std::uint8_t>(dst[0]);
  return true;
}

}  // namespace

bool fatLoadCodePage(std::string_view name, FatCodePage& out, std::string* error) {
  const std::string oem(name);
  IconvHandle toWin = openIconv("CP1252", oem);
  IconvHandle toOem = openIconv(oem, "CP1252");
  if (!toWin || !toOem) {
    if (error != nullptr) *error = "The code page " + oem + " is not known.";
    return false;
  }
  FatCodePage cp;
  cp.name = oem;
  for (int b = 0; b < 256; ++b) {
    const auto byte = static_cast<std::uint8_t>(b);
    std::uint8_t w = 0;
    cp.oemMapped[byte] = convertByte(toWin.get(), byte, w);
    // In CP850, 0x80 is a capital C with cedilla, 0xC7 in Windows-1252: toWindows[0x80] becomes
    // 0xC7 and toOem[0xC7] becomes 0x80.
    cp.toWindows[byte] = cp.oemMapped[byte] ? w : static_cast<std::uint8_t>(kFatUnmappedChar);
    std::uint8_t o = 0;
    cp.windowsMapped[byte] = convertByte(toOem.get(), byte, o);
    cp.toOem[byte] = cp.windowsMapped[byte] ? o : 0;
  }
  out = cp;
  return true;
}

const FatCodePage& fatDefaultCodePage() {
  static const FatCodePage cp = [] {
    FatCodePage made;
    if (!fatLoadCodePage(kFatDefaultCodePage, made)) {
      // Without iconv's tables the ASCII half still converts as itself.
      for (int b = 0; b < 128; ++b) {
        made.toWindows[b] = made.toOem[b] = static_cast<std::uint8_t>(b);
        made.oemMapped[b] = made.windowsMapped[b] = true;
      }
      // toOem and windowsMapped stay zero and false for this half, so fatWindowsToOem refuses such
      // bytes.
      for (int b = 128; b < 256; ++b) made.toWindows[b] = static_cast<std::uint8_t>(kFatUnmappedChar);
    }
    return made;
  }();
  return cp;
}

std::string fatOemToWindows(const FatCodePage& cp, std::string_view oem) {
  std::string out;
  out.reserve(oem.size());
  for (char c : oem) out.push_back(static_cast<char>(cp.toWindows[static_cast<std::uint8_t>(c)]));
  return out;
}

bool fatWindowsToOem(const FatCodePage& cp, std::string_view windows, std::string& oem) {
  std::string out;
  out.reserve(windows.size());
  for (char c : windows) {
    const auto byte = static_cast<std::uint8_t>(c);
    if (!cp.windowsMapped[byte]) return false;
    out.push_back(static_cast<char>(cp.toOem[byte]));
  }
  // Assigned only once every byte has converted; on false the caller's string is unchanged.
  oem = out;
  return true;
}
