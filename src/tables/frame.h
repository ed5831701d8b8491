// The library frame: the private heap, the builder's symbol table and
// keyword table, and the routine that creates one symbol. Internal to
// synlib.
#ifndef SYNLIB_SRC_TABLES_FRAME_H
#define SYNLIB_SRC_TABLES_FRAME_H

#include "synlib/keywords.h"

class Symbol;
class XHeap;

// The allocation hook of the whole library, its contract stated once:
// gramAlloc answers `size` bytes of uncleared memory, aligned for any
// object, or null when the private heap (created by the first call) can't
// supply them or a test has injected a fault. gramFree takes back what
// gramAlloc gave; null is ignored, also before the heap exists.
void* gramAlloc(unsigned int size);
void gramFree(void* memory);
// The private heap, or null before the first allocation. For measurements
// only: kerGetHeapInfo on it tells what the library's objects occupy.
XHeap* gramHeap();

// The builder's tables; null until initTables has succeeded.
Symbol** builderSymbols();
Hash<TerminalSymbol, 31, 6>* builderKeywords();

// Creates symbol `number` in slot `number` of `symbols`: a non-terminal
// from 400 on (the keyword flag ignored), else a terminal, which is filed in
// `keywords` when `keyword` is set. Tests nothing: the caller makes sure the
// number lies in 1 to 1999 and the slot is empty. Answers 0; 1, changing
// nothing, when the private heap is exhausted.
int createSymbol(Symbol** symbols, Hash<TerminalSymbol, 31, 6>* keywords, unsigned short number,
                 const char* name, bool keyword);

#endif
