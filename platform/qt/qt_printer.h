// Which system printer a print job goes to.
#pragma once

#include <QString>
#include <QStringList>
#include <string>

// The system printer that WIN.INI's device names: for an empty name the
// system's default printer; otherwise the known printer of that name (in
// any case, spelt as the system spells it). Empty when there is none: a
// named printer the system does not know is not replaced by another one.
QString qtPrinterForDevice(const std::string& device, const QStringList& known, const QString& systemDefault);
