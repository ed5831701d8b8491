// The allocation-failure sweep of the grammar builder: every allocation of
// a whole build (initTables, addSymbol, addRuleFactor, addParsingTableEntry,
// writeRules) fails in turn, once or from then on. The call that meets the
// fault must answer 1 and change nothing (the builder's tables, the symbol
// it touches, the keyword table with each bucket's room, the count of live
// blocks); the same call then succeeds once the fault is cleared, the build
// ends with the grammar and the file of a build without faults, and
// releasing that grammar gives back every allocation. Two grammars: a
// generated one, and one whose lists and buckets outgrow their first
// blocks.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "support/alloc_sweep.h"
#include "synlib.h"
#include "tables/frame.h"
#include "tables/grammar_support.h"
#include "tables/heap.h"

namespace {

using grammar_test::Bytes;
using grammar_test::GrammarModel;

// One builder call of a build: its kind and, for the calls that take
// them, the index of its arguments in the model's lists.
struct Call {
  enum Kind { kInit, kSymbol, kFactor, kCell, kWrite } kind;
  std::size_t index;
};

const char* kindName(Call::Kind kind) {
  static const char* const names[] = {"initTables", "addSymbol", "addRuleFactor",
                                      "addParsingTableEntry", "writeRules"};
  return names[kind];
}

std::vector<Call> callsOf(const GrammarModel& model) {
  std::vector<Call> calls;
  calls.push_back({Call::kInit, 0});
  for (std::size_t i = 0; i < model.symbols.size(); ++i) calls.push_back({Call::kSymbol, i});
  for (std::size_t i = 0; i < model.factors.size(); ++i) calls.push_back({Call::kFactor, i});
  for (std::size_t i = 0; i < model.cells.size(); ++i) calls.push_back({Call::kCell, i});
  calls.push_back({Call::kWrite, 0});
  return calls;
}

int perform(const GrammarModel& model, const Call& call, const std::string& path) {
  switch (call.kind) {
    case Call::kInit:
      return initTables();
    case Call::kSymbol: {
      const GrammarModel::Entry& s = model.symbols[call.index];
      return addSymbol(static_cast<int>(s.number), s.name.c_str(), s.keyword);
    }
    case Call::kFactor: {
      const GrammarModel::Factor& f = model.factors[call.index];
      return addRuleFactor(static_cast<int>(f.nonTerminal), static_cast<int>(f.rule),
                           static_cast<int>(f.element), f.expansion.c_str());
    }
    case Call::kCell: {
      const GrammarModel::Cell& c = model.cells[call.index];
      return addParsingTableEntry(static_cast<int>(c.nonTerminal), static_cast<int>(c.terminal),
                                  static_cast<int>(c.rule));
    }
    case Call::kWrite:
      return writeRules(path.c_str());
  }
  return -1;
}

// What a call may change, as text: the builder's tables themselves, the
// slot it fills or the non-terminal it extends, and the keyword table.
std::string touched(const GrammarModel& model, const Call& call) {
  Symbol** symbols = builderSymbols();
  std::string text = std::to_string(reinterpret_cast<std::uintptr_t>(symbols)) + " " +
                     std::to_string(reinterpret_cast<std::uintptr_t>(builderKeywords())) + "\n";
  if (symbols == nullptr) return text;
  text += grammar_test::describeKeywords(builderKeywords());
  // A refused growth keeps the bucket's array and capacity.
  for (int i = 0; i < kKeywordBuckets; ++i) {
    if (const KeywordBuckets::Bucket* bucket = KeywordBuckets::getBucket(*builderKeywords(), i)) {
      text += std::to_string(i) + " room " + std::to_string(bucket->capacity) + "\n";
    }
  }
  int slot = 0;
  if (call.kind == Call::kSymbol) slot = static_cast<int>(model.symbols[call.index].number);
  if (call.kind == Call::kFactor) slot = static_cast<int>(model.factors[call.index].nonTerminal);
  if (call.kind == Call::kCell) slot = static_cast<int>(model.cells[call.index].nonTerminal);
  if (slot != 0) {
    // describeGrammar walks every slot; one filled slot is enough here.
    static Symbol* one[kSymbolSlots] = {};
    one[slot] = symbols[slot];
    text += symbols[slot] == nullptr ? "empty" : grammar_test::describeGrammar(one);
    one[slot] = nullptr;
  }
  return text;
}

// Keyword names that share one bucket.
std::string collidingName(int pairs) {
  std::string name;
  for (int i = 0; i < pairs; ++i) name += " @";
  return name + "k";
}

// Ten keywords in one bucket (it grows twice), a rule of seven elements and
// a non-terminal of six rules (two blocks each), eleven table cells for one
// non-terminal (two blocks), expansion names on some elements.
GrammarModel blockGrammar() {
  GrammarModel model;
  for (unsigned n = 1; n <= 10; ++n) model.symbols.push_back({n, collidingName(n), true});
  model.symbols.push_back({20, "ident", false});
  model.symbols.push_back({21, "while", true});
  for (unsigned n = 400; n <= 402; ++n)
    model.symbols.push_back({n, "N" + std::to_string(n), false});
  for (unsigned e = 1; e <= 7; ++e) model.factors.push_back({400, 1, e, e % 2 ? "expand" : ""});
  for (unsigned r = 2; r <= 6; ++r) {
    model.factors.push_back({400, r, 20 + r % 2, ""});
    model.factors.push_back({400, r, 401, "act"});
  }
  model.factors.push_back({401, 1, 402, "x"});
  for (unsigned t : {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 20}) model.cells.push_back({400, t, t % 6 + 1});
  model.cells.push_back({401, 20, 1});
  return model;
}

// Releases a grammar of the builder's; the library itself never does, so
// this reaches into the tables.
void releaseBuilderTables(Symbol** symbols, KeywordTable* keywords) {
  delete keywords;
  for (int n = 0; n < kSymbolSlots; ++n) delete symbols[n];
  gramFree(symbols);
}

struct SweepCase {
  const char* what;
  GrammarModel (*model)();
  unsigned long minimumPoints;  // allocation points the build must at least meet
};

GrammarModel generatedGrammar() {
  // Keywords that share a bucket and outgrow it, names cut to 40
  // characters, repeated lookaheads, cells that name missing rules.
  return grammar_test::generateGrammar(11, 16, 10);
}

class BuilderSweepTest : public ::testing::TestWithParam<SweepCase> {
 protected:
  grammar_test::TempFolder folder;
};

TEST_P(BuilderSweepTest, EveryAllocationOfABuildFailsCleanly) {
  const GrammarModel model = GetParam().model();
  const std::vector<Call> calls = callsOf(model);
  const std::string path = folder.file("grammar.bin");

  // The build without faults.
  for (const Call& call : calls) ASSERT_EQ(perform(model, call, path), 0) << kindName(call.kind);
  const std::string expected = grammar_test::describeGrammar(builderSymbols()) +
                               grammar_test::describeKeywords(builderKeywords());
  const Bytes expectedFile = grammar_test::readFile(path);
  ASSERT_EQ(expectedFile.size(), model.fileSize());
  releaseBuilderTables(builderSymbols(), builderKeywords());

  std::map<std::string, unsigned long> refusals;
  const sweep::Coverage coverage = sweep::sweepAllocations(
      std::string("builder calls of a whole build, ") + GetParam().what, [&](sweep::Fault& fault) {
        std::remove(path.c_str());
        // Valid, empty tables stand before the build, for a refused
        // initTables to keep; they and the build's own go back afterwards.
        const unsigned long liveBefore = gramLiveAllocations();
        ASSERT_EQ(initTables(), 0);
        Symbol** oldSymbols = builderSymbols();
        KeywordTable* oldKeywords = builderKeywords();
        bool refused = false;
        fault.arm();
        for (const Call& call : calls) {
          const std::string before = refused ? std::string() : touched(model, call);
          const unsigned long live = gramLiveAllocations();
          int answer = perform(model, call, path);
          if (answer == 0) continue;
          ASSERT_FALSE(refused) << kindName(call.kind) << " refused once the fault was cleared";
          refused = true;
          fault.disarm();
          ++refusals[kindName(call.kind)];
          EXPECT_EQ(answer, 1) << kindName(call.kind);
          EXPECT_EQ(touched(model, call), before)
              << kindName(call.kind) << " changed what it refused";
          EXPECT_EQ(gramLiveAllocations(), live) << kindName(call.kind) << " leaked";
          if (call.kind == Call::kWrite) {
            EXPECT_FALSE(std::filesystem::exists(path));
            EXPECT_EQ(folder.entries(), std::vector<std::string>{});
          }
          // The same call without the fault.
          ASSERT_EQ(perform(model, call, path), 0) << kindName(call.kind);
        }
        if (!refused) fault.disarm();
        EXPECT_EQ(refused, fault.hit()) << "a failed allocation went unreported, or a refusal "
                                           "had no failed allocation behind it";
        EXPECT_EQ(grammar_test::describeGrammar(builderSymbols()) +
                      grammar_test::describeKeywords(builderKeywords()),
                  expected);
        EXPECT_EQ(grammar_test::readFile(path), expectedFile);
        if (builderSymbols() != oldSymbols)
          releaseBuilderTables(builderSymbols(), builderKeywords());
        releaseBuilderTables(oldSymbols, oldKeywords);
        EXPECT_EQ(gramLiveAllocations(), liveBefore);
      });
  EXPECT_EQ(coverage.fromThenOn, coverage.once) << "the two modes disagree";
  EXPECT_GE(coverage.once, GetParam().minimumPoints);
  for (const auto& r : refusals) std::printf("  %s refused %lu times\n", r.first.c_str(), r.second);
  for (const char* kind :
       {"initTables", "addSymbol", "addRuleFactor", "addParsingTableEntry", "writeRules"}) {
    EXPECT_GT(refusals[kind], 0u) << kind << " met no fault";
  }
  ASSERT_EQ(initTables(), 0);  // leave the builder usable
}

INSTANTIATE_TEST_SUITE_P(Grammars, BuilderSweepTest,
                         ::testing::Values(SweepCase{"generated", generatedGrammar, 80},
                                           SweepCase{"outgrowing blocks", blockGrammar, 80}),
                         [](const ::testing::TestParamInfo<SweepCase>& info) {
                           return info.index == 0 ? std::string("Generated")
                                                  : std::string("OutgrowingBlocks");
                         });

}  // namespace
