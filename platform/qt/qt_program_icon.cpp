#include "qt_program_icon.h"

#include <QPainterPath>
#include <vector>

void drawProgramIcon(QPainter& painter, const QRect& area) {
  painter.save();
  painter.translate(area.topLeft());
  painter.scale(area.width() / 32.0, area.height() / 32.0);
  painter.setRenderHint(QPainter::Antialiasing, true);

  // The disk: a dark blue body with a cut corner, a metal shutter and a
  // white label.
  QPainterPath body;
  body.moveTo(2, 2);
  body.lineTo(25, 2);
  body.lineTo(29, 6);
  body.lineTo(29, 29);
  body.lineTo(2, 29);
  body.closeSubpath();
  painter.setPen(QPen(QColor(0, 0, 64), 1));
  painter.setBrush(QColor(0, 0, 160));
  painter.drawPath(body);
  painter.setPen(Qt::NoPen);
  painter.setBrush(QColor(192, 192, 192));
  painter.drawRect(QRectF(8, 2.5, 14, 9));
  painter.setBrush(QColor(0, 0, 160));
  painter.drawRect(QRectF(17, 4, 3, 6));
  painter.setBrush(Qt::white);
  painter.drawRect(QRectF(6, 16, 20, 12));
  painter.setPen(QPen(QColor(128, 128, 128), 1));
  for (int y = 19; y <= 25; y += 3) painter.drawLine(QPointF(8, y), QPointF(16, y));

  // The magnifying glass over the label: a red rim and a yellow handle.
  painter.setPen(QPen(QColor(128, 64, 0), 3.5, Qt::SolidLine, Qt::RoundCap));
  painter.drawLine(QPointF(25, 26), QPointF(30, 31));
  painter.setPen(QPen(QColor(255, 200, 0), 2, Qt::SolidLine, Qt::RoundCap));
  painter.drawLine(QPointF(25, 26), QPointF(30, 31));
  painter.setPen(QPen(QColor(200, 0, 0), 2.5));
  painter.setBrush(QColor(180, 230, 255, 170));
  painter.drawEllipse(QPointF(21, 21), 5.5, 5.5);

  painter.restore();
}

QImage programIconImage(int size) {
  QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  drawProgramIcon(painter, QRect(0, 0, size, size));
  return image;
}

QIcon programIcon() {
  // Every window gets the icon as it is made: drawn once.
  static const std::vector<QImage> images = [] {
    std::vector<QImage> drawn;
    for (const int size : {16, 32, 48, 64, 128}) drawn.push_back(programIconImage(size));
    return drawn;
  }();
  QIcon icon;
  for (const QImage& image : images) icon.addPixmap(QPixmap::fromImage(image));
  return icon;
}
