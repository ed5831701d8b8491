// What readGrammar adds to loadMtab: the append of a lookahead that the
// loader knows the table doesn't hold yet. Internal to the library.
#ifndef SYNLIB_SRC_GRAMMAR_TABLE_LOAD_H
#define SYNLIB_SRC_GRAMMAR_TABLE_LOAD_H

#include "synlib/symbol.h"

// loadMtab(terminal, n) for `rule`, the rule at position n, when `owner`'s
// table holds no entry for `terminal`: loadMtab's backward search would
// fail, so it is left out, and the table and its cursor end as after that
// search and the append (the cursor nowhere). Answers 0; 1, changing
// nothing in the table, when the private heap is exhausted.
int loadNewMtab(NonTerminalSymbol& owner, unsigned short terminal, ProdRule* rule);

#endif
