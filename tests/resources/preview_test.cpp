// Pictures of every dialog's layout in the build tree (previews/*.png), and
// the check that labels fit the room their controls give them.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "layout_preview.h"
#include "resources.h"
#include "winstyles.h"

namespace {

std::string previewPath(const std::string& name) {
  const std::filesystem::path dir(ZEK_PREVIEW_DIR);
  std::filesystem::create_directories(dir);
  return (dir / (name + ".png")).string();
}

TEST(DialogPreview, EveryDialogIsDrawn) {
  for (const ResourceModule* module : {&zekwinResources(), &dirpikResources()}) {
    for (const DialogTemplate& d : module->dialogs) {
      const std::string path = previewPath(d.name);
      ASSERT_TRUE(writeLayoutPreview(d, path)) << path;
      EXPECT_GT(std::filesystem::file_size(path), 1000u) << path;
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
                 : type == BS_GROUPBOX                                ? i.cx - 10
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
