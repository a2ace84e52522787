// The program's number, date and time texts, by the international settings
// of WIN.INI.
#pragma once

#include <cstddef>
#include <cstdint>

// Writes `value` right-aligned in `places` digit places (10 when the value
// needs them and `places` is 9), leading zeros as `fill`, with thousands
// separators when the fill is not '0' (none when the separator is empty).
// Writes no terminator; answers the position after the last character.
// `end` bounds the destination: nothing is written at or after it.
char* digitField(char* destination, char* end, std::uint32_t value, int places, char fill);

// Terminated texts of at most `size` bytes (the terminator included).
void dateText(char* destination, std::size_t size, int year, int month, int day);
void timeText(char* destination, std::size_t size, int hour, int minute, int second);

// Room for the longest time text: three fields of two digits, two
// separators and a suffix of up to seven characters each, the terminator.
constexpr std::size_t kFieldTextSize = 2 + 7 + 2 + 7 + 2 + 7 + 1;
