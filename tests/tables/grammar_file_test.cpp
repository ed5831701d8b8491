// writeRules and readGrammar: the bytes written, and the grammar loaded
// from them, with both loaders.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "grammar_support.h"
#include "synlib.h"

namespace {

using grammar_test::Bytes;
using grammar_test::describeAll;
using grammar_test::describeGrammar;
using grammar_test::describeKeywords;
using grammar_test::exactCopy;
using grammar_test::firstDifference;
using grammar_test::ImageBuilder;
using grammar_test::LoadedGrammar;
using grammar_test::readFile;
using grammar_test::TempFolder;

// Runs each TEST_P body twice, once per loader: the bool parameter is handed to loadImage, where
// true picks the readGrammar that takes a length and false the one that doesn't. The builder calls
// take no table argument, so they work on state shared between tests, and the fixture resets it
// first.
class GrammarFileTest : public ::testing::TestWithParam<bool> {
 protected:
  // A fatal failure in SetUp keeps the test body from running, so no test builds on tables left
  // over from another one.
  void SetUp() override { ASSERT_EQ(initTables(), 0); }

  // writeRules into the test's folder; the bytes written.
  Bytes write() {
    std::string path = folder.file("grammar.bin");
    // EXPECT rather than ASSERT, because ASSERT returns without a value and this function returns
    // Bytes. If writing fails and leaves no file, readFile gives an empty vector and the caller's
    // size or byte check fails as well.
    EXPECT_EQ(writeRules(path.c_str()), 0);
    return readFile(path);
  }
  int load(const Bytes& image, LoadedGrammar& grammar) {
    return grammar_test::loadImage(image, grammar, GetParam());
  }

