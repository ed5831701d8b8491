// The record layout of the compiled grammar file and its codec. Numbers are
// read (with the library's one little-endian decoder) and written byte by
// byte, little-endian, so an image is decoded the same way on every host
// and may lie at any address. Internal to synlib.
#ifndef SYNLIB_SRC_TABLES_GRAMMAR_IMAGE_H
#define SYNLIB_SRC_TABLES_GRAMMAR_IMAGE_H

#include <cstddef>
#include <cstring>

#include "grammar/names.h"
#include "platform/image_view.h"
#include "synlib/grammar_file.h"
#include "synlib/symbol.h"

// A name or expansion field: at most 40 characters and the NUL, zeros after.
constexpr int kNameField = kNameMax + 1;

// Symbol record: number, name, keyword flag.
constexpr int kSymbolNumberAt = 0;
constexpr int kSymbolNameAt = 2;
constexpr int kSymbolKeywordAt = kSymbolNameAt + kNameField;
static_assert(kSymbolKeywordAt + 1 == kSymbolRecordSize, "symbol record is 44 bytes");

// Rule record: non-terminal, rule number (a position), element, expansion
// name, and one byte of 0.
constexpr int kRuleNonTerminalAt = 0;
constexpr int kRuleNumberAt = 2;
constexpr int kRuleElementAt = 4;
constexpr int kRuleExpansionAt = 6;
static_assert(kRuleExpansionAt + kNameField + 1 == kRuleRecordSize, "rule record is 48 bytes");

// Table record: non-terminal, lookahead, rule number.
constexpr int kTableNonTerminalAt = 0;
constexpr int kTableTerminalAt = 2;
constexpr int kTableRuleAt = 4;
static_assert(kTableRuleAt + 2 == kTableRecordSize, "table record is 6 bytes");

// The file of an empty grammar: the three terminator records.
constexpr std::size_t kEmptyImageSize = kSymbolRecordSize + kRuleRecordSize + kTableRecordSize;
static_assert(kEmptyImageSize == 98, "an empty grammar is 98 bytes");

// Whether `number` lies where the non-terminals are numbered, 400 to 1999.
inline bool isNonTerminalNumber(unsigned number) {
  return number >= static_cast<unsigned>(kFirstNonTerminal) &&
         number < static_cast<unsigned>(kSymbolSlots);
}

inline unsigned short getU16(const unsigned char* at) {
  return static_cast<unsigned short>(readLittleEndian(at, 2));
}

inline void putU16(unsigned char* at, unsigned short value) {
  at[0] = static_cast<unsigned char>(value & 0xFF);
  at[1] = static_cast<unsigned char>(value >> 8);
}

// true when a name field holds its NUL within its 41 bytes. A field that
// writeRules wrote ends in 0, which settles it at once.
inline bool isFieldTerminated(const unsigned char* field) {
  return field[kNameMax] == 0 || std::memchr(field, 0, kNameField) != nullptr;
}

// Copies a name field into `text` (41 bytes) as NUL-terminated text of at
// most 40 characters, reading no byte past the field.
inline void copyField(const unsigned char* field, char* text) {
  std::memcpy(text, field, kNameField);
  text[kNameMax] = '\0';
}

// Puts `text`, cut to 40 characters, into a zeroed name field.
inline void putField(unsigned char* field, const char* text) {
  std::memcpy(field, text, cutLength(text));
}

#endif
