// Loading the synthetic grammar with both readGrammar forms, beside the
// floors measured on the same image: decoding every record into plain
// preallocated vectors (no allocation at all), and decoding it with one
// allocation per object (symbol, rule, element, name copy, table entry),
// from malloc and from a mimalloc heap. The same for a grammar of wide
// tables (about 312 cells a non-terminal).
//
// Every benchmark times the load alone (manual time): the symbol array is
// emptied and the objects released between iterations, off the clock.
#include <benchmark/benchmark.h>
#include <dlfcn.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "ratios.h"
#include "synlib.h"
#include "synthetic_grammar.h"

namespace {

using Clock = std::chrono::steady_clock;

const std::vector<unsigned char>& image() {
  static const std::vector<unsigned char> bytes =
      bench::writeGrammarImage(bench::makeGrammarPlan());
  return bytes;
}

const bench::RecordCounts& counts() {
  static const bench::RecordCounts records = bench::countRecords(image());
  return records;
}

// The image without its table records (the table section's terminator
// follows the rule section's): what the symbols and rules cost, and so, by
// difference, what the 100,000 cells with their merge searches cost.
const std::vector<unsigned char>& imageWithoutTables() {
  static const std::vector<unsigned char> bytes = [] {
    std::size_t tables =
        kSymbolRecordSize * (counts().symbols + 1) + kRuleRecordSize * (counts().elements + 1);
    std::vector<unsigned char> cut(image().begin(), image().begin() + tables);
    cut.resize(tables + kTableRecordSize, 0);
    return cut;
  }();
  return bytes;
}

// Records and bytes over the time spent: `timed` seconds in all, over the
// state's iterations, for an image of `bytes` bytes and `records` records.
void setRates(benchmark::State& state, double timed, std::size_t bytes, std::size_t records) {
  double iterations = static_cast<double>(state.iterations());
  if (iterations == 0 || timed <= 0) return;
  state.counters["ns/record"] = timed * 1e9 / (iterations * static_cast<double>(records));
  state.counters["MB/s"] = iterations * static_cast<double>(bytes) / timed / 1e6;
  state.counters["records"] = static_cast<double>(records);
}

void setRates(benchmark::State& state, double timed) {
  setRates(state, timed, image().size(), counts().total());
}

// Ends one manually timed iteration begun at `start`; answers its seconds.
double lap(benchmark::State& state, Clock::time_point start) {
  double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
  state.SetIterationTime(elapsed);
  return elapsed;
}

unsigned short u16(const unsigned char* at) {
  return static_cast<unsigned short>(at[0] | (at[1] << 8));
}

// --- synlib ---

template <class Load>
void runLoad(benchmark::State& state, const std::vector<unsigned char>& bytes, std::size_t records,
             Load load) {
  if (bytes.empty()) {
    state.SkipWithError("the synthetic grammar could not be written");
    return;
  }
  std::vector<Symbol*> symbols(kSymbolSlots, nullptr);
  double timed = 0;
  for (auto _ : state) {
    KeywordTable* keywords = newKeywords();
    Clock::time_point start = Clock::now();
    int status = load(bytes, symbols.data(), keywords);
    timed += lap(state, start);
    if (status != 0) {
      state.SkipWithError("readGrammar failed");
      break;
    }
    bench::deleteSymbols(symbols.data());
    deleteKeywords(keywords);
  }
  setRates(state, timed, bytes.size(), records);
}

void BM_ReadGrammar(benchmark::State& state) {
  runLoad(state, image(), counts().total(),
          [](const std::vector<unsigned char>& bytes, Symbol** symbols, KeywordTable* kw) {
            return readGrammar(bytes.data(), symbols, kw);
          });
}
BENCHMARK(BM_ReadGrammar)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_ReadGrammarChecked(benchmark::State& state) {
  runLoad(state, image(), counts().total(),
          [](const std::vector<unsigned char>& bytes, Symbol** symbols, KeywordTable* kw) {
            return readGrammar(bytes.data(), bytes.size(), symbols, kw);
          });
}
BENCHMARK(BM_ReadGrammarChecked)->UseManualTime()->Unit(benchmark::kMillisecond);

// The checked form against the trusting one in the same iterations: each
// iteration loads the image both ways, the two in turn first, deleting each
// grammar off the clock. The median time of each way over the iterations
// gives the counter `checked_over_trusting`, so that the heap's state and
// whatever else the machine does fall on both alike (a ratio of two
// benchmarks run one after the other moved by 0.3 from run to run here,
// and the least times of a few dozen wide loads by 0.05).
double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? 0 : values[values.size() / 2];
}

