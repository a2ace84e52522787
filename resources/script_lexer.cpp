/*
 * Turns a resource script into a flat list of tokens in one forward pass, sharing one position and
 * one line counter among its steps. The main loop looks at the next character and hands strings,
 * numbers and block comments to helpers that move the position past them. The first error stores a
 * message with its line and stops the pass, leaving an incomplete list behind. On success the list
 * ends with an End token, so a reader can stop there without a bounds check.
 */
#include "script_lexer.h"

#include <limits>

namespace {

// Plain ASCII ranges: the result depends on no locale, and the bytes of a UTF-8 sequence never
// count as part of a name.
bool isNameStart(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }

bool isNameChar(char c) { return isNameStart(c) || (c >= '0' && c <= '9'); }

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// -1 for anything else, including the '\0' that peek() gives past the end, so callers test the
// sign first.
int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Holds only a view and references, so the script, the list and the error string must outlive it.
// Good for one run, as the position is not reset.
class Lexer {
 public:
  Lexer(std::string_view script, std::vector<Token>& tokens, std::string& error)
      : s_(script), tokens_(tokens), error_(error) {}

  bool run() {
    // A byte order mark, as some editors write at the start of UTF-8 files.
    if (s_.substr(0, 3) == "\xEF\xBB\xBF") pos_ = 3;
    bool lineStart = true;  // only blanks since the last line break
    // While set, a line break becomes a DirectiveEnd token; elsewhere line breaks are mere blanks.
    bool inDirective = false;
    while (pos_ < s_.size()) {
      const char c = s_[pos_];
      if (c == '\n') {
        if (inDirective) {
          // Pushed before the line is counted, so the token carries the directive's own line.
          push(TokenKind::DirectiveEnd);
          inDirective = false;
        }
        ++line_;
        ++pos_;
        lineStart = true;
        continue;
      }
      if (c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v') {
        ++pos_;
        continue;
      }
      // Stops in front of the line break, which the branch above must still see to count the line
      // and close a directive.
      if (c == '/' && peek(1) == '/') {
        while (pos_ < s_.size() && s_[pos_] != '\n') ++pos_;
        continue;
      }
      // A comment leaves lineStart alone, so '#' may follow one on its line. A line break inside
      // it does not end a directive.
      if (c == '/' && peek(1) == '*') {
        if (!skipBlockComment()) return false;
        continue;
      }
      if (c == '#') {
        if (!lineStart) return fail("'#' must begin a line");
        ++pos_;
        const std::size_t begin = pos_;
        while (pos_ < s_.size() && isNameChar(s_[pos_])) ++pos_;
        if (pos_ == begin) return fail("directive name expected after '#'");
        std::string name(s_.substr(begin, pos_ - begin));
        for (char& ch : name) {
          if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
        }
        push(TokenKind::Directive, std::move(name));
        inDirective = true;
        lineStart = false;
        if (tokens_.back().text == "include") {
          // The file name is not a token of the language (<windows.h>);
          // the loader reads no files, so the rest of the line is skipped.
          while (pos_ < s_.size() && s_[pos_] != '\n') ++pos_;
        }
        continue;
      }
      lineStart = false;
      if (c == '"') {
        if (!lexString()) return false;
        continue;
      }
      if (isDigit(c)) {
        if (!lexNumber()) return false;
        continue;
      }
      if (isNameStart(c)) {
        const std::size_t begin = pos_;
        while (pos_ < s_.size() && isNameChar(s_[pos_])) ++pos_;
        push(TokenKind::Identifier, std::string(s_.substr(begin, pos_ - begin)));
        continue;
      }
      switch (c) {
        case ',':
        case '|':
        case '(':
        case ')':
        case '{':
        case '}':
        case '+':
        case '-':
          push(TokenKind::Punct, std::string(1, c));
          ++pos_;
          continue;
        default: break;
      }
      // The casts matter where char is signed: a byte such as 0xC3 would otherwise be negative.
      if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x7F) {
        return fail("unexpected byte outside a string");
      }
      return fail(std::string("unexpected character '") + c + "'");
    }
    // The last line may lack a line break; its directive still gets an end.
    if (inDirective) push(TokenKind::DirectiveEnd);
    push(TokenKind::End);
    return true;
  }

