// A process that never calls initTables: every builder function refuses
// and nothing is created. Its own executable, so that no other test has
// called initTables first.
#include <gtest/gtest.h>

#include "synlib.h"
#include "tables/frame.h"
#include "tables/heap_faults.h"

namespace {

TEST(BuilderWithoutInitTablesTest, EveryBuilderFunctionRefuses) {
  unsigned long live = gramLiveAllocations();
  EXPECT_EQ(addSymbol(5, "x", false), 1);
  EXPECT_EQ(addSymbol(400, "S", false), 1);
  EXPECT_EQ(addRuleFactor(400, 1, 5, "f"), 1);
  EXPECT_EQ(addParsingTableEntry(400, 5, 1), 1);
  EXPECT_EQ(builderSymbols(), nullptr);
  EXPECT_EQ(builderKeywords(), nullptr);
  EXPECT_EQ(gramLiveAllocations(), live);
}

}  // namespace
