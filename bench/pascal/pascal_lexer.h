// A hand-written scanner of examples/pascal/pascal.grammar's language, as
// one would write it beside a Bison parser: a switch on the first byte,
// words looked up by length and first letter among the keywords, the two
// comment forms skipped. It reads a NUL-terminated text and delivers one
// token per call.
#ifndef SYNLIB_BENCH_PASCAL_PASCAL_LEXER_H
#define SYNLIB_BENCH_PASCAL_PASCAL_LEXER_H

#include <cstddef>
#include <cstring>

#include "pascal_peer.h"

namespace bench {

// Turns Pascal source text into token kinds, one per call of next(), and reports neither a token's
// position nor its text. The state is a cursor and a fixed end. next() loops over blanks and
// comments, reads numbers and punctuation itself, and hands words to word() and quotes to
// string(); both comment forms search through skipTo(). The digit, word and string loops stop at
// the terminating NUL without comparing with the end, so text[size] must be a readable NUL.
class PascalLexer {
 public:
  // Keeps pointers into the caller's text, which must outlive the scanner.
  PascalLexer(const char* text, std::size_t size)
      : at(reinterpret_cast<const unsigned char*>(text)),
        end(reinterpret_cast<const unsigned char*>(text) + size) {}

  // kPasInvalid does not stop the scanner: the following call goes on from where the cursor was
  // left.
  int next() {
    for (;;) {
      const unsigned char c = *at;
      if (isWordStart(c)) return word();
      if (isDigit(c)) {
        while (isDigit(*++at)) {
        }
        return kPasNum;
      }
      // Consumed before the switch, so in the cases *at is the byte after c: for "<=", c is '<'
      // and *at is '='.
      ++at;
      switch (c) {
        case ' ':
        case '\t':
        case '\r':
        case '\n':
        case '\f':
        case '\v':
          continue;
        case '{':
          // An unclosed comment gives one kPasInvalid; skipTo() leaves the cursor at the end, so
          // kPasEnd follows.
          if (!skipTo('}')) return kPasInvalid;
          continue;
        case '(':
          if (*at != '*') return kPasLeftParen;
          // Passing the star first keeps "(*)" from closing itself.
          ++at;
          if (!skipComment()) return kPasInvalid;
          continue;
        case '\'':
          return string();
        case ';':
          return kPasSemicolon;
        case '.':
          return kPasDot;
        case ',':
          return kPasComma;
        case ':':
          if (*at != '=') return kPasColon;
          ++at;
          return kPasAssign;
        case ')':
          return kPasRightParen;
        case '=':
          return kPasEqual;
        case '<':
          if (*at == '>') return ++at, kPasNotEqual;
          if (*at == '=') return ++at, kPasLessEqual;
          return kPasLess;
        case '>':
          if (*at == '=') return ++at, kPasGreaterEqual;
          return kPasGreater;
        case '+':
          return kPasPlus;
        case '-':
          return kPasMinus;
        case '*':
          return kPasStar;
        case '\0':
          // The cursor is already past the NUL, hence at - 1. Stepping back makes further calls
          // answer kPasEnd again; a NUL inside the text is an invalid token.
          if (at - 1 == end) {
            --at;
            return kPasEnd;
          }
          return kPasInvalid;
        default:
          return kPasInvalid;
      }
    }
  }

 private:
  // Bytes below '0' wrap to large unsigned values, so one comparison checks both bounds.
  static bool isDigit(unsigned char c) { return static_cast<unsigned>(c - '0') < 10u; }
  // Setting bit 0x20 folds 'A' (0x41) onto 'a' (0x61), while '[' becomes '{', 26 past 'a', and
  // fails.
  static bool isWordStart(unsigned char c) {
    return static_cast<unsigned>((c | 0x20) - 'a') < 26u || c == '_';
  }
  static bool isWordByte(unsigned char c) { return isWordStart(c) || isDigit(c); }

  // Compares exactly `length` bytes, so the caller must pass the keyword's own length.
  bool is(const unsigned char* start, std::size_t length, const char* keyword) const {
    return std::memcmp(start, keyword, length) == 0;
  }

  // Expects the cursor on a word start. Matching is case-sensitive: "begin" is kPasBegin, "Begin"
  // falls through to kPasIdent.
  int word() {
    const unsigned char* start = at;
    while (isWordByte(*++at)) {
    }
    const std::size_t length = static_cast<std::size_t>(at - start);
    switch (length) {
      case 2:
        if (is(start, 2, "if")) return kPasIf;
        if (is(start, 2, "do")) return kPasDo;
        if (is(start, 2, "or")) return kPasOr;
        break;
      case 3:
        switch (start[0]) {
          case 'e':
            if (is(start, 3, "end")) return kPasEndWord;
            break;
          case 'v':
            if (is(start, 3, "var")) return kPasVar;
            break;
          case 'd':
            if (is(start, 3, "div")) return kPasDiv;
            break;
          case 'm':
            if (is(start, 3, "mod")) return kPasMod;
            break;
          case 'a':
            if (is(start, 3, "and")) return kPasAnd;
            break;
          case 'n':
            if (is(start, 3, "not")) return kPasNot;
            break;
        }
        break;
      case 4:
        if (is(start, 4, "then")) return kPasThen;
        if (is(start, 4, "else")) return kPasElse;
        if (is(start, 4, "true")) return kPasTrue;
        break;
      case 5:
        switch (start[0]) {
          case 'b':
            if (is(start, 5, "begin")) return kPasBegin;
            break;
          case 'w':
            if (is(start, 5, "while")) return kPasWhile;
            break;
          case 'f':
            if (is(start, 5, "false")) return kPasFalse;
            break;
        }
        break;
      case 7:
        if (is(start, 7, "program")) return kPasProgram;
        if (is(start, 7, "integer")) return kPasInteger;
        if (is(start, 7, "boolean")) return kPasBoolean;
        if (is(start, 7, "writeln")) return kPasWriteln;
        break;
      case 9:
        if (is(start, 9, "procedure")) return kPasProcedure;
        break;
    }
    return kPasIdent;
  }

  // After the opening quote: '([^'\n]|'')*'
  int string() {
    for (;;) {
      const unsigned char c = *at;
      if (c == '\'') {
        ++at;
        // A doubled quote belongs to the string: 'it''s' is one token, ended by the quote after
        // the s.
        if (*at != '\'') return kPasStr;
        ++at;
      } else if (c == '\n' || c == '\0') {
        // The cursor stays on the newline or NUL, so scanning resumes on the next line or meets
        // the end.
        return kPasInvalid;
      } else {
        ++at;
      }
    }
  }

  // Past `close`; false at the end of the text.
  bool skipTo(unsigned char close) {
    const void* found = std::memchr(at, close, static_cast<std::size_t>(end - at));
    if (found == nullptr) {
      at = end;
      return false;
    }
    at = static_cast<const unsigned char*>(found) + 1;
    return true;
  }

  // Past the "*)" that closes a comment opened by "(*".
  bool skipComment() {
    for (;;) {
      // In "**)" the first star fails the test and the search resumes at the second, which closes
      // the comment.
      if (!skipTo('*')) return false;
      if (*at == ')') {
        ++at;
        return true;
      }
    }
  }

  const unsigned char* at;
  const unsigned char* end;
};

}  // namespace bench

#endif
