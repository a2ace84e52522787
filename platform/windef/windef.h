// The basic types of the Windows 3.0 interface as this layer gives them.
// Handles are 16-bit values (0 = none); LPARAM and LRESULT are wide enough
// for a pointer on this host, so the messages that carry pointers work.
#pragma once

#include <cstddef>
#include <cstdint>

using BOOL = int;
using BYTE = std::uint8_t;
using WORD = std::uint16_t;
using DWORD = std::uint32_t;
using UINT = std::uint16_t;
using LONG = std::int32_t;
using WPARAM = std::uint16_t;
using LPARAM = std::intptr_t;
using LRESULT = std::intptr_t;
using LPSTR = char*;
using LPCSTR = const char*;
using COLORREF = std::uint32_t;

using HANDLE = std::uint16_t;
using HINSTANCE = HANDLE;
using HWND = HANDLE;
using HMENU = HANDLE;
using HDC = HANDLE;
using HICON = HANDLE;
using HCURSOR = HANDLE;
using HBRUSH = HANDLE;
using HGDIOBJ = HANDLE;
using HLOCAL = HANDLE;
using HGLOBAL = HANDLE;
using HFILE = int;

// A full path: at most 127 characters and the NUL (OFSTRUCT's szPathName,
// the settings' paths, the program's path buffers).
constexpr std::size_t kPathBytes = 128;

#ifndef TRUE
#define TRUE 1
#define FALSE 0
#endif

constexpr WORD LOWORD(std::uintptr_t v) { return static_cast<WORD>(v & 0xFFFF); }
constexpr WORD HIWORD(std::uintptr_t v) { return static_cast<WORD>((v >> 16) & 0xFFFF); }
constexpr BYTE LOBYTE(WORD v) { return static_cast<BYTE>(v & 0xFF); }
constexpr BYTE HIBYTE(WORD v) { return static_cast<BYTE>(v >> 8); }
constexpr LPARAM MAKELONG(WORD lo, WORD hi) {
  return static_cast<LPARAM>(static_cast<std::uint32_t>(lo) | (static_cast<std::uint32_t>(hi) << 16));
}
constexpr LPARAM MAKELPARAM(WORD lo, WORD hi) { return MAKELONG(lo, hi); }
constexpr COLORREF RGB(BYTE r, BYTE g, BYTE b) {
  return static_cast<COLORREF>(r) | (static_cast<COLORREF>(g) << 8) | (static_cast<COLORREF>(b) << 16);
}
constexpr BYTE GetRValue(COLORREF c) { return static_cast<BYTE>(c & 0xFF); }
constexpr BYTE GetGValue(COLORREF c) { return static_cast<BYTE>((c >> 8) & 0xFF); }
constexpr BYTE GetBValue(COLORREF c) { return static_cast<BYTE>((c >> 16) & 0xFF); }

struct RECT {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
};
struct POINT {
  int x = 0;
  int y = 0;
};
