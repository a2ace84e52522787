// The printer a print job goes to: WIN.INI's device names it, an empty name
// is the system's default printer, a name the system does not know has no
// printer (the program says "Cannot print.").
#include "qt_printer.h"

#include <gtest/gtest.h>

#include <QPrinterInfo>

#include "dos_test_prefix.h"
#include "qt_fake_print_system.h"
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
  for (const Case& c :
       {Case{"", "Office", "Office"}, Case{"  ", "Office", "Office"}, Case{"Lab-Laser", "Office", "Lab-Laser"},
        Case{"lab-laser", "Office", "Lab-Laser"}, Case{" Office ", "Lab-Laser", "Office"},
        Case{"HP LaserJet III", "Office", ""}, Case{"Ghost", "", ""}, Case{"", "", ""}}) {
    SCOPED_TRACE(c.device);
    EXPECT_EQ(qtPrinterForDevice(c.device, known, QString::fromLatin1(c.systemDefault)),
              QString::fromLatin1(c.printer));
  }
}

// Through the layer's CreateDC on the Qt driver, with the print system of
// two printers: an empty device name is the default printer, a known name
// that printer, and a name the system does not know no printer at all,
// not the default one.
TEST(QtPrinter, ANamedPrinterTheSystemDoesNotKnowGivesNoDeviceContext) {
  DosTestPrefix prefix;
  ASSERT_EQ(QPrinterInfo::defaultPrinterName(), QString::fromLatin1(kFakeDefaultPrinter));
  ASSERT_TRUE(QPrinterInfo::availablePrinterNames().contains(QStringLiteral("Lab-Laser")));
  for (const char* device : {"", "Office", "Lab-Laser", "lab-laser"}) {
    SCOPED_TRACE(device);
    const HDC printer = CreateDC("HPPCL", device, "LPT1:", nullptr);
    EXPECT_NE(printer, 0);
    EXPECT_GT(GetDeviceCaps(printer, HORZRES), 1000);
    DeleteDC(printer);
  }
  for (const char* device : {"No Such Printer", "HP LaserJet III"}) {
    SCOPED_TRACE(device);
    EXPECT_EQ(CreateDC("HPPCL", device, "LPT1:", nullptr), 0);
  }
  winReset();
}

}  // namespace
