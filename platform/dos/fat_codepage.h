// The OEM code page of the names on a FAT volume, and its conversion to and
// from the Windows character set (Windows-1252) that the rest of the program
// speaks. The tables come from the C library's iconv.
//
// An OEM byte without a Windows counterpart (the box-drawing characters of
// code page 850, for example) shows as "_" in the Windows name, so the entry
// is still listed and opened; a Windows byte without an OEM counterpart
// (such as the euro sign) cannot be written into a name on the volume.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

constexpr char kFatUnmappedChar = '_';

struct FatCodePage {
  std::string name;                           // iconv name, "CP850"
  std::array<std::uint8_t, 256> toWindows{};  // OEM byte -> Windows byte
  std::array<std::uint8_t, 256> toOem{};      // Windows byte -> OEM byte
  std::array<bool, 256> oemMapped{};          // OEM byte has a Windows counterpart
  std::array<bool, 256> windowsMapped{};      // Windows byte has an OEM counterpart
};

// The code page used when nothing else is set.
constexpr const char* kFatDefaultCodePage = "CP850";

// Builds the tables of an iconv code page name ("CP850", "CP437", ...).
// False with a message when iconv does not know it.
bool fatLoadCodePage(std::string_view name, FatCodePage& out, std::string* error = nullptr);
// Code page 850, built once.
const FatCodePage& fatDefaultCodePage();

// OEM bytes to Windows-1252 (unmapped bytes become kFatUnmappedChar).
std::string fatOemToWindows(const FatCodePage& cp, std::string_view oem);
// Windows-1252 to OEM bytes; false when a byte has no OEM counterpart.
bool fatWindowsToOem(const FatCodePage& cp, std::string_view windows, std::string& oem);
