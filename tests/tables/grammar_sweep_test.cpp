// Allocation failure sweeps over both loaders: fail the 1st, 2nd, ...
// allocation of a load (once, or from then on) until the load needs no
// more, and check each time that it either loaded everything or answered
// kGrammarNoMemory leaving the array, the keyword table and the heap as
// they were.
#include <gtest/gtest.h>

#include <string>

#include "grammar_support.h"
#include "support/alloc_sweep.h"
#include "synlib.h"

namespace {

using grammar_test::Bytes;
using grammar_test::describeAll;
using grammar_test::ImageBuilder;
using grammar_test::LoadedGrammar;

// The `skip`th name of the form kN whose keyword lands in `bucket`.
std::string nameInBucket(unsigned bucket, unsigned skip) {
  for (unsigned n = 0;; ++n) {
    std::string name = "k" + std::to_string(n);
    if (TerminalSymbol(1, name.c_str(), true).hash() % kKeywordBuckets != bucket) continue;
    if (skip-- == 0) return name;
  }
}

// A grammar with eight keywords in one bucket, rules of seven elements (two
// blocks), more than ten cells in one table and an ambiguous cell of six
// alternatives (two blocks of alternatives).
Bytes sweepImage() {
  ImageBuilder b;
  for (unsigned k = 0; k < 8; ++k) b.symbol(10 + k, nameInBucket(5, k), 1);
  for (unsigned n = 20; n < 32; ++n) b.symbol(n, "t" + std::to_string(n));
  b.symbol(500, "Expr").symbol(501, "Term").symbol(502, "Empty").end();
  for (unsigned r = 1; r <= 6; ++r) {
    for (unsigned e = 0; e < 7; ++e) b.rule(500, r, 10 + (r + e) % 22, e % 2 ? "onX" : "");
  }
  b.rule(501, 1, 500, "nested").rule(501, 2, 20);
  b.end();
  for (unsigned r = 1; r <= 6; ++r) b.table(500, 20, r);
  for (unsigned t = 21; t < 32; ++t) b.table(500, t, 1 + t % 6);
  b.table(501, 10, 1).table(501, 10, 2).table(501, 11, 2).end();
  return b.data();
}

// The symbols and keywords a caller already holds before the swept load,
// one keyword in the bucket that the sweep fills.
Bytes baseImage() {
  return ImageBuilder()
      .symbol(1, nameInBucket(5, 20), 1)
      .symbol(2, nameInBucket(5, 21), 1)
      .symbol(400, "Old")
      .end()
      .rule(400, 1, 1)
      .end()
      .table(400, 1, 1)
      .end()
      .data();
}

class LoaderSweepTest : public ::testing::TestWithParam<bool> {};

TEST_P(LoaderSweepTest, ExhaustedHeapUndoesTheLoad) {
  const bool checked = GetParam();
  const Bytes image = sweepImage();
  std::string expected;
  {
    LoadedGrammar reference;
    ASSERT_EQ(grammar_test::loadImage(baseImage(), reference, checked), kGrammarLoaded);
    ASSERT_EQ(grammar_test::loadImage(image, reference, checked), kGrammarLoaded);
    expected = describeAll(reference);
  }

  const sweep::Coverage coverage = sweep::sweepAllocations(
      std::string(checked ? "checked" : "trusting") + " loader", [&](sweep::Fault& fault) {
        LoadedGrammar grammar;
        ASSERT_EQ(grammar_test::loadImage(baseImage(), grammar, checked), kGrammarLoaded);
        const std::string before = describeAll(grammar);
        const unsigned long live = gramLiveAllocations();

        fault.arm();
        const int status = grammar_test::loadImage(image, grammar, checked);
        fault.disarm();

        if (!fault.hit()) {
          // The nth allocation was never reached: the sweep is complete.
          EXPECT_EQ(status, kGrammarLoaded);
          EXPECT_EQ(describeAll(grammar), expected);
          return;
        }
        ASSERT_EQ(status, kGrammarNoMemory);
        EXPECT_EQ(describeAll(grammar), before);
        EXPECT_EQ(gramLiveAllocations(), live);
        // The same load without the fault gives the whole grammar.
        ASSERT_EQ(grammar_test::loadImage(image, grammar, checked), kGrammarLoaded);
        EXPECT_EQ(describeAll(grammar), expected);
      });
  EXPECT_GT(coverage.once, 100u);
  EXPECT_GT(coverage.fromThenOn, 100u);
}

INSTANTIATE_TEST_SUITE_P(BothLoaders, LoaderSweepTest, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return info.param ? "Checked" : "Trusting";
                         });

// Checking allocates nothing, and an image refused by the check costs no
// allocation either.
TEST(CheckAllocationTest, CheckingAllocatesNothing) {
  const Bytes image = sweepImage();
  LoadedGrammar grammar;
  const unsigned long start = gramAllocationCount();
  EXPECT_EQ(checkGrammar(image.data(), image.size(), grammar.symbols, nullptr), kGrammarLoaded);
  EXPECT_EQ(readGrammar(image.data(), image.size() - 1, grammar.symbols, grammar.keywords),
            kGrammarTruncated);
  EXPECT_EQ(gramAllocationCount(), start);
}

}  // namespace
