/*
 * Turns sizes, dates and times into text under the settings held in intlSettings. dateText and
 * timeText choose field order, fill and suffix, then chain digitField and appendText, each going
 * on from the position the last one returned. Their `end` is the buffer's last byte, so text that
 * is too long is cut and terminate still has room for the null.
 */
#include "info_format.h"

#include "intl_settings.h"

namespace {

// Appends a terminated text, bounded by `end`.
char* appendText(char* at, char* end, const char* text) {
  while (*text != '\0' && at < end) *at++ = *text++;
  return at;
}

char* appendChar(char* at, char* end, char c) {
  if (at < end) *at++ = c;
  return at;
}

void terminate(char* destination, std::size_t size, char* at) {
  char* last = destination + size - 1;
  *(at < last ? at : last) = '\0';
}

}  // namespace

char* digitField(char* destination, char* end, std::uint32_t value, int places, char fill) {
  // Taken before the loop, which turns `fill` to '0' at the first digit that is not zero.
  const bool separators = fill != '0';
  // The layer reports sizes up to 4,294,967,295: a tenth place keeps the
  // top digit instead of losing it.
  if (places == 9 && value >= 1000000000u) places = 10;
  // 64 bits wide, because ten places need 10^10, more than 32 bits can hold.
  std::uint64_t p = 1;
  for (int i = 0; i < places; ++i) p *= 10;
  std::uint64_t rest = value % p;
  char* at = destination;
  for (int i = 0; i < places - 1; ++i) {
    p /= 10;
    const std::uint64_t digit = rest / p;
    if (digit != 0) fill = '0';
    rest %= p;
    // While the fill is a space, a zero digit adds nothing to it and stays blank: 1234567 in 9
    // places gives two spaces, then "1.234.567" with '.' as the separator.
    at = appendChar(at, end, static_cast<char>(fill + digit));
    if (separators && fill == '0' && (p == 1000 || p == 1000000 || p == 1000000000) && intlSettings.sThousand != '\0')
      at = appendChar(at, end, intlSettings.sThousand);
  }
  // The last digit ignores the fill, so that 0 still reads "0".
  return appendChar(at, end, static_cast<char>('0' + rest % 10));
}

void dateText(char* destination, std::size_t size, int year, int month, int day) {
  if (size == 0) return;
  char* end = destination + size - 1;
  struct Field {
    int value, places;
    char fill;
  };
  const Field monthFirst[3] = {{month, 2, ' '}, {day, 2, '0'}, {year, 4, '0'}};
  const Field dayFirst[3] = {{day, 2, ' '}, {month, 2, '0'}, {year, 4, '0'}};
  const Field yearFirst[3] = {{year, 4, '0'}, {month, 2, '0'}, {day, 2, '0'}};
  const Field* fields = intlSettings.iDate == 1 ? dayFirst : intlSettings.iDate == 2 ? yearFirst : monthFirst;
  char* at = destination;
  for (int i = 0; i < 3; ++i) {
    if (i > 0) at = appendText(at, end, intlSettings.sDate);
    at = digitField(at, end, static_cast<std::uint32_t>(fields[i].value), fields[i].places, fields[i].fill);
  }
  terminate(destination, size, at);
}

void timeText(char* destination, std::size_t size, int hour, int minute, int second) {
  if (size == 0) return;
  char* end = destination + size - 1;
  const char* suffix = "";
  if (intlSettings.iTime == 0) {
    // Chosen before the hour is reduced: 13 gives s2359 and 1, 0 gives s1159 and 12.
    suffix = hour < 12 ? intlSettings.s1159 : intlSettings.s2359;
    hour %= 12;
    if (hour == 0) hour = 12;
  }
  // Display only: 0:00:xx reads 24:00:xx (only the 24-hour clock gets here).
  if (hour == 0 && minute == 0) hour = 24;
  const char fill = intlSettings.iTLzero != 0 ? '0' : ' ';
  char* at = digitField(destination, end, static_cast<std::uint32_t>(hour), 2, fill);
  at = appendText(at, end, intlSettings.sTime);
  at = digitField(at, end, static_cast<std::uint32_t>(minute), 2, '0');
  at = appendText(at, end, intlSettings.sTime);
  at = digitField(at, end, static_cast<std::uint32_t>(second), 2, '0');
  at = appendText(at, end, suffix);
  terminate(destination, size, at);
}
