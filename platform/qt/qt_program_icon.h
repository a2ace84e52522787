// The program icon RVIcon, drawn by the driver: a disk under a magnifying
// glass. Windows 3.0 icons are 32 x 32 pixels; other sizes scale it.
#pragma once

#include <QIcon>
#include <QImage>
#include <QPainter>
#include <QRect>

void drawProgramIcon(QPainter& painter, const QRect& area);
QImage programIconImage(int size = 32);
QIcon programIcon();
