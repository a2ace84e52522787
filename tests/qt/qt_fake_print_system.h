// The print system that the printer tests' program brings along (in place
// of a CUPS server's): the printers "Office", the default, and "Lab-Laser".
#pragma once

inline constexpr const char* kFakeDefaultPrinter = "Office";
