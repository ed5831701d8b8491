/*
 * Turns the text of a grammar into numbered symbols with their rules and into the scanner
 * definitions that go with them. A lexer cuts the text into lexemes, a recursive-descent parser
 * builds a tree of items from these, and a translator numbers the symbols and unfolds brackets
 * into helper non-terminals. All three report to one Diagnostics: lexer and parser go on after an
 * error so as to find more, and translation starts only while no error is recorded. The translator
 * first collects names and scanner settings, because a production may use a name that is defined
 * further down.
 */
#include "grammar_reader.h"

#include <algorithm>
#include <map>
#include <memory>
#include <set>

#include "unicode/utf8.h"

namespace synlib {

// Returns null for an unknown class name; tokenItem turns that into an error at the place of the
// name.
const char* builtinTokenPattern(std::string_view className) {
  if (className == "identifier") return "[A-Za-z_][A-Za-z0-9_]*";
  if (className == "integer") return "[0-9]+";
  // The fraction and the exponent each need a digit: 12.5e-3 matches as a whole, while of "12."
  // only 12 does, and ".5" can't begin a number.
  if (className == "number") return "[0-9]+(\\.[0-9]+)?([eE][+\\-]?[0-9]+)?";
  // A backslash takes the next character with it, so an escaped quote doesn't end the string.
  // Neither branch accepts a newline, so a string stays on one line.
  if (className == "string") return "\"([^\"\\\\\\n]|\\\\[^\\n])*\"";
  return nullptr;
}

namespace {

// --- Lexemes of the grammar text ---

enum class Tok {
  kEnd,
  kName,
  kLiteral,
  kKeyword,
  kPattern,
  kAction,
  kDirective,
  kEquals,
  kBar,
  kLParen,
  kRParen,
  kLBracket,
  kRBracket,
  kLBrace,
  kRBrace,
  kPeriod,
  kNumber,
};

// A fresh Lexeme is already the end mark, which Lexer::run uses. `text` leaves out the quotes of a
// keyword, the slashes of a pattern and the sign before an action or directive; a literal keeps
// its quotes and escapes.
struct Lexeme {
  Tok kind = Tok::kEnd;
  std::string text;
  Location where;
};

std::string describe(const Lexeme& l) {
  switch (l.kind) {
    case Tok::kEnd:
      return "the end of the text";
    case Tok::kName:
      return "name '" + l.text + "'";
    case Tok::kLiteral:
      return "literal " + l.text;  // the quoted form, as written
    case Tok::kKeyword:
      return "keyword '" + l.text + "'";
    case Tok::kPattern:
      return "pattern /" + l.text + "/";
    case Tok::kAction:
      return "'@" + l.text + "'";
    case Tok::kDirective:
      return "'%" + l.text + "'";
    case Tok::kNumber:
      return "number " + l.text;
    default:
      return "'" + l.text + "'";
  }
}

// `at` and `where` name the same spot in the text and move together, in step() only. The list that
// run() returns ends with exactly one kEnd lexeme, and the parser relies on it.
class Lexer {
 public:
  Lexer(std::string_view text, Diagnostics& diagnostics) : text(text), diagnostics(diagnostics) {}

  std::vector<Lexeme> run() {
    std::vector<Lexeme> out;
    while (true) {
      skipBlanks();
      Lexeme l;
      l.where = where;
      if (at >= text.size()) {
        out.push_back(l);
        return out;
      }
      // A bad lexeme is left out after its message. lex() has moved past it by then, so the loop
      // gets on.
      if (lex(&l)) out.push_back(std::move(l));
    }
  }

 private:
  void step(std::size_t n) {
    // The position must be advanced over the characters while `at` still points to the first of
    // them.
    advance(where, text.substr(at, n));
    at += n;
  }

  void skipBlanks() {
    while (at < text.size()) {
      char c = text[at];
      if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v') {
        step(1);
      } else if (text.compare(at, 2, "//") == 0) {
        std::size_t end = text.find('\n', at);
        step((end == std::string_view::npos ? text.size() : end) - at);
      } else if (text.compare(at, 2, "/*") == 0) {
        Location from = where;
        std::size_t end = text.find("*/", at + 2);
        if (end == std::string_view::npos) {
          diagnostics.error(from, "unterminated comment");
          // An unterminated comment swallows the rest of the text, and the next lexeme is the end.
          step(text.size() - at);
        } else {
          step(end + 2 - at);
        }
      } else {
        return;
      }
    }
  }

  // Gives 0 when `from` is at the end of the text, which happens for a lone '@' or '%' as the last
  // character.
  std::size_t wordLength(std::size_t from) const {
    std::size_t n = 0;
    while (from + n < text.size() && isWordChar(text[from + n])) ++n;
    return n;
  }

