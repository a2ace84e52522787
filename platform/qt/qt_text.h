// Texts cross between the program's Windows-1252 and Qt's Unicode here and
// nowhere else in the driver.
#pragma once

#include <QString>
#include <string>
#include <string_view>

QString ansiToQString(std::string_view ansi);
// Characters that Windows-1252 cannot hold become '?'.
std::string qStringToAnsi(const QString& text);
