// Parser of resource scripts: STRINGTABLE, DIALOG (with STYLE, CAPTION,
// FONT, MENU, CLASS and the control statements), MENU (POPUP, MENUITEM,
// MENUITEM SEPARATOR) and ICON, after #define and #include have been
// resolved. Every text is turned from UTF-8 into Windows-1252.
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "ansi.h"
#include "resources.h"
#include "script_lexer.h"
#include "style_names.h"
#include "winstyles.h"

namespace {

// Values beyond this cannot come from a sensible script; checking keeps the
// arithmetic far from overflow whatever the input.
constexpr std::int64_t kValueLimit = std::int64_t{1} << 33;
// Nesting of parentheses, unary minus and popup menus.
constexpr int kMaxDepth = 32;

// Folds only `word`, so `keyword` must be given in upper case: "Begin" matches "BEGIN", but
// nothing would match a keyword written "Begin".
bool equalsKeyword(std::string_view word, std::string_view keyword) {
  if (word.size() != keyword.size()) return false;
  for (std::size_t k = 0; k < word.size(); ++k) {
    char c = word[k];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (c != keyword[k]) return false;
  }
  return true;
}

// Changes a to z only; accented letters in Windows-1252 or UTF-8 keep their bytes.
std::string asciiUpper(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

// How a control statement is written and what it stands for.
enum class ControlShape {
  TextAndBox,  // "text", id, x, y, cx, cy [, style]
  BoxOnly,     // id, x, y, cx, cy [, style]
  Icon,        // name, id, x, y [, cx, cy [, style]]
  Generic,     // "text", id, class, style, x, y, cx, cy
};

// One row for each control statement: control() finds it by keyword, starts the item with its
// class and style, and lets the shape decide in which order the operands are read.
struct ControlForm {
  std::string_view keyword;
  // Empty for CONTROL, which names its class among its operands.
  std::string_view className;
  std::uint32_t defaultStyle;  // besides WS_CHILD | WS_VISIBLE
  ControlShape shape;
};

// The defaults that the resource compiler gives each statement.
constexpr ControlForm kControlForms[] = {
    {"LTEXT", "STATIC", SS_LEFT | WS_GROUP, ControlShape::TextAndBox},
    {"RTEXT", "STATIC", SS_RIGHT | WS_GROUP, ControlShape::TextAndBox},
    {"CTEXT", "STATIC", SS_CENTER | WS_GROUP, ControlShape::TextAndBox},
    {"PUSHBUTTON", "BUTTON", BS_PUSHBUTTON | WS_TABSTOP, ControlShape::TextAndBox},
    {"DEFPUSHBUTTON", "BUTTON", BS_DEFPUSHBUTTON | WS_TABSTOP, ControlShape::TextAndBox},
    {"CHECKBOX", "BUTTON", BS_CHECKBOX | WS_TABSTOP, ControlShape::TextAndBox},
    {"AUTOCHECKBOX", "BUTTON", BS_AUTOCHECKBOX | WS_TABSTOP, ControlShape::TextAndBox},
    {"STATE3", "BUTTON", BS_3STATE | WS_TABSTOP, ControlShape::TextAndBox},
    {"AUTO3STATE", "BUTTON", BS_AUTO3STATE | WS_TABSTOP, ControlShape::TextAndBox},
    {"RADIOBUTTON", "BUTTON", BS_RADIOBUTTON | WS_TABSTOP, ControlShape::TextAndBox},
    {"AUTORADIOBUTTON", "BUTTON", BS_AUTORADIOBUTTON | WS_TABSTOP, ControlShape::TextAndBox},
    {"GROUPBOX", "BUTTON", BS_GROUPBOX, ControlShape::TextAndBox},
    {"EDITTEXT", "EDIT", ES_LEFT | WS_BORDER | WS_TABSTOP, ControlShape::BoxOnly},
    {"LISTBOX", "LISTBOX", LBS_NOTIFY | WS_BORDER | WS_VSCROLL, ControlShape::BoxOnly},
    {"ICON", "STATIC", SS_ICON, ControlShape::Icon},
    {"CONTROL", "", 0, ControlShape::Generic},
};

// Every control starts with these bits; a script takes one away with NOT, as in NOT WS_VISIBLE.
constexpr std::uint32_t kChildDefaults = WS_CHILD | WS_VISIBLE;
// Used only for a dialog without a STYLE line; a STYLE line replaces it instead of adding to it.
constexpr std::uint32_t kDialogDefaultStyle = WS_POPUP | WS_BORDER | WS_SYSMENU;

struct MenuOption {
  std::string_view keyword;
  std::uint16_t flag;
};

constexpr MenuOption kMenuOptions[] = {
    {"CHECKED", MF_CHECKED}, {"GRAYED", MF_GRAYED},       {"INACTIVE", MF_DISABLED},
    {"HELP", MF_HELP},       {"MENUBREAK", MF_MENUBREAK}, {"MENUBARBREAK", MF_MENUBARBREAK},
};

// Accepted after a resource's type and then forgotten: nothing of them reaches the parsed module.
constexpr std::string_view kLoadOptions[] = {"PRELOAD",     "LOADONCALL", "FIXED", "MOVEABLE",
                                             "DISCARDABLE", "PURE",       "IMPURE"};

// Recursive descent over a token list that must end with an End token. A method that returns true
// leaves the cursor on the first token it did not use; one that returns false has already set the
// message, so callers return at once without writing another. It serves both for the value of a
// single #define and for the whole script.
class Parser {
 public:
  Parser(const std::vector<Token>& tokens, const std::map<std::string, std::int64_t>& defines, std::string& error)
      : t_(tokens), defines_(defines), error_(error) {}

  bool atEnd() const { return cur().kind == TokenKind::End; }

  // Reads one expression and stops behind it; whoever needs the whole list used up must ask
  // atEnd() afterwards.
  bool value(std::int64_t& out) { return expression(out, 0); }

  // Adds to `out` as it goes, so a failure leaves the resources read so far in it. The caller
  // therefore passes a module it can throw away.
  bool module(ResourceModule& out) {
    while (!atEnd()) {
      if (!resource(out)) return false;
    }
    return true;
  }

 private:
  const Token& cur() const { return t_[i_]; }
  // Never steps past End, which keeps cur() on a valid index however often this is called.
  void advance() {
    if (cur().kind != TokenKind::End) ++i_;
  }
  bool isPunct(char c) const { return cur().kind == TokenKind::Punct && cur().text[0] == c; }
  bool isKeyword(std::string_view keyword) const {
    return cur().kind == TokenKind::Identifier && equalsKeyword(cur().text, keyword);
  }
  bool isBegin() const { return isKeyword("BEGIN") || isPunct('{'); }
  bool isEnd() const { return isKeyword("END") || isPunct('}'); }

  // Reports the line of the current token, so it must be called before advancing past the
  // offending one.
  bool fail(std::string_view what) {
    if (atEnd()) {
      error_ = scriptError(cur().line, std::string(what) + " (the script ends here)");
    } else {
      error_ = scriptError(cur().line, what);
    }
    return false;
  }

  // Runs after each operator. With both operands within 2^33 a sum stays within 2^34, far from the
  // 64-bit limit, before it is tested here.
  bool inRange(std::int64_t v) {
    if (v > kValueLimit || v < -kValueLimit) return fail("value out of range");
    return true;
  }

  bool expectPunct(char c) {
    if (!isPunct(c)) return fail(std::string("'") + c + "' expected");
    advance();
    return true;
  }
  // The comma is optional, so this cannot fail; it returns true only to fit into a chain of &&
  // steps.
  bool skipComma() {
    if (isPunct(',')) advance();
    return true;
  }
  bool expectBegin() {
    if (!isBegin()) return fail("BEGIN expected");
    advance();
    return true;
  }

  // term := '-' term | '(' expression ')' | number | name
  bool term(std::int64_t& out, int depth) {
    // Bounds the recursion, and with it the stack, for input such as a long run of '-' or '('. 32
    // minus signs before a number pass, a 33rd fails.
    if (depth > kMaxDepth) return fail("expression nested too deeply");
    if (isPunct('-')) {
      advance();
      if (!term(out, depth + 1)) return false;
      out = -out;
      return true;
    }
    if (isPunct('(')) {
      advance();
      if (!expression(out, depth + 1)) return false;
      return expectPunct(')');
    }
    if (cur().kind == TokenKind::Number) {
      out = cur().number;
      advance();
      return true;
    }
    if (cur().kind == TokenKind::Identifier) {
      // The script's own names come before the built-in style names, so a #define can replace one.
      // Values of #define lines depend on this look-up, because their names were not yet turned
      // into numbers; so does a name used ahead of its #define, as the map is complete when the
      // script proper is parsed.
      if (const auto it = defines_.find(cur().text); it != defines_.end()) {
        out = it->second;
      } else if (const auto style = lookupStyleName(cur().text)) {
        out = *style;
      } else {
        return fail("unknown name '" + cur().text + "'");
      }
      advance();
      return true;
    }
    return fail("number or name expected");
  }

  // expression := term (('|' | '+' | '-') term)*
  bool expression(std::int64_t& out, int depth) {
    if (!term(out, depth)) return false;
    // The three operators have equal rank and apply from left to right, unlike in C: 1 | 1 + 1
    // gives 2 here, where C gives 3. Parentheses set another order.
    while (isPunct('|') || isPunct('+') || isPunct('-')) {
      const char op = cur().text[0];
      advance();
      std::int64_t rhs = 0;
      if (!term(rhs, depth)) return false;
      if (op == '|') {
        out = static_cast<std::int64_t>(static_cast<std::uint64_t>(out) | static_cast<std::uint64_t>(rhs));
      } else {
        out = op == '+' ? out + rhs : out - rhs;
      }
      if (!inRange(out)) return false;
    }
    return true;
  }

  // style := ['NOT'] term ('|' ['NOT'] term)*, applied to `style`: a plain
  // term adds its bits, a NOT term takes them away (from the defaults too).
  bool styleExpression(std::uint32_t& style) {
    // Reads terms rather than expressions, so that each '|' comes back to this loop and NOT may
    // follow it; a sum has to stand in parentheses. Terms take effect in turn: starting from 0x5,
    // NOT 0x1 | 0x8 first gives 0x4, then 0xC.
    while (true) {
      bool negate = false;
      if (isKeyword("NOT")) {
        negate = true;
        advance();
      }
      std::int64_t v = 0;
      if (!term(v, 0)) return false;
      // Takes both the signed and the unsigned reading of 32 bits, so -1 becomes 0xFFFFFFFF.
      if (v < -(std::int64_t{1} << 31) || v > 0xFFFFFFFFLL) return fail("style value out of range");
      const auto bits = static_cast<std::uint32_t>(v);
      style = negate ? (style & ~bits) : (style | bits);
      if (!isPunct('|')) return true;
      advance();
    }
  }

  bool id16(std::uint16_t& out) {
    std::int64_t v = 0;
    if (!value(v)) return false;
    // Both readings of 16 bits are allowed, so -1 and 65535 are the same id, and would clash in a
    // string table.
    if (v < -32768 || v > 65535) return fail("id out of range (-32768 to 65535)");
    out = static_cast<std::uint16_t>(v);
    return true;
  }

  bool coordinate(std::int16_t& out) {
    std::int64_t v = 0;
    if (!value(v)) return false;
    // Signed only: 40000 is refused here rather than wrapping to -25536.
    if (v < -32768 || v > 32767) return fail("coordinate out of range");
    out = static_cast<std::int16_t>(v);
    return true;
  }

  // x, y, cx, cy
  bool box(std::int16_t& x, std::int16_t& y, std::int16_t& cx, std::int16_t& cy) {
    // && works from left to right and stops at the first failure, which the order of the tokens
    // and the first error message both rely on.
    return coordinate(x) && expectPunct(',') && coordinate(y) && expectPunct(',') && coordinate(cx) &&
           expectPunct(',') && coordinate(cy);
  }

  // A string literal, turned into Windows-1252.
  bool text(std::string& out) {
    if (cur().kind != TokenKind::String) return fail("string expected");
    // Converted before advancing, so that the message names the line of the string itself.
    if (!utf8ToAnsi(cur().text, out)) {
      return fail("text holds a character that Windows-1252 cannot hold, or is not UTF-8");
    }
    advance();
    return true;
  }

  // A resource or icon name: a name, a number or a string.
  bool name(std::string& out) {
    if (cur().kind == TokenKind::Identifier) {
      out = cur().text;
      advance();
      return true;
    }
    // A name with a #define arrives here as a number, so the resource is stored under its decimal
    // value: with a value of 0x10 the name is "16".
    if (cur().kind == TokenKind::Number) {
      out = std::to_string(cur().number);
      advance();
      return true;
    }
    if (cur().kind == TokenKind::String) return text(out);
    return fail("name expected");
  }

  // Takes any number of options, in any order, even none, and stops at the first other word.
  void skipLoadOptions() {
    while (cur().kind == TokenKind::Identifier) {
      bool known = false;
      for (std::string_view option : kLoadOptions) known = known || equalsKeyword(cur().text, option);
      if (!known) return;
      advance();
    }
  }

  bool resource(ResourceModule& out) {
    // Tested first because a string table has no name in front of its keyword.
    if (isKeyword("STRINGTABLE")) {
      advance();
      return stringTable(out);
    }
    // Narrower than name(), which would also take a string literal.
    if (cur().kind != TokenKind::Identifier && cur().kind != TokenKind::Number) {
      return fail("resource name or STRINGTABLE expected");
    }
    // Kept from before the body is read, so that a "defined twice" message points at the head of
    // the second definition.
    const int line = cur().line;
    std::string resourceName;
    if (!name(resourceName)) return false;
    if (isKeyword("DIALOG")) {
      advance();
      // Dialog names are stored in upper case, menu and icon names as the script spells them.
      return dialog(out, asciiUpper(resourceName), line);
    }
    if (isKeyword("MENU")) {
      advance();
      return menu(out, resourceName, line);
    }
    if (isKeyword("ICON")) {
      advance();
      return icon(out, resourceName, line);
    }
    return fail("DIALOG, MENU or ICON expected after '" + resourceName + "'");
  }

  // Sets the message itself instead of using fail(), since the cursor has moved past the
  // definition by now.
  bool duplicate(int line, std::string_view what) {
    error_ = scriptError(line, std::string(what) + " defined twice");
    return false;
  }

  bool stringTable(ResourceModule& out) {
    skipLoadOptions();
    if (!expectBegin()) return false;
    // A missing END cannot loop forever: at the end of the script the id fails to read. The other
    // blocks end the same way.
    while (!isEnd()) {
      const int line = cur().line;
      std::uint16_t id = 0;
      if (!id16(id) || !skipComma()) return false;
      std::string s;
      if (!text(s)) return false;
      // All string tables of a script share one map, so an id repeated in a later table is caught
      // as well. emplace keeps the first text and reports that nothing was inserted.
      if (!out.strings.emplace(id, std::move(s)).second) {
        return duplicate(line, "string " + std::to_string(id));
      }
    }
    advance();
    return true;
  }

  bool icon(ResourceModule& out, const std::string& iconName, int line) {
    skipLoadOptions();
    IconResource r;
    r.name = iconName;
    if (!text(r.file)) return false;
    // The look-up ignores case, so names that differ only in case count as the same icon.
    if (out.findIcon(iconName)) return duplicate(line, "icon " + iconName);
    out.icons.push_back(std::move(r));
    return true;
  }

  bool dialog(ResourceModule& out, std::string dialogName, int line) {
    skipLoadOptions();
    DialogTemplate d;
    d.name = std::move(dialogName);
    if (!box(d.x, d.y, d.cx, d.cy)) return false;
    bool gotStyle = false;
    bool gotCaption = false;
    bool gotFont = false;
    // The clauses may come in any order, so what depends on them together is settled after the
    // loop.
    while (!isBegin()) {
      if (isKeyword("STYLE")) {
        advance();
        // Starts from no bits, not from the defaults; a second STYLE line likewise replaces the
        // first.
        d.style = 0;
        if (!styleExpression(d.style)) return false;
        gotStyle = true;
      } else if (isKeyword("CAPTION")) {
        advance();
        if (!text(d.caption)) return false;
        gotCaption = true;
      } else if (isKeyword("FONT")) {
        advance();
        std::int64_t size = 0;
        if (!value(size)) return false;
        if (size <= 0 || size > 255) return fail("font size out of range");
        d.fontSize = static_cast<std::uint16_t>(size);
        if (!expectPunct(',') || !text(d.fontName)) return false;
        gotFont = true;
      } else if (isKeyword("MENU")) {
        advance();
        if (!name(d.menuName)) return false;
      } else if (isKeyword("CLASS")) {
        advance();
        if (!name(d.className)) return false;
      } else {
        return fail("STYLE, CAPTION, FONT, MENU, CLASS or BEGIN expected");
      }
    }
    advance();
    // The bits for caption and font are added only now. Set inside the loop, they would be lost
    // when STYLE follows CAPTION or FONT, as STYLE clears the value. It also means that NOT
    // WS_CAPTION has no effect in a dialog with a CAPTION line.
    if (!gotStyle) d.style = kDialogDefaultStyle;
    if (gotCaption) d.style |= WS_CAPTION;
    if (gotFont) d.style |= DS_SETFONT;
    while (!isEnd()) {
      DialogItemTemplate item;
      if (!control(item)) return false;
      d.items.push_back(std::move(item));
    }
    advance();
    // Tested after the whole body, so a syntax error in a second definition is reported ahead of
    // the repeated name.
    if (out.findDialog(d.name)) return duplicate(line, "dialog " + d.name);
    out.dialogs.push_back(std::move(d));
    return true;
  }

  // `style` already holds the statement's defaults: without a comma they stay as they are,
  // otherwise the expression adds to them or takes from them.
  bool optionalStyle(std::uint32_t& style) {
    if (!isPunct(',')) return true;
    advance();
    return styleExpression(style);
  }

  // Only looks and does not advance. The pointer goes into the constant table, so it stays valid.
  const ControlForm* findControlForm() const {
    if (cur().kind != TokenKind::Identifier) return nullptr;
    for (const ControlForm& f : kControlForms) {
      if (equalsKeyword(cur().text, f.keyword)) return &f;
    }
    return nullptr;
  }

  bool control(DialogItemTemplate& item) {
    const ControlForm* form = findControlForm();
    if (!form) return fail("control statement or END expected");
    advance();
    item.className = std::string(form->className);
    // Must be set before the operands are read, since the style operand works on this value: LTEXT
    // with NOT WS_GROUP loses just that bit.
    item.style = kChildDefaults | form->defaultStyle;
    switch (form->shape) {
      case ControlShape::TextAndBox:
        return text(item.text) && expectPunct(',') && id16(item.id) && expectPunct(',') &&
               box(item.x, item.y, item.cx, item.cy) && optionalStyle(item.style);
      case ControlShape::BoxOnly:
        return id16(item.id) && expectPunct(',') && box(item.x, item.y, item.cx, item.cy) && optionalStyle(item.style);
      case ControlShape::Icon:
        if (!name(item.text) || !expectPunct(',') || !id16(item.id) || !expectPunct(',') || !coordinate(item.x) ||
            !expectPunct(',') || !coordinate(item.y)) {
          return false;
        }
        // The size may be left out and stays 0, 0. A style can only follow a size, because a comma
        // here is taken to start cx.
        if (!isPunct(',')) return true;
        advance();
        if (!coordinate(item.cx) || !expectPunct(',') || !coordinate(item.cy)) return false;
        return optionalStyle(item.style);
      case ControlShape::Generic: {
        if (!text(item.text) || !expectPunct(',') || !id16(item.id) || !expectPunct(',')) return false;
        std::string className;
        if (!name(className)) return false;
        // name() also takes a string literal, and that may be empty.
        if (className.empty()) return fail("control class expected");
        // Upper case, to agree with the class names in the table of control forms.
        item.className = asciiUpper(className);
        // The style is required here and stands before the box. It starts from the child defaults
        // alone, whatever the class.
        return expectPunct(',') && styleExpression(item.style) && expectPunct(',') &&
               box(item.x, item.y, item.cx, item.cy);
      }
    }
    return fail("control statement expected");
  }

  bool menu(ResourceModule& out, const std::string& menuName, int line) {
    skipLoadOptions();
    MenuTemplate m;
    m.name = menuName;
    if (!menuItems(m.items, 0)) return false;
    if (out.findMenu(menuName)) return duplicate(line, "menu " + menuName);
    out.menus.push_back(std::move(m));
    return true;
  }

  // Null means that the options are over, which is an error only after a comma.
  const MenuOption* findMenuOption() const {
    if (cur().kind != TokenKind::Identifier) return nullptr;
    for (const MenuOption& o : kMenuOptions) {
      if (equalsKeyword(cur().text, o.keyword)) return &o;
    }
    return nullptr;
  }

  // Options after an item's text and id: names, with or without commas.
  bool menuOptions(std::uint16_t& flags) {
    while (true) {
      const bool comma = isPunct(',');
      if (comma) advance();
      const MenuOption* option = findMenuOption();
      // Options may be set apart by commas or blanks, so GRAYED, CHECKED and GRAYED CHECKED read
      // alike. A comma promises another option; without one, any other word belongs to the next
      // statement.
      if (!option) return comma ? fail("menu option expected (CHECKED, GRAYED, INACTIVE, HELP, ...)") : true;
      // Added with |, because a popup comes in with MF_POPUP already set.
      flags |= option->flag;
      advance();
    }
  }

  // Reads one BEGIN ... END block and calls itself for the block of each popup. The menu's own
  // block has depth 0, so popups may nest 32 deep.
  bool menuItems(std::vector<MenuItemTemplate>& items, int depth) {
    if (depth > kMaxDepth) return fail("menus nested too deeply");
    if (!expectBegin()) return false;
    while (!isEnd()) {
      MenuItemTemplate item;
      if (isKeyword("MENUITEM")) {
        advance();
        if (isKeyword("SEPARATOR")) {
          advance();
          // A separator has neither text nor id, and no options are read after it.
          item.flags = MF_SEPARATOR;
        } else if (!text(item.text) || !expectPunct(',') || !id16(item.id) || !menuOptions(item.flags)) {
          return false;
        }
      } else if (isKeyword("POPUP")) {
        advance();
        item.flags = MF_POPUP;
        if (!text(item.text) || !menuOptions(item.flags) || !menuItems(item.children, depth + 1)) {
          return false;
        }
      } else {
        return fail("MENUITEM, POPUP or END expected");
      }
      // Added only when complete, so a popup already holds its children as it moves into the list.
      items.push_back(std::move(item));
    }
    advance();
    return true;
  }

  // Not a copy: the list must outlive the parser, as must the defines and the error string.
  const std::vector<Token>& t_;
  std::size_t i_ = 0;
  const std::map<std::string, std::int64_t>& defines_;
  std::string& error_;
};

// Takes the preprocessor lines out of the token stream: #define gives a
// name a value (used from then on), #include is accepted and reads nothing.
bool resolveDirectives(const std::vector<Token>& in, std::vector<Token>& out,
                       std::map<std::string, std::int64_t>& defines, std::string& error) {
  for (std::size_t k = 0; k < in.size(); ++k) {
    const Token& t = in[k];
    if (t.kind == TokenKind::DirectiveEnd) continue;
    if (t.kind != TokenKind::Directive) {
      if (t.kind == TokenKind::Identifier) {
        // The match is exact, with case, although keywords ignore case. The replacement happens
        // before any parsing, so a #define named like a keyword hides that spelling of it from the
        // parser.
        if (const auto it = defines.find(t.text); it != defines.end()) {
          // A copy of the token keeps its line, so later errors point at where the name is used.
          Token number = t;
          number.kind = TokenKind::Number;
          number.number = it->second;
          out.push_back(std::move(number));
          continue;
        }
      }
      out.push_back(t);
      continue;
    }
    // Needs no bounds check, because the lexer ends each directive with DirectiveEnd and the list
    // with End.
    std::size_t lineEnd = k + 1;
    while (in[lineEnd].kind != TokenKind::DirectiveEnd && in[lineEnd].kind != TokenKind::End) ++lineEnd;
    if (t.text == "include") {
      // Lands on the DirectiveEnd; the loop's own ++k then moves past it.
      k = lineEnd;
      continue;
    }
    if (t.text != "define") {
      error = scriptError(t.line, "unsupported directive #" + t.text);
      return false;
    }
    if (k + 1 >= lineEnd || in[k + 1].kind != TokenKind::Identifier) {
      error = scriptError(t.line, "#define needs a name");
      return false;
    }
    const std::string& defineName = in[k + 1].text;
    if (k + 2 >= lineEnd) {
      error = scriptError(t.line, "#define " + defineName + " needs a value");
      return false;
    }
    std::vector<Token> valueTokens(in.begin() + static_cast<std::ptrdiff_t>(k + 2),
                                   in.begin() + static_cast<std::ptrdiff_t>(lineEnd));
    // The copied value needs an End of its own, or the parser would run off the list. It carries
    // the directive's line for the messages.
    Token end;
    end.kind = TokenKind::End;
    end.line = t.line;
    valueTokens.push_back(end);
    // Sees the names defined so far: after #define A 5, the line #define B A + 1 gives B the value
    // 6. In the reverse order A would be unknown, unless it is a style name.
    Parser p(valueTokens, defines, error);
    std::int64_t v = 0;
    if (!p.value(v)) return false;
    // The parser stops after one expression, so #define A 5 6 gets this far and is refused here.
    if (!p.atEnd()) {
      error = scriptError(t.line, "#define " + defineName + ": unexpected text after the value");
      return false;
    }
    const auto [it, inserted] = defines.emplace(defineName, v);
    // Values are compared, not spellings: defining A as 10 and later as 0xA is accepted, and a
    // different value is an error.
    if (!inserted && it->second != v) {
      error = scriptError(t.line, "#define " + defineName + " redefined with another value");
      return false;
    }
    k = lineEnd;
  }
  return true;
}

}  // namespace

bool parseResourceScript(std::string_view utf8Script, ResourceModule& out, std::string* error) {
  std::string message;
  std::vector<Token> raw;
  std::vector<Token> tokens;
  std::map<std::string, std::int64_t> defines;
  ResourceModule parsed;
  // The stages run in this order, and && skips the second when the first fails, since it counts on
  // a complete token list. They share `message`, which holds the first error.
  bool ok = tokenizeResourceScript(utf8Script, raw, message) && resolveDirectives(raw, tokens, defines, message);
  if (ok) {
    Parser parser(tokens, defines, message);
    ok = parser.module(parsed);
  }
  if (!ok) {
    // `error` may be null when the caller wants no message.
    if (error) *error = message;
    return false;
  }
  // Replaces the whole module: nothing that `out` held before is merged in.
  out = std::move(parsed);
  return true;
}
