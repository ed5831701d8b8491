// List<T, N>: the block list, the one container of synlib.
#ifndef SYNLIB_LIST_H
#define SYNLIB_LIST_H

#include "synlib/export.h"

// An ordered, append-only sequence of pointers to T, kept in blocks of N
// slots chained both ways, with one built-in cursor for walks in either
// direction and 1-based positional lookup. Elements are never removed one
// by one; clear empties the whole list.
//
// Invariants: every block but the tail is full; element i (from 1) stands
// in block ceil(i / N), slot (i - 1) mod N; the element count is the sum of
// the used counts; no block is empty.
//
// The list never owns its elements unless the owns-elements flag is set,
// and nothing in synlib sets it: each owner deletes its elements itself.
// Blocks come from the private heap, one allocation per N elements.
// Members are defined out of line, in the library, so that each one is
// exported from the DLL with its instantiation (an in-class member of an
// imported template would be neither emitted by the DLL nor by its users).
template <class T, int N>
class List {
 public:
  // An empty list with its cursor nowhere; owns-elements flag false.
  List();
  // Exactly what clear does.
  ~List();

  // A copy would share the blocks of its source, and destroying both would
  // release them twice; a deep copy could fail with no way to say so. So
  // copying is withheld.
  List(const List&) = delete;
  List& operator=(const List&) = delete;

  // Releases every block (deleting the elements first when the
  // owns-elements flag is set) and the spare chain; the cursor goes nowhere.
  void clear();
  // Appends `element` (null allowed) after the last one. Answers false, and
  // stores nothing, when the private heap can't supply a new block.
  bool add(T* element);
  // The first element, or null when empty. The cursor doesn't move.
  T* first() const;
  // Puts the cursor on the first element.
  void start();
  // Puts the cursor on the last element (nowhere on an empty list).
  void end();
  // 1 with the element at the cursor, moving it towards the end; 0 when the
  // walk has run out (the cursor then goes nowhere and `*element` is left
  // alone). A cursor that stands nowhere starts at the first element.
  int next(T** element);
  // As next, towards the front; a cursor that stands nowhere starts at the
  // last element.
  int back(T** element);
  // The element at 1-based `position`, or null when there is none (0, or
  // past the end). The cursor doesn't move.
  T* at(unsigned int position) const;
  // Calls `visit` with each element in order until it answers false,
  // without touching the cursor: a walk for readers that must leave the
  // list exactly as it was, in time linear in the count.
  template <class Visit>
  void forEach(Visit visit) const {
    for (const Block* block = head; block != nullptr; block = block->nextBlock) {
      for (unsigned int slot = 0; slot < block->used; ++slot) {
        if (!visit(block->slots[slot])) return;
      }
    }
  }
  // The number of elements added since construction or the last clear.
  unsigned int getCount() const;
  // Whether clear and destruction delete the elements.
  bool getOwnsElements() const;
  // Sets whether clear and destruction delete the elements.
  void setOwnsElements(bool owns);

 private:
  // The loader, which knows where its entries stand, leaves cursors where a
  // walk would leave them without the walk (src/containers/list_places.h).
  friend class ListPlaces;

  struct Block {
    T* slots[N];
    unsigned int used;  // 1 to N once the block is linked
    Block* nextBlock;
    Block* previousBlock;
  };

  Block* head;
  Block* tail;
  int cursorIndex;     // -1 after a backward walk left a block's first slot
  Block* cursorBlock;  // null: the cursor stands nowhere
  unsigned int count;
  bool ownsElements;
  void* spare;  // chain of spare records, linked through their third word
};

class PruleRHSymbol;
class ProdRule;
class MtabPair;

// The three instantiations synlib exports; they are instantiated once, in
// the library.
extern template class SYNLIB_API List<PruleRHSymbol, 5>;
extern template class SYNLIB_API List<ProdRule, 5>;
extern template class SYNLIB_API List<MtabPair, 10>;

#endif
