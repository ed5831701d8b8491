// The private heap: alignment, zeroing, reuse, limits, release of
// everything at once, and under AddressSanitizer the poisoning of what it
// holds but hasn't handed out.
#include <gtest/gtest.h>
#include <kerna.h>

#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

namespace {

// KERNA_TEST_ASAN has to expand to a number, or this line does not compile. As a constant it lets
// the poison tests compile in every build and skip themselves at run time.
constexpr bool kAddressSanitizer = KERNA_TEST_ASAN != 0;

// Sizes across every small class and its borders, and large blocks of a
// few pages up to several chunks.
std::vector<unsigned int> sampleSizes() {
  std::vector<unsigned int> sizes;
  // Every size from 0 to 300, zero included. With three sizes at each of 12 borders and eight
  // large ones the list holds 345 sizes, none of them twice.
  for (unsigned int size = 0; size <= 300; ++size) sizes.push_back(size);
  for (unsigned int border :
       {320u, 384u, 448u, 512u, 640u, 768u, 896u, 1024u, 1280u, 1536u, 1792u, 2048u}) {
    // Border 320, for instance, gives 319, 320 and 321, so a rounding slip of one byte on either
    // side shows.
    for (unsigned int size : {border - 1, border, border + 1}) sizes.push_back(size);
  }
  for (unsigned int size : {4095u, 4096u, 4097u, 16000u, 65535u, 65536u, 65537u, 200000u}) {
    sizes.push_back(size);
  }
  return sizes;
}

// The byte depends on both block and offset, modulo 256: block 2, offset 3 gives 62 + 21 + 1 = 84.
// Blocks next to each other in the list differ by 31 at the same offset, so a write that strays
// into a neighbour is seen.
unsigned char patternOf(std::size_t block, std::size_t offset) {
  return static_cast<unsigned char>(block * 31 + offset * 7 + 1);
}

KerHeapInfo infoOf(const XHeap* heap) {
  KerHeapInfo info;
  kerGetHeapInfo(heap, &info);
  return info;
}

// GoogleTest builds a new fixture object for each test, so every test starts on a heap of its own.
// TearDown destroys it, which also releases blocks a test leaves outstanding.
class HeapTest : public ::testing::Test {
 protected:
  // A fatal failure here skips the test body. TearDown still runs, then with a null heap, which
  // kerDestroyHeap accepts.
  void SetUp() override { ASSERT_NE(heap, nullptr); }
  void TearDown() override { kerDestroyHeap(heap); }
  XHeap* heap = kerCreateHeap(0, 0x3FFFF, "grm", 0);
};

TEST_F(HeapTest, BlocksAreAlignedDistinctAndHoldTheirContent) {
  const std::vector<unsigned int> sizes = sampleSizes();
  std::vector<unsigned char*> blocks;
  for (std::size_t i = 0; i < sizes.size(); ++i) {
    unsigned char* block = static_cast<unsigned char*>(heap->alloc(sizes[i], false));
    ASSERT_NE(block, nullptr) << "size " << sizes[i];
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block) % 16, 0u) << "size " << sizes[i];
    for (unsigned int j = 0; j < sizes[i]; ++j) block[j] = patternOf(i, j);
    blocks.push_back(block);
  }
  // Writing any block spoilt no other one.
  for (std::size_t i = 0; i < sizes.size(); ++i) {
    // Checked only once every block has been filled, while all are live: an overlap would show as
    // the later block's pattern inside the earlier one.
    for (unsigned int j = 0; j < sizes[i]; ++j) {
      ASSERT_EQ(blocks[i][j], patternOf(i, j)) << "size " << sizes[i] << ", byte " << j;
    }
  }
  KerHeapInfo full = infoOf(heap);
  EXPECT_EQ(full.liveBlocks, sizes.size());
  std::size_t requested = 0;
  for (unsigned int size : sizes) requested += size;
  // Only lower bounds: the heap may round a block up, and may take more from the system than it
  // has handed out.
  EXPECT_GE(full.blockBytes, requested);
  EXPECT_GE(full.systemBytes, full.blockBytes);

  for (unsigned char* block : blocks) heap->free(block);
  KerHeapInfo empty = infoOf(heap);
  EXPECT_EQ(empty.liveBlocks, 0u);
  EXPECT_EQ(empty.blockBytes, 0u);
}