void checkedAgainstTrusting(benchmark::State& state, const std::vector<unsigned char>& bytes,
                            std::size_t records) {
  if (bytes.empty()) {
    state.SkipWithError("the synthetic grammar could not be written");
    return;
  }
  std::vector<Symbol*> symbols(kSymbolSlots, nullptr);
  std::vector<double> times[2];  // trusting, checked
  double timed = 0;
  bool checkedFirst = false;
  for (auto _ : state) {
    double both = 0;
    for (int turn = 0; turn < 2; ++turn) {
      const bool checked = (turn == 0) == checkedFirst;
      KeywordTable* keywords = newKeywords();
      Clock::time_point start = Clock::now();
      int status = checked ? readGrammar(bytes.data(), bytes.size(), symbols.data(), keywords)
                           : readGrammar(bytes.data(), symbols.data(), keywords);
      double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
      if (status != 0) {
        state.SkipWithError("readGrammar failed");
        return;
      }
      times[checked].push_back(elapsed);
      both += elapsed;
      bench::deleteSymbols(symbols.data());
      deleteKeywords(keywords);
    }
    state.SetIterationTime(both);
    timed += both;
    checkedFirst = !checkedFirst;
  }
  double trusting = median(times[0]);
  if (trusting > 0) state.counters["checked_over_trusting"] = median(times[1]) / trusting;
  setRates(state, timed, 2 * bytes.size(), 2 * records);
}

void BM_CheckedAgainstTrusting(benchmark::State& state) {
  checkedAgainstTrusting(state, image(), counts().total());
}
BENCHMARK(BM_CheckedAgainstTrusting)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_ReadGrammarWithoutTables(benchmark::State& state) {
  runLoad(state, imageWithoutTables(), counts().symbols + counts().elements,
          [](const std::vector<unsigned char>& bytes, Symbol** symbols, KeywordTable* kw) {
            return readGrammar(bytes.data(), symbols, kw);
          });
}
BENCHMARK(BM_ReadGrammarWithoutTables)->UseManualTime()->Unit(benchmark::kMillisecond);

// The first load of a process: every grammar loaded stays alive, so each
// iteration takes heap memory that no grammar used before (and pays for
// its first touch). Few iterations, since each keeps its grammar.
void BM_ReadGrammarFresh(benchmark::State& state) {
  static std::vector<std::vector<Symbol*>> kept;
  const std::vector<unsigned char>& bytes = image();
  double timed = 0;
  for (auto _ : state) {
    kept.emplace_back(kSymbolSlots, nullptr);
    KeywordTable* keywords = newKeywords();
    Clock::time_point start = Clock::now();
    int status = readGrammar(bytes.data(), kept.back().data(), keywords);
    timed += lap(state, start);
    if (status != 0) {
      state.SkipWithError("readGrammar failed");
      break;
    }
  }
  setRates(state, timed);
}
BENCHMARK(BM_ReadGrammarFresh)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_CheckGrammar(benchmark::State& state) {
  const std::vector<unsigned char>& bytes = image();
  double timed = 0;
  for (auto _ : state) {
    Clock::time_point start = Clock::now();
    benchmark::DoNotOptimize(checkGrammar(bytes.data(), bytes.size(), nullptr, nullptr));
    timed += lap(state, start);
  }
  setRates(state, timed);
}
BENCHMARK(BM_CheckGrammar)->UseManualTime()->Unit(benchmark::kMillisecond);

// --- Floor: no allocation ---

