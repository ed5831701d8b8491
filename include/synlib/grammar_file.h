// The compiled grammar file: three sections of little-endian records (44
// bytes a symbol, 48 an element, 6 a table cell), each ended by a record of
// zeros. No header, no counts.
#ifndef SYNLIB_GRAMMAR_FILE_H
#define SYNLIB_GRAMMAR_FILE_H

#include <cstddef>

#include "synlib/export.h"
#include "synlib/keywords.h"

class Symbol;

constexpr int kSymbolRecordSize = 44;  // number, 41-byte name, keyword flag
constexpr int kRuleRecordSize = 48;    // non-terminal, rule, element, 41-byte expansion, 0
constexpr int kTableRecordSize = 6;    // non-terminal, lookahead, rule

// Results of readGrammar and checkGrammar.
enum GrammarStatus {
  kGrammarLoaded = 0,
  kGrammarTruncated = 2,         // ends before the third terminator, or inside a record
  kGrammarBadSymbolNumber = 3,   // a symbol record numbered 2000 or more
  kGrammarDuplicateSymbol = 4,   // a symbol number given twice
  kGrammarBadNonTerminal = 5,    // a rule or table record's non-terminal below 400 or 2000+
  kGrammarBadElement = 6,        // a rule element or table lookahead numbered 2000 or more
  kGrammarUnterminatedName = 7,  // a name or expansion field without its NUL
  kGrammarTrailingBytes = 8,     // bytes after the third terminator
  kGrammarSlotTaken = 9,         // the caller's array already holds that symbol
  kGrammarNoMemory = 10,         // the private heap gave out; nothing was changed
  kGrammarBadArgument = 11,      // a null array or keyword table, or a null image
};

// Writes the builder's grammar to `path`: through a temporary file in the
// same folder, renamed over `path` only once complete, so a failure never
// harms a file that stood there. 0 when written; 1 before initTables, or
// when the file can't be created, written or closed.
SYNLIB_API int writeRules(const char* path);

// Loads a compiled grammar image into `symbols` (2000 slots, null where the
// image puts a symbol) and `keywords`. The image is trusted to hold its
// three terminators; still, records naming numbers of 2000 or more, a
// terminal as non-terminal, or a taken slot are skipped, and names are
// never copied past 40 characters. A load reads and changes only symbols
// it creates. Answers 0; kGrammarNoMemory when the heap gave out, and then
// the array and table are as they were; kGrammarBadArgument for a null
// pointer.
SYNLIB_API int readGrammar(const unsigned char* image, Symbol** symbols, KeywordTable* keywords);
// As above, for an image of `length` bytes that is checked whole, without
// allocating, before anything is loaded. Answers 0 when loaded, else a
// GrammarStatus, and then the array and keyword table are as they were.
SYNLIB_API int readGrammar(const unsigned char* image, std::size_t length, Symbol** symbols,
                           KeywordTable* keywords);
// Checks an image as the length-taking readGrammar does, loading nothing.
// `symbols` may be null (taken slots are then not checked). On a fault,
// `*badOffset` (when not null) receives the offset of the first bad record.
SYNLIB_API int checkGrammar(const unsigned char* image, std::size_t length, Symbol* const* symbols,
                            std::size_t* badOffset);
// A short English text for a GrammarStatus ("image ends inside a record").
SYNLIB_API const char* describeGrammarStatus(int status);

#endif