TEST_F(HeapTest, SizeZeroAnswersDistinctBlocks) {
  // A block of size 0 is a real one: it counts as live and has to be freed like any other.
  void* first = heap->alloc(0, false);
  void* second = heap->alloc(0, true);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_NE(first, second);
  EXPECT_EQ(infoOf(heap).liveBlocks, 2u);
  heap->free(first);
  heap->free(second);
  EXPECT_EQ(infoOf(heap).liveBlocks, 0u);
}

TEST_F(HeapTest, ZeroFlagClearsReusedMemory) {
  for (unsigned int size : {1u, 24u, 56u, 256u, 257u, 1000u, 2048u, 2049u, 5000u}) {
    SCOPED_TRACE(size);
    // Dirty blocks of this size, so that the next ones reuse dirty memory.
    std::vector<void*> dirty;
    for (int i = 0; i < 8; ++i) {
      void* block = heap->alloc(size, false);
      ASSERT_NE(block, nullptr);
      std::memset(block, 0xAB, size);
      dirty.push_back(block);
    }
    for (void* block : dirty) heap->free(block);
    for (int i = 0; i < 8; ++i) {
      unsigned char* block = static_cast<unsigned char*>(heap->alloc(size, true));
      ASSERT_NE(block, nullptr);
      for (unsigned int j = 0; j < size; ++j) ASSERT_EQ(block[j], 0) << "byte " << j;
      heap->free(block);
    }
  }
}

TEST_F(HeapTest, FreedMemoryIsReused) {
  // The same mix of blocks asked for again after everything was freed, in
  // various orders, takes nothing more from the system.
  const std::vector<unsigned int> sizes = sampleSizes();
  // Four blocks of each sample size, 345 * 4 = 1380 in all; allocAll picks the size by index
  // modulo 345.
  std::vector<void*> blocks(sizes.size() * 4);
  auto allocAll = [&] {
    for (std::size_t i = 0; i < blocks.size(); ++i) {
      blocks[i] = heap->alloc(sizes[i % sizes.size()], false);
      ASSERT_NE(blocks[i], nullptr);
    }
  };
  allocAll();
  // Measured with all blocks live. The later comparisons are made at the same point, after
  // allocAll.
  const std::size_t settled = infoOf(heap).systemBytes;
  for (int order = 0; order < 3; ++order) {
    SCOPED_TRACE(order);
    const std::size_t n = blocks.size();
    for (std::size_t i = 0; i < n; ++i) {
      // Forwards, backwards, then scattered: with n = 1380, i = 1 gives 1019 and i = 2 gives 658.
      // The scattered order visits each index once because 7919 is prime and doesn't divide n; if
      // it did, some blocks would be freed twice and others not at all.
      std::size_t at = order == 0 ? i : order == 1 ? n - 1 - i : (i * 7919) % n;
      heap->free(blocks[at]);
    }
    EXPECT_EQ(infoOf(heap).liveBlocks, 0u);
    allocAll();
    EXPECT_EQ(infoOf(heap).systemBytes, settled);
  }
  for (void* block : blocks) heap->free(block);

  // One block freed and asked for again comes from the same place.
  void* block = heap->alloc(40, false);
  heap->free(block);
  EXPECT_EQ(heap->alloc(40, false), block);
}

TEST_F(HeapTest, MemoryFreedByOneSizeServesAnother) {
  std::vector<void*> blocks;
  for (int i = 0; i < 2000; ++i) {
    blocks.push_back(heap->alloc(48, false));
    ASSERT_NE(blocks.back(), nullptr);
  }
  for (void* block : blocks) heap->free(block);
  const std::size_t settled = infoOf(heap).systemBytes;
  blocks.clear();
  // 1200 * 72 = 86400 bytes, less than the 2000 * 48 = 96000 just freed, so the memory suffices if
  // it can move from one size to the other.
  for (int i = 0; i < 1200; ++i) {
    blocks.push_back(heap->alloc(72, false));
    ASSERT_NE(blocks.back(), nullptr);
  }
  EXPECT_EQ(infoOf(heap).systemBytes, settled);
  for (void* block : blocks) heap->free(block);
}

