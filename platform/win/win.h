// The Windows 3.0 interface of the program in one include: types, styles,
// USER, GDI and KERNEL.
#pragma once

#include "kernel.h"
#include "windef.h"
#include "wingdi.h"
#include "winstyles.h"
#include "winuser.h"
