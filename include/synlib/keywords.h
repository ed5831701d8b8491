// The keyword table, KeywordTable: Hash<TerminalSymbol, 31, 6>.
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
  // Empty buckets, reserved words 0, owns-items flag false, total 0.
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
  // Gives the memory back to the private heap.
  static void operator delete(void* memory) noexcept;

 private:
  // The loader's undo and the tests read and cut back the bucket records
  // through the library's internal KeywordBuckets.
  friend class KeywordBuckets;

  // An item array of `capacity` entries, the first `used` of them filled
  // in order of insertion.
  struct Bucket {
    T** items;
    unsigned int used;
    unsigned int capacity;
  };
  Bucket* buckets[Buckets];  // null while a bucket is empty
  unsigned int reserved[2];
  bool ownsItems;
  unsigned int total;
};

// The keyword table's shape: 31 buckets, each created with room for 6.
constexpr int kKeywordBuckets = 31;        // buckets of every keyword table
constexpr int kKeywordBucketCapacity = 6;  // room of a bucket when it is created
// The keyword table that the builder keeps and that readGrammar fills.
using KeywordTable = Hash<TerminalSymbol, kKeywordBuckets, kKeywordBucketCapacity>;

extern template class SYNLIB_API Hash<TerminalSymbol, kKeywordBuckets, kKeywordBucketCapacity>;

// A new, empty keyword table, or null when the private heap is exhausted.
SYNLIB_API KeywordTable* newKeywords();
// Destroys `table` (null accepted) and answers null. The symbols it filed
// stay alive: they belong to the caller's symbol array.
SYNLIB_API KeywordTable* deleteKeywords(KeywordTable* table);

#endif
