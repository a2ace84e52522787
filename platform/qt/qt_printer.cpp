// Printing: the printer named by WIN.INI's "device" through QPrinter (the
// system's default for an empty name), or a PDF file when the port names a
// file.
#include "qt_printer.h"

#include <QPageLayout>
#include <QPainter>
#include <QPrinter>
#include <QPrinterInfo>

#include "ansi.h"
#include "qt_driver.h"
#include "qt_surface_painter.h"
#include "qt_text.h"

// The exact spelling wins over the search that ignores case: with "Office" and "office" both
// known, the device "office" gives "office", though the second search would meet "Office" first. A
// device of blanks only counts as empty.
QString qtPrinterForDevice(const std::string& device, const QStringList& known, const QString& systemDefault) {
  const QString name = ansiToQString(device).trimmed();
  if (name.isEmpty()) return systemDefault;
  if (known.contains(name)) return name;
  for (const QString& printer : known)
    if (printer.compare(name, Qt::CaseInsensitive) == 0) return printer;
  return {};
}

// Makes printer_, which startDocument and printDocument need. A port that names a file takes
// precedence, and the device is then not looked up.
bool QtDriver::openPrinter(const WinPrintJob& request, WinPrinterCaps* caps) {
  const std::string file = winPrintFileOfPort(request.port);
  if (!file.empty()) {
    printer_ = std::make_unique<QPrinter>(QPrinter::HighResolution);
    printer_->setOutputFormat(QPrinter::PdfFormat);
    printer_->setOutputFileName(QString::fromStdString(file));
  } else {
    const QString name =
        qtPrinterForDevice(request.device, QPrinterInfo::availablePrinterNames(), QPrinterInfo::defaultPrinterName());
    const QPrinterInfo info = name.isEmpty() ? QPrinterInfo() : QPrinterInfo::printerInfo(name);
    // Catches both an unknown printer and a system without a default one.
    if (info.isNull()) return false;
    printer_ = std::make_unique<QPrinter>(info, QPrinter::HighResolution);
  }
  if (!printer_->isValid()) {
    printer_.reset();
    return false;
  }
  // The printable area in device pixels, without the margins: 8 inches at 600 dots per inch report
  // a horzRes of 4800. Both axes share one resolution.
  const QRect page = printer_->pageLayout().paintRectPixels(printer_->resolution());
  if (caps != nullptr) {
    caps->horzRes = page.width();
    caps->vertRes = page.height();
    caps->logPixelsX = printer_->resolution();
    caps->logPixelsY = printer_->resolution();
  }
  return true;
}

bool QtDriver::startDocument(const WinPrintJob& job) {
  if (!printer_) return false;
  printer_->setDocName(ansiToQString(job.document));
  return true;
}

// Uses up printer_ whether it succeeds or not, so each document needs openPrinter again.
bool QtDriver::printDocument(const WinPrintJob& job) {
  if (!printer_) return false;
  bool ok = true;
  {
    // The inner block ends the painter's life before printer_ is reset; a painter must not outlive
    // its device.
    QPainter painter;
    if (!painter.begin(printer_.get())) {
      ok = false;
    } else {
      for (std::size_t page = 0; page < job.pages.size(); ++page) {
        // begin already opens the first page, so three pages take two newPage calls.
        if (page > 0 && !printer_->newPage()) {
          ok = false;
          break;
        }
        paintDrawOps(painter, job.pages[page].ops, printer_.get());
      }
      // end stands first so that it runs even after a failed page.
      ok = painter.end() && ok;
    }
  }
  printer_.reset();
  return ok;
}

void QtDriver::abortDocument(const WinPrintJob&) { printer_.reset(); }
