// A process that never calls initTables: it can load grammars, and
// writeRules refuses. Its own executable, so that no other test has
// called initTables first.
#include <gtest/gtest.h>

#include "grammar_support.h"
#include "synlib.h"

namespace {

using grammar_test::Bytes;
using grammar_test::ImageBuilder;
using grammar_test::LoadedGrammar;
using grammar_test::TempFolder;

TEST(WithoutInitTablesTest, LoadingWorksAndWritingIsRefused) {
  Bytes image = ImageBuilder()
                    .symbol(3, "x", 1)
                    .symbol(400, "n")
                    .end()
                    .rule(400, 1, 3)
                    .end()
                    .table(400, 3, 1)
                    .end()
                    .data();
  LoadedGrammar checked;
  EXPECT_EQ(readGrammar(image.data(), image.size(), checked.symbols, checked.keywords),
            kGrammarLoaded);
  LoadedGrammar trusting;
  EXPECT_EQ(readGrammar(image.data(), trusting.symbols, trusting.keywords), kGrammarLoaded);
  EXPECT_EQ(grammar_test::describeGrammar(checked.symbols),
            "symbol 3 #3 'x' keyword\n"
            "symbol 400 #400 'n' nonterminal\n"
            "  rule 1 #1: 3()\n"
            "  cell 3 -> 1\n");
  EXPECT_EQ(grammar_test::describeGrammar(trusting.symbols),
            grammar_test::describeGrammar(checked.symbols));

  TempFolder folder;
  EXPECT_EQ(writeRules(folder.file("grammar.bin").c_str()), 1);
  EXPECT_TRUE(folder.entries().empty());
}

}  // namespace