  // GoogleTest makes a new fixture object for each test, so each has its own folder and the fixed
  // name grammar.bin can't clash between tests. Within one test, a second write goes to the same
  // path.
  TempFolder folder;
};

// The example grammar of three symbols, one rule of two elements and one
// cell, with its 332 bytes as the format lays them out.
void buildExample() {
  // The ASSERTs here return from buildExample alone, not from the test that called it; a test then
  // goes on with a partly built grammar.
  ASSERT_EQ(addSymbol(1, "num", false), 0);
  ASSERT_EQ(addSymbol(2, "if", true), 0);
  ASSERT_EQ(addSymbol(400, "stmt", false), 0);
  // The arguments are non-terminal, rule, element and expansion name. Both calls name rule 1, so
  // the second appends to the rule the first one made, giving the elements 2 then 1.
  ASSERT_EQ(addRuleFactor(400, 1, 2, "onIf"), 0);
  ASSERT_EQ(addRuleFactor(400, 1, 1, ""), 0);
  ASSERT_EQ(addParsingTableEntry(400, 2, 1), 0);
}

// A symbol record takes 44 bytes, a rule element 48 and a cell 6, and a zero record closes each of
// the three sections: 44 * 4 + 48 * 3 + 6 * 2 = 332. Symbols therefore start at 0, 44 and 88, rule
// elements at 176 and 224, and the cell at 320.
Bytes exampleBytes() {
  Bytes bytes(332, 0);
  // Bytes not set here stay zero, which supplies the name padding and the terminators. Numbers are
  // stored low byte first, so 0x90, 0x01 is 0x0190 = 400. Offset 87 is 44 + 43, the keyword flag
  // in the last byte of the second symbol record.
  auto set = [&](std::size_t at, std::initializer_list<unsigned char> values) {
    for (unsigned char v : values) bytes[at++] = v;
  };
  set(0, {0x01, 0x00, 0x6E, 0x75, 0x6D});
  set(44, {0x02, 0x00, 0x69, 0x66});
  set(87, {0x01});
  set(88, {0x90, 0x01, 0x73, 0x74, 0x6D, 0x74});
  set(176, {0x90, 0x01, 0x01, 0x00, 0x02, 0x00, 0x6F, 0x6E, 0x49, 0x66});
  set(224, {0x90, 0x01, 0x01, 0x00, 0x01, 0x00});
  set(320, {0x90, 0x01, 0x02, 0x00, 0x01, 0x00});
  return bytes;
}

TEST_P(GrammarFileTest, ExampleGrammarIsWrittenAsItsBytesAndLoadsBack) {
  buildExample();
  Bytes written = write();
  // Checked before the contents, so that a wrong length is reported as such instead of as a
  // difference at the end of the shorter string.
  ASSERT_EQ(written.size(), 332u);
  EXPECT_EQ(firstDifference(written, exampleBytes()), -1);

  LoadedGrammar grammar;
  ASSERT_EQ(load(written, grammar), kGrammarLoaded);
  EXPECT_EQ(grammar.filledSlots(), 3);
  EXPECT_EQ(describeGrammar(grammar.symbols),
            "symbol 1 #1 'num' terminal\n"
            "symbol 2 #2 'if' keyword\n"
            "symbol 400 #400 'stmt' nonterminal\n"
            "  rule 1 #1: 2(onIf) 1()\n"
            "  cell 2 -> 1\n");
  // Compares pointers: the keyword table must refer to the very object in the symbol array, not to
  // a second symbol with the same name. The plain terminal "num" must be absent from it.
  EXPECT_EQ(grammar.keywords->find("if"), grammar.symbols[2]);
  EXPECT_EQ(grammar.keywords->find("num"), nullptr);
  EXPECT_EQ(grammar.keywords->getTotal(), 1u);
  NonTerminalSymbol* stmt = grammar.nonTerminal(400);
  ProdRule* rule = stmt->getPrule(1);
  EXPECT_EQ(stmt->lookupMTab(2), rule);
  // The elements refer to the loaded symbols themselves.
  EXPECT_EQ(rule->getFirstRHSSymbol(), grammar.symbols[2]);
}

TEST_P(GrammarFileTest, EmptyGrammarIsThreeZeroTerminators) {
  Bytes written = write();
  // With no records, what remains is one terminator per section: 44 + 48 + 6 = 98 zero bytes.
  EXPECT_EQ(written, Bytes(98, 0));
  LoadedGrammar grammar;
  EXPECT_EQ(load(written, grammar), kGrammarLoaded);
  EXPECT_EQ(grammar.filledSlots(), 0);
  EXPECT_EQ(grammar.keywords->getTotal(), 0u);
}

TEST_P(GrammarFileTest, FortyCharacterNamesFillTheirFieldsAndLongerOnesAreCut) {
  const std::string forty = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMN";
  ASSERT_EQ(forty.size(), 40u);
  // Symbol 7 fits its field exactly; symbol 401 is four characters too long and must end up with
  // the same 40 characters. Sharing the text lets one loop check both records.
  ASSERT_EQ(addSymbol(7, forty.c_str(), true), 0);
  ASSERT_EQ(addSymbol(401, (forty + "tail").c_str(), false), 0);
  ASSERT_EQ(addSymbol(500, "n", false), 0);
  ASSERT_EQ(addRuleFactor(500, 1, 7, (forty + "more").c_str()), 0);
  Bytes written = write();
  // Three symbols and one rule element, plus a terminator for each section: 176 + 96 + 6 = 278
  // bytes.
  ASSERT_EQ(written.size(), 44u * 4 + 48 * 2 + 6);

  // Symbols are written by number, so 7 is at offset 0 and 401 at 44. The name covers bytes 2 to
  // 41 of a record, and byte 42 must stay zero to end a name that fills its field; byte 43 is the
  // keyword flag.
  for (std::size_t record : {std::size_t{0}, std::size_t{44}}) {
    EXPECT_EQ(std::string(written.begin() + record + 2, written.begin() + record + 42), forty);
    EXPECT_EQ(written[record + 42], 0);
  }
  EXPECT_EQ(written[43], 1);
  EXPECT_EQ(written[44 + 43], 0);
  // Rule elements start after three symbols and their terminator, at 176. Three two-byte numbers
  // come before the expansion name, so it covers bytes 6 to 45, with its NUL at 46 and a zero byte
  // at 47.
  std::size_t rule = 44 * 4;
  EXPECT_EQ(std::string(written.begin() + rule + 6, written.begin() + rule + 46), forty);
  EXPECT_EQ(written[rule + 46], 0);
  EXPECT_EQ(written[rule + 47], 0);

  LoadedGrammar grammar;
  ASSERT_EQ(load(written, grammar), kGrammarLoaded);
  EXPECT_EQ(grammar.symbols[7]->getName(), forty);
  EXPECT_EQ(grammar.symbols[401]->getName(), forty);
  EXPECT_EQ(grammar.keywords->find(forty.c_str()), grammar.symbols[7]);
  // Room for 40 characters and the NUL. An uncut expansion name would not fit here.
  char expansion[41] = {};
  int position = 1;
  unsigned short symbol = 0;
  grammar.nonTerminal(500)->getPrule(1)->getNextRHS(&position, &symbol, expansion);
  EXPECT_EQ(symbol, 7);
  EXPECT_EQ(std::string(expansion), forty);
}

// Records come in ascending non-terminal number whatever the order of the
// calls; within a non-terminal, rule by rule in position order.
TEST_P(GrammarFileTest, RecordsFollowNumberAndPositionOrder) {
  // The numbers, the rules of 450 and the cells are all added out of order, so a writer that
  // simply replayed the calls would fail the comparison below.
  ASSERT_EQ(addSymbol(1200, "c", false), 0);
  ASSERT_EQ(addSymbol(3, "t", false), 0);
  ASSERT_EQ(addSymbol(450, "b", false), 0);
  ASSERT_EQ(addSymbol(401, "a", false), 0);
  ASSERT_EQ(addRuleFactor(1200, 1, 3, "z"), 0);
  ASSERT_EQ(addRuleFactor(450, 1, 3, "x1"), 0);
  ASSERT_EQ(addRuleFactor(450, 2, 401, "y1"), 0);
  ASSERT_EQ(addRuleFactor(450, 1, 1200, "x2"), 0);
  ASSERT_EQ(addRuleFactor(450, 2, 3, "y2"), 0);
  ASSERT_EQ(addRuleFactor(450, 1, 450, "x3"), 0);
  ASSERT_EQ(addParsingTableEntry(1200, 3, 1), 0);
  ASSERT_EQ(addParsingTableEntry(450, 401, 2), 0);
  ASSERT_EQ(addParsingTableEntry(450, 3, 1), 0);
  Bytes written = write();

  // Rule elements are grouped by rule, so x1, x2, x3 come before y1, y2 though the calls
  // alternated. The cells of 450 keep the order of their calls: lookahead 401 stays ahead of 3, so
  // they are not sorted by lookahead.
  Bytes expected = ImageBuilder()
                       .symbol(3, "t")
                       .symbol(401, "a")
                       .symbol(450, "b")
                       .symbol(1200, "c")
                       .end()
                       .rule(450, 1, 3, "x1")
                       .rule(450, 1, 1200, "x2")
                       .rule(450, 1, 450, "x3")
                       .rule(450, 2, 401, "y1")
                       .rule(450, 2, 3, "y2")
                       .rule(1200, 1, 3, "z")
                       .end()
                       .table(450, 401, 2)
                       .table(450, 3, 1)
                       .table(1200, 3, 1)
                       .end()
                       .data();
  // Non-terminal 401, with neither rules nor cells, has its symbol record only.
  EXPECT_EQ(firstDifference(written, expected), -1);
}

TEST_P(GrammarFileTest, RepeatedCellsBecomeOneAmbiguousRuleOnLoading) {
  ASSERT_EQ(addSymbol(5, "t", false), 0);
  ASSERT_EQ(addSymbol(6, "u", false), 0);
  ASSERT_EQ(addSymbol(400, "s", false), 0);
  ASSERT_EQ(addRuleFactor(400, 1, 5, ""), 0);
  ASSERT_EQ(addRuleFactor(400, 2, 6, ""), 0);
  // Lookahead 5 gets two cells, for rules 1 and 2, with another cell between them. The merge on
  // loading must therefore find the earlier entry and not just look at the last one.
  ASSERT_EQ(addParsingTableEntry(400, 5, 1), 0);
  ASSERT_EQ(addParsingTableEntry(400, 6, 2), 0);
  ASSERT_EQ(addParsingTableEntry(400, 5, 2), 0);
  Bytes written = write();
  // Four symbol records and three rule element records, terminators included, put the cells at 176
  // + 144 = 320. The writer keeps the three cells apart, in call order; merging them is left to
  // the loader.
  std::size_t tables = 44 * 4 + 48 * 3;
  ASSERT_EQ(written.size(), tables + 6 * 4);
  Bytes cells(written.begin() + static_cast<long>(tables), written.end());
  EXPECT_EQ(cells, (Bytes{0x90, 1, 5, 0, 1, 0, 0x90, 1, 6, 0, 2, 0, 0x90, 1, 5, 0, 2, 0,  //
                          0,    0, 0, 0, 0, 0}));

  LoadedGrammar grammar;
  ASSERT_EQ(load(written, grammar), kGrammarLoaded);
  NonTerminalSymbol* s = grammar.nonTerminal(400);
  ProdRule* found = s->lookupMTab(5);
  ASSERT_NE(found, nullptr);
  // Must be fatal: the static_cast below is valid only for an AmbiguousProdRule.
  ASSERT_TRUE(found->isAmbiguous());
  List<ProdRule, 5>* alternatives = static_cast<AmbiguousProdRule*>(found)->getAlternatives();
  ASSERT_EQ(alternatives->getCount(), 2u);
  // The alternatives are the non-terminal's own rule objects, in the order of the cells, not
  // copies.
  EXPECT_EQ(alternatives->at(1), s->getPrule(1));
  EXPECT_EQ(alternatives->at(2), s->getPrule(2));
  EXPECT_EQ(s->lookupMTab(6), s->getPrule(2));
  EXPECT_EQ(s->getMtab(3), nullptr);  // the repeated cell kept the first one's place
}

// What loading skips and what it keeps, on images the builder can't make.
TEST_P(GrammarFileTest, LoadingSkipsRecordsThatNameNothingLoaded) {
  Bytes image = ImageBuilder()
                    .symbol(1, "a")
                    .symbol(2, "kw", 2)   // any nonzero flag makes a keyword
                    .symbol(400, "n", 1)  // ...but not a non-terminal
                    .symbol(401, "m")
                    .end()
                    .rule(400, 1, 1)
                    .rule(400, 1, 3)  // element slot empty: skipped
                    .rule(400, 0, 2)  // rule 0 names no position: skipped
                    .rule(402, 1, 1)  // non-terminal slot empty: skipped
                    .rule(400, 2, 401, "e")
                    .rule(401, 1, 2)
                    .end()
                    .table(400, 1, 1)
                    .table(400, 9, 2)  // lookahead slot empty: still loaded
                    .table(400, 2, 3)  // no rule 3: nothing
                    .table(403, 1, 1)  // non-terminal slot empty: skipped
                    .table(401, 2, 0)  // rule 0: nothing
                    .end()
                    .data();
  LoadedGrammar grammar;
  ASSERT_EQ(load(image, grammar), kGrammarLoaded);
  EXPECT_EQ(describeGrammar(grammar.symbols),
            "symbol 1 #1 'a' terminal\n"
            "symbol 2 #2 'kw' keyword\n"
            "symbol 400 #400 'n' nonterminal\n"
            "  rule 1 #1: 1()\n"
            "  rule 2 #2: 401(e)\n"
            "  cell 1 -> 1\n"
            "  cell 9 -> 2\n"
            "symbol 401 #401 'm' nonterminal\n"
            "  rule 1 #1: 2()\n");
  // The bucket number is computed from the loaded symbol's hash, so the expected text doesn't
  // depend on a hard-coded hash value.
  EXPECT_EQ(
      describeKeywords(grammar.keywords),
      "total 1\n" + std::to_string(grammar.symbols[2]->hash() % kKeywordBuckets) + ": kw#2\n");
}

// Numbers ahead of positions: a rule numbered 3 that arrives second takes
// position 2, and later records numbered 3 find position 3.
TEST_P(GrammarFileTest, RuleNumbersAreResolvedByPosition) {
  // Traced record by record: 1 makes position 1. The first 3 finds two positions short and is
  // appended at position 2, and the second 3 still finds no position 3 and is appended there. The
  // third 3 then joins position 3 as z, and the record numbered 2 joins position 2 as w, though
  // that rule carries the number 3.
  Bytes image = ImageBuilder()
                    .symbol(1, "a")
                    .symbol(400, "n")
                    .end()
                    .rule(400, 1, 1)
                    .rule(400, 3, 1, "x")
                    .rule(400, 3, 1, "y")
                    .rule(400, 3, 1, "z")
                    .rule(400, 2, 1, "w")
                    .end()
                    .table(400, 1, 3)
                    .end()
                    .data();
  LoadedGrammar grammar;
  ASSERT_EQ(load(image, grammar), kGrammarLoaded);
  EXPECT_EQ(describeGrammar(grammar.symbols),
            "symbol 1 #1 'a' terminal\n"
            "symbol 400 #400 'n' nonterminal\n"
            "  rule 1 #1: 1()\n"
            "  rule 2 #3: 1(x) 1(w)\n"
            "  rule 3 #3: 1(y) 1(z)\n"
            "  cell 1 -> 3\n");
}

TEST_P(GrammarFileTest, LoadedGrammarKeepsNothingOfTheImage) {
  buildExample();
  Bytes image = write();
  LoadedGrammar grammar;
  ASSERT_EQ(load(image, grammar), kGrammarLoaded);
  std::string before = describeAll(grammar);
  // Overwriting comes before the release because shrink_to_fit is merely a request: a name still
  // pointing into the image would change here even if the memory stayed allocated.
  std::memset(image.data(), 0xA5, image.size());
  image.clear();
  image.shrink_to_fit();
  EXPECT_EQ(describeAll(grammar), before);
  EXPECT_EQ(grammar.keywords->find("if"), grammar.symbols[2]);
}

// A load leaves alone what the caller's array and table already hold, and
// records that would reach into it are skipped.
TEST_P(GrammarFileTest, LoadingTouchesOnlySymbolsItCreates) {
  LoadedGrammar grammar;
  Bytes first = ImageBuilder()
                    .symbol(1, "x", 1)
                    .symbol(400, "old")
                    .end()
                    .rule(400, 1, 1)
                    .end()
                    .table(400, 1, 1)
                    .end()
                    .data();
  ASSERT_EQ(load(first, grammar), kGrammarLoaded);

  // Uses slots the first load left empty, while some records refer back to symbols 1 and 400. Rule
  // 1 of 401 thus ends up with the single element 2, and 400 keeps exactly the rule and cell it
  // had.
  Bytes second = ImageBuilder()
                     .symbol(2, "y", 1)
                     .symbol(401, "new")
                     .end()
                     .rule(400, 1, 2)  // non-terminal from the first load: skipped
                     .rule(401, 1, 1)  // element from the first load: skipped
                     .rule(401, 1, 2)
                     .end()
                     .table(400, 2, 1)  // skipped
                     .table(401, 1, 1)  // lookaheads aren't symbols the load reads: kept
                     .end()
                     .data();
  ASSERT_EQ(load(second, grammar), kGrammarLoaded);
  EXPECT_EQ(describeGrammar(grammar.symbols),
            "symbol 1 #1 'x' keyword\n"
            "symbol 2 #2 'y' keyword\n"
            "symbol 400 #400 'old' nonterminal\n"
            "  rule 1 #1: 1()\n"
            "  cell 1 -> 1\n"
            "symbol 401 #401 'new' nonterminal\n"
            "  rule 1 #1: 2()\n"
            "  cell 1 -> 1\n");
  // One keyword from each load, x and y: the second load adds to the table instead of starting it
  // afresh.
  EXPECT_EQ(grammar.keywords->getTotal(), 2u);
}

// A grammar of several hundred symbols through the builder, the file and
// both loaders.
TEST_P(GrammarFileTest, GeneratedGrammarsRoundTrip) {
  for (unsigned seed : {1u, 2u, 3u}) {
    SCOPED_TRACE(seed);
    ASSERT_EQ(initTables(), 0);
    grammar_test::GrammarModel model = grammar_test::generateGrammar(seed, 150, 250);
    // build calls initTables itself, so the grammar of one seed doesn't leak into the next.
    model.build();
    Bytes written = write();
    // The model's size counts only cells whose rule exists. The generator also makes cells naming
    // one rule past the last, and those must take no room in the file.
    ASSERT_EQ(written.size(), model.fileSize());

    // A fresh grammar for each seed: slots filled by an earlier load would be left as they are,
    // and the comparison would fail.
    LoadedGrammar grammar;
    ASSERT_EQ(load(written, grammar), kGrammarLoaded);
    EXPECT_EQ(describeGrammar(grammar.symbols), model.expected());
    unsigned keywords = 0;
    for (const auto& entry : model.symbols) {
      // The generator sets the keyword flag on some non-terminals too, where it has no effect, so
      // those must not be counted.
      if (!entry.keyword || entry.number >= static_cast<unsigned>(kFirstNonTerminal)) continue;
      ++keywords;
      EXPECT_EQ(grammar.keywords->find(entry.name.c_str()), grammar.symbols[entry.number]);
    }
    EXPECT_EQ(grammar.keywords->getTotal(), keywords);
    // The generator gives this name to several plain terminals, so it must not turn up among the
    // keywords.
    EXPECT_EQ(grammar.keywords->find("same"), nullptr);

    // Written again, unchanged, the builder's grammar gives the same bytes.
    EXPECT_EQ(write(), written);
  }
}

// The lambda names the two runs, so a failure shows which loader it came from instead of a bare
// index.
INSTANTIATE_TEST_SUITE_P(BothLoaders, GrammarFileTest, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return info.param ? "Checked" : "Trusting";
                         });