  // Reads one lexeme at `at`; false (after a message) for a bad one.
  bool lex(Lexeme* l) {
    // `at` is inside the text here: run() has tested for the end.
    char c = text[at];
    if (c >= '0' && c <= '9') {
      std::size_t n = 0;
      while (at + n < text.size() && text[at + n] >= '0' && text[at + n] <= '9') ++n;
      l->kind = Tok::kNumber;
      l->text = std::string(text.substr(at, n));
      step(n);
      return true;
    }
    if (isWordStart(c)) {
      // After %encoding, the name utf-8 starts as n = 3 for "utf"; the hyphen with a word
      // character behind it adds 1 + 1, giving n = 5. After other lexemes a hyphen ends the name,
      // and a hyphen with no word character behind it is never included.
      std::size_t n = wordLength(at);
      // The values of %encoding and %keywords may hold hyphens: utf-8,
      // case-insensitive.
      if (hyphenated)
        while (at + n + 1 < text.size() && text[at + n] == '-' && isWordChar(text[at + n + 1]))
          n += 1 + wordLength(at + n + 1);
      hyphenated = false;
      l->kind = Tok::kName;
      l->text = std::string(text.substr(at, n));
      step(n);
      return true;
    }
    hyphenated = false;
    if (c == '@' || c == '%') {
      std::size_t n = wordLength(at + 1);
      // The length is tested first: with n == 0 there may be no character at `at` + 1 to look at.
      if (n == 0 || !isWordStart(text[at + 1])) {
        diagnostics.error(where, std::string("expected a name after '") + c + "'");
        step(1);
        return false;
      }
      l->kind = c == '@' ? Tok::kAction : Tok::kDirective;
      l->text = std::string(text.substr(at + 1, n));
      // Set for the name that follows directly. The name branch clears the flag after use, so
      // later names can't hold hyphens.
      hyphenated = c == '%' && (l->text == "encoding" || l->text == "keywords");
      step(n + 1);
      return true;
    }
    if (c == '"') {
      // unquote checks the escapes and finds the end of the literal. The decoded text that it
      // leaves in l->text is overwritten below with the quoted form, which the translator decodes
      // again when it needs the bytes.
      std::size_t end = at;
      if (!unquote(text, &end, &l->text)) {
        diagnostics.error(where, "malformed or unterminated literal");
        // The rest of the line is dropped, since what follows a broken literal would be read as
        // lexemes it was never meant to be. The newline itself is left for skipBlanks.
        std::size_t stop = text.find('\n', at);
        step((stop == std::string_view::npos ? text.size() : stop) - at);
        return false;
      }
      l->kind = Tok::kLiteral;
      l->text = std::string(text.substr(at, end - at));  // keep the quoted form
      step(end - at);
      return true;
    }
    if (c == '\'') {
      // The newline is looked for only up to the closing quote: a text of
      // many keywords on one line is read in linear time.
      std::size_t end = text.find('\'', at + 1);
      // Without a closing quote `end` is npos, and substr then covers the whole text, so the end
      // of the line is still found for the step after the message.
      std::size_t line = text.substr(0, end).find('\n', at + 1);
      if (end == std::string_view::npos || line != std::string_view::npos) {
        diagnostics.error(where, "unterminated keyword");
        step((line == std::string_view::npos ? text.size() : line) - at);
        return false;
      }
      l->kind = Tok::kKeyword;
      l->text = std::string(text.substr(at + 1, end - at - 1));
      step(end + 1 - at);
      return true;
    }
    if (c == '/') {
      // A backslash skips the next character too, so /a\/b/ is one pattern. Its text stays a\/b,
      // escapes included, for the pattern compiler to read.
      std::size_t i = at + 1;
      while (i < text.size() && text[i] != '/' && text[i] != '\n') i += text[i] == '\\' ? 2 : 1;
      if (i >= text.size() || text[i] != '/') {
        diagnostics.error(where, "unterminated pattern");
        // When the text ends in a backslash, `i` has jumped to one past the end; min keeps the
        // step inside the text.
        step(std::min(i, text.size()) - at);
        return false;
      }
      l->kind = Tok::kPattern;
      l->text = std::string(text.substr(at + 1, i - at - 1));
      step(i + 1 - at);
      return true;
    }
    static const std::map<char, Tok> punctuation = {
        {'=', Tok::kEquals}, {'|', Tok::kBar},      {'(', Tok::kLParen},
        {')', Tok::kRParen}, {'[', Tok::kLBracket}, {']', Tok::kRBracket},
        {'{', Tok::kLBrace}, {'}', Tok::kRBrace},   {'.', Tok::kPeriod}};
    auto found = punctuation.find(c);
    if (found != punctuation.end()) {
      l->kind = found->second;
      l->text = std::string(1, c);
      step(1);
      return true;
    }
    // Takes in the continuation bytes (10xxxxxx) of a UTF-8 character, so that it gives one
    // message and not one for each byte. For C3 A9, A9 & C0 is 80, and both bytes are skipped
    // together.
    std::size_t n = 1;
    while (at + n < text.size() && (static_cast<unsigned char>(text[at + n]) & 0xC0) == 0x80) ++n;
    diagnostics.error(where, "unexpected character " + quote(text.substr(at, n)));
    step(n);
    return false;
  }

  std::string_view text;
  Diagnostics& diagnostics;
  bool hyphenated = false;  // the next name is the value of %encoding or %keywords
  std::size_t at = 0;
  Location where{1, 1};
};

// --- Syntax tree of the grammar text ---

struct Alternatives;

// One element of an alternative. `expansion` is the name behind '@', empty when there is none.
// `body` is set for the three bracket kinds only; the pointer is needed because Alternatives holds
// factors in turn and isn't complete here.
struct Factor {
  enum Kind { kName, kLiteral, kKeyword, kGroup, kOption, kRepeat } kind = kName;
  std::string text;  // kName: the name; kLiteral: quoted form; kKeyword: the word
  Location where;
  std::string expansion;
  Location expansionWhere;
  std::unique_ptr<Alternatives> body;  // groups, options, repetitions
};

// May be empty, for an alternative with nothing in it; the translator then gives the rule the
// empty terminal as its one element.
struct Sequence {
  std::vector<Factor> factors;
  Location where;
};

struct Alternatives {
  std::vector<Sequence> sequences;
};

// One production or declaration. Which fields are filled depends on `kind`. `where` also serves as
// identity: of several items with one name, the translator accepts the one that stands at the
// recorded place.
struct TopItem {
  enum Kind {
    kProduction,
    kToken,
    kComment,
    kWhitespace,
    kExpect,
    kEncoding,
    kKeywords
  } kind = kProduction;
  std::string name;
  Location where;
  Alternatives body;          // productions
  std::string value;          // tokens: class name or pattern; %encoding, %keywords: the value
  bool pattern = false;       // tokens: value is a pattern
  Location valueWhere;        // tokens
  std::vector<Lexeme> texts;  // comments and whitespace: the literals; %expect: what it names
};

// Decides with at most one lexeme of lookahead beyond the current one. The lexeme list must not be
// empty and must end with kEnd, because peek() and take() stop at its last entry.
class Parser {
 public:
  Parser(std::vector<Lexeme> lexemes, Diagnostics& diagnostics)
      : lexemes(std::move(lexemes)), diagnostics(diagnostics) {}

  // An item with an error is dropped whole and reading resumes after the next period. recover()
  // takes at least one lexeme unless the end is reached, so the loop ends even when topItem failed
  // without taking any.
  std::vector<TopItem> run() {
    std::vector<TopItem> items;
    while (peek().kind != Tok::kEnd) {
      TopItem item;
      if (topItem(&item)) {
        items.push_back(std::move(item));
      } else {
        recover();
      }
    }
    return items;
  }

