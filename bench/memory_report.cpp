// What the synthetic grammar occupies on the private heap, per record and
// against the size of its image: once as the builder holds it, once as
// readGrammar loads it. Blocks and block bytes come from the heap's own
// accounting (each block at its rounded size; every block is one live
// allocation of the library); system bytes are what the heap took from the
// system meanwhile. Linked with the static archive, which reaches gramHeap.
//
//   synlib_memory_report
#include <kerna.h>

#include <cstdio>
#include <vector>

#include "synlib.h"
#include "synthetic_grammar.h"
#include "tables/heap.h"

namespace {

struct Reading {
  KerHeapInfo heap;
};

Reading read() {
  Reading reading{{0, 0, 0}};
  kerGetHeapInfo(gramHeap(), &reading.heap);
  return reading;
}

void report(const char* what, const Reading& before, const Reading& after,
            const bench::RecordCounts& counts, std::size_t imageBytes) {
  double records = static_cast<double>(counts.total());
  double blocks = static_cast<double>(after.heap.liveBlocks - before.heap.liveBlocks);
  double blockBytes = static_cast<double>(after.heap.blockBytes - before.heap.blockBytes);
  double systemBytes = static_cast<double>(after.heap.systemBytes - before.heap.systemBytes);
  std::printf("%s\n", what);
  std::printf("  heap blocks           %10.0f   %6.2f per record\n", blocks, blocks / records);
  std::printf("  heap block bytes      %10.0f   %6.1f per record   %5.2f x image\n", blockBytes,
              blockBytes / records, blockBytes / static_cast<double>(imageBytes));
  std::printf("  system bytes taken    %10.0f   %6.1f per record   %5.2f x image\n", systemBytes,
              systemBytes / records, systemBytes / static_cast<double>(imageBytes));
}

}  // namespace

int main() {
  bench::GrammarPlan plan = bench::makeGrammarPlan();
  gramFree(gramAlloc(1));  // the heap exists before the first reading

  Reading beforeBuild = read();
  std::vector<unsigned char> image = bench::writeGrammarImage(plan);
  Reading afterBuild = read();
  if (image.empty()) {
    std::fprintf(stderr, "synlib_memory_report: could not write the synthetic grammar\n");
    return 1;
  }
  bench::RecordCounts counts = bench::countRecords(image);
  std::printf(
      "Synthetic grammar: image %zu bytes, %zu records (%zu symbols, %zu elements of "
      "which %zu named, %zu rules, %zu cells of which %zu repeated, %zu keywords)\n\n",
      image.size(), counts.total(), counts.symbols, counts.elements, plan.namedElementCount(),
      plan.ruleCount(), counts.cells, plan.repeatedCellCount(), plan.keywordCount());
  report("Built by the builder functions (initTables ... addParsingTableEntry)", beforeBuild,
         afterBuild, counts, image.size());

  std::vector<Symbol*> symbols(kSymbolSlots, nullptr);
  Reading beforeLoad = read();
  KeywordTable* keywords = newKeywords();
  if (readGrammar(image.data(), image.size(), symbols.data(), keywords) != 0) {
    std::fprintf(stderr, "synlib_memory_report: readGrammar failed\n");
    return 1;
  }
  Reading afterLoad = read();
  report("Loaded by readGrammar (the keyword table included)", beforeLoad, afterLoad, counts,
         image.size());

  bench::deleteSymbols(symbols.data());
  deleteKeywords(keywords);
  Reading afterDelete = read();
  std::printf(
      "After deleting the loaded grammar: %ld live allocations and %ld block bytes "
      "more than before the load\n",
      static_cast<long>(afterDelete.heap.liveBlocks) -
          static_cast<long>(beforeLoad.heap.liveBlocks),
      static_cast<long>(afterDelete.heap.blockBytes) -
          static_cast<long>(beforeLoad.heap.blockBytes));
  return 0;
}
