/*
 * Turns the program's text into a QString by way of UTF-8.
 */
#include "qt_text.h"

#include "ansi.h"

QString ansiToQString(std::string_view ansi) { return QString::fromStdString(ansiToUtf8(ansi)); }