 private:
  // Looking past the end gives kEnd again. The reference stays valid across take(), which moves
  // the index and leaves the list unchanged.
  const Lexeme& peek(std::size_t ahead = 0) const {
    std::size_t i = std::min(at + ahead, lexemes.size() - 1);
    return lexemes[i];
  }
  Lexeme take() {
    Lexeme l = peek();
    // The end mark is never passed, so taking at the end just returns it once more.
    if (at < lexemes.size() - 1) ++at;
    return l;
  }
  bool expect(Tok kind, const char* what, const std::string& context) {
    if (peek().kind == kind) {
      take();
      return true;
    }
    // The unexpected lexeme is not taken: if it is a period, recover() stops there and doesn't
    // skip the next item as well.
    diagnostics.error(peek().where,
                      std::string("expected ") + what + context + ", found " + describe(peek()));
    return false;
  }
  // Skips to just after the next period.
  void recover() {
    while (peek().kind != Tok::kEnd && peek().kind != Tok::kPeriod) take();
    if (peek().kind == Tok::kPeriod) take();
  }

  bool topItem(TopItem* item) {
    const Lexeme& first = peek();
    item->where = first.where;
    if (first.kind == Tok::kDirective) return directive(item);
    if (first.kind != Tok::kName) {
      diagnostics.error(first.where,
                        "expected a production or a declaration, found " + describe(first));
      return false;
    }
    item->kind = TopItem::kProduction;
    item->name = take().text;
    if (!expect(Tok::kEquals, "'='", " after the name " + item->name)) return false;
    if (!alternatives(&item->body, 0)) return false;
    // One name alone could still be an element; only the '=' behind it shows that a new production
    // starts.
    if (peek().kind == Tok::kName && peek(1).kind == Tok::kEquals) {
      // The period was forgotten and the next production begins here.
      diagnostics.error(peek().where, "expected '.' at the end of the production of " + item->name +
                                          ", found the production of " + peek().text);
      // Success in spite of the message: this production is kept, and the next name is still
      // untaken. A false here would make recover() skip the whole next production.
      return true;
    }
    return expect(Tok::kPeriod, "'.'", " at the end of the production of " + item->name);
  }

  // Each branch takes the arguments of its declaration and leaves the closing period to the common
  // check at the end.
  bool directive(TopItem* item) {
    Lexeme d = take();
    if (d.text == "token") {
      item->kind = TopItem::kToken;
      if (peek().kind != Tok::kName) {
        // The kind is already known to be wrong, so this call makes the message and returns false.
        return expect(Tok::kName, "a token name", " after %token");
      }
      item->name = take().text;
      if (!expect(Tok::kEquals, "'='", " after the token name " + item->name)) return false;
      const Lexeme& value = peek();
      if (value.kind != Tok::kName && value.kind != Tok::kPattern) {
        diagnostics.error(value.where,
                          "expected identifier, number, integer, string or a /pattern/ for "
                          "token " +
                              item->name + ", found " + describe(value));
        return false;
      }
      item->pattern = value.kind == Tok::kPattern;
      item->value = value.text;
      item->valueWhere = value.where;
      take();
    } else if (d.text == "comment" || d.text == "whitespace") {
      item->kind = d.text == "comment" ? TopItem::kComment : TopItem::kWhitespace;
      while (peek().kind == Tok::kLiteral) item->texts.push_back(take());
      // All literals have been taken before they are counted, so that one too many is answered
      // with what the declaration takes, not with a missing period.
      std::size_t most = item->kind == TopItem::kComment ? 2 : 1;
      if (item->texts.empty() || item->texts.size() > most) {
        diagnostics.error(d.where, item->kind == TopItem::kComment
                                       ? "%comment takes one text (a line comment) or two (a "
                                         "block comment's opener and closer)"
                                       : "%whitespace takes one text");
        return false;
      }
    } else if (d.text == "expect") {
      // %expect COUNT .  or  %expect PRODUCTION TERMINAL .
      item->kind = TopItem::kExpect;
      const Lexeme& first = peek();
      const Lexeme& second = peek(1);
      // "%expect 3 ." is the counted form, "%expect Stmt 'else' ." the named one. The second
      // lexeme is examined as well, so that a production without a terminal is refused here.
      bool counted = first.kind == Tok::kNumber;
      bool named =
          first.kind == Tok::kName && (second.kind == Tok::kName || second.kind == Tok::kLiteral ||
                                       second.kind == Tok::kKeyword);
      if (!counted && !named) {
        diagnostics.error(first.where,
                          "%expect takes the number of conflicts the grammar intends, or a "
                          "production and the terminal of one intended conflict, found " +
                              describe(first));
        return false;
      }
      // The count form leaves one lexeme in `texts` and the named form two; expectItem tells them
      // apart by that number.
      item->texts.push_back(take());
      if (named) item->texts.push_back(take());
    } else if (d.text == "encoding" || d.text == "keywords") {
      const bool encoding = d.text == "encoding";
      item->kind = encoding ? TopItem::kEncoding : TopItem::kKeywords;
      const char* known = encoding ? "utf-8 or bytes" : "case-sensitive or case-insensitive";
      const Lexeme& value = peek();
      // With other values refused here, the translator needs to compare with one of the two
      // spellings only and can take the other for granted.
      if (value.kind != Tok::kName ||
          (encoding ? value.text != "utf-8" && value.text != "bytes"
                    : value.text != "case-sensitive" && value.text != "case-insensitive")) {
        diagnostics.error(value.where, std::string("expected ") + known + " after %" + d.text +
                                           ", found " + describe(value));
        return false;
      }
      item->value = value.text;
      item->valueWhere = value.where;
      take();
    } else {
      diagnostics.error(d.where, "unknown declaration '%" + d.text +
                                     "' (known: %token, %comment, %whitespace, %expect, "
                                     "%encoding, %keywords)");
      return false;
    }
    return expect(Tok::kPeriod, "'.'", " at the end of the %" + d.text + " declaration");
  }

