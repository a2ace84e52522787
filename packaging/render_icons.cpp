// Build-time tool: renders the program icon RVIcon, as the display driver
// draws it, into PNG files for the desktop's icon theme.
//   zekwin-render-icons OUTDIR SIZE...   writes OUTDIR/SIZExSIZE/apps/zekwin.png
#include <QDir>
#include <QImage>
#include <QString>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "qt_program_icon.h"
#include "resources.h"

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s OUTDIR SIZE...\n", argv[0]);
    return 2;
  }
  // The icon the program's resources name; the driver draws every icon of
  // the program's own as this one.
  if (zekwinResources().findIcon("RVIcon") == nullptr) {
    std::fprintf(stderr, "%s: the resources hold no icon RVIcon\n", argv[0]);
    return 1;
  }
  for (int i = 2; i < argc; ++i) {
    char* end = nullptr;
    const long size = std::strtol(argv[i], &end, 10);
    if (end == argv[i] || *end != '\0' || size < 16 || size > 1024) {
      std::fprintf(stderr, "%s: '%s' is not an icon size\n", argv[0], argv[i]);
      return 2;
    }
    const QString dir = QString::fromLocal8Bit(argv[1]) + QStringLiteral("/%1x%1/apps").arg(size);
    const QString file = dir + QStringLiteral("/zekwin.png");
    if (!QDir().mkpath(dir) || !programIconImage(static_cast<int>(size)).save(file, "PNG")) {
      std::fprintf(stderr, "%s: cannot write %s\n", argv[0], file.toLocal8Bit().constData());
      return 1;
    }
  }
  return 0;
}
