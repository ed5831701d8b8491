// The keyword table: Hash<TerminalSymbol, 31, 6>.
#ifndef SYNLIB_KEYWORDS_H
#define SYNLIB_KEYWORDS_H

#include <cstddef>

#include "synlib/export.h"

class TerminalSymbol;

// Items filed by name in `Buckets` buckets chosen by the name hash modulo
// `Buckets`. A bucket is created with room for `FirstCapacity` items and
// grows to capacity * 3 / 2 when full (6, 9, 13, 19, ...). Items are never
// removed, and the table never deletes them unless its owns-items flag is
// set, which nothing in synlib does: keywords belong to their symbol array.
template <class T, int Buckets, int FirstCapacity>
class Hash {
 public:
  // 31 empty buckets, reserved words 0, owns-items flag false, total 0.
  Hash();
  // Releases every bucket record and item array (deleting the items first
  // when the owns-items flag is set).
  virtual ~Hash();

  // A copy would share the bucket records of its source; withheld.
  Hash(const Hash&) = delete;
  Hash& operator=(const Hash&) = delete;

  // Files `item` under its own hash() at the end of its bucket; no search
  // for a duplicate is made. Answers false, filing nothing, for a null item
  // or when the private heap can't supply a bucket record or a larger item
  // array (the bucket then keeps its array and capacity).
  bool insert(T* item);
  // The first item filed under `name` (cut to 40 characters) whose name
  // compares equal, or null. Hashes once and allocates nothing.
  T* find(const char* name) const;
  // Items inserted since creation.
  unsigned int getTotal() const;

  // The table lives on the private heap; new answers null when exhausted.
  static void* operator new(std::size_t size) noexcept;
  static void operator delete(void* memory) noexcept;

  struct Bucket {
    T** items;
    unsigned int used;
    unsigned int capacity;
  };
  // The bucket record at `index`, or null while that bucket is empty; for
  // inspection and for a loader that must undo its own inserts.
  const Bucket* getBucket(int index) const;
  // Forgets every item filed after the table held `usedCounts[i]` items in
  // bucket i, releasing bucket records that were empty then. The loader
  // uses it to leave a table exactly as it found it after a failed load.
  void truncate(const unsigned int (&usedCounts)[Buckets], unsigned int total);

 private:
  Bucket* buckets[Buckets];
  unsigned int reserved[2];
  bool ownsItems;
  unsigned int total;
};

using KeywordTable = Hash<TerminalSymbol, 31, 6>;

extern template class SYNLIB_API Hash<TerminalSymbol, 31, 6>;

// A new, empty keyword table, or null when the private heap is exhausted.
SYNLIB_API Hash<TerminalSymbol, 31, 6>* newKeywords();
// Destroys `table` (null accepted) and answers null. The symbols it filed
// stay alive: they belong to the caller's symbol array.
SYNLIB_API Hash<TerminalSymbol, 31, 6>* deleteKeywords(Hash<TerminalSymbol, 31, 6>* table);

#endif