  // `depth` is the number of brackets open around this body. The limit bounds the recursion here
  // and also that of the translator, which descends through the same tree.
  bool alternatives(Alternatives* out, int depth) {
    if (depth > kMaxGrammarNesting) {
      diagnostics.error(peek().where, "brackets nested too deeply");
      return false;
    }
    // Runs at least once, and once more after each bar: an empty body gives one empty sequence,
    // and "a |" gives two, the second empty.
    do {
      Sequence s;
      s.where = peek().where;
      if (!sequence(&s, depth)) return false;
      out->sequences.push_back(std::move(s));
    } while (peek().kind == Tok::kBar && (take(), true));
    return true;
  }

  bool sequence(Sequence* out, int depth) {
    while (true) {
      const Lexeme& l = peek();
      // Leaves the name untaken when a production has lost its period, so that topItem can report
      // it and go on from there.
      if (l.kind == Tok::kName && peek(1).kind == Tok::kEquals) return true;  // next production
      Factor f;
      f.where = l.where;
      Tok close = Tok::kEnd;
      const char* closeText = "";
      switch (l.kind) {
        case Tok::kName:
          f.kind = Factor::kName;
          break;
        case Tok::kLiteral:
          f.kind = Factor::kLiteral;
          break;
        case Tok::kKeyword:
          f.kind = Factor::kKeyword;
          break;
        case Tok::kLParen:
          f.kind = Factor::kGroup, close = Tok::kRParen, closeText = "')'";
          break;
        case Tok::kLBracket:
          f.kind = Factor::kOption, close = Tok::kRBracket, closeText = "']'";
          break;
        case Tok::kLBrace:
          f.kind = Factor::kRepeat, close = Tok::kRBrace, closeText = "'}'";
          break;
        // These end the sequence and are not taken. The caller checks that it got the one it
        // needs: a stray ')' outside brackets is thus reported as a missing period.
        case Tok::kBar:
        case Tok::kRParen:
        case Tok::kRBracket:
        case Tok::kRBrace:
        case Tok::kPeriod:
        case Tok::kEnd:
        case Tok::kDirective:
          return true;
        // What arrives here is '=', a number, a pattern, or an '@' name with no element before it.
        default:
          diagnostics.error(l.where, "expected an element, found " + describe(l));
          return false;
      }
      f.text = take().text;
      if (close != Tok::kEnd) {
        f.body = std::make_unique<Alternatives>();
        if (!alternatives(f.body.get(), depth + 1)) return false;
        if (!expect(close, closeText,
                    " to close the bracket at " + std::to_string(f.where.line) + ":" +
                        std::to_string(f.where.column)))
          return false;
      }
      // Read after a bracket has been closed, so the name belongs to the bracket as a whole; a
      // name inside belongs to the element before it.
      if (peek().kind == Tok::kAction) {
        f.expansionWhere = peek().where;
        f.expansion = take().text;
      }
      out->factors.push_back(std::move(f));
    }
  }

  std::vector<Lexeme> lexemes;
  Diagnostics& diagnostics;
  std::size_t at = 0;
};

// --- Translation into numbered symbols and rules ---

class Translator {
 public:
  Translator(GrammarText& out, Diagnostics& diagnostics) : out(out), diagnostics(diagnostics) {}

  // The order matters. Names come before anything that refers to them, scanner settings before the
  // literals and keywords that depend on them, %expect after every symbol has its number, and the
  // scanner check last, when its definitions are complete.
  void run(std::vector<TopItem>& items) {
    Grammar& g = out.grammar;
    // define() also sets terminalCount to these reserved numbers, so the first terminal of the
    // grammar gets the number after kEmptyTerminal.
    define(kEndTerminal, kEndName, TerminalKind::kReserved, {});
    define(kEmptyTerminal, kEmptyName, TerminalKind::kReserved, {});
    collectNames(items);
    scanning(items);
    for (TopItem& item : items) {
      switch (item.kind) {
        case TopItem::kEncoding:
        case TopItem::kKeywords:
          break;
        case TopItem::kToken:
          tokenItem(item);
          break;
        case TopItem::kComment:
          commentItem(item);
          break;
        case TopItem::kWhitespace:
          out.scanner.whitespace = decoded(item.texts[0]);
          if (out.scanner.encoding == PatternEncoding::kUtf8 &&
              std::any_of(out.scanner.whitespace.begin(), out.scanner.whitespace.end(),
                          [](char c) { return static_cast<unsigned char>(c) >= 0x80; }))
            diagnostics.error(item.texts[0].where,
                              "whitespace bytes from 0x80 on never stand alone in UTF-8 input "
                              "(declare %encoding bytes . to scan bytes)");
          break;
        case TopItem::kProduction:
          production(item);
          break;
        // Left for the loop below: a literal or keyword that first appears in a later production
        // has no number yet.
        case TopItem::kExpect:
          break;
      }
    }
    reportSymbolsOver();
    for (const TopItem& item : items)
      if (item.kind == TopItem::kExpect) expectItem(item);
    // The start symbol also stays 0 when productions found no free number, but then an error has
    // been reported already.
    if (g.start == 0 && !diagnostics.hasErrors()) {
      diagnostics.error({1, 1}, "the grammar has no productions");
    }
    for (auto& [name, info] : tokens) {
      if (!info.used)
        diagnostics.warning(info.where, "token " + name + " is declared but never used");
    }
    checkScanner();
  }

 private:
  // `where` is the place of the declaration and is set by collectNames. `number` stays 0 until the
  // token is declared or used in the pass over the items, and `used` is set by productions only.
  struct TokenInfo {
    Location where;
    int number = 0;
    bool used = false;
    std::string pattern;
    Location patternWhere;
  };

