#include "qt_fonts.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <QString>
#include <algorithm>

#include "qt_text.h"

namespace {
// Windows 3.0 sizes its screen fonts at 96 pixels per inch; pixel sizes keep
// the dialogs the same size whatever the host's DPI setting says.
constexpr int kScreenDpi = 96;

// The faces of Windows 3.0 and the kind of host face that stands in for
// them.
QString hostFamily(const QString& face) {
  const QString lower = face.toLower();
  if (lower.isEmpty() || lower == "system" || lower == "helv" || lower.contains("sans serif") || lower == "helvetica" ||
      lower == "arial")
    return QStringLiteral("Sans Serif");
  if (lower == "tms rmn" || lower.contains("times") || lower == "roman") return QStringLiteral("Serif");
  if (lower == "courier" || lower.contains("courier") || lower == "terminal" || lower == "fixedsys")
    return QStringLiteral("Monospace");
  return face;
}
}  // namespace

QFont qtFontFor(const WinFont& font) {
  if (font.printer) {
    // The printer's default font: a 10-point fixed-pitch face, as a page
    // printer's resident Courier.
    QFont printerFont(QStringLiteral("Monospace"));
    printerFont.setStyleHint(QFont::TypeWriter);
    printerFont.setPointSize(10);
    return printerFont;
  }
  QFont qfont(hostFamily(ansiToQString(font.face)));
  qfont.setStyleHint(QFont::SansSerif);
  if (font.face.empty() || font.pointSize <= 0) {
    // The system font: a bold proportional face with a 16-pixel cell.
    qfont.setPixelSize(13);
    qfont.setWeight(QFont::DemiBold);
  } else {
    qfont.setPixelSize((font.pointSize * kScreenDpi + 36) / 72);
  }
  qfont.setStyleStrategy(QFont::PreferAntialias);
  return qfont;
}

QFont qtFontFitting(const QFont& font, const QString& text, int width, QPaintDevice* device) {
  if (width <= 0 || text.isEmpty() || QFontMetrics(font, device).horizontalAdvance(text) <= width) return font;
  QFont narrow(font);
  for (int stretch = 96;; stretch -= 4) {
    narrow.setStretch(std::max(stretch, kQtNarrowestStretch));
    if (narrow.stretch() == kQtNarrowestStretch || QFontMetrics(narrow, device).horizontalAdvance(text) <= width)
      return narrow;
  }
}
