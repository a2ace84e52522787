// A message number as a message box shows it: the string's first character
// chooses the icon, the second the buttons, the rest is the text.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

enum class MessageIcon { None, Stop, Exclamation, Question, Information };
enum class MessageButtons { Ok, YesNo, YesNoCancel };

struct MessageKind {
  MessageIcon icon = MessageIcon::None;
  MessageButtons buttons = MessageButtons::Ok;
  std::string text;  // Windows-1252, "\n" breaks lines
};

// Reads the prefix of a message string (at least the two characters).
MessageKind messageKindOf(std::string_view messageString);
// The message of string `id`; false when the string table has none (or it
// is too short to carry a prefix): then nothing is shown.
bool lookupMessage(std::uint16_t id, MessageKind& out);
