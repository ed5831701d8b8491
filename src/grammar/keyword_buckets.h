// The bucket records of a keyword table, for the loader, which must leave
// a table exactly as it found it after a failed load, and for tests that
// look inside a table. Inline, so nothing of it is exported. Internal to
// synlib.
#ifndef SYNLIB_SRC_GRAMMAR_KEYWORD_BUCKETS_H
#define SYNLIB_SRC_GRAMMAR_KEYWORD_BUCKETS_H

#include "synlib/keywords.h"
#include "tables/heap.h"

class KeywordBuckets {
 public:
  using Bucket = KeywordTable::Bucket;

  // The bucket record at `index` (0 to 30), or null while that bucket is
  // empty.
  static const Bucket* getBucket(const KeywordTable& table, int index) {
    return table.buckets[index];
  }

  // How many items each bucket holds, and the table's total.
  struct Counts {
    unsigned int used[kKeywordBuckets];
    unsigned int total;
  };
  static Counts getCounts(const KeywordTable& table) {
    Counts counts = {};
    for (int i = 0; i < kKeywordBuckets; ++i) {
      const Bucket* bucket = table.buckets[i];
      counts.used[i] = bucket == nullptr ? 0 : bucket->used;
    }
    counts.total = table.total;
    return counts;
  }

  // Forgets every item filed since `table` held `counts`, releasing the
  // bucket records that were empty then.
  static void truncate(KeywordTable& table, const Counts& counts) {
    for (int i = 0; i < kKeywordBuckets; ++i) {
      Bucket* bucket = table.buckets[i];
      if (bucket == nullptr) continue;
      if (counts.used[i] == 0) {
        gramFree(bucket->items);
        gramFree(bucket);
        table.buckets[i] = nullptr;
      } else if (counts.used[i] < bucket->used) {
        bucket->used = counts.used[i];
      }
    }
    table.total = counts.total;
  }
};

#endif
