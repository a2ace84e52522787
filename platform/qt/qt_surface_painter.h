// Renders the layer's recorded drawing of a surface (a window's client area
// or a printed page) with QPainter.
#pragma once

#include <QPainter>
#include <span>
#include <vector>

#include "windrv.h"

// `paintDevice` is the device the fonts are measured on (the printer for a
// page); null for the screen.
void paintDrawOps(QPainter& painter, std::span<const WinDrawOp> ops, QPaintDevice* paintDevice = nullptr);

// Draws an icon of the layer: the program's RVIcon, or one of the system's.
void paintLayerIcon(QPainter& painter, const QRect& area, HICON icon, const std::string& name);

QColor qtColor(COLORREF color);
QRect qtRect(const RECT& rect);
