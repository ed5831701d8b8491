// The member definitions of List<T, N>. Included where synlib instantiates
// the three lists it exports, beside their busiest users, which can then
// inline the lists' steps (grammar/rule.cpp, grammar/parse_table.cpp), and
// by white-box tests that instantiate lists of their own element classes. T must be complete where
// a list is instantiated: clear deletes elements through their destructors.
#ifndef SYNLIB_SRC_CONTAINERS_LIST_IMPL_H
#define SYNLIB_SRC_CONTAINERS_LIST_IMPL_H

#include "containers/list_places.h"
#include "synlib/list.h"
#include "tables/heap.h"

template <class T, int N>
List<T, N>::List()
    : head(nullptr),
      tail(nullptr),
      cursorIndex(0),
      cursorBlock(nullptr),
      count(0),
      ownsElements(false),
      spare(nullptr) {
  // The record and the block as the 32-bit ABI lays them out: seven words
  // (the flag padded to one), and N slots followed by three words.
  static_assert(sizeof(void*) != 4 || sizeof(List) == 28, "list record is seven words");
  static_assert(sizeof(void*) != 4 || sizeof(Block) == 4 * N + 12,
                "block is N slots and three words");
  static_assert(N > 0, "a block holds at least one slot");
}

template <class T, int N>
List<T, N>::~List() {
  clear();
}

template <class T, int N>
void List<T, N>::clear() {
  while (head != nullptr) {
    Block* block = head;
    head = block->nextBlock;
    if (ownsElements) {
      for (unsigned int slot = 0; slot < block->used; ++slot) {
        delete block->slots[slot];  // null slots are skipped by delete itself
      }
    }
    gramFree(block);
  }
  // A spare record links to the next one through its third pointer-sized
  // word.
  while (spare != nullptr) {
    void* record = spare;
    spare = static_cast<void**>(record)[2];
    gramFree(record);
  }
  tail = nullptr;
  cursorIndex = 0;
  cursorBlock = nullptr;
  count = 0;
}

template <class T, int N>
bool List<T, N>::add(T* element) {
  struct FromHeap {
    void* take() { return gramAlloc(sizeof(Block)); }
  } heap;
  return ListPlaces::append(*this, element, heap);
}

template <class T, int N>
T* List<T, N>::first() const {
  return head == nullptr ? nullptr : head->slots[0];
}

template <class T, int N>
void List<T, N>::start() {
  cursorBlock = head;
  cursorIndex = 0;
}

template <class T, int N>
void List<T, N>::end() {
  cursorBlock = tail;
  cursorIndex = tail == nullptr ? 0 : static_cast<int>(tail->used) - 1;
}

template <class T, int N>
int List<T, N>::next(T** element) {
  if (cursorBlock == nullptr) {
    start();
  } else if (cursorIndex >= static_cast<int>(cursorBlock->used)) {
    cursorBlock = cursorBlock->nextBlock;
    cursorIndex = 0;
  } else if (cursorIndex < 0) {
    // A backward walk left the block's first slot: turning round delivers
    // that slot again.
    cursorIndex = 0;
  }
  if (cursorBlock == nullptr) return 0;
  *element = cursorBlock->slots[cursorIndex];
  ++cursorIndex;
  return 1;
}

template <class T, int N>
int List<T, N>::back(T** element) {
  if (cursorBlock == nullptr) {
    end();
  } else if (cursorIndex < 0) {
    cursorBlock = cursorBlock->previousBlock;
    cursorIndex = cursorBlock == nullptr ? 0 : static_cast<int>(cursorBlock->used) - 1;
  } else if (cursorIndex >= static_cast<int>(cursorBlock->used)) {
    // A forward walk left the block's last slot: turning round delivers
    // that slot again.
    cursorIndex = static_cast<int>(cursorBlock->used) - 1;
  }
  if (cursorBlock == nullptr) return 0;
  *element = cursorBlock->slots[cursorIndex];
  --cursorIndex;
  return 1;
}

template <class T, int N>
T* List<T, N>::at(unsigned int position) const {
  if (position == 0 || position > count) return nullptr;
  // The tail is the one block that may be partly used; every other block is
  // full, so a position beyond them lies in the tail. Loaders look up the
  // rule they are appending to, which is the last one, and answer misses,
  // without walking the chain.
  if (position > count - tail->used) return tail->slots[position - (count - tail->used) - 1];
  for (const Block* block = head; block != nullptr; block = block->nextBlock) {
    if (block->used >= position) return block->slots[position - 1];
    position -= block->used;
  }
  return nullptr;
}

template <class T, int N>
unsigned int List<T, N>::getCount() const {
  return count;
}

template <class T, int N>
bool List<T, N>::getOwnsElements() const {
  return ownsElements;
}

template <class T, int N>
void List<T, N>::setOwnsElements(bool owns) {
  ownsElements = owns;
}

#endif