// The trusting loader on records outside what the checker lets through:
// each is skipped, nothing outside the array or a field is touched.
TEST(TrustingLoaderTest, SkipsRecordsOutsideTheArrayOrOfTheWrongKind) {
  ASSERT_EQ(initTables(), 0);
  Bytes image = ImageBuilder()
                    .symbol(2000, "far")
                    .symbol(65535, "farther")
                    .symbol(5, "t")
                    .symbol(5, "again", 1)            // given twice: the first stays
                    .symbol(6, std::string(41, 'q'))  // no NUL: cut to 40
                    .symbol(400, "n")
                    .end()
                    .rule(400, 1, 5)
                    .rule(5, 1, 5)  // a terminal as non-terminal
                    .rule(399, 1, 5)
                    .rule(2000, 1, 5)
                    .rule(400, 1, 2000)
                    .rule(400, 1, 6, std::string(41, 'z'))  // no NUL: cut to 40
                    .end()
                    .table(5, 5, 1)
                    .table(2000, 5, 1)
                    .table(400, 2000, 1)
                    .table(400, 6, 1)
                    .end()
                    .data();
  // An exact-size copy, so that reading past the image would be caught.
  auto exact = exactCopy(image, image.size());
  LoadedGrammar grammar;
  // No length is passed, so the loader has to stop by the three terminators alone.
  EXPECT_EQ(readGrammar(exact.get(), grammar.symbols, grammar.keywords), kGrammarLoaded);
  // Released before the grammar is described, so the names and expansions printed below must be
  // the grammar's own copies.
  exact.reset();
  // Of the rule records, the first and last survive, both in rule 1 of 400. The cell for lookahead
  // 6 survives too, while the one for 2000 is dropped because that number lies outside the array.
  EXPECT_EQ(describeGrammar(grammar.symbols),
            "symbol 5 #5 't' terminal\n"
            "symbol 6 #6 '" +
                std::string(40, 'q') +
                "' terminal\n"
                "symbol 400 #400 'n' nonterminal\n"
                "  rule 1 #1: 5() 6(" +
                std::string(40, 'z') +
                ")\n"
                "  cell 6 -> 1\n");
  // The second record for symbol 5 carries the keyword flag; as it is skipped, it must not reach
  // the keyword table either.
  EXPECT_EQ(grammar.keywords->getTotal(), 0u);
}

