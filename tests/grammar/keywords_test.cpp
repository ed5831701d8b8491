// The keyword table: buckets by name hash, growth 6, 9, 13, 19 with the
// order of filing kept, duplicates, lookups that miss, the 40-character cut,
// truncate, and release by deleteKeywords.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "grammar/keyword_buckets.h"
#include "synlib.h"
#include "tables/heap_faults.h"

namespace {

static_assert(!std::is_copy_constructible_v<KeywordTable>);
static_assert(!std::is_copy_assignable_v<KeywordTable>);

// A caller's symbols and a keyword table; the table goes first, as a
// loader gives it back before it deletes its symbols.
struct Fixture {
  Fixture() : table(newKeywords()) {}
  ~Fixture() {
    deleteKeywords(table);
    for (TerminalSymbol* symbol : symbols) delete symbol;
  }
  TerminalSymbol* file(const std::string& name) {
    symbols.push_back(
        new TerminalSymbol(static_cast<unsigned short>(symbols.size() + 1), name.c_str(), true));
    EXPECT_TRUE(table->insert(symbols.back()));
    return symbols.back();
  }
  KeywordTable* table;
  std::vector<TerminalSymbol*> symbols;
};

// Names that all hash as "a" does (97, bucket 4): a pair " @" cancels
// itself in the hash, wherever it stands.
std::string collidingName(int pairs) {
  std::string name;
  for (int i = 0; i < pairs; ++i) name += " @";
  return name + "a";
}
constexpr int kCollidingBucket = 97 % kKeywordBuckets;

TEST(KeywordsTest, NewTableIsEmpty) {
  Fixture f;
  ASSERT_NE(f.table, nullptr);
  EXPECT_EQ(f.table->getTotal(), 0u);
  for (int i = 0; i < kKeywordBuckets; ++i)
    EXPECT_EQ(KeywordBuckets::getBucket(*f.table, i), nullptr) << i;
  EXPECT_EQ(f.table->find("abc"), nullptr);
  EXPECT_EQ(f.table->find(""), nullptr);
}

TEST(KeywordsTest, ItemsAreFiledByNameHashModulo31) {
  Fixture f;
  const struct {
    std::string name;
    int bucket;
  } cases[] = {
      {"abc", 12},  // 291
      {"\xE9", 23},
      {"", 0},
      {" " + collidingName(13).substr(0, 26), 2},  // " " + 13 pairs: 2147483648 % 31
  };
  for (const auto& c : cases) {
    TerminalSymbol* item = f.file(c.name);
    const KeywordBuckets::Bucket* bucket = KeywordBuckets::getBucket(*f.table, c.bucket);
    ASSERT_NE(bucket, nullptr) << c.name;
    EXPECT_EQ(bucket->items[bucket->used - 1], item) << c.name;
    EXPECT_EQ(bucket->capacity, 6u);
    EXPECT_EQ(f.table->find(c.name.c_str()), item) << c.name;
  }
  EXPECT_EQ(f.table->getTotal(), 4u);
}

TEST(KeywordsTest, FullBucketsGrowByHalfAndKeepTheirOrder) {
  Fixture f;
  // After the 6th, 7th, 9th, 10th, 13th, 14th, 19th and 20th item.
  const struct {
    int items;
    unsigned int capacity;
  } steps[] = {{6, 6}, {7, 9}, {9, 9}, {10, 13}, {13, 13}, {14, 19}, {19, 19}, {20, 28}};
  int filed = 0;
  for (const auto& step : steps) {
    while (filed < step.items) f.file(collidingName(filed++));
    const KeywordBuckets::Bucket* bucket = KeywordBuckets::getBucket(*f.table, kCollidingBucket);
    ASSERT_NE(bucket, nullptr);
    EXPECT_EQ(bucket->used, static_cast<unsigned int>(step.items));
    EXPECT_EQ(bucket->capacity, step.capacity) << "after " << step.items << " items";
    for (int i = 0; i < step.items; ++i) EXPECT_EQ(bucket->items[i], f.symbols[i]) << i;
  }
  for (int i = 0; i < filed; ++i) {
    EXPECT_EQ(f.table->find(collidingName(i).c_str()), f.symbols[i]) << i;
  }
  EXPECT_EQ(f.table->getTotal(), 20u);
}

TEST(KeywordsTest, DuplicatesStayAndFindAnswersTheFirst) {
  Fixture f;
  TerminalSymbol* first = f.file("while");
  TerminalSymbol* second = f.file("while");
  EXPECT_NE(first, second);
  EXPECT_EQ(f.table->find("while"), first);
  EXPECT_EQ(f.table->getTotal(), 2u);
  const KeywordBuckets::Bucket* bucket =
      KeywordBuckets::getBucket(*f.table, first->hash() % kKeywordBuckets);
  ASSERT_NE(bucket, nullptr);
  EXPECT_EQ(bucket->used, 2u);
}

TEST(KeywordsTest, LookupsThatMiss) {
  Fixture f;
  f.file("a");
  // Same bucket, different names; then a bucket without a record.
  EXPECT_EQ(f.table->find(collidingName(1).c_str()), nullptr);
  EXPECT_EQ(f.table->find("A"), nullptr);
  EXPECT_EQ(f.table->find("b"), nullptr);
  EXPECT_EQ(f.table->find(nullptr), nullptr);
}

TEST(KeywordsTest, FindCutsTheNameAsTheSymbolDoes) {
  Fixture f;
  const std::string forty(40, 'k');
  TerminalSymbol* item = f.file(forty + "stored");
  EXPECT_EQ(f.table->find(forty.c_str()), item);
  EXPECT_EQ(f.table->find((forty + "other").c_str()), item);
  EXPECT_EQ(f.table->find(forty.substr(0, 39).c_str()), nullptr);
}

TEST(KeywordsTest, TruncateForgetsLaterItemsAndReleasesNewBuckets) {
  Fixture f;
  for (int i = 0; i < 5; ++i) f.file(collidingName(i));
  TerminalSymbol* kept = f.file("abc");
  const KeywordBuckets::Counts counts = KeywordBuckets::getCounts(*f.table);
  const unsigned int total = f.table->getTotal();
  EXPECT_EQ(counts.total, total);
  unsigned long live = gramLiveAllocations();

  // Grow the colliding bucket past its first array, open two buckets.
  for (int i = 5; i < 8; ++i) f.file(collidingName(i));
  f.file("\xE9");
  f.file("zz");
  KeywordBuckets::truncate(*f.table, counts);

  EXPECT_EQ(f.table->getTotal(), total);
  EXPECT_EQ(KeywordBuckets::getBucket(*f.table, 23), nullptr);
  EXPECT_EQ(
      KeywordBuckets::getBucket(*f.table, TerminalSymbol(1, "zz", true).hash() % kKeywordBuckets),
      nullptr);
  EXPECT_EQ(KeywordBuckets::getBucket(*f.table, kCollidingBucket)->used, 5u);
  EXPECT_EQ(f.table->find("abc"), kept);
  EXPECT_EQ(f.table->find(collidingName(4).c_str()), f.symbols[4]);
  EXPECT_EQ(f.table->find(collidingName(6).c_str()), nullptr);
  EXPECT_EQ(f.table->find("\xE9"), nullptr);
  // Besides the five new symbols, what stays is the grown array in place of
  // the first one.
  EXPECT_EQ(gramLiveAllocations(), live + 5);
  // The table files again after a truncation.
  TerminalSymbol* again = f.file(collidingName(9));
  EXPECT_EQ(KeywordBuckets::getBucket(*f.table, kCollidingBucket)->items[5], again);
}

TEST(KeywordsTest, DeleteKeywordsReleasesTheTableAndLeavesTheSymbols) {
  unsigned long live = gramLiveAllocations();
  KeywordTable* table = newKeywords();
  ASSERT_NE(table, nullptr);
  std::vector<Symbol*> symbols;
  for (int i = 0; i < 12; ++i) {
    symbols.push_back(
        new TerminalSymbol(static_cast<unsigned short>(i + 1), collidingName(i).c_str(), true));
    ASSERT_TRUE(table->insert(static_cast<TerminalSymbol*>(symbols.back())));
  }
  symbols.push_back(new TerminalSymbol(20, "abc", true));
  ASSERT_TRUE(table->insert(static_cast<TerminalSymbol*>(symbols.back())));
  EXPECT_EQ(deleteKeywords(table), nullptr);
  // Only the symbols remain allocated, and they still answer.
  EXPECT_EQ(gramLiveAllocations(), live + symbols.size());
  for (Symbol* symbol : symbols) {
    EXPECT_TRUE(symbol->isKeyword());
    EXPECT_EQ(symbol->hash() % kKeywordBuckets, symbol->getNumber() == 20 ? 12u : 4u);
    delete symbol;
  }
  EXPECT_EQ(gramLiveAllocations(), live);
  EXPECT_EQ(deleteKeywords(nullptr), nullptr);
}

TEST(KeywordsTest, InsertOfNullFilesNothing) {
  Fixture f;
  EXPECT_FALSE(f.table->insert(nullptr));
  EXPECT_EQ(f.table->getTotal(), 0u);
}

}  // namespace
