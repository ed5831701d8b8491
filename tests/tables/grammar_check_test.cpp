// checkGrammar and the length-taking readGrammar on images that are cut
// short or malformed: the first fault is named, with its record's offset,
// and nothing is loaded.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "grammar_support.h"
#include "synlib.h"

namespace {

using grammar_test::Bytes;
using grammar_test::describeGrammar;
using grammar_test::describeKeywords;
using grammar_test::exactCopy;
using grammar_test::ImageBuilder;
using grammar_test::LoadedGrammar;

// An image with every kind of record, keywords and a repeated cell; and the
// offsets at which its records start, the end included.
struct SampleImage {
  Bytes bytes;
  std::vector<std::size_t> boundaries;
};

// Symbol records take 44 bytes, rule records 48 and table records 6, the end records included. The
// boundaries are thus 0, 44, 88, 132, 176, 224, 272, 320, 368, 374, 380 and 386, the last being
// the image's size.
SampleImage sample() {
  SampleImage s;
  ImageBuilder b;
  auto mark = [&]() { s.boundaries.push_back(b.offset()); };
  mark();
  b.symbol(1, "num");
  mark();
  b.symbol(2, "if", 1);
  mark();
  b.symbol(400, "stmt");
  mark();
  b.end();
  mark();
  // This record and the next carry the same rule number, so they give one rule of two elements,
  // not two rules.
  b.rule(400, 1, 2, "onIf");
  mark();
  b.rule(400, 1, 1);
  mark();
  b.rule(400, 2, 1);
  mark();
  b.end();
  mark();
  b.table(400, 2, 1);
  mark();
  // The second record for non-terminal 400 and lookahead 2 turns that cell into an ambiguous one,
  // listing rules 1 and 2.
  b.table(400, 2, 2);
  mark();
  b.end();
  mark();
  s.bytes = b.data();
  return s;
}

// The check names `status` at `offset`, and the length-taking loader
// answers the same status and fills nothing.
void expectRefused(const unsigned char* image, std::size_t length, int status, std::size_t offset) {
  // A start value that is no offset in these small images, so a check that reports a status but
  // leaves the offset unwritten is caught.
  std::size_t found = 12345;
  EXPECT_EQ(checkGrammar(image, length, nullptr, &found), status);
  EXPECT_EQ(found, offset);
  // A fresh grammar for every call, so any filled slot or keyword must come from this refused
  // load.
  LoadedGrammar grammar;
  EXPECT_EQ(readGrammar(image, length, grammar.symbols, grammar.keywords), status);
  EXPECT_EQ(grammar.filledSlots(), 0);
  EXPECT_EQ(describeKeywords(grammar.keywords), "total 0\n");
}

TEST(GrammarCheckTest, EveryTruncationIsRefusedAtTheRecordItCuts) {
  SampleImage s = sample();
  ASSERT_EQ(s.boundaries.back(), s.bytes.size());
  for (std::size_t length = 0; length < s.bytes.size(); ++length) {
    SCOPED_TRACE(length);
    auto image = exactCopy(s.bytes, length);
    std::size_t record = 0;
    // Finds the last record start that isn't past the cut. A length of 100 gives 88, the record
    // that is cut; a length of exactly 88 also gives 88, as the record due there is missing
    // altogether.
    for (std::size_t b : s.boundaries) {
      if (b <= length) record = b;
    }
    expectRefused(image.get(), length, kGrammarTruncated, record);
  }
  auto whole = exactCopy(s.bytes, s.bytes.size());
  std::size_t offset = 12345;
  EXPECT_EQ(checkGrammar(whole.get(), s.bytes.size(), nullptr, &offset), kGrammarLoaded);
  EXPECT_EQ(offset, 12345u);  // only a fault is reported
  // The loader must accept what the check accepted, and the text below proves that the sample
  // really holds a keyword, a two-element rule and an ambiguous cell.
  LoadedGrammar grammar;
  ASSERT_EQ(readGrammar(whole.get(), s.bytes.size(), grammar.symbols, grammar.keywords),
            kGrammarLoaded);
  EXPECT_EQ(describeGrammar(grammar.symbols),
            "symbol 1 #1 'num' terminal\n"
            "symbol 2 #2 'if' keyword\n"
            "symbol 400 #400 'stmt' nonterminal\n"
            "  rule 1 #1: 2(onIf) 1()\n"
            "  rule 2 #2: 1()\n"
            "  cell 2 -> ambiguous 1 2\n");
}

struct Malformed {
  const char* what;
  Bytes image;
  int status;
  std::size_t offset;
};

// The expected offsets are sums of record sizes, 44 per symbol, 48 per rule and 6 per cell, with
// each section's end record counted too. "cell of non-terminal 65535" has two bare end records and
// one good cell before it: 44 + 48 + 6 = 98.
std::vector<Malformed> malformedImages() {
  // 41 characters fill a name field completely and leave no place for the NUL.
  const std::string unterminated(41, 'x');
  Bytes valid = sample().bytes;
  Bytes oneMore = valid;
  oneMore.push_back(0);
  // The two copies grow the valid image by one byte and by six, the length of a table record. Both
  // must be refused at the old end, so extra bytes aren't accepted just because they could form a
  // record.
  Bytes recordMore = valid;
  recordMore.insert(recordMore.end(), {0x90, 0x01, 0x01, 0x00, 0x01, 0x00});
  // In the last row the symbol number at 0 and the rule of a terminal at 88 are both wrong; the
  // earlier one must be named.
  return {
      {"symbol number 2000",
       ImageBuilder().symbol(1, "a").symbol(2000, "b").end().end().end().data(),
       kGrammarBadSymbolNumber, 44},
      {"symbol number 65535", ImageBuilder().symbol(65535, "b").end().end().end().data(),
       kGrammarBadSymbolNumber, 0},
      {"symbol given twice",
       ImageBuilder().symbol(7, "a").symbol(400, "n").symbol(7, "b").end().end().end().data(),
       kGrammarDuplicateSymbol, 88},
      {"symbol name without NUL",
       ImageBuilder().symbol(1, "a").symbol(3, unterminated).end().end().end().data(),
       kGrammarUnterminatedName, 44},
      {"rule of a terminal", ImageBuilder().symbol(1, "a").end().rule(399, 1, 1).end().end().data(),
       kGrammarBadNonTerminal, 88},
      {"rule of non-terminal 2000",
       ImageBuilder()
           .symbol(400, "n")
           .end()
           .rule(400, 1, 400)
           .rule(2000, 1, 400)
           .end()
           .end()
           .data(),
       kGrammarBadNonTerminal, 88 + 48},
      {"rule element 2000",
       ImageBuilder().symbol(400, "n").end().rule(400, 1, 2000).end().end().data(),
       kGrammarBadElement, 88},
      {"expansion name without NUL",
       ImageBuilder().symbol(400, "n").end().rule(400, 1, 400, unterminated).end().end().data(),
       kGrammarUnterminatedName, 88},
      {"cell of a terminal", ImageBuilder().symbol(1, "a").end().end().table(1, 1, 1).end().data(),
       kGrammarBadNonTerminal, 88 + 48},
      {"cell of non-terminal 65535",
       ImageBuilder().end().end().table(400, 1, 1).table(65535, 1, 1).end().data(),
       kGrammarBadNonTerminal, 44 + 48 + 6},
      {"lookahead 2000",
       ImageBuilder().symbol(400, "n").end().end().table(400, 2000, 1).end().data(),
       kGrammarBadElement, 88 + 48},
      {"ends inside a record", Bytes(valid.begin(), valid.end() - 1), kGrammarTruncated,
       valid.size() - 6},
      {"ends before the rule section", Bytes(44, 0), kGrammarTruncated, 44},
      {"one byte after the end", oneMore, kGrammarTrailingBytes, valid.size()},
      {"a record after the end", recordMore, kGrammarTrailingBytes, valid.size()},
      {"the first of two faults",
       ImageBuilder().symbol(2000, "a").end().rule(1, 1, 1).end().end().data(),
       kGrammarBadSymbolNumber, 0},
  };
}

TEST(GrammarCheckTest, MalformedImagesNameTheirFaultAndLoadNothing) {
  for (const Malformed& m : malformedImages()) {
    SCOPED_TRACE(m.what);
    auto image = exactCopy(m.image, m.image.size());
    expectRefused(image.get(), m.image.size(), m.status, m.offset);
  }
}

// Records that name empty slots or missing rules are no faults: loading
// skips them.
TEST(GrammarCheckTest, SkippableRecordsPass) {
  // The numbers 0 and 1999 lie inside the accepted range but name slots that stay empty, in
  // contrast to 2000, which the malformed images use as a fault.
  Bytes image = ImageBuilder()
                    .symbol(1, "a")
                    .symbol(400, "n", 1)
                    .end()
                    .rule(400, 0, 1)
                    .rule(400, 1, 0)
                    .rule(400, 1, 1999)
                    .rule(1999, 1, 1)
                    .end()
                    .table(400, 0, 1)
                    .table(400, 1999, 7)
                    .table(1999, 1, 1)
                    .end()
                    .data();
  // The last argument is null as well: a caller that doesn't want the offset may leave it out.
  EXPECT_EQ(checkGrammar(image.data(), image.size(), nullptr, nullptr), kGrammarLoaded);
}

TEST(GrammarCheckTest, TakenSlotRefusesTheWholeLoad) {
  LoadedGrammar grammar;
  // Stands for a symbol the caller already had. Slots 2 and 399 are free, so a loader that stored
  // symbols while still checking would fill them before it met the conflict at 400.
  auto* mine = new NonTerminalSymbol(400, "mine");
  grammar.symbols[400] = mine;
  Bytes image = ImageBuilder()
                    .symbol(2, "if", 1)
                    .symbol(399, "t")
                    .symbol(400, "theirs")
                    .end()
                    .rule(400, 1, 2)
                    .end()
                    .table(400, 2, 1)
                    .end()
                    .data();
  std::size_t offset = 0;
  EXPECT_EQ(checkGrammar(image.data(), image.size(), grammar.symbols, &offset), kGrammarSlotTaken);
  // Two symbol records of 44 bytes come before the one for 400.
  EXPECT_EQ(offset, 88u);
  // Without an array to compare with, a taken slot can't be seen.
  EXPECT_EQ(checkGrammar(image.data(), image.size(), nullptr, &offset), kGrammarLoaded);

  EXPECT_EQ(readGrammar(image.data(), image.size(), grammar.symbols, grammar.keywords),
            kGrammarSlotTaken);
  // The one filled slot is the caller's own. It must hold the same object, and that object must
  // have gained neither the image's rule nor its cell.
  EXPECT_EQ(grammar.filledSlots(), 1);
  EXPECT_EQ(grammar.symbols[400], mine);
  EXPECT_EQ(mine->getPrule(1), nullptr);
  EXPECT_EQ(mine->getMtab(1), nullptr);
  EXPECT_EQ(grammar.keywords->getTotal(), 0u);
}

TEST(GrammarCheckTest, NullArgumentsAreRefused) {
  LoadedGrammar grammar;
  // The smallest image that loads: three end records and nothing else, 44 + 48 + 6 = 98 zero
  // bytes.
  Bytes empty(98, 0);
  std::size_t offset = 12345;
  // A null image with a length is a bad argument, reported at offset 0. With length 0 the pointer
  // doesn't matter: it counts as an empty image, cut before its first record.
  EXPECT_EQ(checkGrammar(nullptr, 98, nullptr, &offset), kGrammarBadArgument);
  EXPECT_EQ(offset, 0u);
  EXPECT_EQ(checkGrammar(nullptr, 0, nullptr, &offset), kGrammarTruncated);
  EXPECT_EQ(readGrammar(nullptr, 98, grammar.symbols, grammar.keywords), kGrammarBadArgument);
  EXPECT_EQ(readGrammar(nullptr, 0, grammar.symbols, grammar.keywords), kGrammarTruncated);
  // The loader needs both destinations, unlike checkGrammar, which takes a null symbol array and
  // then skips the comparison with taken slots.
  EXPECT_EQ(readGrammar(empty.data(), empty.size(), nullptr, grammar.keywords),
            kGrammarBadArgument);
  EXPECT_EQ(readGrammar(empty.data(), empty.size(), grammar.symbols, nullptr), kGrammarBadArgument);
  EXPECT_EQ(readGrammar(empty.data(), empty.size(), grammar.symbols, grammar.keywords),
            kGrammarLoaded);
}

TEST(GrammarCheckTest, EveryStatusHasItsOwnText) {
  // The closing 1 stands for a number that is no status, so the fallback text must differ from all
  // the named ones too.
  const int statuses[] = {kGrammarLoaded,           kGrammarTruncated,      kGrammarBadSymbolNumber,
                          kGrammarDuplicateSymbol,  kGrammarBadNonTerminal, kGrammarBadElement,
                          kGrammarUnterminatedName, kGrammarTrailingBytes,  kGrammarSlotTaken,
                          kGrammarNoMemory,         kGrammarBadArgument,    1};
  std::set<std::string> texts;
  for (int status : statuses) {
    const char* text = describeGrammarStatus(status);
    ASSERT_NE(text, nullptr);
    EXPECT_NE(text[0], '\0');
    texts.insert(text);
  }
  // A set keeps equal texts once, so its size matches the array's only if no two statuses share a
  // text.
  EXPECT_EQ(texts.size(), sizeof statuses / sizeof statuses[0]);
  // Unknown numbers share a single fallback text, whatever their sign.
  EXPECT_STREQ(describeGrammarStatus(1), describeGrammarStatus(-7));
}

}  // namespace
