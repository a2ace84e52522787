// libmspack, for the SZDD and KWAJ files of COMPRESS.EXE.
// Opened at the first drive that needs it (lazy_library.h).
#pragma once

#include <mspack.h>

#include <string>

#include "lazy_library.h"

#define ZEK_MSPACK_FUNCTIONS(X)       \
  X(mspack_create_szdd_decompressor)  \
  X(mspack_destroy_szdd_decompressor) \
  X(mspack_create_kwaj_decompressor)  \
  X(mspack_destroy_kwaj_decompressor)

struct MspackCalls {
  ZEK_MSPACK_FUNCTIONS(ZEK_LAZY_DECLARE)
};

// The calls of libmspack.so.0, loaded at the first call; null when it cannot be
// loaded, with the reason in `why` (when given).
const MspackCalls* mspackCalls(std::string* why = nullptr);

// A call of libmspack.so.0, once mspackCalls() has answered with the calls.
#define MSPACK_CALL(name) (mspackCalls()->name)
