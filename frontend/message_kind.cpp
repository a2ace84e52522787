/*
 * Splits a message string into icon, buttons and text by its first two characters, so "?2Go on?"
 * gives a question icon, Yes and No, and "Go on?". Prefix characters it does not know give no icon
 * and a single OK button.
 */
#include "message_kind.h"

#include "resources.h"

MessageKind messageKindOf(std::string_view messageString) {
  MessageKind kind;
  if (messageString.size() < 2) {
    kind.text = std::string(messageString);
    return kind;
  }
  switch (messageString[0]) {
    case 'S': kind.icon = MessageIcon::Stop; break;
    case '!': kind.icon = MessageIcon::Exclamation; break;
    case '?': kind.icon = MessageIcon::Question; break;
    case 'I': kind.icon = MessageIcon::Information; break;
    default: kind.icon = MessageIcon::None; break;
  }
  switch (messageString[1]) {
    case '2': kind.buttons = MessageButtons::YesNo; break;
    case '3': kind.buttons = MessageButtons::YesNoCancel; break;
    default: kind.buttons = MessageButtons::Ok; break;
  }
  kind.text = std::string(messageString.substr(2));
  return kind;
}

bool lookupMessage(std::uint16_t id, MessageKind& out) {
  std::string text = zekwinString(id);
  // Two characters are enough: a bare prefix is found, with an empty text.
  if (text.size() < 2) return false;
  out = messageKindOf(text);
  return true;
}
