// The user's international settings from the section "intl" of WIN.INI,
// which the program's number, date and time texts follow. Read at start-up
// and again whenever WIN.INI changes.
#pragma once

struct IntlSettings {
  int iTime = 0;    // 0: 12-hour clock, else 24-hour clock
  int iDate = 0;    // 1: day-month-year, 2: year-month-day, else month-day-year
  int iTLzero = 0;  // hour fill: '0' when not zero, a space when zero
  char sTime[8] = ":";
  char sDate[8] = "-";
  char s1159[8] = "am";
  char s2359[8] = "pm";
  char sThousand = '.';
};

extern IntlSettings intlSettings;

// Reads the eight keys, each with its default when missing.
void readIntlSettings();