struct PlainSymbol {
  unsigned short number;
  bool keyword;
  char name[41];
};
struct PlainElement {
  unsigned short nonTerminal;
  unsigned short rule;
  unsigned short symbol;
  char expansion[41];
};
struct PlainCell {
  unsigned short nonTerminal;
  unsigned short terminal;
  unsigned short rule;
};

void copyName(char* to, const unsigned char* field) {
  std::memcpy(to, field, 41);
  to[40] = '\0';
}

void BM_FloorNoAllocation(benchmark::State& state) {
  const std::vector<unsigned char>& bytes = image();
  std::vector<PlainSymbol> symbols;
  std::vector<PlainElement> elements;
  std::vector<PlainCell> cells;
  symbols.reserve(counts().symbols);
  elements.reserve(counts().elements);
  cells.reserve(counts().cells);
  double timed = 0;
  for (auto _ : state) {
    symbols.clear();
    elements.clear();
    cells.clear();
    Clock::time_point start = Clock::now();
    const unsigned char* at = bytes.data();
    for (;; at += kSymbolRecordSize) {
      unsigned short number = u16(at);
      if (number == 0) break;
      symbols.emplace_back();
      PlainSymbol& s = symbols.back();
      s.number = number;
      copyName(s.name, at + 2);
      s.keyword = at[43] != 0;
    }
    for (at += kSymbolRecordSize;; at += kRuleRecordSize) {
      unsigned short nonTerminal = u16(at);
      if (nonTerminal == 0) break;
      elements.emplace_back();
      PlainElement& e = elements.back();
      e.nonTerminal = nonTerminal;
      e.rule = u16(at + 2);
      e.symbol = u16(at + 4);
      copyName(e.expansion, at + 6);
    }
    for (at += kRuleRecordSize;; at += kTableRecordSize) {
      unsigned short nonTerminal = u16(at);
      if (nonTerminal == 0) break;
      cells.push_back({nonTerminal, u16(at + 2), u16(at + 4)});
    }
    benchmark::DoNotOptimize(symbols.data());
    benchmark::DoNotOptimize(elements.data());
    benchmark::DoNotOptimize(cells.data());
    benchmark::ClobberMemory();
    timed += lap(state, start);
  }
  setRates(state, timed);
}
BENCHMARK(BM_FloorNoAllocation)->UseManualTime()->Unit(benchmark::kMillisecond);

// --- Floor: one malloc per object ---

// The objects of a loaded grammar, each its own malloc, chained as the
// loaded grammar is (a non-terminal's rules, a rule's elements, a table's
// entries) but without list blocks.
struct MallocElement {
  MallocElement* next;
  unsigned short symbol;
  char* expansion;
};
struct MallocRule {
  MallocRule* next;
  MallocElement* first;
  MallocElement* last;
  unsigned short number;
};
struct MallocEntry {
  MallocEntry* next;
  unsigned short terminal;
  unsigned short rule;
};
struct MallocSymbol {
  unsigned short number;
  bool keyword;
  char name[41];
  MallocRule* rules;
  MallocRule* lastRule;
  MallocEntry* entries;
};

// One allocation per object from the C library's malloc; every object is
// freed after the iteration, off the clock.
class MallocObjects {
 public:
  explicit MallocObjects(std::size_t expected) { made.reserve(expected); }
  void* allocate(std::size_t size) {
    void* object = std::malloc(size);
    made.push_back(object);
    return object;
  }
  void releaseAll() {
    for (void* object : made) std::free(object);
    made.clear();
  }

 private:
  std::vector<void*> made;
};

// The same from a mimalloc heap (mi_heap_malloc), destroyed whole after
// the iteration, off the clock. mimalloc is opened with dlopen and
// RTLD_LOCAL: its symbols never take the place of the process's malloc.
class MimallocObjects {
 public:
  struct Api {
    void* (*heapNew)() = nullptr;
    void* (*heapMalloc)(void* heap, std::size_t size) = nullptr;
    void (*heapDestroy)(void* heap) = nullptr;
  };
  // The library's entry points, or null members when it isn't installed.
  static const Api& api() {
    static const Api loaded = [] {
      Api a;
      void* library = dlopen("libmimalloc.so.2", RTLD_NOW | RTLD_LOCAL);
      if (library == nullptr) return a;
      a.heapNew = reinterpret_cast<void* (*)()>(dlsym(library, "mi_heap_new"));
      a.heapMalloc =
          reinterpret_cast<void* (*)(void*, std::size_t)>(dlsym(library, "mi_heap_malloc"));
      a.heapDestroy = reinterpret_cast<void (*)(void*)>(dlsym(library, "mi_heap_destroy"));
      if (!a.heapNew || !a.heapMalloc || !a.heapDestroy) a = Api{};
      return a;
    }();
    return loaded;
  }

