// Allocation-failure sweep over the version reader: a reader made on the
// private heap, reading the library's own file twice (the second read
// replaces the first block). Where the heap gives out, new answers null or
// readFileVersion answers false with the numbers untouched; in every case
// deleting the reader gives back every block, and the same steps without
// the fault read the library's own numbers.
#include <gtest/gtest.h>

#include "module/version_numbers.h"
#include "module/version_reader.h"
#include "support/alloc_sweep.h"
#include "tables/heap_faults.h"

namespace {

TEST(VersionReaderSweep, EveryAllocationOfTwoReadsFailsCleanly) {
  const unsigned long live = gramLiveAllocations();
  sweep::Coverage coverage = sweep::sweepAllocations(
      "VersionReader: new and two readFileVersion", [&](sweep::Fault& fault) {
        fault.arm();
        VersionReader* reader = new VersionReader();
        bool first = false;
        bool second = false;
        Numbers afterFirst = kNone;
        if (reader != nullptr) {
          first = reader->readFileVersion(SYNLIB_LIBRARY_FILE);
          afterFirst = numbersOf(*reader);
          second = reader->readFileVersion(SYNLIB_LIBRARY_FILE);
        }
        fault.disarm();
        if (!fault.hit()) {
          ASSERT_NE(reader, nullptr);
          EXPECT_TRUE(first);
          EXPECT_TRUE(second);
          EXPECT_EQ(numbersOf(*reader), kLibraryVersion);
        } else if (reader != nullptr) {
          // A failed read leaves the numbers as they were and holds no
          // block (a second read gives up the first one's block first).
          EXPECT_FALSE(first && second);
          EXPECT_EQ(second, !fault.fromThenOn && !first);
          EXPECT_EQ(afterFirst, first ? kLibraryVersion : kNone);
          EXPECT_EQ(numbersOf(*reader), first || second ? kLibraryVersion : kNone);
          EXPECT_EQ(reader->versionData != nullptr, second);
        }
        delete reader;
        EXPECT_EQ(gramLiveAllocations(), live);

        VersionReader healthy;
        EXPECT_TRUE(healthy.readFileVersion(SYNLIB_LIBRARY_FILE));
        EXPECT_EQ(numbersOf(healthy), kLibraryVersion);
      });
  // The reader itself, and one block for each read.
  EXPECT_EQ(coverage.once, 3u);
  EXPECT_EQ(coverage.fromThenOn, 3u);
}

}  // namespace
