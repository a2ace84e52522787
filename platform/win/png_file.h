// Pictures of the tests as PNG files: 8-bit RGB, rows top to bottom, for a
// person to open and look at (the headless driver's windows and pages, the
// dialog templates' layout previews).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Writes `rgb` (width * height * 3 bytes, red, green, blue) to `path`;
// false when the picture is empty or malformed or the file cannot be
// written.
bool writeRgbPng(const std::string& path, int width, int height, const std::vector<std::uint8_t>& rgb);
