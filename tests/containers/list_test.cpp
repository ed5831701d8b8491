// The block list: walks in both directions across blocks, positional
// lookup, appending during a walk, null elements, clear with and without
// ownership, and the refused add on an exhausted heap.
#include <gtest/gtest.h>

#include <algorithm>
#include <type_traits>
#include <vector>

#include "containers/list_impl.h"
#include "synlib/parse_table.h"
#include "tables/heap_faults.h"

namespace {

// An element that counts its destructions, for the owns-elements flag.
struct Counted {
  explicit Counted(int* deaths) : deaths(deaths) {}
  virtual ~Counted() { ++*deaths; }
  int* deaths;
};

struct Item {
  int id;
};

using Five = List<Item, 5>;

static_assert(!std::is_copy_constructible_v<List<PruleRHSymbol, 5>>);
static_assert(!std::is_copy_assignable_v<List<PruleRHSymbol, 5>>);
static_assert(!std::is_copy_constructible_v<List<ProdRule, 5>>);
static_assert(!std::is_copy_assignable_v<List<MtabPair, 10>>);

// A list of `n` items numbered 1 to n, and the items it points to.
struct Filled {
  explicit Filled(int n) : items(n) {
    for (int i = 0; i < n; ++i) {
      items[i].id = i + 1;
      EXPECT_TRUE(list.add(&items[i]));
    }
  }
  std::vector<Item> items;
  Five list;
};

// Ids delivered by `steps` calls of next (or back); 0 marks an answer of 0.
std::vector<int> walk(Five& list, int steps, bool forwards) {
  std::vector<int> ids;
  for (int i = 0; i < steps; ++i) {
    Item* item = nullptr;
    int answer = forwards ? list.next(&item) : list.back(&item);
    ids.push_back(answer == 1 ? (item == nullptr ? -1 : item->id) : 0);
  }
  return ids;
}

TEST(ListTest, EmptyListAnswersNothingAndAllocatesNothing) {
  unsigned long live = gramLiveAllocations();
  Five list;
  Item sentinel{42};
  Item* received = &sentinel;
  EXPECT_EQ(list.first(), nullptr);
  EXPECT_EQ(list.at(1), nullptr);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(list.next(&received), 0);
    EXPECT_EQ(list.back(&received), 0);
  }
  list.start();
  EXPECT_EQ(list.next(&received), 0);
  list.end();
  EXPECT_EQ(list.back(&received), 0);
  list.clear();
  EXPECT_EQ(received, &sentinel);
  EXPECT_EQ(list.getCount(), 0u);
  EXPECT_EQ(gramLiveAllocations(), live);
}

TEST(ListTest, SevenElementsWalkForwardsThenStartAgain) {
  Filled f(7);
  EXPECT_EQ(walk(f.list, 9, true), (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 0, 1}));
  // start restarts a walk left in the middle.
  f.list.start();
  EXPECT_EQ(walk(f.list, 2, true), (std::vector<int>{1, 2}));
}

TEST(ListTest, SevenElementsWalkBackwardsThenStartAgain) {
  Filled f(7);
  f.list.end();
  EXPECT_EQ(walk(f.list, 9, false), (std::vector<int>{7, 6, 5, 4, 3, 2, 1, 0, 7}));
  // A fresh cursor starts a backward walk at the last element too.
  Filled g(7);
  EXPECT_EQ(walk(g.list, 3, false), (std::vector<int>{7, 6, 5}));
}

TEST(ListTest, ARunOutWalkLeavesTheReceivingPointerAlone) {
  Filled f(2);
  Item* received = nullptr;
  f.list.end();
  ASSERT_EQ(f.list.next(&received), 1);
  EXPECT_EQ(received->id, 2);
  EXPECT_EQ(f.list.next(&received), 0);  // end then next: the last, then 0
  EXPECT_EQ(received->id, 2);
  f.list.start();
  ASSERT_EQ(f.list.back(&received), 1);
  EXPECT_EQ(received->id, 1);
  EXPECT_EQ(f.list.back(&received), 0);  // start then back: the first, then 0
  EXPECT_EQ(received->id, 1);
}

