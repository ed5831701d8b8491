// Fuzz target: the length-checked readGrammar over arbitrary bytes.
//
// Each input is loaded twice with the checked form: into an empty array and
// into one that already holds a small grammar of the caller's. For each:
// - the answer is checkGrammar's for the same image and array;
// - a refused image leaves the array and the keyword table as they were;
// - an accepted image gives the grammar that an independent reading of its
//   records predicts, leaves the caller's own symbols untouched, and the
//   trusting form loads the same grammar from the same bytes;
// - a load allocates at most a fixed multiple of the image's size, and
//   deleting everything that was loaded gives back every block of the
//   private heap.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "support/check.h"
#include "support/grammar_model.h"
#include "synlib.h"

namespace {

using fuzz::SlotSet;

// A symbol array and keyword table as a parser owns them.
struct Grammar {
  Grammar() : keywords(newKeywords()) {
    FUZZ_CHECK(keywords != nullptr);
    for (Symbol*& slot : symbols) slot = nullptr;
  }
  ~Grammar() {
    for (int number = kSymbolSlots - 1; number >= 0; --number) delete symbols[number];
    deleteKeywords(keywords);
  }
  Grammar(const Grammar&) = delete;
  Grammar& operator=(const Grammar&) = delete;

  SlotSet filled() const {
    SlotSet slots;
    for (int number = 0; number < kSymbolSlots; ++number) {
      if (symbols[number] != nullptr) slots.set(number);
    }
    return slots;
  }

  Symbol* symbols[kSymbolSlots];
  KeywordTable* keywords;
};

// The caller's own grammar in the second load: a keyword, a terminal and a
// non-terminal with one rule and one table entry.
void addCallerGrammar(Grammar& grammar) {
  static const std::vector<unsigned char> image = fuzz::ImageBuilder()
                                                      .symbol(1, "if", 1)
                                                      .symbol(5, "x")
                                                      .symbol(400, "S")
                                                      .end()
                                                      .rule(400, 1, 1, "onIf")
                                                      .end()
                                                      .table(400, 1, 1)
                                                      .end()
                                                      .bytes();
  FUZZ_CHECK(readGrammar(image.data(), image.size(), grammar.symbols, grammar.keywords) == 0);
}

// What the keyword table must read after `model`'s keywords were filed
// into a table that held `before`.
std::string expectedKeywords(const fuzz::BucketNumbers& before, const fuzz::ImageModel& model,
                             Symbol* const* symbols) {
  fuzz::BucketNumbers buckets = before;
  unsigned long total = 0;
  for (const auto& b : before) total += b.size();
  for (unsigned number : model.keywords()) {
    buckets[symbols[number]->hash() % kKeywordBuckets].push_back(number);
    ++total;
  }
  return fuzz::describeKeywords(total, buckets, symbols);
}

// One checked load of `data` into `grammar`, with every check above.
void loadAndCheck(const unsigned char* data, std::size_t size, Grammar& grammar) {
  const SlotSet taken = grammar.filled();
  const SlotSet all = SlotSet().set();
  const std::string callerBefore = fuzz::describeGrammar(grammar.symbols, taken);
  const std::string keywordsBefore = fuzz::describeKeywords(grammar.keywords);
  const fuzz::BucketNumbers bucketsBefore = fuzz::keywordBuckets(grammar.keywords);

  std::size_t badOffset = 0;
  int expected = checkGrammar(data, size, grammar.symbols, &badOffset);
  FUZZ_CHECK(expected != kGrammarNoMemory && expected != kGrammarBadArgument);
  FUZZ_CHECK(expected == kGrammarLoaded || badOffset <= size);
  const unsigned long attemptsBefore = gramAllocationCount();
  int status = readGrammar(data, size, grammar.symbols, grammar.keywords);
  FUZZ_CHECK(status == expected);
  // No record costs more than two allocations for each of its bytes' six
  // (a table record that makes an ambiguous rule and its first block), so
  // a load never allocates more than a fixed multiple of its image.
  FUZZ_CHECK(gramAllocationCount() - attemptsBefore <= size / 3 + 4);
  FUZZ_CHECK(fuzz::describeGrammar(grammar.symbols, taken) == callerBefore);
  if (status != kGrammarLoaded) {
    FUZZ_CHECK(grammar.filled() == taken);
    FUZZ_CHECK(fuzz::describeKeywords(grammar.keywords) == keywordsBefore);
    return;
  }

  fuzz::ImageModel model(data, taken);
  const SlotSet loaded = model.slots();
  FUZZ_CHECK(grammar.filled() == (taken | loaded));
  const std::string text = fuzz::describeGrammar(grammar.symbols, loaded);
  FUZZ_CHECK(text == model.describe());
  FUZZ_CHECK(fuzz::describeKeywords(grammar.keywords) ==
             expectedKeywords(bucketsBefore, model, grammar.symbols));

  // The trusting form reads the same bytes, which hold their terminators,
  // into a fresh grammar of the same shape.
  Grammar trusted;
  if (taken.any()) addCallerGrammar(trusted);
  FUZZ_CHECK(readGrammar(data, trusted.symbols, trusted.keywords) == kGrammarLoaded);
  FUZZ_CHECK(fuzz::describeGrammar(trusted.symbols, all) ==
             fuzz::describeGrammar(grammar.symbols, all));
  FUZZ_CHECK(fuzz::describeKeywords(trusted.keywords) == fuzz::describeKeywords(grammar.keywords));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  HeapLeakGuard leaks;
  {
    Grammar empty;
    loadAndCheck(data, size, empty);
  }
  {
    Grammar caller;
    addCallerGrammar(caller);
    loadAndCheck(data, size, caller);
  }
  leaks.verify();
  return 0;
}