  // Declared conflicts name a production and a terminal that the grammar
  // has; a count says how many conflicts there are in all.
  void expectItem(const TopItem& item) {
    DeclaredConflicts& declared = out.declared;
    const Lexeme& first = item.texts[0];
    if (item.texts.size() == 1) {
      if (declared.counted) {
        diagnostics.error(first.where, "the number of conflicts is declared twice (%expect)");
        return;
      }
      declared.counted = true;
      declared.where = item.where;
      // The lexeme holds digits only. With more than four of them the count becomes 10000, so stoi
      // can't meet a number too large for an int: 9999 stays as it is, 123456 becomes 10000.
      declared.count = first.text.size() > 4 ? 10000 : std::stoi(first.text);
      return;
    }
    const Lexeme& second = item.texts[1];
    auto production = nonTerminals.find(first.text);
    if (production == nonTerminals.end() || !productions.count(first.text)) {
      diagnostics.error(first.where, "%expect names " + first.text + ", which is no production");
      return;
    }
    // Stays 0 for an unknown terminal and equally for one that was found but never got a number.
    int terminal = 0;
    if (second.kind == Tok::kName) {
      auto token = tokens.find(second.text);
      if (token != tokens.end()) terminal = token->second.number;
    } else {
      const bool keyword = second.kind == Tok::kKeyword;
      auto& table = keyword ? keywords : literals;
      // Must look up under the same key that literalNumber files: the folded word when case
      // doesn't matter, and for a literal its quoted form as written, escapes included.
      auto found = table.find(
          keyword && out.scanner.caseInsensitiveKeywords ? foldKeyword(second.text) : second.text);
      if (found != table.end()) terminal = found->second;
    }
    if (terminal == 0) {
      diagnostics.error(second.where, "%expect names " + describe(second) +
                                          ", which is no terminal of the grammar");
      return;
    }
    declared.named.push_back(DeclaredConflicts::Named{production->second, terminal, item.where});
  }

  // %encoding and %keywords, read before everything else: patterns and
  // keywords depend on them wherever they stand. Each may be declared once.
  void scanning(const std::vector<TopItem>& items) {
    const TopItem* seen[2] = {nullptr, nullptr};
    for (const TopItem& item : items) {
      if (item.kind != TopItem::kEncoding && item.kind != TopItem::kKeywords) continue;
      const bool encoding = item.kind == TopItem::kEncoding;
      // A reference to the array slot, so that the assignment below records this item as the first
      // of its kind. The pointers stay valid because the items aren't changed meanwhile.
      const TopItem*& earlier = seen[encoding ? 0 : 1];
      if (earlier != nullptr) {
        diagnostics.error(item.where, std::string(encoding ? "%encoding" : "%keywords") +
                                          " is already declared at " +
                                          std::to_string(earlier->where.line) + ":" +
                                          std::to_string(earlier->where.column));
        // The first declaration stays in force.
        continue;
      }
      earlier = &item;
      if (encoding)
        out.scanner.encoding =
            item.value == "bytes" ? PatternEncoding::kBytes : PatternEncoding::kUtf8;
      else
        out.scanner.caseInsensitiveKeywords = item.value == "case-insensitive";
    }
  }

  // A comment's opener and closer must be texts: an empty one would match
  // at every position, and FILE.tokens refuses it.
  void commentItem(const TopItem& item) {
    std::vector<std::string> texts;
    for (const Lexeme& text : item.texts) {
      texts.push_back(decoded(text));
      if (texts.back().empty())
        diagnostics.error(text.where,
                          texts.size() == 1 ? "empty comment opener" : "empty comment closer");
    }
    // The parser lets through one or two texts, so here a second one exists whenever the first
    // isn't alone.
    if (texts.size() == 1)
      out.scanner.lineComments.push_back(std::move(texts[0]));
    else
      out.scanner.blockComments.emplace_back(std::move(texts[0]), std::move(texts[1]));
  }

  std::string decoded(const Lexeme& literal) {
    std::string text;
    std::size_t at = 0;
    // The result isn't tested, because the lexer has already accepted this same literal with
    // unquote.
    unquote(literal.text, &at, &text);
    if (text.find('\0') != std::string::npos)
      diagnostics.error(literal.where, "a text may not hold a NUL byte");
    return text;
  }

  void collectNames(const std::vector<TopItem>& items) {
    for (const TopItem& item : items) {
      if (item.kind != TopItem::kProduction && item.kind != TopItem::kToken) continue;
      // A name with this fault, or a name that is too long, is still entered below, so that its
      // uses don't add messages about an undefined symbol.
      if (item.name[0] == '_') {
        diagnostics.error(item.where,
                          "names beginning with '_' are reserved for helper "
                          "non-terminals: " +
                              item.name);
      } else if (item.name.size() > static_cast<std::size_t>(kMaxNameLength)) {
        diagnostics.error(item.where, "name longer than 40 characters: " + item.name);
      }
      // Productions and tokens share one set of names, so a token can't be called like a
      // production either.
      auto production = productions.find(item.name);
      auto token = tokens.find(item.name);
      const Location* earlier = production != productions.end() ? &production->second
                                : token != tokens.end()         ? &token->second.where
                                                                : nullptr;
      if (earlier) {
        diagnostics.error(item.where, item.name + " is already defined at " +
                                          std::to_string(earlier->line) + ":" +
                                          std::to_string(earlier->column));
        continue;
      }
      if (item.kind == TopItem::kProduction) {
        productions.emplace(item.name, item.where);
      } else {
        TokenInfo info;
        info.where = item.where;
        tokens.emplace(item.name, info);
      }
      // helperName looks here too, so that helpers stay apart from the names of the grammar and
      // from each other.
      names.insert(item.name);
    }
  }

  // collectNames keeps the first definition of a name: an item is that
  // definition when it stands where the kept one does.
  static bool samePlace(Location a, Location b) { return a.line == b.line && a.column == b.column; }