 private:
  char peek(std::size_t ahead) const { return pos_ + ahead < s_.size() ? s_[pos_ + ahead] : '\0'; }

  void push(TokenKind kind, std::string text = {}, std::int64_t number = 0) {
    Token t;
    t.kind = kind;
    t.text = std::move(text);
    t.number = number;
    t.line = line_;
    tokens_.push_back(std::move(t));
  }

  bool fail(std::string_view what) {
    error_ = scriptError(line_, what);
    return false;
  }

  bool skipBlockComment() {
    const int startLine = line_;
    pos_ += 2;
    while (pos_ < s_.size()) {
      if (s_[pos_] == '*' && peek(1) == '/') {
        pos_ += 2;
        return true;
      }
      if (s_[pos_] == '\n') ++line_;
      ++pos_;
    }
    error_ = scriptError(startLine, "comment not closed");
    return false;
  }

  // "..." with "" for a quote and the escapes \n \t \r \\ \" ; one line only.
  bool lexString() {
    const int startLine = line_;
    std::string text;
    ++pos_;
    while (true) {
      if (pos_ >= s_.size() || s_[pos_] == '\n') {
        error_ = scriptError(startLine, "string not closed");
        return false;
      }
      const char c = s_[pos_];
      if (c == '\0') return fail("NUL byte in a string");
      if (c == '"') {
        // The pair is tested before the closing quote: "a""b" is one string, a"b.
        if (peek(1) == '"') {
          text.push_back('"');
          pos_ += 2;
          continue;
        }
        ++pos_;
        break;
      }
      if (c == '\\') {
        switch (peek(1)) {
          case 'n': text.push_back('\n'); break;
          case 't': text.push_back('\t'); break;
          case 'r': text.push_back('\r'); break;
          case '\\': text.push_back('\\'); break;
          case '"': text.push_back('"'); break;
          default: return fail("unknown escape in a string (use \\\\ for a backslash)");
        }
        pos_ += 2;
        continue;
      }
      text.push_back(c);
      ++pos_;
    }
    push(TokenKind::String, std::move(text));
    return true;
  }

  // Decimal or 0x hexadecimal, with an optional L or U suffix as C has.
  bool lexNumber() {
    // Checked after each digit, so the 64-bit value cannot overflow: 4294967295 passes, 4294967296
    // fails at its last digit.
    constexpr std::uint64_t kLimit = std::numeric_limits<std::uint32_t>::max();
    std::uint64_t value = 0;
    if (s_[pos_] == '0' && (peek(1) == 'x' || peek(1) == 'X')) {
      pos_ += 2;
      if (hexValue(peek(0)) < 0) return fail("hexadecimal digits expected after 0x");
      while (pos_ < s_.size() && hexValue(s_[pos_]) >= 0) {
        value = value * 16 + static_cast<std::uint64_t>(hexValue(s_[pos_]));
        if (value > kLimit) return fail("number too large");
        ++pos_;
      }
    } else {
      // A leading 0 does not mean octal: 010 reads as ten.
      while (pos_ < s_.size() && isDigit(s_[pos_])) {
        value = value * 10 + static_cast<std::uint64_t>(s_[pos_] - '0');
        if (value > kLimit) return fail("number too large");
        ++pos_;
      }
    }
    while (pos_ < s_.size() && (s_[pos_] == 'L' || s_[pos_] == 'l' || s_[pos_] == 'U' || s_[pos_] == 'u')) {
      ++pos_;
    }
    // Without this, 12ab would split into a number and a name.
    if (pos_ < s_.size() && isNameChar(s_[pos_])) return fail("malformed number");
    push(TokenKind::Number, {}, static_cast<std::int64_t>(value));
    return true;
  }

  std::string_view s_;
  std::vector<Token>& tokens_;
  std::string& error_;
  std::size_t pos_ = 0;
  int line_ = 1;
};

}  // namespace

std::string scriptError(int line, std::string_view what) {
  return "line " + std::to_string(line) + ": " + std::string(what);
}

// Drops whatever the list held before; `error` is written only on failure.
bool tokenizeResourceScript(std::string_view script, std::vector<Token>& tokens, std::string& error) {
  tokens.clear();
  Lexer lexer(script, tokens, error);
  return lexer.run();
}
