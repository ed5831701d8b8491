// The grammar builder: the functions a grammar compiler calls, in order
// initTables, addSymbol for every symbol, addRuleFactor for every element,
// addParsingTableEntry for every table cell, then writeRules. The builder's
// symbol table and everything in it live until the process ends.
//
// Every builder function answers 0 when it did its work and 1 for a refusal
// that changes nothing: a bad argument, a call before initTables, or an
// exhausted private heap.
#ifndef SYNLIB_BUILDER_H
#define SYNLIB_BUILDER_H

#include "synlib/export.h"

// Creates the builder's symbol table (2000 empty slots) and keyword table.
// A second call starts a new, empty grammar; the old one is not released.
// 1 when the heap can't supply the tables (the old ones then stay).
SYNLIB_API int initTables();
// Enters symbol `number` (1 to 1999; below 400 a terminal, else a
// non-terminal). Refused: a number out of range, a taken slot, a null name,
// or a terminal whose name (cut to 40 characters) is that of a keyword
// already entered. The keyword flag counts for terminals only.
SYNLIB_API int addSymbol(int number, const char* name, bool keyword);
// Appends an element of symbol `rhsNumber` with expansion name `expansion`
// ("" for none; longer than 40 characters is cut) to rule `ruleNumber` (its
// low 16 bits, by position) of non-terminal `nonTerminal`. Refused: a
// non-terminal number outside 400 to 1999 or an empty slot there, an element
// number outside 0 to 1999 or an empty slot there, rule number 0.
SYNLIB_API int addRuleFactor(int nonTerminal, int ruleNumber, int rhsNumber, const char* expansion);
// Appends a table cell: lookahead `terminal` selects rule `ruleNumber` (by
// position) of `nonTerminal`. Refused: a non-terminal number outside 400 to
// 1999 or an empty slot there, a lookahead outside 0 to 1999 or an empty
// slot there. A rule number that names no rule answers 0 and adds nothing.
SYNLIB_API int addParsingTableEntry(int nonTerminal, int terminal, int ruleNumber);

#endif
