// What readGrammar adds to loadMtab: the table entries of a lookahead that
// the loader knows its table doesn't hold yet, or knows where it stands.
// Internal to the library.
#ifndef SYNLIB_SRC_GRAMMAR_TABLE_LOAD_H
#define SYNLIB_SRC_GRAMMAR_TABLE_LOAD_H

#include "containers/list_places.h"
#include "synlib/symbol.h"

// The entry that the loader appended for one lookahead, and its place in
// the table.
struct LoadedEntry {
  MtabPair* pair;
  ListPlaces::Place place;
};

// loadMtab(terminal, n) for `rule`, the rule at position n, when `owner`'s
// table holds no entry for `terminal`: loadMtab's backward search would
// fail, so it is left out, and the table and its cursor end as after that
// search and the append (the cursor nowhere). Answers 0 with the new entry
// in `*appended`; 1, changing nothing in the table, when the private heap
// is exhausted.
int loadNewMtab(NonTerminalSymbol& owner, unsigned short terminal, ProdRule* rule,
                LoadedEntry* appended);

// loadMtab(terminal, n) for `rule`, the rule at position n, when the last
// entry of `owner`'s table for `terminal` is `entry`: the backward search
// would end on it, so the cursor is left where that search leaves it and
// the rule is merged into the entry as loadMtab merges it. Answers 0; 1
// when the private heap is exhausted (the entry then keeps its rule).
int loadKnownMtab(NonTerminalSymbol& owner, const LoadedEntry& entry, ProdRule* rule);

#endif
