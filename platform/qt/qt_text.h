// Texts go from the program's Windows-1252 to Qt's Unicode here and nowhere
// else in the driver (the way back, key input, is utf8ToAnsiLossy of the
// character set).
#pragma once

#include <QString>
#include <string_view>

QString ansiToQString(std::string_view ansi);
