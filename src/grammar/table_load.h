// What readGrammar adds to loadMtab: the table entries of a lookahead that
// the loader knows its table doesn't hold yet, or knows where it stands.
// Internal to the library.
#ifndef SYNLIB_SRC_GRAMMAR_TABLE_LOAD_H
#define SYNLIB_SRC_GRAMMAR_TABLE_LOAD_H

#include <new>

#include "containers/list_places.h"
#include "synlib/parse_table.h"
#include "synlib/symbol.h"
#include "tables/block_supply.h"

// The entry that the loader appended for one lookahead, and its place in
// the table.
struct LoadedEntry {
  MtabPair* pair;
  ListPlaces::Place place;
};

// The table entries of one load. The friend of NonTerminalSymbol that
// reaches its table.
class TableLoad {
 public:
  // What the entries of one load take: their pairs and their tables'
  // blocks, from the heap a batch at a time.
  struct Blocks {
    BlockSupply<sizeof(MtabPair)> pairs;
    BlockSupply<ListPlaces::blockSize<MtabPair, 10>()> tableBlocks;
    // Every new pair is a copy of this one with its own terminal and rule:
    // the copy constructor is inline where the constructor is not.
    MtabPair shape{0, nullptr};
  };

  // The new entries of one table during a run of its records.
  class Appender {
   public:
    Appender(NonTerminalSymbol& owner, Blocks& blocks) : table(owner.mtabs), blocks(blocks) {}
    ~Appender() { table.close(blocks.tableBlocks, blocks.pairs); }
    Appender(const Appender&) = delete;  // holds memory set aside
    Appender& operator=(const Appender&) = delete;

    // Appends entries while `next(terminal, rule)` answers where to record
    // the entry of a new one (its lookahead and rule set), rather than null,
    // and the table has room set aside: loadMtab(terminal, n) for each, the
    // rule being the one at position n, where the table holds no entry for
    // the terminal yet. loadMtab's backward search would fail, so it is
    // left out, and the table ends as after those searches and appends, but
    // for the cursor: after the last append, a failed search leaves it
    // nowhere (leaveNowhere). Nothing here calls out, so the caller's loop
    // can keep its state in registers.
    template <class Next>
    void loadNewMtabs(Next next) {
      const MtabPair& shape = blocks.shape;
      table.appendEach([&](void* memory, ListPlaces::Place place) -> MtabPair* {
        unsigned short terminal = 0;
        ProdRule* rule = nullptr;
        LoadedEntry* entry = next(&terminal, &rule);
        if (entry == nullptr) return nullptr;
        // The pair's own operator delete gives its memory back to the heap.
        MtabPair* pair = ::new (memory) MtabPair(shape);
        pair->terminal = terminal;
        pair->rule = rule;
        *entry = {pair, place};
        return pair;
      });
    }

    // The entries of the table, those appended so far included.
    unsigned int getCount() const { return table.getCount(); }

    // Whether the table has room set aside for another entry.
    bool hasRoom() const { return table.hasRoom(); }

    // Sets aside the room of more entries; false when the heap gave out.
    bool makeRoom() { return table.reserve(blocks.tableBlocks, blocks.pairs); }

   private:
    ListPlaces::Appender<MtabPair, 10> table;
    Blocks& blocks;
  };

  // The table's cursor as loadMtab's failed search leaves it: nowhere.
  static void leaveNowhere(NonTerminalSymbol& owner) { ListPlaces::leaveNowhere(owner.mtabs); }

  // loadMtab(terminal, n) for `rule`, the rule at position n, when the last
  // entry of `owner`'s table for `terminal` is `entry`: the backward search
  // would end on it, so the cursor is left where that search leaves it and
  // the rule is merged into the entry as loadMtab merges it. Answers 0; 1
  // when the private heap is exhausted (the entry then keeps its rule).
  static int loadKnownMtab(NonTerminalSymbol& owner, const LoadedEntry& entry, ProdRule* rule);
};

#endif
