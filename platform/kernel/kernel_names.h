// The fixed DOS names of the Windows installation the program sees.
#pragma once

inline constexpr char kWindowsDirectory[] = "C:\\WINDOWS";
inline constexpr char kModuleFileName[] = "C:\\ZEKWIN\\ZEKWIN.EXE";
inline constexpr char kWinIniName[] = "WIN.INI";
