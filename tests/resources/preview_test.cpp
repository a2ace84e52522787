// Pictures of every dialog's layout in the build tree (previews/*.png), and
// the check that labels fit the room their controls give them.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "layout_preview.h"
#include "resources.h"
#include "winstyles.h"

namespace {

std::string previewPath(const std::string& name) {
  const std::filesystem::path dir(ZEK_PREVIEW_DIR);
  std::filesystem::create_directories(dir);
  return (dir / (name + ".png")).string();
}

// A preview read back: its size and its RGB pixels (the writer's one
// IDAT chunk, rows with filter byte 0).
struct Picture {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgb;
  const std::uint8_t* at(int x, int y) const { return &rgb[(static_cast<std::size_t>(y) * width + x) * 3]; }
};

std::uint32_t be32(const std::string& bytes, std::size_t at) {
  return (std::uint32_t{static_cast<std::uint8_t>(bytes[at])} << 24) |
         (std::uint32_t{static_cast<std::uint8_t>(bytes[at + 1])} << 16) |
         (std::uint32_t{static_cast<std::uint8_t>(bytes[at + 2])} << 8) | static_cast<std::uint8_t>(bytes[at + 3]);
}

bool readPicture(const std::string& path, Picture& picture) {
  std::ifstream in(path, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (bytes.size() < 33 || bytes.compare(12, 4, "IHDR") != 0) return false;
  picture.width = static_cast<int>(be32(bytes, 16));
  picture.height = static_cast<int>(be32(bytes, 20));
  const std::size_t idat = bytes.find("IDAT");
  if (idat == std::string::npos || idat < 4) return false;
  const std::uint32_t packedSize = be32(bytes, idat - 4);
  std::vector<std::uint8_t> raw((static_cast<std::size_t>(picture.width) * 3 + 1) * picture.height);
  uLongf rawSize = static_cast<uLongf>(raw.size());
  if (uncompress(raw.data(), &rawSize, reinterpret_cast<const Bytef*>(bytes.data() + idat + 4), packedSize) != Z_OK ||
      rawSize != raw.size()) {
    return false;
  }
  for (int y = 0; y < picture.height; ++y) {
    const auto row = raw.begin() + static_cast<std::ptrdiff_t>(y) * (picture.width * 3 + 1);
    if (*row != 0) return false;
    picture.rgb.insert(picture.rgb.end(), row + 1, row + 1 + picture.width * 3);
  }
  return true;
}

// Every dialog is drawn at its size (two pixels a dialog unit, a border of
// two units and the caption's ten), and every control with something to
// show leaves a mark in its place: the area is not the bare dialog face.
TEST(DialogPreview, EveryDialogIsDrawn) {
  constexpr int kScale = 2, kBorder = 2, kCaption = 10;
  for (const ResourceModule* module : {&zekwinResources(), &dirpikResources()}) {
    for (const DialogTemplate& d : module->dialogs) {
      const std::string path = previewPath(d.name);
      ASSERT_TRUE(writeLayoutPreview(d, path)) << path;
      Picture picture;
      ASSERT_TRUE(readPicture(path, picture)) << path;
      const int top = (d.style & WS_CAPTION) == WS_CAPTION ? kCaption : 0;
      EXPECT_EQ(picture.width, (d.cx + 2 * kBorder) * kScale) << path;
      EXPECT_EQ(picture.height, (d.cy + top + 2 * kBorder) * kScale) << path;
      for (const DialogItemTemplate& i : d.items) {
        // An icon takes its own size; the template gives it none.
        const bool icon = i.className == "STATIC" && (i.style & SS_TYPEMASK) == SS_ICON;
        const int cx = icon ? 16 : i.cx, cy = icon ? 16 : i.cy;
        bool marked = false;
        for (int y = i.y; y < i.y + cy && !marked; ++y) {
          for (int x = i.x; x < i.x + cx && !marked; ++x) {
            const int px = (x + kBorder) * kScale, py = (y + kBorder + top) * kScale;
            if (px >= picture.width || py >= picture.height) continue;
            const std::uint8_t* p = picture.at(px, py);
            marked = p[0] != 192 || p[1] != 192 || p[2] != 192;
          }
        }
        EXPECT_TRUE(marked) << d.name << " control " << i.id << " \"" << i.text << "\" is not drawn";
      }
    }
  }
  // The main dialog as Basic mode shows it: the left part only.
  DialogTemplate basic = *zekwinResources().findDialog("MAINDIALOG");
  basic.cx = 152;
  basic.cy = 80;
  std::erase_if(basic.items, [](const DialogItemTemplate& i) { return i.id >= 120 && i.id <= 122; });
  ASSERT_TRUE(writeLayoutPreview(basic, previewPath("MAINDIALOG-basic")));
}

// Only the layouts whose places and sizes were chosen here; the other
// dialogs keep the sizes they were designed with.
TEST(DialogPreview, LabelsFitTheirControls) {
  for (const char* name : {"MAINDIALOG", "BUSY", "BIGBUSY"}) {
    const DialogTemplate* found = zekwinResources().findDialog(name);
    ASSERT_NE(found, nullptr) << name;
    const DialogTemplate& d = *found;
    {
      for (const DialogItemTemplate& i : d.items) {
        if (i.text.empty() || i.cy > 14) continue;  // set at run time, or wrapped over lines
        int room = i.cx;
        if (i.className == "BUTTON") {
          const std::uint32_t type = i.style & BS_TYPEMASK;
          room = (type == BS_PUSHBUTTON || type == BS_DEFPUSHBUTTON) ? i.cx - 4
                 : type == BS_GROUPBOX                               ? i.cx - 10
                                                                     : i.cx - 10;
        } else if (i.className != "STATIC" || (i.style & SS_TYPEMASK) == SS_ICON) {
          continue;
        }
        EXPECT_LE(estimatedTextWidth(i.text), room) << d.name << " control " << i.id << " \"" << i.text << "\"";
      }
    }
  }
}

TEST(DialogPreview, TextWidthEstimate) {
  EXPECT_EQ(estimatedTextWidth(""), 0);
  EXPECT_EQ(estimatedTextWidth("&OK"), estimatedTextWidth("OK"));
  EXPECT_GT(estimatedTextWidth("WWWW"), estimatedTextWidth("iiii"));
}

}  // namespace
