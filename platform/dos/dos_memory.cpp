// Main memory: a real-mode memory image in PREFIX/memory.img. Without one,
// Windows runs in protected mode and there is no main memory to read.
#include <cstring>
#include <fstream>

#include "dos_internal.h"

namespace {

// Conventional memory and the first 64 KB above it.
constexpr std::size_t kMaxMemoryImage = 704 * 1024;

}  // namespace

void dosLoadMemoryImage() {
  DosState& s = dosState();
  s.memory.clear();
  std::ifstream in(s.prefix + "/memory.img", std::ios::binary);
  if (!in) return;
  s.memory.resize(kMaxMemoryImage);
  in.read(reinterpret_cast<char*>(s.memory.data()), static_cast<std::streamsize>(s.memory.size()));
  s.memory.resize(static_cast<std::size_t>(in.gcount()));
}

std::uint32_t dosMainMemorySize() {
  return static_cast<std::uint32_t>(dosState().memory.size());
}

std::size_t dosReadMainMemory(std::uint32_t address, void* buffer, std::size_t count) {
  const std::vector<std::uint8_t>& memory = dosState().memory;
  if (buffer == nullptr || address >= memory.size()) return 0;
  const std::size_t n = std::min(count, memory.size() - address);
  std::memcpy(buffer, memory.data() + address, n);
  return n;
}
