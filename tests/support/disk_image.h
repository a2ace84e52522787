// A small disk image (of `sectors` sectors) for a drive's sector source: a
// partition table in sector 0 whose one partition starts at sector 1 with a boot sector; the
// bytes depend on `seed`, so that two drives' images differ.
#pragma once

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

constexpr std::size_t kDiskImageSector = 512;
constexpr std::size_t kDiskImageSectors = 128;

inline std::vector<std::uint8_t> makeDiskImage(std::uint8_t seed, std::size_t sectors = kDiskImageSectors) {
  auto put16 = [](std::uint8_t* p, std::uint16_t v) {
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
  };
  auto put32 = [&](std::uint8_t* p, std::uint32_t v) {
    put16(p, static_cast<std::uint16_t>(v));
    put16(p + 2, static_cast<std::uint16_t>(v >> 16));
  };
  std::vector<std::uint8_t> image(sectors * kDiskImageSector, 0);
  std::uint8_t* mbr = image.data();
  for (std::size_t i = 0; i < 0x1BE; ++i) mbr[i] = static_cast<std::uint8_t>(seed + i);
  std::uint8_t* entry = mbr + 0x1BE;
  entry[0] = 0x80;
  entry[4] = 0x01;
  put32(entry + 8, 1);
  put32(entry + 12, static_cast<std::uint32_t>(sectors - 1));
  mbr[510] = 0x55;
  mbr[511] = 0xAA;
  std::uint8_t* boot = image.data() + kDiskImageSector;
  boot[0] = 0xEB;
  boot[1] = 0x3C;
  boot[2] = 0x90;
  put16(boot + 11, kDiskImageSector);
  boot[13] = 1;
  put16(boot + 24, 63);
  put16(boot + 26, 16);
  for (std::size_t i = 62; i < 510; ++i) boot[i] = static_cast<std::uint8_t>(seed * 3 + i);
  boot[510] = 0x55;
  boot[511] = 0xAA;
  return image;
}

inline void writeDiskImage(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}
