// The layer's fonts as Qt fonts: the system font, a dialog template's FONT
// (face and point size), and the printer's default font.
#pragma once

#include <QFont>
#include <QPaintDevice>
#include <QString>

#include "windrv.h"

QFont qtFontFor(const WinFont& font);

// The font to draw a one-line `text` with in `width` pixels on `device`:
// `font` itself when the text fits, else the same face condensed (down to
// kQtNarrowestStretch percent) until it fits. The dialog templates were laid
// out for the system font of their day, whose digits and capitals run
// narrower than today's faces; condensed, a time or a label stays whole in
// its control instead of being cut or wrapped out of sight.
constexpr int kQtNarrowestStretch = 70;
QFont qtFontFitting(const QFont& font, const QString& text, int width, QPaintDevice* device);
