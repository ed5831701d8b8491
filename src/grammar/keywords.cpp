// The keyword table, Hash<TerminalSymbol, 31, 6>, and the two functions that
// give one to a loader and take it back.
#include "synlib/keywords.h"

#include <climits>
#include <cstring>

#include "grammar/names.h"
#include "synlib/symbol.h"
#include "tables/heap.h"

template <class T, int Buckets, int FirstCapacity>
Hash<T, Buckets, FirstCapacity>::Hash() : buckets{}, reserved{0, 0}, ownsItems(false), total(0) {
  static_assert(Buckets > 0 && FirstCapacity > 0, "a table has buckets and a bucket has room");
  // The 32-bit ABI: the table pointer, the buckets, two reserved words, the
  // flag padded to a word, the total; a bucket record is three words.
  static_assert(sizeof(void*) != 4 || sizeof(Hash) == 4 * Buckets + 20, "keyword table record");
  static_assert(sizeof(void*) != 4 || sizeof(Bucket) == 12, "bucket record is three words");
}

template <class T, int Buckets, int FirstCapacity>
Hash<T, Buckets, FirstCapacity>::~Hash() {
  for (Bucket*& bucket : buckets) {
    if (bucket == nullptr) continue;
    if (ownsItems) {
      for (unsigned int i = 0; i < bucket->used; ++i) delete bucket->items[i];
    }
    gramFree(bucket->items);
    gramFree(bucket);
    bucket = nullptr;
  }
}

template <class T, int Buckets, int FirstCapacity>
bool Hash<T, Buckets, FirstCapacity>::insert(T* item) {
  if (item == nullptr) return false;  // an item without a name can't be filed
  Bucket*& bucket = buckets[item->hash() % Buckets];
  if (bucket == nullptr) {
    Bucket* created = static_cast<Bucket*>(gramAlloc(sizeof(Bucket)));
    if (created == nullptr) return false;
    created->items = static_cast<T**>(gramAlloc(FirstCapacity * sizeof(T*)));
    if (created->items == nullptr) {
      gramFree(created);
      return false;
    }
    created->used = 0;
    created->capacity = FirstCapacity;
    bucket = created;
  } else if (bucket->used == bucket->capacity) {
    // Grow by half (6, 9, 13, 19, ...), at least by one; the new array is
    // had before the bucket is touched, so a failure leaves it as it was.
    unsigned int capacity = bucket->capacity * 3 / 2;
    if (capacity <= bucket->capacity) capacity = bucket->capacity + 1;
    if (capacity > UINT_MAX / sizeof(T*)) return false;
    T** items = static_cast<T**>(gramAlloc(static_cast<unsigned int>(capacity * sizeof(T*))));
    if (items == nullptr) return false;
    std::memcpy(items, bucket->items, bucket->used * sizeof(T*));
    gramFree(bucket->items);
    bucket->items = items;
    bucket->capacity = capacity;
  }
  bucket->items[bucket->used] = item;
  ++bucket->used;
  ++total;
  return true;
}

template <class T, int Buckets, int FirstCapacity>
T* Hash<T, Buckets, FirstCapacity>::find(const char* name) const {
  if (name == nullptr) return nullptr;
  char key[kNameMax + 1];
  copyName(key, name);
  const Bucket* bucket = buckets[nameHash(key) % Buckets];
  if (bucket == nullptr) return nullptr;
  for (unsigned int i = 0; i < bucket->used; ++i) {
    T* item = bucket->items[i];
    if (item != nullptr && (*item == key) != 0) return item;
  }
  return nullptr;
}

template <class T, int Buckets, int FirstCapacity>
unsigned int Hash<T, Buckets, FirstCapacity>::getTotal() const {
  return total;
}

template <class T, int Buckets, int FirstCapacity>
void* Hash<T, Buckets, FirstCapacity>::operator new(std::size_t size) noexcept {
  return gramAlloc(static_cast<unsigned int>(size));
}

template <class T, int Buckets, int FirstCapacity>
void Hash<T, Buckets, FirstCapacity>::operator delete(void* memory) noexcept {
  gramFree(memory);
}

// Exported through the extern template declaration in synlib/keywords.h.
template class Hash<TerminalSymbol, kKeywordBuckets, kKeywordBucketCapacity>;

KeywordTable* newKeywords() { return new KeywordTable(); }

KeywordTable* deleteKeywords(KeywordTable* table) {
  delete table;
  return nullptr;
}