  explicit MimallocObjects(std::size_t) : heap(api().heapNew()) {}
  void* allocate(std::size_t size) { return api().heapMalloc(heap, size); }
  void releaseAll() {
    api().heapDestroy(heap);
    heap = api().heapNew();
  }
  ~MimallocObjects() { api().heapDestroy(heap); }

 private:
  void* heap;
};

template <class T, class Objects>
T* allocate(Objects& objects) {
  return static_cast<T*>(objects.allocate(sizeof(T)));
}

template <class Objects>
void floorPerObject(benchmark::State& state, const std::vector<unsigned char>& bytes,
                    std::size_t records) {
  std::vector<MallocSymbol*> symbols(kSymbolSlots, nullptr);
  Objects made(records * 2);
  double timed = 0;
  for (auto _ : state) {
    Clock::time_point start = Clock::now();
    const unsigned char* at = bytes.data();
    for (;; at += kSymbolRecordSize) {
      unsigned short number = u16(at);
      if (number == 0) break;
      MallocSymbol* s = allocate<MallocSymbol>(made);
      s->number = number;
      copyName(s->name, at + 2);
      s->keyword = at[43] != 0;
      s->rules = s->lastRule = nullptr;
      s->entries = nullptr;
      symbols[number] = s;
    }
    for (at += kSymbolRecordSize;; at += kRuleRecordSize) {
      unsigned short nonTerminal = u16(at);
      if (nonTerminal == 0) break;
      MallocSymbol* owner = symbols[nonTerminal];
      unsigned short number = u16(at + 2);
      MallocRule* rule = owner->lastRule;
      if (rule == nullptr || rule->number != number) {
        rule = allocate<MallocRule>(made);
        rule->next = nullptr;
        rule->first = rule->last = nullptr;
        rule->number = number;
        (owner->lastRule == nullptr ? owner->rules : owner->lastRule->next) = rule;
        owner->lastRule = rule;
      }
      MallocElement* e = allocate<MallocElement>(made);
      e->next = nullptr;
      e->symbol = u16(at + 4);
      e->expansion = nullptr;
      const char* name = reinterpret_cast<const char*>(at + 6);
      std::size_t length = strnlen(name, 40);
      if (length != 0) {
        e->expansion = static_cast<char*>(made.allocate(length + 1));
        std::memcpy(e->expansion, name, length);
        e->expansion[length] = '\0';
      }
      (rule->last == nullptr ? rule->first : rule->last->next) = e;
      rule->last = e;
    }
    for (at += kRuleRecordSize;; at += kTableRecordSize) {
      unsigned short nonTerminal = u16(at);
      if (nonTerminal == 0) break;
      MallocEntry* entry = allocate<MallocEntry>(made);
      entry->terminal = u16(at + 2);
      entry->rule = u16(at + 4);
      MallocSymbol* owner = symbols[nonTerminal];
      entry->next = owner->entries;
      owner->entries = entry;
    }
    benchmark::ClobberMemory();
    timed += lap(state, start);
    made.releaseAll();
    std::fill(symbols.begin(), symbols.end(), nullptr);
  }
  setRates(state, timed, bytes.size(), records);
}

void BM_FloorMallocPerObject(benchmark::State& state) {
  floorPerObject<MallocObjects>(state, image(), counts().total());
}
BENCHMARK(BM_FloorMallocPerObject)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_FloorMimallocPerObject(benchmark::State& state) {
  if (MimallocObjects::api().heapNew == nullptr) {
    state.SkipWithError("mimalloc (libmimalloc.so.2) is not installed");
    return;
  }
  floorPerObject<MimallocObjects>(state, image(), counts().total());
}
BENCHMARK(BM_FloorMimallocPerObject)->UseManualTime()->Unit(benchmark::kMillisecond);