TEST(TrustingLoaderTest, LeavesTakenSlotsAlone) {
  LoadedGrammar grammar;
  // Allocated with new because LoadedGrammar deletes whatever its slots hold when it goes out of
  // scope.
  auto* mine = new TerminalSymbol(3, "mine", false);
  grammar.symbols[3] = mine;
  Bytes image = ImageBuilder().symbol(3, "theirs", 1).symbol(4, "four").end().end().end().data();
  EXPECT_EQ(readGrammar(image.data(), grammar.symbols, grammar.keywords), kGrammarLoaded);
  EXPECT_EQ(grammar.symbols[3], mine);
  EXPECT_STREQ(mine->getName(), "mine");
  // The skipped record is flagged as a keyword, so a total of 0 shows that it was dropped entirely
  // and not just kept out of the array. Symbol 4 shows that loading went on past it.
  EXPECT_EQ(grammar.keywords->getTotal(), 0u);
  ASSERT_NE(grammar.symbols[4], nullptr);
}

TEST(TrustingLoaderTest, RefusesNullArguments) {
  LoadedGrammar grammar;
  // These 98 zero bytes are a complete empty grammar, so the null argument is the one reason for
  // each refusal below.
  Bytes image(98, 0);
  EXPECT_EQ(readGrammar(nullptr, grammar.symbols, grammar.keywords), kGrammarBadArgument);
  EXPECT_EQ(readGrammar(image.data(), nullptr, grammar.keywords), kGrammarBadArgument);
  EXPECT_EQ(readGrammar(image.data(), grammar.symbols, nullptr), kGrammarBadArgument);
}

}  // namespace
