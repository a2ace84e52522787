/*
 * Replays the layer's recorded drawing operations on a QPainter, for windows and for printed pages
 * alike. paintDrawOps goes through the record in order, so later operations cover earlier ones,
 * and hands text, pies and icons to helpers. Coordinates and colours pass through qtRect and
 * qtColor on the way. Operations that change the clip, composition mode or smoothing do so between
 * save and restore, so the next one starts without them.
 */
#include "qt_surface_painter.h"

#include <QApplication>
#include <QFontMetrics>
#include <QStyle>
#include <cmath>
#include <numbers>

#include "qt_fonts.h"
#include "qt_program_icon.h"
#include "qt_text.h"

QColor qtColor(COLORREF color) { return QColor(GetRValue(color), GetGValue(color), GetBValue(color)); }

// RECT excludes its right and bottom edges while QRect's corners are inclusive, hence the minus
// one: 0,0,10,5 becomes 10 wide and 5 high.
QRect qtRect(const RECT& rect) { return QRect(QPoint(rect.left, rect.top), QPoint(rect.right - 1, rect.bottom - 1)); }

namespace {

// Counter-clockwise angle in degrees of the radial from the centre through
// a point, with screen y growing downwards.
double radialAngle(const QPointF& centre, const POINT& through) {
  // The y difference is negated because the screen grows downwards. A point straight above the
  // centre gives 90; one straight below gives -90, which becomes 270.
  const double angle = std::atan2(-(through.y - centre.y()), through.x - centre.x()) * 180.0 / std::numbers::pi;
  return angle < 0 ? angle + 360.0 : angle;
}

void paintPie(QPainter& painter, const WinDrawOp& op) {
  const QRectF bounds(op.rect.left, op.rect.top, op.rect.right - op.rect.left, op.rect.bottom - op.rect.top);
  const double from = radialAngle(bounds.center(), op.from);
  const double to = radialAngle(bounds.center(), op.to);
  double span = to - from;
  // Also handles a wedge that crosses zero degrees: from 270 to 90 is -180, which becomes 180.
  if (span <= 0) span += 360.0;  // equal radials: the whole ellipse, as in Windows
  painter.setPen(QPen(Qt::black, 1));
  painter.setBrush(qtColor(op.color));
  // Qt takes pie angles in sixteenths of a degree, so a whole ellipse spans 5760.
  painter.drawPie(bounds, static_cast<int>(std::lround(from * 16)), static_cast<int>(std::lround(span * 16)));
}

void paintText(QPainter& painter, const WinDrawOp& op, QPaintDevice* device) {
  // Tying the font to the device resolves its point size at that device's resolution, and the
  // metrics below must match it.
  const QFont font = device != nullptr ? QFont(qtFontFor(op.font), device) : qtFontFor(op.font);
  const QFontMetrics metrics(font, device);
  painter.save();
  // Intersecting keeps a clip the caller has set, such as the client area of a static control.
  if (op.clipped) painter.setClipRect(qtRect(op.clip), Qt::IntersectClip);
  if (op.opaque) painter.fillRect(qtRect(op.rect), qtColor(op.bkColor));
  painter.setFont(font);
  painter.setPen(qtColor(op.color));
  // op.y is the top of the text, but Qt draws from the baseline: y 100 with an ascent of 12 draws
  // at 112.
  painter.drawText(QPointF(op.x, op.y + metrics.ascent()), ansiToQString(op.text));
  painter.restore();
}

}  // namespace

void paintLayerIcon(QPainter& painter, const QRect& area, HICON icon, const std::string& name) {
  static_cast<void>(icon);
  // SP_CustomBase marks a name that is none of the four system icons.
  QStyle::StandardPixmap standard = QStyle::SP_CustomBase;
  if (name == "IDI_HAND")
    standard = QStyle::SP_MessageBoxCritical;
  else if (name == "IDI_EXCLAMATION")
    standard = QStyle::SP_MessageBoxWarning;
  else if (name == "IDI_QUESTION")
    standard = QStyle::SP_MessageBoxQuestion;
  else if (name == "IDI_ASTERISK")
    standard = QStyle::SP_MessageBoxInformation;
  if (standard != QStyle::SP_CustomBase) {
    painter.drawPixmap(area, QApplication::style()->standardIcon(standard).pixmap(area.size()));
    return;
  }
  // Every icon of the program's resources is its RVIcon (the program has no
  // other), and IDI_APPLICATION shows it too.
  drawProgramIcon(painter, area);
}

void paintDrawOps(QPainter& painter, std::span<const WinDrawOp> ops, QPaintDevice* paintDevice) {
  for (const WinDrawOp& op : ops) {
    switch (op.kind) {
      case WinDrawOp::Kind::Fill: painter.fillRect(qtRect(op.rect), qtColor(op.color)); break;
      case WinDrawOp::Kind::Invert:
        painter.save();
        // XOR with white flips every colour bit, so red turns cyan and a second inversion of the
        // same area restores it.
        painter.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
        painter.fillRect(qtRect(op.rect), Qt::white);
        painter.restore();
        break;
      case WinDrawOp::Kind::Text: paintText(painter, op, paintDevice); break;
      case WinDrawOp::Kind::Pie:
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing, true);
        paintPie(painter, op);
        painter.restore();
        break;
      case WinDrawOp::Kind::Line:
        painter.setPen(QPen(qtColor(op.color), 1));
        painter.drawLine(QPoint(op.from.x, op.from.y), QPoint(op.to.x, op.to.y));
        break;
      case WinDrawOp::Kind::Icon: {
        // A rectangle without width means the icon has only a position and takes the standard 32 x
        // 32.
        const QRect area = op.rect.right > op.rect.left ? qtRect(op.rect) : QRect(op.x, op.y, 32, 32);
        paintLayerIcon(painter, area, op.icon, op.text);
        break;
      }
    }
  }
}
