// Where an element stands in a block list, a list's cursor left where a
// walk would leave it, and appends whose blocks the caller supplies, for
// the grammar loader: it knows where its table entries stand and so needn't
// walk to them, and takes its blocks from the heap a batch at a time.
// Inline, so nothing of it is exported. Internal to synlib.
#ifndef SYNLIB_SRC_CONTAINERS_LIST_PLACES_H
#define SYNLIB_SRC_CONTAINERS_LIST_PLACES_H

#include "synlib/list.h"
#include "tables/heap.h"

class ListPlaces {
 public:
  // The block and slot of one element. Blocks never move while the list
  // holds them, so a place stays valid until the list is cleared.
  struct Place {
    const void* block;
    int slot;
  };

  // The cursor as a backward walk leaves it once it has delivered the
  // element at `place`: the next back step delivers the element before it,
  // a next step that element again.
  template <class T, int N>
  static void leaveBehind(List<T, N>& list, Place place) {
    using Block = typename List<T, N>::Block;
    list.cursorBlock = static_cast<Block*>(const_cast<void*>(place.block));
    list.cursorIndex = place.slot - 1;
  }

  // The bytes of one block of `List<T, N>`.
  template <class T, int N>
  static constexpr unsigned int blockSize() {
    return sizeof(typename List<T, N>::Block);
  }

  // Appends `element` (null allowed) after the last one of `list`, with
  // the new block, when one is needed, from `blocks.take()`: List::add with
  // blocks from the heap, the loader's with blocks from its batches. false,
  // with nothing stored, when no block can be had.
  template <class T, int N, class Supply>
  static bool append(List<T, N>& list, T* element, Supply& blocks) {
    using Block = typename List<T, N>::Block;
    Block* tail = list.tail;
    if (tail == nullptr || tail->used == static_cast<unsigned int>(N)) {
      tail = static_cast<Block*>(blocks.take());
      if (tail == nullptr) return false;
      tail->used = 0;
      link(list, tail);
    }
    tail->slots[tail->used] = element;
    ++tail->used;
    ++list.count;
    return true;
  }

  // Appends to one list with its tail block and that block's count in
  // locals, for a loop that appends many elements in a row, each of which
  // is made in the memory that `reserve` set aside beside its slot: the
  // list is whole again (counts, blocks and all) once `close` has run, which
  // must come before anything reads the list's counts or walks its blocks.
  // Meanwhile only its cursor may be set, to a place an element was
  // appended at.
  template <class T, int N>
  class Appender {
   public:
    explicit Appender(List<T, N>& list)
        : list(list),
          block(list.tail),
          used(list.tail == nullptr ? static_cast<unsigned int>(N) : list.tail->used),
          reserved(used) {}

    // Whether the tail has a reserved slot left.
    bool hasRoom() const { return used != reserved; }

    // Sets aside the memory of the tail's free slots, taken from
    // `memorySupply.take(count, memory)`, after taking a new tail from
    // `blocks.take()` when the tail is full; the new one is linked by close,
    // once elements went into it. false, with nothing changed (the list
    // closed), when the heap gave out.
    template <class Supply, class MemorySupply>
    bool reserve(Supply& blocks, MemorySupply& memorySupply) {
      close(blocks, memorySupply);
      const bool full = block == nullptr || used == static_cast<unsigned int>(N);
      Block* target = full ? static_cast<Block*>(blocks.take()) : block;
      if (target == nullptr) return false;
      unsigned int from = full ? 0 : used;
      if (!memorySupply.take(static_cast<unsigned int>(N) - from, memory + from)) {
        if (full) blocks.giveBack(target);
        return false;
      }
      if (full) {
        target->used = 0;
        block = target;
        used = 0;
      }
      reserved = static_cast<unsigned int>(N);
      return true;
    }

    // Appends elements while the tail has memory set aside and `make` gives
    // them: make(memory, place) makes the next element in `memory`, where it
    // will stand at `place`, or answers null to stop. The tail stays in
    // locals meanwhile, so that a caller whose `make` calls nothing runs a
    // loop that keeps its state in registers.
    template <class Make>
    void appendEach(Make make) {
      Block* tail = block;
      unsigned int slot = used;
      const unsigned int room = reserved;
      for (; slot != room; ++slot) {
        T* element = make(memory[slot], Place{tail, static_cast<int>(slot)});
        if (element == nullptr) break;
        tail->slots[slot] = element;
      }
      used = slot;
    }

    // The list's element count, with what was appended since the last
    // close.
    unsigned int getCount() const {
      return block == nullptr ? list.count : list.count + (used - block->used);
    }

    // Writes the tail's count and the list's element count back, links a
    // new tail that elements went into, and gives back the memory set aside
    // and not taken to `memorySupply`, a new tail that no element went into
    // to `blocks`.
    template <class Supply, class MemorySupply>
    void close(Supply& blocks, MemorySupply& memorySupply) {
      if (block == nullptr) return;
      list.count += used - block->used;
      block->used = used;
      memorySupply.giveBack(reserved - used, memory + used);
      reserved = used;
      if (block == list.tail) return;
      if (used != 0) {
        link(list, block);
        return;
      }
      blocks.giveBack(block);
      block = list.tail;
      used = reserved = block == nullptr ? static_cast<unsigned int>(N) : block->used;
    }

   private:
    using Block = typename List<T, N>::Block;

    List<T, N>& list;
    Block* block;           // the tail, or a new one not linked yet; null without either
    unsigned int used;      // that block's count as appended; N without a block
    unsigned int reserved;  // the slots of that block whose memory is set aside
    void* memory[N];        // that memory, by slot
  };

  // Links `block`, whose count is set, after the last block of `list`.
  template <class T, int N>
  static void link(List<T, N>& list, typename List<T, N>::Block* block) {
    block->nextBlock = nullptr;
    block->previousBlock = list.tail;
    (list.tail == nullptr ? list.head : list.tail->nextBlock) = block;
    list.tail = block;
  }

  // The cursor as a walk that ran out leaves it: nowhere.
  template <class T, int N>
  static void leaveNowhere(List<T, N>& list) {
    list.cursorBlock = nullptr;
    list.cursorIndex = 0;
  }
};

#endif
