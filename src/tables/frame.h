// The library frame: the builder's symbol table and keyword table, and the
// routine that creates one symbol (all in builder.cpp). The private heap
// has its own header, tables/heap.h. Internal to synlib.
#ifndef SYNLIB_SRC_TABLES_FRAME_H
#define SYNLIB_SRC_TABLES_FRAME_H

#include "synlib/keywords.h"

class Symbol;

// The builder's tables; null until initTables has succeeded.
Symbol** builderSymbols();
KeywordTable* builderKeywords();

// Creates symbol `number` in slot `number` of `symbols`: a non-terminal
// from 400 on (the keyword flag ignored), else a terminal, which is filed in
// `keywords` when `keyword` is set. Tests nothing: the caller makes sure the
// number lies in 1 to 1999 and the slot is empty. Answers 0; 1, changing
// nothing, when the private heap is exhausted.
int createSymbol(Symbol** symbols, KeywordTable* keywords, unsigned short number, const char* name,
                 bool keyword);

#endif