TEST_F(HeapTest, FreeOfNullIsIgnored) {
  void* kept = heap->alloc(32, false);
  KerHeapInfo before = infoOf(heap);
  heap->free(nullptr);
  KerHeapInfo after = infoOf(heap);
  EXPECT_EQ(after.liveBlocks, before.liveBlocks);
  EXPECT_EQ(after.blockBytes, before.blockBytes);
  heap->free(kept);
}

TEST_F(HeapTest, HugeSizesAnswerNull) {
  // Rounding the first sizes up to a multiple of 16 in 32 bits would wrap: 0xFFFFFFFF becomes 0,
  // and a tiny block would pass for a huge one.
  for (unsigned int size : {0xFFFFFFFFu, 0xFFFFFFF0u, 0xFFFFFF00u, 0x80000000u}) {
    EXPECT_EQ(heap->alloc(size, false), nullptr) << size;
    EXPECT_EQ(heap->alloc(size, true), nullptr) << size;
  }
  EXPECT_EQ(infoOf(heap).liveBlocks, 0u);
  // The heap goes on working.
  void* block = heap->alloc(100, true);
  EXPECT_NE(block, nullptr);
  heap->free(block);
}

TEST_F(HeapTest, BlocksOfTwoHeapsStayApart) {
  XHeap* other = kerCreateHeap(0, 0, nullptr, 0);
  ASSERT_NE(other, nullptr);
  std::vector<unsigned char*> mine;
  std::vector<unsigned char*> theirs;
  for (unsigned int size = 1; size < 2000; size += 37) {
    mine.push_back(static_cast<unsigned char*>(heap->alloc(size, false)));
    theirs.push_back(static_cast<unsigned char*>(other->alloc(size, false)));
    ASSERT_NE(mine.back(), nullptr);
    ASSERT_NE(theirs.back(), nullptr);
    std::memset(mine.back(), 0x11, size);
    std::memset(theirs.back(), 0x22, size);
  }
  // Blocks go back to the heap that gave them; releasing the other heap
  // with its blocks outstanding leaves this heap's blocks alone.
  for (std::size_t i = 0; i < theirs.size(); i += 2) other->free(theirs[i]);
  kerDestroyHeap(other);
  for (std::size_t i = 0; i < mine.size(); ++i) {
    // Rebuilds the size from the index of the allocation loop: index 0 is 1 byte, index 54, the
    // last, is 1999.
    unsigned int size = 1 + 37 * static_cast<unsigned int>(i);
    for (unsigned int j = 0; j < size; ++j) ASSERT_EQ(mine[i][j], 0x11);
    heap->free(mine[i]);
  }
  EXPECT_EQ(infoOf(heap).liveBlocks, 0u);
  // The total covers all heaps, so this holds only while no other heap is alive in the process.
  EXPECT_EQ(kerGetSystemBytes(), infoOf(heap).systemBytes);
}

TEST(HeapLifetimeTest, DestroyReleasesOutstandingBlocks) {
  // Compared with a baseline rather than zero; twenty rounds must each come back to it exactly.
  const std::size_t before = kerGetSystemBytes();
  for (int round = 0; round < 20; ++round) {
    XHeap* heap = kerCreateHeap(0, 0, "round", 0);
    ASSERT_NE(heap, nullptr);
    for (unsigned int i = 0; i < 3000; ++i) {
      ASSERT_NE(heap->alloc(i % 3000, i % 2 == 0), nullptr);
    }
    for (unsigned int size : {4096u, 70000u, 1000000u}) {
      ASSERT_NE(heap->alloc(size, false), nullptr);
    }
    // A few blocks freed, the rest left outstanding.
    heap->free(heap->alloc(100, false));
    heap->free(heap->alloc(50000, false));
    EXPECT_GT(kerGetSystemBytes(), before + 1000000);
    kerDestroyHeap(heap);
    EXPECT_EQ(kerGetSystemBytes(), before);
  }
  kerDestroyHeap(nullptr);
}

TEST(HeapLifetimeTest, NullHeapReadsAsEmpty) {
  // Starts from nonzero values, so the zeros below prove that the call wrote them.
  KerHeapInfo info{1, 2, 3};
  kerGetHeapInfo(nullptr, &info);
  EXPECT_EQ(info.systemBytes, 0u);
  EXPECT_EQ(info.blockBytes, 0u);
  EXPECT_EQ(info.liveBlocks, 0u);
}

