// Tokenizer of resource scripts: identifiers and keywords, numbers, string
// literals (with their escapes resolved, still UTF-8), punctuation, and the
// preprocessor lines (#define, #include). Comments are skipped.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

enum class TokenKind {
  Identifier,    // a name or keyword
  Number,        // value in `number`
  String,        // resolved text in `text` (UTF-8)
  Punct,         // one character in `text`: , | ( ) { } + -
  Directive,     // "#name": the directive's name in `text`, lower case
  DirectiveEnd,  // end of a preprocessor line
  End,           // end of the script
};

struct Token {
  TokenKind kind = TokenKind::End;
  std::string text;
  std::int64_t number = 0;
  int line = 0;
};

// Splits `script` into tokens. False with "line N: ..." in `error` on a
// character the language does not have, an unterminated string or comment,
// an unknown escape or a number out of range.
bool tokenizeResourceScript(std::string_view script, std::vector<Token>& tokens, std::string& error);

// "line N: what" — the one form of every loader message.
std::string scriptError(int line, std::string_view what);