  // Enters a symbol at the next free number of its kind; 0 when full. The
  // symbols that find no number are counted, so that the message (made at
  // the end, at the first of them) can tell how many the grammar needs.
  int nextTerminal(Location where) {
    // Terminals run from 1 to 399: at a count of 398 the last number, 399, is given, and after
    // that 0. Callers must leave a symbol with number 0 out of the grammar, since number 0 also
    // stands for "none".
    if (terminalCount >= kFirstNonTerminalNumber - 1) {
      if (terminalsOver++ == 0) firstTerminalOver = where;
      return 0;
    }
    return ++terminalCount;
  }
  int nextNonTerminal(Location where) {
    if (nonTerminalCount >= kSlots - kFirstNonTerminalNumber) {
      if (nonTerminalsOver++ == 0) firstNonTerminalOver = where;
      return 0;
    }
    // The count starts at 0, so the first non-terminal gets 400 and the 1600th gets 1999, the last
    // slot.
    return kFirstNonTerminalNumber + nonTerminalCount++;
  }
  void reportSymbolsOver() {
    if (terminalsOver != 0)
      diagnostics.error(firstTerminalOver,
                        "too many terminals: the grammar needs " +
                            std::to_string(kFirstNonTerminalNumber - 1 + terminalsOver) +
                            ", at most 399 fit (numbers 1 to 399, 2 of them reserved)");
    if (nonTerminalsOver != 0)
      diagnostics.error(firstNonTerminalOver,
                        "too many non-terminals: the grammar needs " +
                            std::to_string(kSlots - kFirstNonTerminalNumber + nonTerminalsOver) +
                            ", at most 1600 fit (numbers 400 to 1999, helpers included)");
  }
  // Rule numbers are 16-bit in a compiled file: refused here, before any
  // analysis of the grammar.
  bool fitsRules(std::size_t rules, const std::string& name, Location where) {
    if (rules <= kMaxRulesPerNonTerminal) return true;
    diagnostics.error(where, name + " has " + std::to_string(rules) +
                                 " alternatives: a compiled file holds at most 65535 rules a "
                                 "non-terminal");
    return false;
  }
  // Fills the slot of a terminal. Non-terminals are entered by nonTerminalNumber and helper, which
  // have no terminal kind to set.
  void define(int number, const std::string& name, TerminalKind kind, Location where) {
    GrammarSymbol& s = out.grammar.at(number);
    s.number = number;
    s.name = name;
    s.kind = kind;
    s.keyword = kind == TerminalKind::kKeyword;
    s.where = where;
    if (number == kEndTerminal || number == kEmptyTerminal) terminalCount = number;
  }

  void tokenItem(TopItem& item) {
    auto found = tokens.find(item.name);
    if (found == tokens.end() || !samePlace(found->second.where, item.where))
      return;  // a duplicate, already reported
    TokenInfo& info = found->second;
    if (item.pattern) {
      info.pattern = item.value;
    } else if (const char* builtin = builtinTokenPattern(item.value)) {
      info.pattern = builtin;
    } else {
      diagnostics.error(item.valueWhere, "unknown token class '" + item.value +
                                             "' (known: identifier, number, integer, string, or "
                                             "a /pattern/)");
      return;
    }
    info.patternWhere = item.valueWhere;
    // Gives the token a number even when no production uses it, so its pattern still reaches the
    // scanner; run() warns about such a token.
    tokenNumber(item.name, item.where);
  }

  // A token is numbered where it first turns up, which may be in a production ahead of its
  // declaration. The name must be a declared token, because the lookup would otherwise add a new
  // entry.
  int tokenNumber(const std::string& name, Location where) {
    TokenInfo& info = tokens[name];
    if (info.number == 0) {
      info.number = nextTerminal(where);
      if (info.number != 0) define(info.number, name, TerminalKind::kToken, info.where);
    }
    return info.number;
  }

  int nonTerminalNumber(const std::string& name, Location where) {
    auto found = nonTerminals.find(name);
    if (found != nonTerminals.end()) return found->second;
    int number = nextNonTerminal(where);
    // A 0 is filed as well, so that a non-terminal that found no number is counted once, however
    // often it is used.
    nonTerminals.emplace(name, number);
    if (number != 0) {
      GrammarSymbol& s = out.grammar.at(number);
      s.number = number;
      s.name = name;
      // The place of the definition, not of this first use. The name must be that of a production.
      s.where = productions[name];
    }
    return number;
  }

  // Gives the number of a literal or keyword and enters it at its first use. Returns 0 for one
  // that is refused or finds no number.
  int literalNumber(const Factor& f) {
    bool keyword = f.kind == Factor::kKeyword;
    // A literal keeps its quotes; a case-insensitive keyword is filed in
    // its folded form, which every spelling of it shares.
    const std::string name =
        keyword && out.scanner.caseInsensitiveKeywords ? foldKeyword(f.text) : f.text;
    auto& table = keyword ? keywords : literals;
    auto found = table.find(name);
    if (found != table.end()) return found->second;
    int number = 0;
    if (keyword) {
      if (!isWord(name)) {
        diagnostics.error(f.where, "a keyword must be a word ([A-Za-z_][A-Za-z0-9_]*): '" + name +
                                       "'; write other texts as \"literals\"");
      } else if (name.size() > static_cast<std::size_t>(kMaxNameLength)) {
        diagnostics.error(f.where, "keyword longer than 40 characters: '" + name + "'");
      } else if (tokens.count(name)) {
        diagnostics.error(f.where, "keyword '" + name + "' has the name of token " + name);
      } else {
        number = nextTerminal(f.where);
      }
    } else {
      // The checks for content need the decoded bytes, while the length is measured on the quoted
      // form, which becomes the name of the symbol.
      std::string text;
      std::size_t at = 0;
      unquote(name, &at, &text);
      if (text.empty()) {
        diagnostics.error(f.where, "empty literal");
      } else if (text.find('\0') != std::string::npos) {
        diagnostics.error(f.where, "a literal may not hold a NUL byte");
      } else if (isWord(text)) {
        diagnostics.error(
            f.where, "the literal " + name + " is a word: write it as the keyword '" + text + "'");
      } else if (name.size() > static_cast<std::size_t>(kMaxNameLength)) {
        // The name includes both quotes, so 38 characters between them make up the limit of 40. An
        // escape counts as it is written: \n takes two.
        diagnostics.error(f.where, "literal too long: at most 38 characters between the quotes");
      } else if (out.scanner.encoding == PatternEncoding::kUtf8 &&
                 findIllFormedUtf8(reinterpret_cast<const unsigned char*>(text.data()),
                                   text.size()) != text.size()) {
        diagnostics.error(f.where, "the literal " + name +
                                       " is not well-formed UTF-8 (declare %encoding bytes . to "
                                       "scan bytes)");
      } else {
        number = nextTerminal(f.where);
        if (number != 0) out.scanner.literals.push_back({number, text});
      }
    }
    // Refused texts are filed with 0, so that a second use finds the entry and the same message
    // isn't repeated.
    table.emplace(name, number);
    if (number != 0)
      define(number, name, keyword ? TerminalKind::kKeyword : TerminalKind::kLiteral, f.where);
    return number;
  }

