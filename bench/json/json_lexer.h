// A hand-written JSON scanner, as one would write it beside a Bison
// parser: a switch on the first byte, strings and numbers checked as
// examples/json/json.grammar's patterns define them, the keywords compared
// in place. It reads a NUL-terminated text and delivers one token per call.
#ifndef SYNLIB_BENCH_JSON_JSON_LEXER_H
#define SYNLIB_BENCH_JSON_JSON_LEXER_H

#include <cstddef>
#include <cstring>

#include "json_peer.h"

namespace bench {

// Turns JSON text into token kinds, one per call of next(), which skips whitespace and picks the
// scanning routine from the first byte. Those routines share the cursor `at` and leave it where
// the following call resumes. The text is borrowed, so it must outlive the lexer, and its
// terminating NUL must sit at `end`. Bad input yields kJsonInvalid, and scanning can go on after
// it.
class JsonLexer {
 public:
  JsonLexer(const char* text, std::size_t size)
      : at(reinterpret_cast<const unsigned char*>(text)),
        end(reinterpret_cast<const unsigned char*>(text) + size) {}

  int next() {
    for (;;) {
      switch (*at) {
        case ' ':
        case '\t':
        case '\r':
        case '\n':
          ++at;
          continue;
        case '{':
          ++at;
          return kJsonLeftBrace;
        case '}':
          ++at;
          return kJsonRightBrace;
        case '[':
          ++at;
          return kJsonLeftBracket;
        case ']':
          ++at;
          return kJsonRightBracket;
        case ',':
          ++at;
          return kJsonComma;
        case ':':
          ++at;
          return kJsonColon;
        case '"':
          return string();
        case '-':
        case '0':
        case '1':
        case '2':
        case '3':
        case '4':
        case '5':
        case '6':
        case '7':
        case '8':
        case '9':
          return number();
        case 't':
          return word("true", 4, kJsonTrue);
        case 'f':
          return word("false", 5, kJsonFalse);
        case 'n':
          return word("null", 4, kJsonNull);
        case '\0':
          // The cursor stays on the final NUL, so further calls answer kJsonEnd again. A NUL
          // before `end` is an invalid byte and is stepped over.
          if (at == end) return kJsonEnd;
          ++at;
          return kJsonInvalid;
        default:
          ++at;
          return kJsonInvalid;
      }
    }
  }

 private:
  static bool isDigit(unsigned char c) { return static_cast<unsigned>(c - '0') < 10u; }
  static bool isHex(unsigned char c) {
    // Setting bit 0x20 folds upper case onto lower case: 'F' (0x46) becomes 0x66, which gives 5.
    // Bytes below 'a' wrap to huge unsigned values and fail.
    return isDigit(c) || static_cast<unsigned>((c | 0x20) - 'a') < 6u;
  }

  int string() {
    ++at;
    for (;;) {
      unsigned char c = *at++;
      if (c == '"') return kJsonString;
      if (c == '\\') {
        c = *at++;
        if (c == 'u') {
          // The tests stop at the first non-hex byte, a NUL included, so nothing beyond it is
          // read.
          if (!isHex(at[0]) || !isHex(at[1]) || !isHex(at[2]) || !isHex(at[3])) return kJsonInvalid;
          at += 4;
        } else if (std::strchr("\"\\/bfnrt", c) == nullptr || c == '\0') {
          return kJsonInvalid;
        }
      } else if (c < 0x20) {
        if (c == '\0') --at;  // the end of the text
        return kJsonInvalid;
      }
    }
  }

  int number() {
    if (*at == '-') ++at;
    // A leading zero stands alone: "01" comes out as two numbers, 0 and 1.
    if (*at == '0') {
      ++at;
    } else if (isDigit(*at)) {
      while (isDigit(*at)) ++at;
    } else {
      return kJsonInvalid;
    }
    if (*at == '.' && isDigit(at[1])) {
      at += 2;
      while (isDigit(*at)) ++at;
    }
    if ((*at | 0x20) == 'e') {
      // Looks ahead without moving `at`: in "2e+" the number ends after 2, and the next call
      // starts at the 'e'.
      const unsigned char* exponent = at + 1;
      if (*exponent == '+' || *exponent == '-') ++exponent;
      if (isDigit(*exponent)) {
        at = exponent;
        while (isDigit(*at)) ++at;
      }
    }
    return kJsonNumber;
  }

  int word(const char* text, std::size_t length, int kind) {
    if (std::memcmp(at, text, length) != 0) {
      ++at;
      return kJsonInvalid;
    }
    at += length;
    return kind;
  }

  const unsigned char* at;
  const unsigned char* end;
};

}  // namespace bench

#endif