// --- A grammar of wide tables ---

// The synthetic grammar with 500,000 cells, about 312 a non-terminal: the
// width of the tables that compiled grammars of large languages have.
const std::vector<unsigned char>& wideImage() {
  static const std::vector<unsigned char> bytes =
      bench::writeGrammarImage(bench::makeGrammarPlan(20240531, bench::kWideTableCells));
  return bytes;
}

std::size_t wideRecords() {
  static const std::size_t records = bench::countRecords(wideImage()).total();
  return records;
}

void BM_ReadGrammarWide(benchmark::State& state) {
  runLoad(state, wideImage(), wideRecords(),
          [](const std::vector<unsigned char>& bytes, Symbol** symbols, KeywordTable* kw) {
            return readGrammar(bytes.data(), symbols, kw);
          });
}
BENCHMARK(BM_ReadGrammarWide)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_ReadGrammarWideChecked(benchmark::State& state) {
  runLoad(state, wideImage(), wideRecords(),
          [](const std::vector<unsigned char>& bytes, Symbol** symbols, KeywordTable* kw) {
            return readGrammar(bytes.data(), bytes.size(), symbols, kw);
          });
}
BENCHMARK(BM_ReadGrammarWideChecked)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_CheckedAgainstTrustingWide(benchmark::State& state) {
  checkedAgainstTrusting(state, wideImage(), wideRecords());
}
BENCHMARK(BM_CheckedAgainstTrustingWide)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_FloorMimallocPerObjectWide(benchmark::State& state) {
  if (MimallocObjects::api().heapNew == nullptr) {
    state.SkipWithError("mimalloc (libmimalloc.so.2) is not installed");
    return;
  }
  floorPerObject<MimallocObjects>(state, wideImage(), wideRecords());
}
BENCHMARK(BM_FloorMimallocPerObjectWide)->UseManualTime()->Unit(benchmark::kMillisecond);

const bool registered =
    bench::addRatio({"load / no-allocation floor", "BM_ReadGrammar/manual_time",
                     "BM_FloorNoAllocation/manual_time", 0, 0}) &&
    bench::addRatio({"load / mimalloc one-allocation-per-object floor",
                     "BM_ReadGrammar/manual_time", "BM_FloorMimallocPerObject/manual_time", 1.5,
                     0}) &&
    bench::addRatio({"load / malloc one-allocation-per-object floor", "BM_ReadGrammar/manual_time",
                     "BM_FloorMallocPerObject/manual_time", 0, 0}) &&
    bench::addRatio({"checked load / load, in the same iterations",
                     "BM_CheckedAgainstTrusting/manual_time", "the trusting load", 1.1, 0,
                     "checked_over_trusting"}) &&
    bench::addRatio({"checked load / load, run one after the other",
                     "BM_ReadGrammarChecked/manual_time", "BM_ReadGrammar/manual_time", 0, 0}) &&
    bench::addRatio({"wide tables: load / mimalloc one-allocation-per-object floor",
                     "BM_ReadGrammarWide/manual_time", "BM_FloorMimallocPerObjectWide/manual_time",
                     1.5, 0}) &&
    bench::addRatio({"wide tables: checked load / load, in the same iterations",
                     "BM_CheckedAgainstTrustingWide/manual_time", "the trusting load", 1.1, 0,
                     "checked_over_trusting"}) &&
    bench::addRatio({"wide tables: checked load / load, run one after the other",
                     "BM_ReadGrammarWideChecked/manual_time", "BM_ReadGrammarWide/manual_time", 0,
                     0}) &&
    bench::addRatio({"load without the table section / whole load",
                     "BM_ReadGrammarWithoutTables/manual_time", "BM_ReadGrammar/manual_time", 0,
                     0}) &&
    bench::addRatio({"first load of a process / reload",
                     "BM_ReadGrammarFresh/iterations:20/manual_time", "BM_ReadGrammar/manual_time",
                     0, 0});

}  // namespace