TEST(HeapLimitTest, MaximumSizeCapsWhatTheHeapTakes) {
  constexpr unsigned int kLimit = 256 * 1024;
  XHeap* heap = kerCreateHeap(0, 0, "capped", kLimit);
  ASSERT_NE(heap, nullptr);
  std::vector<void*> blocks;
  for (;;) {
    void* block = heap->alloc(64, false);
    if (block == nullptr) break;
    blocks.push_back(block);
    // Also ends the loop if the cap fails: 4096 blocks of 64 bytes would fill all 262144, leaving
    // nothing for the heap's own records.
    ASSERT_LT(blocks.size(), kLimit / 64u) << "the cap was never reached";
  }
  KerHeapInfo full = infoOf(heap);
  EXPECT_LE(full.systemBytes, kLimit);
  // More than 2048 blocks, so at least half of the cap reaches the caller.
  EXPECT_GT(blocks.size(), kLimit / 64 / 2);
  EXPECT_EQ(full.liveBlocks, blocks.size());
  // 100000 bytes would fit under the cap in an empty heap; it is the memory already taken that
  // makes this null. The refusal must not change the live count.
  EXPECT_EQ(heap->alloc(100000, false), nullptr);
  EXPECT_EQ(infoOf(heap).liveBlocks, blocks.size());

  // A freed block can be had again within the cap.
  heap->free(blocks.back());
  blocks.back() = heap->alloc(64, false);
  EXPECT_NE(blocks.back(), nullptr);
  kerDestroyHeap(heap);
}

// allocBlocks against the calls of alloc it stands for. Two heaps given the
// same history answer the same blocks, up to where their regions lie: an
// address is compared as (which 64 KiB-aligned region, in order of first
// appearance, offset in it). The heap takes its regions at such boundaries;
// any coarser alignment maps the same way.
class BlockBatchTest : public ::testing::Test {
 protected:
  struct Heap {
    XHeap* heap;
    std::vector<std::uintptr_t> regions;  // in order of first appearance
    std::vector<void*> live;

    std::pair<std::size_t, std::uintptr_t> place(const void* block) {
      auto address = reinterpret_cast<std::uintptr_t>(block);
      std::uintptr_t region = address & ~static_cast<std::uintptr_t>(0xFFFF);
      std::size_t index = 0;
      while (index < regions.size() && regions[index] != region) ++index;
      if (index == regions.size()) regions.push_back(region);
      return {index, address - region};
    }
  };

  void TearDown() override {
    kerDestroyHeap(batched.heap);
    kerDestroyHeap(single.heap);
  }

  // A history of mixed sizes with every other block freed and a run of
  // blocks freed whole, so that pages hold freed slots and uncut ones, some
  // are full and some became empty.
  static void makeHistory(Heap& h) {
    std::vector<void*> blocks;
    for (unsigned int i = 0; i < 3000; ++i) {
      blocks.push_back(h.heap->alloc(i * 13 % 300, false));
      ASSERT_NE(blocks.back(), nullptr);
      h.place(blocks.back());
    }
    for (std::size_t i = 0; i < blocks.size(); ++i) {
      if (i % 2 == 0 || i < 400) h.heap->free(blocks[i]);
    }
  }

  void createHeaps(unsigned int limit) {
    batched.heap = kerCreateHeap(0, 0, "batched", limit);
    single.heap = kerCreateHeap(0, 0, "single", limit);
    ASSERT_NE(batched.heap, nullptr);
    ASSERT_NE(single.heap, nullptr);
  }

  Heap batched{};
  Heap single{};
};

