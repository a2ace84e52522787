// The three file services through which the control file is read and
// written. They have the form of the DOS calls they stand for; the engine
// passes its reporting wrappers (which also make the progress points), a
// test passes functions over memory. A write that takes fewer bytes than it
// was given answers carry with error 29, as a full disk does.
#pragma once

#include <cstdint>

#include "dos.h"

struct ControlFileIo {
  DosResult (*read)(std::uint16_t handle, void* buffer, std::uint16_t count) = nullptr;
  DosResult (*write)(std::uint16_t handle, const void* buffer, std::uint16_t count) = nullptr;
  DosResult (*seek)(std::uint16_t handle, std::uint8_t origin, std::int32_t offset, std::uint32_t* position) = nullptr;
};
