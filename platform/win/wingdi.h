// GDI of Windows 3.0 as this layer gives it: device contexts of windows and
// printers, solid brushes, rectangles, text with extents and tabs, pie
// wedges and lines, icons, and the printing escapes. The layer records what
// is drawn, per window surface and per printed page (windrv.h); a driver
// renders the record.
#pragma once

#include "windef.h"

struct PAINTSTRUCT {
  HDC hdc = 0;
  BOOL fErase = FALSE;
  RECT rcPaint;
  BOOL fRestore = FALSE;
  BOOL fIncUpdate = FALSE;
  BYTE rgbReserved[16] = {};
};

// Device contexts of a window's client area. Each one taken is given back.
HDC GetDC(HWND window);
int ReleaseDC(HWND window, HDC dc);
// Sends WM_ERASEBKGND (WM_ICONERASEBKGND for a minimized window of a class
// with an icon) when the area is to be erased, and validates the window.
HDC BeginPaint(HWND window, PAINTSTRUCT* paint);
void EndPaint(HWND window, const PAINTSTRUCT* paint);

HBRUSH CreateSolidBrush(COLORREF color);
// Brushes are the objects this layer selects; the answer is the brush
// selected before. A brush is deleted once it is no longer selected.
HGDIOBJ SelectObject(HDC dc, HGDIOBJ object);
BOOL DeleteObject(HGDIOBJ object);

// A brush may also be a system colour index + 1, as in Windows.
int FillRect(HDC dc, const RECT* rect, HBRUSH brush);
void InvertRect(HDC dc, const RECT* rect);
COLORREF SetTextColor(HDC dc, COLORREF color);
COLORREF SetBkColor(HDC dc, COLORREF color);
// Text is drawn with an opaque background of the background colour.
BOOL TextOut(HDC dc, int x, int y, LPCSTR text, int count);
enum : UINT { ETO_OPAQUE = 0x0002, ETO_CLIPPED = 0x0004 };
BOOL ExtTextOut(HDC dc, int x, int y, UINT options, const RECT* rect, LPCSTR text, UINT count, const int* dx);
// Width in the low word, height in the high word.
DWORD GetTextExtent(HDC dc, LPCSTR text, int count);
// Tab stops are device positions from `tabOrigin`; none: every eight average
// characters; one: every that many. Answers MAKELONG(width, height).
LONG TabbedTextOut(HDC dc, int x, int y, LPCSTR text, int count, int tabCount, const int* tabStops, int tabOrigin);
// The wedge of the ellipse bounded by (left, top, right, bottom) from the
// radial through (xStart, yStart) counter-clockwise to the one through
// (xEnd, yEnd), filled with the selected brush and outlined in black.
BOOL Pie(HDC dc, int left, int top, int right, int bottom, int xStart, int yStart, int xEnd, int yEnd);
// Answers the previous position, x in the low word and y in the high word.
DWORD MoveTo(HDC dc, int x, int y);
BOOL LineTo(HDC dc, int x, int y);
BOOL DrawIcon(HDC dc, int x, int y, HICON icon);

// ---- Printing ---------------------------------------------------------------
// A printer device context; 0 when the driver has no such printer.
HDC CreateDC(LPCSTR driver, LPCSTR device, LPCSTR port, const void* initData);
BOOL DeleteDC(HDC dc);

enum : int { HORZRES = 8, VERTRES = 10, LOGPIXELSX = 88, LOGPIXELSY = 90 };
int GetDeviceCaps(HDC dc, int index);

enum : int { NEWFRAME = 1, ABORTDOC = 2, STARTDOC = 10, ENDDOC = 11 };
enum : int { SP_ERROR = -1 };
// STARTDOC takes the document name in `input` (`count` its length); NEWFRAME
// ends the page; ENDDOC hands the document to the driver; ABORTDOC drops it.
// A positive answer on success, SP_ERROR on failure.
int Escape(HDC dc, int escape, int count, LPCSTR input, void* output);