TEST(ListTest, AtCountsPositionsAcrossBlocks) {
  Filled f(7);
  const struct {
    unsigned int position;
    int id;  // 0: none
  } cases[] = {{0, 0}, {1, 1}, {4, 4}, {5, 5}, {6, 6}, {7, 7}, {8, 0}, {11, 0}, {0xFFFFFFFFu, 0}};
  for (const auto& c : cases) {
    Item* item = f.list.at(c.position);
    EXPECT_EQ(item == nullptr ? 0 : item->id, c.id) << "position " << c.position;
  }
  EXPECT_EQ(f.list.first()->id, 1);
  EXPECT_EQ(f.list.getCount(), 7u);
}

TEST(ListTest, AtFirstAndAddLeaveAWalkInPlace) {
  Filled f(7);
  EXPECT_EQ(walk(f.list, 3, true), (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(f.list.at(6)->id, 6);
  EXPECT_EQ(f.list.first()->id, 1);
  Item eighth{8};
  ASSERT_TRUE(f.list.add(&eighth));
  EXPECT_EQ(walk(f.list, 6, true), (std::vector<int>{4, 5, 6, 7, 8, 0}));
}

TEST(ListTest, AddAfterTheLastElementIsDeliveredNext) {
  // 3 elements: the new one lands in the same block; 5: it opens a block.
  for (int n : {3, 5}) {
    Filled f(n);
    std::vector<int> expected;
    for (int i = 1; i <= n; ++i) expected.push_back(i);
    EXPECT_EQ(walk(f.list, n, true), expected);
    Item added{100};
    ASSERT_TRUE(f.list.add(&added));
    EXPECT_EQ(walk(f.list, 2, true), (std::vector<int>{100, 0})) << n << " elements";
  }
}

TEST(ListTest, TurningRoundDeliversOnlyElementsOfTheList) {
  // Which element comes first after a turn is open; it must be one of the
  // list's, and the walk must then run out within the list's length.
  auto expectTurnStaysInside = [](Five& list, bool forwards) {
    std::vector<int> ids = walk(list, 8, forwards);
    auto end = std::find(ids.begin(), ids.end(), 0);
    ASSERT_NE(end, ids.end()) << "the walk never ran out";
    for (auto it = ids.begin(); it != end; ++it) EXPECT_TRUE(*it >= 1 && *it <= 7) << *it;
  };
  // Forwards to the last slot of the first block, then back.
  Filled f(7);
  EXPECT_EQ(walk(f.list, 5, true), (std::vector<int>{1, 2, 3, 4, 5}));
  expectTurnStaysInside(f.list, false);
  // Back past the first slot of the second block, then forwards.
  f.list.end();
  EXPECT_EQ(walk(f.list, 2, false), (std::vector<int>{7, 6}));
  expectTurnStaysInside(f.list, true);
}

TEST(ListTest, NullElementsAreStoredCountedAndDelivered) {
  Five list;
  Item one{1};
  ASSERT_TRUE(list.add(nullptr));
  ASSERT_TRUE(list.add(&one));
  EXPECT_EQ(list.getCount(), 2u);
  EXPECT_EQ(list.at(1), nullptr);
  EXPECT_EQ(list.first(), nullptr);
  EXPECT_EQ(walk(list, 3, true), (std::vector<int>{-1, 1, 0}));
}

TEST(ListTest, ClearReleasesBlocksAndDeletesOnlyOwnedElements) {
  for (bool owns : {false, true}) {
    unsigned long live = gramLiveAllocations();
    int deaths = 0;
    std::vector<Counted*> elements;
    {
      List<Counted, 5> list;
      list.setOwnsElements(owns);
      for (int i = 0; i < 7; ++i) {
        elements.push_back(new Counted(&deaths));
        ASSERT_TRUE(list.add(elements.back()));
        if (i == 3) {
          ASSERT_TRUE(list.add(nullptr));  // skipped by the deletion
        }
      }
      EXPECT_EQ(gramLiveAllocations(), live + 2);
      list.clear();
      EXPECT_EQ(gramLiveAllocations(), live);
      EXPECT_EQ(list.getCount(), 0u);
      EXPECT_EQ(list.first(), nullptr);
      EXPECT_EQ(list.getOwnsElements(), owns);
      EXPECT_EQ(deaths, owns ? 7 : 0);
      // Destroying the emptied list deletes nothing more.
    }
    EXPECT_EQ(deaths, owns ? 7 : 0);
    if (!owns) {
      for (Counted* element : elements) delete element;
    }
  }
}

TEST(ListTest, DestructionDeletesOwnedElementsOnce) {
  int deaths = 0;
  {
    List<Counted, 5> list;
    list.setOwnsElements(true);
    for (int i = 0; i < 6; ++i) ASSERT_TRUE(list.add(new Counted(&deaths)));
  }
  EXPECT_EQ(deaths, 6);
}

TEST(ListTest, ClearThenAddBehavesAsANewList) {
  Filled f(7);
  EXPECT_EQ(walk(f.list, 3, true), (std::vector<int>{1, 2, 3}));
  f.list.clear();
  Item fresh{50};
  ASSERT_TRUE(f.list.add(&fresh));
  EXPECT_EQ(f.list.getCount(), 1u);
  EXPECT_EQ(f.list.at(1)->id, 50);
  EXPECT_EQ(f.list.at(2), nullptr);
  // The cursor stands nowhere: the walk starts at the new first element.
  EXPECT_EQ(walk(f.list, 3, true), (std::vector<int>{50, 0, 50}));
}

TEST(ListTest, TableListTakesItsSecondBlockAtTheEleventhEntry) {
  List<MtabPair, 10> table;
  std::vector<MtabPair> pairs;
  for (int i = 0; i < 12; ++i) pairs.emplace_back(static_cast<unsigned short>(i + 1), nullptr);
  unsigned long live = gramLiveAllocations();
  for (int i = 0; i < 12; ++i) {
    ASSERT_TRUE(table.add(&pairs[i]));
    unsigned long blocks = i < 10 ? 1 : 2;
    EXPECT_EQ(gramLiveAllocations(), live + blocks) << "after entry " << i + 1;
  }
  EXPECT_EQ(table.at(10)->terminal, 10);
  EXPECT_EQ(table.at(11)->terminal, 11);
  MtabPair* pair = nullptr;
  table.end();
  ASSERT_EQ(table.back(&pair), 1);
  EXPECT_EQ(pair->terminal, 12);
}

TEST(ListTest, AddIsRefusedWhenNoBlockCanBeHad) {
  Filled f(5);
  unsigned long live = gramLiveAllocations();
  Item sixth{6};
  gramFailAt(1, false);
  EXPECT_FALSE(f.list.add(&sixth));  // needs a second block
  gramFailAt(0, false);
  EXPECT_EQ(f.list.getCount(), 5u);
  EXPECT_EQ(f.list.at(6), nullptr);
  EXPECT_EQ(gramLiveAllocations(), live);
  EXPECT_EQ(walk(f.list, 6, true), (std::vector<int>{1, 2, 3, 4, 5, 0}));
  // A refusal leaves the list usable: the next add opens the block.
  ASSERT_TRUE(f.list.add(&sixth));
  EXPECT_EQ(f.list.at(6)->id, 6);

  // An add that needs no block doesn't allocate, so a fault can't touch it.
  Item seventh{7};
  gramFailAt(1, true);
  EXPECT_TRUE(f.list.add(&seventh));
  gramFailAt(0, false);
  EXPECT_EQ(f.list.getCount(), 7u);
}

}  // namespace