  // The name of the next helper of production `parent`, at most 40 long.
  std::string helperName(const std::string& parent) {
    // The first helper of Expr is _Expr_1. For a parent of 40 characters and the suffix _1 the
    // stem is cut to 40 - 1 - 2 = 37, and the name is 1 + 37 + 2 = 40 long. Two long parents with
    // the same first 37 characters would then collide; the insertion fails and the next count is
    // tried.
    int& counter = helperCounters[parent];
    while (true) {
      std::string suffix = "_" + std::to_string(++counter);
      std::string stem = parent.substr(
          0, std::min(parent.size(), static_cast<std::size_t>(kMaxNameLength) - 1 - suffix.size()));
      std::string name = "_" + stem + suffix;
      if (names.insert(name).second) return name;
    }
  }

  void production(TopItem& item) {
    auto found = productions.find(item.name);
    if (found == productions.end() || !samePlace(found->second, item.where))
      return;  // a duplicate, already reported
    // Taken before the rules are translated. A use in an earlier production may have given the
    // number already, so numbers follow the first appearance, not the order of definitions.
    int number = nonTerminalNumber(item.name, item.where);
    // The first production in the text becomes the start symbol.
    if (out.grammar.start == 0) out.grammar.start = number;
    if (!fitsRules(item.body.sequences.size(), item.name, item.where)) return;
    std::vector<Rule> rules;
    // Helpers are named after the production even when they come from a bracket within a bracket:
    // `parent` is handed down unchanged.
    for (Sequence& s : item.body.sequences) rules.push_back(rule(s, item.name, nullptr));
    if (number != 0) out.grammar.at(number).rules = std::move(rules);
  }

  // `repeatSelf` points to the number of the helper being built when the sequence is the body of a
  // repetition, and is null otherwise.
  Rule rule(Sequence& s, const std::string& parent, const int* repeatSelf) {
    Rule r;
    r.where = s.where;
    elements(s, parent, &r.elements);
    // The helper calls itself at the end, which makes the repetition right-recursive: { a b } in P
    // becomes _P_1 = a b _P_1, with the empty rule added by helper().
    if (repeatSelf) r.elements.push_back(Element{*repeatSelf, "", s.where});
    // A rule is never left without elements; an empty alternative is written as the empty terminal
    // alone.
    if (r.elements.empty()) r.elements.push_back(Element{kEmptyTerminal, "", s.where});
    return r;
  }

  // Appends the symbols of a sequence to the list `out`, which in this method hides the member of
  // the same name.
  void elements(Sequence& s, const std::string& parent, std::vector<Element>* out) {
    for (Factor& f : s.factors) {
      if (f.expansion.size() > static_cast<std::size_t>(kMaxNameLength)) {
        diagnostics.error(f.expansionWhere,
                          "expansion name longer than 40 characters: " + f.expansion);
      }
      int symbol = 0;
      switch (f.kind) {
        case Factor::kName:
          if (tokens.count(f.text)) {
            tokens[f.text].used = true;
            symbol = tokenNumber(f.text, f.where);
          } else if (productions.count(f.text)) {
            symbol = nonTerminalNumber(f.text, f.where);
          } else {
            diagnostics.error(f.where, "undefined symbol " + f.text);
          }
          break;
        case Factor::kLiteral:
        case Factor::kKeyword:
          symbol = literalNumber(f);
          break;
        case Factor::kGroup:
          // A group with one alternative and no expansion name needs no symbol of its own: a (b c)
          // d becomes the elements a b c d. With a bar or an expansion name it needs a helper, to
          // hold the alternatives or to carry the name.
          if (f.body->sequences.size() == 1 && f.expansion.empty()) {
            elements(f.body->sequences[0], parent, out);  // written inline
            continue;
          }
          [[fallthrough]];
        case Factor::kOption:
        case Factor::kRepeat:
          symbol = helper(f, parent);
          break;
      }
      // A symbol without a number has already been reported or counted as an error, and is left
      // out.
      if (symbol != 0) out->push_back(Element{symbol, f.expansion, f.where});
    }
  }

  // Turns a bracket into a non-terminal of its own. (a | b) gets the rules a and b; [a | b] gets
  // a, b and empty; { a } gets a followed by itself, and empty.
  int helper(Factor& f, const std::string& parent) {
    std::string name = helperName(parent);
    // The number must be known before the body is translated, since a repetition refers to itself.
    // It also means that an outer bracket has a lower number than the brackets inside it.
    int number = nextNonTerminal(f.where);
    // An option or repetition has one rule more than the text shows, the empty one added below,
    // and it counts towards the limit.
    if (!fitsRules(f.body->sequences.size() + (f.kind != Factor::kGroup ? 1 : 0),
                   "a group in " + parent, f.where))
      return 0;
    std::vector<Rule> rules;
    const int* self = f.kind == Factor::kRepeat ? &number : nullptr;
    for (Sequence& s : f.body->sequences) rules.push_back(rule(s, parent, self));
    if (f.kind != Factor::kGroup) {
      Rule empty;
      empty.where = f.where;
      empty.elements.push_back(Element{kEmptyTerminal, "", f.where});
      // The empty rule comes last, after the rules that were written out.
      rules.push_back(std::move(empty));
    }
    // Without a number the rules are dropped, among them those in which a repetition would refer
    // to itself as 0.
    if (number != 0) {
      GrammarSymbol& s = out.grammar.at(number);
      s.number = number;
      s.name = name;
      s.helper = true;
      s.where = f.where;
      s.rules = std::move(rules);
    }
    return number;
  }

  // Patterns go to the scanner in order of their numbers; every pattern is
  // compiled once here so that its faults are reported at its position.
  void checkScanner() {
    std::vector<std::pair<int, std::string>> ordered;
    for (auto& [name, info] : tokens)
      if (info.number != 0) ordered.emplace_back(info.number, name);
    // The map is sorted by name, so the order by number has to be made here. It decides which
    // token counts as the earlier one in warnShadowed.
    std::sort(ordered.begin(), ordered.end());
    for (auto& [number, name] : ordered) {
      TokenInfo& info = tokens[name];
      // A new automaton for each pattern, so a fault in one doesn't touch the others, and every
      // faulty pattern gets its message.
      Automaton probe(out.scanner.encoding);
      std::string why;
      std::size_t offset = 0;
      if (!probe.addPattern(info.pattern, &why, &offset)) {
        // A pattern at column 12 with its fault at offset 3 is reported at column 12 + 1 + 3 = 16.
        Location where = info.patternWhere;
        where.column += 1 + static_cast<int>(offset);  // past the opening slash
        diagnostics.error(where, "token " + name + ": " + why);
        continue;
      }
      out.scanner.patterns.push_back({number, name, info.pattern});
    }
    // An error from any earlier step ends the check here, because a scanner compiled from
    // incomplete definitions would give misleading warnings.
    if (diagnostics.hasErrors()) return;
    Scanner scanner;
    std::string why;
    if (!scanner.compile(out.scanner, &why)) {
      diagnostics.error({1, 1}, why);
      return;
    }
    warnShadowed(scanner);
    warnKeywords();
  }

