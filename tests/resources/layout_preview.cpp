/*
 * Paints a dialog template into memory and writes it as a PNG picture, so a layout can be looked
 * at without a window system. The frame and caption go on one canvas and the controls on a second
 * one the size of the client area, which is then copied into the first. Templates and text widths
 * count in dialog units, the canvas in pixels, and kScale converts between them. Letters appear as
 * blocks; drawing and measuring use the same width table, so centred and right-aligned text ends
 * where the measure says.
 */
#include "layout_preview.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "png_file.h"
#include "winstyles.h"

namespace {

// Pixels per dialog unit: the system font of a VGA screen (8 x 16 base
// units) makes one dialog unit two pixels each way.
constexpr int kScale = 2;
constexpr int kCaptionUnits = 10;

struct Rgb {
  std::uint8_t r, g, b;
};

constexpr Rgb kFace{192, 192, 192};
constexpr Rgb kBlack{0, 0, 0};
constexpr Rgb kWhite{255, 255, 255};
constexpr Rgb kShadow{128, 128, 128};
constexpr Rgb kCaption{0, 0, 128};
constexpr Rgb kInk{32, 32, 32};

// A picture held row by row, where pixel (x, y) has the index y * width + x. It starts out white.
class Canvas {
 public:
  Canvas(int w, int h) : w_(w), h_(h), pixels_(static_cast<std::size_t>(w) * h, kWhite) {}

  // Clips to the canvas, so callers may pass areas that reach over an edge: x = -2 with width 5
  // paints columns 0 to 2. A width or height of 0 or less paints nothing.
  void fill(int x, int y, int w, int h, Rgb c) {
    for (int yy = std::max(0, y); yy < std::min(h_, y + h); ++yy) {
      for (int xx = std::max(0, x); xx < std::min(w_, x + w); ++xx) {
        pixels_[static_cast<std::size_t>(yy) * w_ + xx] = c;
      }
    }
  }
  // The border grows inward from the given rectangle, so a thicker one covers more of the content
  // but no neighbour.
  void frame(int x, int y, int w, int h, Rgb c, int thickness = 1) {
    fill(x, y, w, thickness, c);
    fill(x, y + h - thickness, w, thickness, c);
    fill(x, y, thickness, h, c);
    fill(x + w - thickness, y, thickness, h, c);
  }

  // Clips at the right and bottom only, so x and y must not be negative.
  void blit(const Canvas& src, int x, int y) {
    for (int yy = 0; yy < src.h_; ++yy) {
      for (int xx = 0; xx < src.w_; ++xx) {
        if (x + xx < w_ && y + yy < h_) {
          pixels_[static_cast<std::size_t>(y + yy) * w_ + x + xx] =
              src.pixels_[static_cast<std::size_t>(yy) * src.w_ + xx];
        }
      }
    }
  }

  bool writePng(const std::string& path) const;

