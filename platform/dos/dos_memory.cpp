// Main memory: a real-mode memory image in PREFIX/memory.img. Without one,
// Windows runs in protected mode and there is no main memory to read.
#include <fcntl.h>

#include <cstring>

#include "dos_internal.h"
#include "host_calls.h"

namespace {

// Conventional memory and the first 64 KB above it.
constexpr std::size_t kMaxMemoryImage = 704 * 1024;

}  // namespace

void dosLoadMemoryImage() {
  DosState& s = dosState();
  s.memory.clear();
  const int fd = hostOpen((s.prefix + "/memory.img").c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return;
  s.memory.resize(kMaxMemoryImage);
  std::size_t got = 0;
  while (got < s.memory.size()) {
    const ssize_t n = hostRead(fd, s.memory.data() + got, s.memory.size() - got);
    if (n <= 0) break;  // the end, or an unreadable image: what was read counts
    got += static_cast<std::size_t>(n);
  }
  hostClose(fd);
  s.memory.resize(got);
}

std::uint32_t dosMainMemorySize() { return static_cast<std::uint32_t>(dosState().memory.size()); }

std::size_t dosReadMainMemory(std::uint32_t address, void* buffer, std::size_t count) {
  const std::vector<std::uint8_t>& memory = dosState().memory;
  if (buffer == nullptr || address >= memory.size()) return 0;
  const std::size_t n = std::min(count, memory.size() - address);
  std::memcpy(buffer, memory.data() + address, n);
  return n;
}