  // A token whose every text a literal or an earlier token also matches is
  // never scanned: at equal length those win.
  void warnShadowed(const Scanner& scanner) {
    const auto& patterns = out.scanner.patterns;
    for (std::size_t i = 0; i < patterns.size(); ++i) {
      // An empty sample means that the scanner has no text for which this token would win. Such a
      // case is a token /[0-9]/ after a token /[0-9]+/: each single digit goes to the earlier one.
      if (!scanner.sample(patterns[i].terminal).empty()) continue;
      std::string by;
      // Sets one rival against the token: the rival is added first and so wins at equal length,
      // the token is number 1. If 1 has no sample left, this rival alone hides the token.
      auto shadows = [&](const std::string* literal, const std::string* pattern) {
        Automaton pair;
        std::string why;
        std::size_t offset = 0;
        bool added =
            literal ? pair.addLiteral(*literal, &why) : pair.addPattern(*pattern, &why, &offset);
        return added && pair.addPattern(patterns[i].regex, &why, &offset) && pair.build(&why) &&
               pair.sample(1).empty();
      };
      for (const auto& l : out.scanner.literals)
        if (by.empty() && shadows(&l.text, nullptr)) by = "the literal " + quote(l.text);
      // Later tokens lose at equal length and can't hide this one, so only those before it are
      // tried.
      for (std::size_t j = 0; j < i && by.empty(); ++j)
        if (shadows(nullptr, &patterns[j].regex))
          by = "the earlier token " + patterns[j].name + " /" + patterns[j].regex + "/";
      // No single rival was enough, so several do it together: "+" and "-" each hide only half of
      // a token /[+\-]/.
      bool several = by.empty();
      if (several) by = "the literals and earlier tokens";
      diagnostics.warning(tokens[patterns[i].name].where,
                          "token " + patterns[i].name +
                              " can never be scanned: every text it matches is also matched by " +
                              by + (several ? ", which win" : ", which wins"));
    }
  }

  // Where some token pattern matches keywords (an identifier), a keyword
  // that no pattern matches has likely been misspelt: it reserves a word
  // that the language's identifiers can't even be.
  void warnKeywords() {
    // One automaton for each pattern: in a combined one, an earlier pattern could hide that a
    // later one matches too.
    std::vector<std::pair<std::string, Automaton>> automata;
    for (const auto& p : out.scanner.patterns) {
      Automaton single;
      std::string why;
      std::size_t offset = 0;
      if (single.addPattern(p.regex, &why, &offset) && single.build(&why))
        automata.emplace_back(p.name, std::move(single));
    }
    // Tells whether the pattern matches the whole word. A negative state means that no
    // continuation can match, and a word that ends in a state that doesn't accept is no match
    // either.
    auto matches = [](const Automaton& a, const std::string& text) {
      int state = a.start();
      for (char c : text)
        if ((state = a.step(state, static_cast<unsigned char>(c))) < 0) return false;
      return a.accepting(state) >= 0;
    };
    std::string identifier;
    std::vector<std::string> unmatched;
    for (const auto& [word, number] : keywords) {
      if (number == 0) continue;
      bool matched = false;
      for (const auto& [name, automaton] : automata)
        if (matches(automaton, word)) {
          matched = true;
          // The first pattern that matches some keyword is remembered, to be named in the warning.
          if (identifier.empty()) identifier = name;
        }
      if (!matched) unmatched.push_back(word);
    }
    // If no keyword is matched, the patterns don't cover words of this kind at all, and an
    // unmatched keyword is no sign of a mistake. With /[a-z]+/ and the keywords 'while' and
    // 'whi1e', the first match makes the second one suspicious.
    if (identifier.empty()) return;
    for (const std::string& word : unmatched)
      diagnostics.warning(out.grammar.at(keywords[word]).where,
                          "no token pattern matches the keyword '" + word + "', though " +
                              identifier + " matches other keywords: check its spelling");
  }

  GrammarText& out;
  Diagnostics& diagnostics;
  // The place of the definition that counts for each name; later duplicates aren't entered.
  std::map<std::string, Location> productions;
  std::map<std::string, TokenInfo> tokens;
  // Numbers given so far, 0 for a non-terminal that found none. Helpers aren't entered, since no
  // text can refer to them.
  std::map<std::string, int> nonTerminals;
  // Keyed by the quoted form as written, so two spellings of the same bytes with different escapes
  // are two entries.
  std::map<std::string, int> literals;
  std::map<std::string, int> keywords;
  std::map<std::string, int> helperCounters;
  std::set<std::string> names;
  int terminalCount = 0;
  int nonTerminalCount = 0;
  // How many requests found no number left; reportSymbolsOver adds them to the limit to tell how
  // many the grammar needs.
  std::size_t terminalsOver = 0, nonTerminalsOver = 0;
  Location firstTerminalOver, firstNonTerminalOver;
};

}  // namespace

// The lexemes copy what they need, so `text` has to live only until the call returns. After an
// error the result may be empty or half filled; a caller must ask `diagnostics` before using it,
// as runCompile does.
GrammarText readGrammarText(std::string_view text, Diagnostics& diagnostics) {
  GrammarText out;
  Lexer lexer(text, diagnostics);
  Parser parser(lexer.run(), diagnostics);
  std::vector<TopItem> items = parser.run();
  // The tree lacks the items that were dropped, and translating it would report their names as
  // undefined.
  if (diagnostics.hasErrors()) return out;
  Translator translator(out, diagnostics);
  translator.run(items);
  return out;
}

}  // namespace synlib
