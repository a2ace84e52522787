// The printer a print job goes to: WIN.INI's device names it, an empty name
// is the system's default printer, a name the system does not know has no
// printer (the program says "Cannot print.").
#include <gtest/gtest.h>

#include <QPrinterInfo>

#include "dos_test_prefix.h"
#include "qt_printer.h"
#include "qt_test_display.h"
#include "win.h"

namespace {

TEST(QtPrinter, TheDeviceNamesTheSystemPrinterAndOnlyAnEmptyNameIsTheDefault) {
  const QStringList known = {"Office", "Lab-Laser"};
  struct Case {
    const char* device;
    const char* systemDefault;
    const char* printer;
  };
  for (const Case& c : {Case{"", "Office", "Office"}, Case{"  ", "Office", "Office"}, Case{"Lab-Laser", "Office", "Lab-Laser"},
                        Case{"lab-laser", "Office", "Lab-Laser"}, Case{" Office ", "Lab-Laser", "Office"},
                        Case{"HP LaserJet III", "Office", ""}, Case{"Ghost", "", ""}, Case{"", "", ""}}) {
    SCOPED_TRACE(c.device);
    EXPECT_EQ(qtPrinterForDevice(c.device, known, QString::fromLatin1(c.systemDefault)), QString::fromLatin1(c.printer));
  }
}

// Through the layer's CreateDC on the Qt driver, with the printers this
// system has.
TEST(QtPrinter, ANamedPrinterTheSystemDoesNotKnowGivesNoDeviceContext) {
  DosTestPrefix prefix;
  const char* unknown = "No Such Printer 318";
  ASSERT_FALSE(QPrinterInfo::availablePrinterNames().contains(QString::fromLatin1(unknown)));
  EXPECT_EQ(CreateDC("HPPCL", unknown, "LPT1:", nullptr), 0);
  winReset();
}

}  // namespace
