/*
 * Serves the control file's read, write and seek calls from byte vectors, choosing the state or
 * the next image by handle through one shared pointer. That pointer must be set before the
 * services are used. An operation runs between begin and either finish or undo: begin arms a
 * journal on the state, writes fill it, finish discards it, and undo plays it back.
 */
#include "control_file_memory.h"

#include <algorithm>
#include <cstring>

#include "change_engine_state.h"

namespace {

MemoryControlFiles* current = nullptr;

MemoryControlImage* imageOf(std::uint16_t handle) {
  if (current == nullptr) return nullptr;
  if (handle == kMemoryStateHandle) return &current->state;
  if (handle == kMemoryNextHandle) return &current->next;
  return nullptr;
}

constexpr DosResult kBadHandle{true, kDosErrInvalidHandle};

DosResult memoryRead(std::uint16_t handle, void* buffer, std::uint16_t count) {
  MemoryControlImage* image = imageOf(handle);
  if (image == nullptr) return frameReporting(changeFrame(), kBadHandle);
  // Seek may leave the position beyond the end, so it is clamped before the unsigned subtraction:
  // position 120 in a 100-byte image gives 0 bytes left, not a wrapped count.
  const std::size_t left = image->bytes.size() - std::min<std::size_t>(image->position, image->bytes.size());
  const auto got = static_cast<std::uint16_t>(std::min<std::size_t>(count, left));
  if (got != 0) std::memcpy(buffer, image->bytes.data() + image->position, got);
  image->position += got;
  return framePlain(changeFrame(), DosResult{false, got});
}

DosResult memoryWrite(std::uint16_t handle, const void* buffer, std::uint16_t count) {
  MemoryControlImage* image = imageOf(handle);
  if (image == nullptr) return frameReporting(changeFrame(), kBadHandle);
  const std::size_t at = image->position;
  const std::size_t end = at + count;
  // Only bytes that already exist are saved. Writing 20 bytes at 90 into a 100-byte image journals
  // 10 and grows it to 110; undo removes the growth through sizeAtBegin.
  if (image->journaled && at < image->bytes.size()) {
    const std::size_t kept = std::min(end, image->bytes.size()) - at;
    image->journal.emplace_back(
        static_cast<std::uint32_t>(at),
        std::vector<std::uint8_t>(image->bytes.begin() + static_cast<std::ptrdiff_t>(at),
                                  image->bytes.begin() + static_cast<std::ptrdiff_t>(at + kept)));
  }
  // A write beyond the end fills the gap with zeros.
  if (end > image->bytes.size()) image->bytes.resize(end);
  if (count != 0) std::memcpy(image->bytes.data() + at, buffer, count);
  image->position = static_cast<std::uint32_t>(end);
  return framePlain(changeFrame(), DosResult{false, count});
}

DosResult memorySeek(std::uint16_t handle, std::uint8_t origin, std::int32_t offset, std::uint32_t* position) {
  MemoryControlImage* image = imageOf(handle);
  if (image == nullptr) return frameReporting(changeFrame(), kBadHandle);
  std::int64_t base = 0;
  if (origin == kDosSeekCurrent)
    base = image->position;
  else if (origin == kDosSeekEnd)
    base = static_cast<std::int64_t>(image->bytes.size());
  else if (origin != kDosSeekSet)
    return frameReporting(changeFrame(), DosResult{true, kDosErrInvalidFunction});
  // Summed in 64 bits, so a large position plus an offset cannot wrap; a rejected target leaves
  // the position unchanged.
  const std::int64_t target = base + offset;
  if (target < 0 || target > 0xFFFFFFFFll)
    return frameReporting(changeFrame(), DosResult{true, kDosErrInvalidFunction});
  image->position = static_cast<std::uint32_t>(target);
  if (position != nullptr) *position = image->position;
  return framePlain(changeFrame(), DosResult{false, 0});
}

}  // namespace

void memoryControlUse(MemoryControlFiles* files) { current = files; }

ControlFileIo memoryControlIo() {
  ControlFileIo io;
  io.read = &memoryRead;
  io.write = &memoryWrite;
  io.seek = &memorySeek;
  return io;
}

void memoryControlBegin(MemoryControlFiles& files) {
  files.state.position = 0;
  files.state.journaled = true;
  files.state.journal.clear();
  files.state.sizeAtBegin = files.state.bytes.size();
  files.next = MemoryControlImage{};
}

void memoryControlFinish(MemoryControlFiles& files, bool replaced) {
  if (replaced) {
    files.state = std::move(files.next);
    files.exists = true;
  }
  files.state.journaled = false;
  files.state.journal.clear();
  files.next = MemoryControlImage{};
}

void memoryControlUndo(MemoryControlFiles& files) {
  MemoryControlImage& state = files.state;
  files.next = MemoryControlImage{};
  // Without this return, a stale sizeAtBegin could truncate a finished state.
  if (!state.journaled) return;  // no operation under way
  // Newest first, because writes may overlap: a byte changed from A to B to C goes back to B, then
  // A. Restoring precedes the cut, while every journaled range still lies inside the vector.
  for (auto entry = state.journal.rbegin(); entry != state.journal.rend(); ++entry)
    std::memcpy(state.bytes.data() + entry->first, entry->second.data(), entry->second.size());
  // A write past the end made it longer: cut back.
  if (state.bytes.size() > state.sizeAtBegin) state.bytes.resize(state.sizeAtBegin);
  state.journaled = false;
  state.journal.clear();
}