TEST_F(BlockBatchTest, BatchAnswersWhatSingleAllocationsWould) {
  createHeaps(0);
  makeHistory(batched);
  makeHistory(single);
  struct Case {
    unsigned int size;
    unsigned int count;
  };
  // None, one, a page's worth and several pages of one class (freed slots
  // first), a class never used before, size 0, and large blocks.
  const Case cases[] = {{24, 0},    {24, 1}, {24, 300}, {48, 1000}, {1792, 9},
                        {130, 777}, {0, 40}, {2048, 5}, {2049, 3},  {70000, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "size " << c.size << ", count " << c.count);
    std::vector<void*> blocks(c.count + 1, nullptr);
    ASSERT_EQ(batched.heap->allocBlocks(c.size, c.count, blocks.data()), c.count);
    EXPECT_EQ(blocks[c.count], nullptr) << "a block stored past the count";
    std::vector<void*> expected;
    for (unsigned int i = 0; i < c.count; ++i) {
      expected.push_back(single.heap->alloc(c.size, false));
      ASSERT_NE(blocks[i], nullptr);
      ASSERT_EQ(batched.place(blocks[i]), single.place(expected[i])) << "block " << i;
      EXPECT_EQ(reinterpret_cast<std::uintptr_t>(blocks[i]) % 16, 0u);
      std::memset(blocks[i], 0x5A, c.size);
    }
    // The blocks are the caller's, freed one by one like any other; the
    // next cases start from the freed slots. (Blocks near the large ones'
    // size stay: a sanitized build gives them regions of their own, and a
    // region given back to the system may come back at another place.)
    for (unsigned int i = 0; c.size <= 1024 && i < c.count; i += 3) {
      batched.heap->free(blocks[i]);
      single.heap->free(expected[i]);
    }
  }
  KerHeapInfo batchedInfo = infoOf(batched.heap);
  KerHeapInfo singleInfo = infoOf(single.heap);
  EXPECT_EQ(batchedInfo.liveBlocks, singleInfo.liveBlocks);
  EXPECT_EQ(batchedInfo.blockBytes, singleInfo.blockBytes);
  EXPECT_EQ(batchedInfo.systemBytes, singleInfo.systemBytes);
}

TEST_F(BlockBatchTest, ExhaustedHeapStoresWhatItHad) {
  constexpr unsigned int kLimit = 256 * 1024;
  createHeaps(kLimit);
  std::vector<void*> blocks(kLimit / 64, nullptr);
  unsigned int stored =
      batched.heap->allocBlocks(64, static_cast<unsigned int>(blocks.size()), blocks.data());
  unsigned int singles = 0;
  while (single.heap->alloc(64, false) != nullptr) ++singles;
  EXPECT_EQ(stored, singles);
  EXPECT_GT(stored, blocks.size() / 2);
  EXPECT_LT(stored, blocks.size());
  EXPECT_EQ(infoOf(batched.heap).liveBlocks, stored);
  for (unsigned int i = 0; i < stored; ++i) std::memset(blocks[i], 0x33, 64);
  EXPECT_EQ(blocks[stored], nullptr);
  EXPECT_EQ(batched.heap->allocBlocks(64, 4, blocks.data()), 0u);
  batched.heap->free(blocks[0]);
  EXPECT_EQ(batched.heap->allocBlocks(64, 4, blocks.data()), 1u);
}

// Under AddressSanitizer the heap poisons what it doesn't hand out: an
// access just past a block, or to a freed one, is reported.
using HeapPoisonDeathTest = HeapTest;

// GoogleTest runs suites whose names end in DeathTest before the others.
TEST_F(HeapPoisonDeathTest, OverrunPastASmallBlockIsReported) {
  if (!kAddressSanitizer) GTEST_SKIP() << "needs AddressSanitizer";
  for (unsigned int size : {1u, 16u, 48u, 56u, 112u}) {
    // Volatile keeps the compiler from dropping accesses whose results nobody uses.
    volatile char* block = static_cast<volatile char*>(heap->alloc(size, true));
    ASSERT_NE(block, nullptr);
    // The last byte must still be writable: poison starts at the size asked for, neither earlier
    // nor at a rounded-up size. For size 1, byte 0 is usable and byte 1 is reported.
    block[size - 1] = 1;
    // The statement runs in a child process, so the parent survives and the loop goes on to the
    // next size.
    EXPECT_DEATH(block[size] = 1, "use-after-poison") << size;
  }
}

TEST_F(HeapPoisonDeathTest, AccessToAFreedBlockIsReported) {
  if (!kAddressSanitizer) GTEST_SKIP() << "needs AddressSanitizer";
  for (unsigned int size : {8u, 24u, 200u}) {
    volatile char* block = static_cast<volatile char*>(heap->alloc(size, true));
    ASSERT_NE(block, nullptr);
    heap->free(const_cast<char*>(block));
    EXPECT_DEATH((void)block[0], "use-after-poison") << size;
  }
}

}  // namespace