 private:
  int w_, h_;
  std::vector<Rgb> pixels_;
};

bool Canvas::writePng(const std::string& path) const {
  std::vector<std::uint8_t> rgb;
  rgb.reserve(pixels_.size() * 3);
  for (const Rgb& p : pixels_) rgb.insert(rgb.end(), {p.r, p.g, p.b});
  return writeRgbPng(path, w_, h_, rgb);
}

// Width in dialog units, including the gap after the letter. The order of the tests matters: the
// narrow 'I' has to be caught before the range of capitals gives it 5.
int charWidth(unsigned char c) {
  if (c == ' ' || c == 'i' || c == 'l' || c == 'I' || c == '.' || c == ',' || c == ':' || c == '!' || c == '\'' ||
      c == '|') {
    return 2;
  }
  if (c == 'f' || c == 't' || c == 'r' || c == 'j' || c == '(' || c == ')' || c == '-' || c == '[' || c == ']') {
    return 3;
  }
  if ((c >= 'A' && c <= 'Z') || c == 'm' || c == 'w' || c >= 0xA0 || c == '%') return 5;
  return 4;
}

// Blocks for the characters of `text` from x (dialog units); the character
// after '&' is underlined, as Windows shows a mnemonic.
void greek(Canvas& c, const std::string& text, int x, int y, Rgb ink) {
  bool underline = false;
  for (unsigned char ch : text) {
    // The marker itself takes no room. A second '&' directly after it is drawn as a character.
    if (ch == '&' && !underline) {
      underline = true;
      continue;
    }
    const int w = charWidth(ch);
    if (ch != ' ') {
      const bool tall = (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9') || ch == 'b' || ch == 'd' || ch == 'f' ||
                        ch == 'h' || ch == 'k' || ch == 'l' || ch == 't';
      // Tall letters fill rows 1 to 6 and the others rows 3 to 6, so they share a base line. The
      // block is one unit narrower than the letter, which leaves the gap.
      const int top = tall ? 1 : 3;
      c.fill(x * kScale, (y + top) * kScale, (w - 1) * kScale, (7 - top) * kScale, ink);
    }
    if (underline) c.fill(x * kScale, (y + 8) * kScale, w * kScale, kScale / 2, ink);
    underline = false;
    x += w;
  }
}

// "&Name:" measures 5 + 4 + 5 + 4 + 2 = 20, so right-aligned at x = 4 with width 46 it starts at
// 30 and ends at 50. Text wider than its control starts left of it when right-aligned or centred,
// which makes the overflow visible.
void drawText(Canvas& c, const DialogItemTemplate& i, std::uint32_t align, Rgb ink) {
  const int width = estimatedTextWidth(i.text);
  int x = i.x;
  if (align == SS_CENTER) x = i.x + (i.cx - width) / 2;
  if (align == SS_RIGHT) x = i.x + i.cx - width;
  greek(c, i.text, x, i.y, ink);
}

void drawControl(Canvas& c, const DialogItemTemplate& i) {
  const int x = i.x * kScale, y = i.y * kScale, w = i.cx * kScale, h = i.cy * kScale;
  const Rgb ink = (i.style & WS_DISABLED) ? kShadow : kInk;
  if (i.className == "STATIC") {
    const std::uint32_t type = i.style & SS_TYPEMASK;
    // The size is fixed at 16 units because an icon's template may give none.
    if (type == SS_ICON) {
      c.fill(x, y, 16 * kScale, 16 * kScale, Rgb{0, 128, 128});
      c.frame(x, y, 16 * kScale, 16 * kScale, kBlack, 2);
      c.fill(x + 6 * kScale, y + 3 * kScale, 4 * kScale, 10 * kScale, Rgb{255, 255, 0});
      return;
    }
    if (i.text.empty()) {
      // An area whose text the program sets: outlined lightly.
      c.frame(x, y, w, h, Rgb{160, 160, 224});
    } else {
      drawText(c, i, type == SS_CENTER ? SS_CENTER : type == SS_RIGHT ? SS_RIGHT : SS_LEFT, ink);
    }
    if (i.style & WS_BORDER) c.frame(x, y, w, h, kBlack);
    return;
  }
  if (i.className == "BUTTON") {
    const std::uint32_t type = i.style & BS_TYPEMASK;
    if (type == BS_PUSHBUTTON || type == BS_DEFPUSHBUTTON) {
      c.fill(x, y, w, h, kFace);
      c.fill(x + kScale, y + kScale, w - 2 * kScale, kScale, kWhite);
      c.fill(x + kScale, y + h - 2 * kScale, w - 2 * kScale, kScale, kShadow);
      c.frame(x, y, w, h, kBlack, type == BS_DEFPUSHBUTTON ? 2 * kScale : kScale / 2 + 1);
      // The label is a copy moved down to centre the 9-unit text line: a button 14 units high
      // shifts it by (14 - 9) / 2 = 2.
      DialogItemTemplate label = i;
      label.y = i.y + (i.cy - 9) / 2;
      drawText(c, label, SS_CENTER, ink);
      return;
    }
    if (type == BS_GROUPBOX) {
      // The frame starts 4 units down, so that its top line runs through the caption. The fill
      // must come after it, to clear the line behind the text.
      c.frame(x, y + 4 * kScale, w, h - 4 * kScale, kBlack);
      const int width = estimatedTextWidth(i.text);
      c.fill(x + 4 * kScale, y, (width + 2) * kScale, 9 * kScale, kFace);
      greek(c, i.text, i.x + 5, i.y, ink);
      return;
    }
    // Check boxes and radio buttons: a box, then the text.
    const int box = 7 * kScale;
    const int boxY = y + (h - box) / 2;
    c.fill(x, boxY, box, box, kWhite);
    c.frame(x, boxY, box, box, kBlack);
    // The mark leaves 2 units free on each side of the 7-unit box.
    if (type == BS_3STATE || type == BS_AUTO3STATE)
      c.fill(x + 2 * kScale, boxY + 2 * kScale, 3 * kScale, 3 * kScale, kShadow);
    greek(c, i.text, i.x + 10, i.y + (i.cy - 9) / 2, ink);
    return;
  }
  // Edit fields and list boxes: white with a border, lists with their bar.
  c.fill(x, y, w, h, kWhite);
  c.frame(x, y, w, h, kBlack);
  if (i.className == "LISTBOX" && (i.style & WS_VSCROLL)) {
    const int bar = 8 * kScale;
    c.fill(x + w - bar, y, bar, h, Rgb{224, 224, 224});
    c.frame(x + w - bar, y, bar, h, kBlack);
    c.frame(x + w - bar, y, bar, bar, kBlack);
    c.frame(x + w - bar, y + h - bar, bar, bar, kBlack);
  }
}

}  // namespace

// The result is in dialog units and skips '&' just as the drawing does: "E&xit" gives 5 + 4 + 2 +
// 3 = 14.
int estimatedTextWidth(const std::string& text) {
  int width = 0;
  bool afterAmpersand = false;
  for (unsigned char ch : text) {
    if (ch == '&' && !afterAmpersand) {
      afterAmpersand = true;
      continue;
    }
    afterAmpersand = false;
    width += charWidth(ch);
  }
  return width;
}

bool writeLayoutPreview(const DialogTemplate& dialog, const std::string& path) {
  // WS_CAPTION consists of two bits, one of them WS_BORDER, so both must be set; a dialog with a
  // mere border has no caption.
  const bool caption = (dialog.style & WS_CAPTION) == WS_CAPTION;
  const int top = caption ? kCaptionUnits : 0;
  const int border = 2;
  // A captioned dialog of 160 x 160 units gives a picture of (160 + 4) * 2 = 328 by (160 + 10 + 4)
  // * 2 = 348 pixels.
  Canvas c((dialog.cx + 2 * border) * kScale, (dialog.cy + top + 2 * border) * kScale);
  c.fill(0, 0, (dialog.cx + 2 * border) * kScale, (dialog.cy + top + 2 * border) * kScale, kFace);
  c.frame(0, 0, (dialog.cx + 2 * border) * kScale, (dialog.cy + top + 2 * border) * kScale, kBlack, 2);
  if (caption) {
    c.fill(border * kScale, border * kScale, dialog.cx * kScale, top * kScale, kCaption);
    DialogItemTemplate title;
    title.text = dialog.caption.empty() ? dialog.name : dialog.caption;
    title.x = static_cast<std::int16_t>(border);
    title.cx = dialog.cx;
    title.y = static_cast<std::int16_t>(border + 1);
    drawText(c, title, SS_CENTER, kWhite);
  }
  // The client area, with the controls at their places inside it.
  Canvas client(dialog.cx * kScale, dialog.cy * kScale);
  client.fill(0, 0, dialog.cx * kScale, dialog.cy * kScale, kFace);
  // Later controls paint over earlier ones. What reaches over the client area is cut off by its
  // canvas and cannot spoil the frame or caption.
  for (const DialogItemTemplate& item : dialog.items) drawControl(client, item);
  c.blit(client, border * kScale, (border + top) * kScale);
  return c.writePng(path);
}
