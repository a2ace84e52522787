// The layer's fonts as Qt fonts: the system font, a dialog template's FONT
// (face and point size), and the printer's default font.
#pragma once

#include <QFont>

#include "windrv.h"

QFont qtFontFor(const WinFont& font);
