// The private heap's backing, measured on the allocation mix of a grammar
// load. Each candidate replays the same traces of allocations and frees:
//
//   glibc        malloc and free directly;
//   header_list  one malloc per block with a header linking it into the
//                heap's list (the first backing of the heap);
//   kerna        the heap as built: size classes in the pages of 64 KiB
//                chunks, large blocks in regions of their own;
//   mimalloc     mimalloc's heap API (mi_heap_new, mi_heap_malloc, mi_free).
//
// The mimalloc candidate lives in a binary of its own, heap_bench_mimalloc:
// linking mimalloc replaces the process's malloc, which would turn the glibc
// and header_list figures into mimalloc ones.
//
// Traces (x86_64 object sizes):
//   load   a grammar load of about the size of a large language: symbols of
//          48 and 56 bytes, rules of 56, elements of 24 or 32, copies of
//          expansion names of 5 to 41 bytes, list blocks of 64 and 112,
//          parse-table pairs of 24, keyword item arrays that grow through
//          6, 9, 13, 19... items (each growth frees the old array), then
//          every object freed in the order the parser deletes them;
//   churn  a live set of 4096 objects of the same size mix in which random
//          objects are freed and replaced.
// The time counter `pair` is the time per allocation and its free (`alloc`
// the time per allocation where one release of everything ends the run);
// with repetitions, the `min` statistic is the steadiest on a busy machine.
// Before the runs the program measures, for each candidate in a fresh child
// process, the memory per live object at the load's peak: `in use` counts
// the blocks handed out with their per-block overhead, as the allocator
// reports them; `resident` is the growth of the process's resident memory,
// the same yardstick for every candidate.
#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <malloc.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <random>
#include <string>
#include <vector>

#include "kerna.h"

#if HEAP_BENCH_MIMALLOC
#include <mimalloc.h>
#endif

namespace {

// ---------------------------------------------------------------- traces

constexpr std::uint32_t kFree = 0xFFFFFFFF;

// One step of a trace: allocate `size` bytes as object `object`, or, with
// size kFree, free object `object`. Objects are numbered in allocation
// order.
struct Step {
  std::uint32_t object;
  std::uint32_t size;
};

struct Trace {
  std::vector<Step> steps;
  std::size_t allocations = 0;
  std::size_t peakStep = 0;  // steps before the frees of the end begin
  std::size_t peakLive = 0;
  std::size_t peakRequested = 0;
};

class TraceBuilder {
 public:
  explicit TraceBuilder(unsigned seed) : random(seed) {}

  std::uint32_t alloc(std::uint32_t size) {
    std::uint32_t object = static_cast<std::uint32_t>(trace.allocations++);
    trace.steps.push_back({object, size});
    sizes.push_back(size);
    live += 1;
    requested += size;
    return object;
  }

  void free(std::uint32_t object) {
    trace.steps.push_back({object, kFree});
    live -= 1;
    requested -= sizes[object];
  }

  void markPeak() {
    trace.peakStep = trace.steps.size();
    trace.peakLive = live;
    trace.peakRequested = requested;
  }

  unsigned pick(unsigned low, unsigned high) {
    return std::uniform_int_distribution<unsigned>(low, high)(random);
  }
  bool chance(double p) { return std::bernoulli_distribution(p)(random); }

  Trace take() { return std::move(trace); }

 private:
  Trace trace;
  std::vector<std::uint32_t> sizes;
  std::size_t live = 0;
  std::size_t requested = 0;
  std::mt19937 random;
};

// Objects of one list: the list's blocks come one per `perBlock` elements.
struct ListTrace {
  std::vector<std::uint32_t> elements;
  std::vector<std::uint32_t> blocks;

  void add(TraceBuilder& builder, std::uint32_t element, unsigned perBlock,
           std::uint32_t blockSize) {
    if (elements.size() % perBlock == 0) blocks.push_back(builder.alloc(blockSize));
    elements.push_back(element);
  }
  void freeBlocks(TraceBuilder& builder) const {
    for (std::uint32_t block : blocks) builder.free(block);
  }
};

struct RuleTrace {
  std::uint32_t rule;
  ListTrace elements;  // each element followed by its name copy, if any
  std::vector<std::uint32_t> names;
};

struct NonTerminalTrace {
  std::uint32_t symbol;
  std::vector<RuleTrace> rules;
  ListTrace ruleList;
  ListTrace table;
  std::vector<std::uint32_t> ambiguous;  // rule objects with their list blocks
};

constexpr unsigned kTerminals = 399;
constexpr unsigned kNonTerminals = 1600;
constexpr unsigned kBuckets = 31;

// Keyword item arrays: 6 items at first, then half as many again.
void addKeyword(TraceBuilder& builder, std::vector<unsigned>& counts,
                std::vector<std::uint32_t>& arrays, std::vector<unsigned>& capacities,
                unsigned bucket) {
  if (counts[bucket] == capacities[bucket]) {
    unsigned wider = capacities[bucket] == 0 ? 6 : capacities[bucket] + capacities[bucket] / 2;
    std::uint32_t array = builder.alloc(wider * 8);
    if (capacities[bucket] != 0) builder.free(arrays[bucket]);
    arrays[bucket] = array;
    capacities[bucket] = wider;
  }
  ++counts[bucket];
}

Trace makeLoadTrace() {
  TraceBuilder builder(20240531);
  // The keyword table: its object, then item arrays per bucket.
  std::uint32_t table = builder.alloc(8 + kBuckets * 8);
  std::vector<unsigned> counts(kBuckets), capacities(kBuckets);
  std::vector<std::uint32_t> arrays(kBuckets);

  std::vector<std::uint32_t> terminals;
  for (unsigned n = 1; n <= kTerminals; ++n) {
    terminals.push_back(builder.alloc(48));
    if (builder.chance(0.25)) addKeyword(builder, counts, arrays, capacities, builder.pick(0, 30));
  }
  std::vector<NonTerminalTrace> nonTerminals(kNonTerminals);
  for (NonTerminalTrace& nt : nonTerminals) nt.symbol = builder.alloc(56);

  // Rule section: about 38,000 elements in about 10,800 rules, 40% named.
  for (NonTerminalTrace& nt : nonTerminals) {
    unsigned rules = builder.pick(1, 12);
    for (unsigned r = 0; r < rules; ++r) {
      RuleTrace rule;
      rule.rule = builder.alloc(56);
      nt.ruleList.add(builder, rule.rule, 5, 64);
      unsigned elements = builder.pick(1, 6);
      for (unsigned e = 0; e < elements; ++e) {
        bool named = builder.chance(0.4);
        std::uint32_t element = builder.alloc(named ? 32 : 24);
        if (named)
          rule.names.push_back(builder.alloc(builder.pick(5, builder.chance(0.8) ? 20 : 41)));
        rule.elements.add(builder, element, 5, 64);
      }
      nt.rules.push_back(std::move(rule));
    }
  }

  // Table section: about 100,000 cells, 4% of them turning an entry into
  // an ambiguous rule with a list of its alternatives.
  for (NonTerminalTrace& nt : nonTerminals) {
    unsigned cells = builder.pick(30, 95);
    for (unsigned c = 0; c < cells; ++c) {
      if (builder.chance(0.04)) {
        nt.ambiguous.push_back(builder.alloc(56));
        nt.ambiguous.push_back(builder.alloc(64));
      } else {
        nt.table.add(builder, builder.alloc(24), 10, 112);
      }
    }
  }
  builder.markPeak();

  // The parser deletes every symbol; a non-terminal deletes its rules
  // (each its elements and their names), its table entries and lists.
  for (const NonTerminalTrace& nt : nonTerminals) {
    for (const RuleTrace& rule : nt.rules) {
      for (std::uint32_t element : rule.elements.elements) builder.free(element);
      for (std::uint32_t name : rule.names) builder.free(name);
      rule.elements.freeBlocks(builder);
      builder.free(rule.rule);
    }
    nt.ruleList.freeBlocks(builder);
    for (std::uint32_t entry : nt.table.elements) builder.free(entry);
    for (std::uint32_t object : nt.ambiguous) builder.free(object);
    nt.table.freeBlocks(builder);
    builder.free(nt.symbol);
  }
  for (std::uint32_t terminal : terminals) builder.free(terminal);
  for (unsigned bucket = 0; bucket < kBuckets; ++bucket) {
    if (capacities[bucket] != 0) builder.free(arrays[bucket]);
  }
  builder.free(table);
  return builder.take();
}

Trace makeChurnTrace(const std::vector<std::uint32_t>& sizeMix) {
  constexpr unsigned kLive = 4096;
  constexpr unsigned kReplacements = 65536;
  TraceBuilder builder(7);
  auto anySize = [&] {
    return sizeMix[builder.pick(0, static_cast<unsigned>(sizeMix.size() - 1))];
  };
  std::vector<std::uint32_t> live;
  for (unsigned i = 0; i < kLive; ++i) live.push_back(builder.alloc(anySize()));
  for (unsigned i = 0; i < kReplacements; ++i) {
    std::uint32_t& slot = live[builder.pick(0, kLive - 1)];
    builder.free(slot);
    slot = builder.alloc(anySize());
  }
  builder.markPeak();
  for (std::uint32_t object : live) builder.free(object);
  return builder.take();
}

struct Traces {
  Trace load;
  Trace churn;
};

const Traces& traces() {
  static const Traces all = [] {
    Traces made;
    made.load = makeLoadTrace();
    std::vector<std::uint32_t> mix;
    for (const Step& step : made.load.steps) {
      if (step.size != kFree) mix.push_back(step.size);
    }
    made.churn = makeChurnTrace(mix);
    return made;
  }();
  return all;
}

// ------------------------------------------------------------ candidates

struct Memory {
  double inUse = 0;
  double resident = 0;
};

double residentBytes() {
  long pages = 0;
  long resident = 0;
  std::FILE* statm = std::fopen("/proc/self/statm", "r");
  if (statm == nullptr) return 0;
  if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2) resident = 0;
  std::fclose(statm);
  return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE));
}

#if !HEAP_BENCH_MIMALLOC

Memory readMallinfo() {
  struct mallinfo2 info = mallinfo2();
  return {static_cast<double>(info.uordblks + info.hblkhd), 0};
}

struct GlibcCandidate {
  static constexpr const char* kName = "glibc";
  static constexpr bool kDestroysAll = false;
  void* allocate(std::uint32_t size) { return std::malloc(size); }
  void release(void* memory) { std::free(memory); }
  Memory memory() const { return readMallinfo(); }
};

// The first backing of the heap, kept here for comparison: one malloc per
// block, with a header in a circular list of live blocks.
class HeaderListCandidate {
 public:
  static constexpr const char* kName = "header_list";
  static constexpr bool kDestroysAll = true;

  HeaderListCandidate() { sentinel.previous = sentinel.next = &sentinel; }
  ~HeaderListCandidate() { destroyAll(); }

  void* allocate(std::uint32_t size) {
    Header* block = static_cast<Header*>(std::malloc(sizeof(Header) + size));
    if (block == nullptr) return nullptr;
    block->next = sentinel.next;
    block->previous = &sentinel;
    sentinel.next->previous = block;
    sentinel.next = block;
    return block + 1;
  }
  void release(void* memory) {
    if (memory == nullptr) return;
    Header* block = static_cast<Header*>(memory) - 1;
    block->previous->next = block->next;
    block->next->previous = block->previous;
    std::free(block);
  }
  void destroyAll() {
    for (Header* block = sentinel.next; block != &sentinel;) {
      Header* next = block->next;
      std::free(block);
      block = next;
    }
    sentinel.previous = sentinel.next = &sentinel;
  }
  Memory memory() const { return readMallinfo(); }

 private:
  struct alignas(16) Header {
    Header* previous;
    Header* next;
  };
  Header sentinel;
};

class KernaCandidate {
 public:
  static constexpr const char* kName = "kerna";
  static constexpr bool kDestroysAll = true;

  KernaCandidate() : heap(kerCreateHeap(0, 0x3FFFF, "grm", 0)) {}
  ~KernaCandidate() { kerDestroyHeap(heap); }

  void* allocate(std::uint32_t size) { return heap->alloc(size, false); }
  void release(void* memory) { heap->free(memory); }
  void destroyAll() {
    kerDestroyHeap(heap);
    heap = kerCreateHeap(0, 0x3FFFF, "grm", 0);
  }
  Memory memory() const {
    KerHeapInfo info;
    kerGetHeapInfo(heap, &info);
    return {static_cast<double>(info.blockBytes), 0};
  }

 private:
  XHeap* heap;
};

#else

class MimallocCandidate {
 public:
  static constexpr const char* kName = "mimalloc";
  static constexpr bool kDestroysAll = true;

  MimallocCandidate() : heap(mi_heap_new()) {}
  ~MimallocCandidate() { mi_heap_destroy(heap); }

  void* allocate(std::uint32_t size) { return mi_heap_malloc(heap, size); }
  void release(void* memory) { mi_free(memory); }
  void destroyAll() {
    mi_heap_destroy(heap);
    heap = mi_heap_new();
  }
  Memory memory() const {
    Memory sum;
    mi_heap_visit_blocks(heap, false, &addArea, &sum);
    return sum;
  }

 private:
  static bool addArea(const mi_heap_t*, const mi_heap_area_t* area, void* block, size_t,
                      void* argument) {
    if (block != nullptr) return true;
    Memory* sum = static_cast<Memory*>(argument);
    sum->inUse += static_cast<double>(area->used * area->full_block_size);
    return true;
  }
  mi_heap_t* heap;
};

#endif

// -------------------------------------------------------------- replays

// Replays steps [from, to) of `trace`. Each new object has its first byte
// written, as a constructor would.
template <class Candidate>
void replay(Candidate& candidate, const Trace& trace, void** objects, std::size_t from,
            std::size_t to) {
  const Step* steps = trace.steps.data();
  for (std::size_t i = from; i < to; ++i) {
    const Step step = steps[i];
    if (step.size == kFree) {
      candidate.release(objects[step.object]);
    } else {
      void* memory = candidate.allocate(step.size);
      objects[step.object] = memory;
      *static_cast<volatile char*>(memory) = 1;
    }
  }
}

// The time per allocation of `trace`, reported as `name`.
void countPerAllocation(benchmark::State& state, const char* name, const Trace& trace) {
  state.counters[name] = benchmark::Counter(
      static_cast<double>(trace.allocations),
      benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// The whole of one trace of `traces()`, its allocations and frees.
template <class Candidate, Trace Traces::*kTrace>
void BM_Replay(benchmark::State& state) {
  const Trace& trace = traces().*kTrace;
  std::vector<void*> objects(trace.allocations);
  Candidate candidate;
  for (auto _ : state) {
    replay(candidate, trace, objects.data(), 0, trace.steps.size());
    benchmark::ClobberMemory();
  }
  countPerAllocation(state, "pair", trace);
}

// The load's allocations, then one release of everything the candidate
// holds, as a program that ends with its grammar would do.
template <class Candidate>
void BM_LoadThenDestroy(benchmark::State& state) {
  const Trace& trace = traces().load;
  std::vector<void*> objects(trace.allocations);
  Candidate candidate;
  for (auto _ : state) {
    replay(candidate, trace, objects.data(), 0, trace.peakStep);
    candidate.destroyAll();
    benchmark::ClobberMemory();
  }
  countPerAllocation(state, "alloc", trace);
}

double minimumOf(const std::vector<double>& values) {
  return values.empty() ? 0 : *std::min_element(values.begin(), values.end());
}

void registerRun(const std::string& name, void (*run)(benchmark::State&)) {
  benchmark::RegisterBenchmark(name.c_str(), run)
      ->Unit(benchmark::kMicrosecond)
      ->ComputeStatistics("min", minimumOf);
}

template <class Candidate>
void registerCandidate() {
  std::string name = Candidate::kName;
  registerRun("load/" + name, BM_Replay<Candidate, &Traces::load>);
  if constexpr (Candidate::kDestroysAll) {
    registerRun("load_then_destroy/" + name, BM_LoadThenDestroy<Candidate>);
  }
  registerRun("churn/" + name, BM_Replay<Candidate, &Traces::churn>);
}

// --------------------------------------------------------------- memory

// Memory per live object at the load's peak, measured in a child process
// so that no earlier run has left freed memory in the allocator.
template <class Candidate>
bool measureMemory(Memory* perObject) {
  int channel[2];
  if (pipe(channel) != 0) return false;
  pid_t child = fork();
  if (child < 0) return false;
  if (child == 0) {
    close(channel[0]);
    const Trace& trace = traces().load;
    std::vector<void*> objects(trace.allocations);
    Candidate* candidate = new Candidate;
    // Pages that the parent's allocator holds free go back to the system,
    // so that their reuse shows as growth.
    malloc_trim(0);
#if HEAP_BENCH_MIMALLOC
    mi_collect(true);
#endif
    Memory before = candidate->memory();
    before.resident = residentBytes();
    replay(*candidate, trace, objects.data(), 0, trace.peakStep);
    Memory after = candidate->memory();
    after.resident = residentBytes();
    Memory result{(after.inUse - before.inUse) / trace.peakLive,
                  (after.resident - before.resident) / trace.peakLive};
    ssize_t written = write(channel[1], &result, sizeof result);
    _exit(written == sizeof result ? 0 : 1);
  }
  close(channel[1]);
  ssize_t got = read(channel[0], perObject, sizeof *perObject);
  close(channel[0]);
  int status = 0;
  waitpid(child, &status, 0);
  return got == sizeof *perObject && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

template <class Candidate>
void reportMemory() {
  Memory perObject;
  char text[128];
  if (measureMemory<Candidate>(&perObject)) {
    std::snprintf(text, sizeof text, "in use %.1f B, resident %.1f B per live object",
                  perObject.inUse, perObject.resident);
  } else {
    std::snprintf(text, sizeof text, "not measured");
  }
  benchmark::AddCustomContext(std::string("memory ") + Candidate::kName, text);
}

template <class Candidate>
void addCandidate() {
  registerCandidate<Candidate>();
  reportMemory<Candidate>();
}

// Which library answers malloc in this process.
std::string mallocOwner() {
  Dl_info info;
  void* address = reinterpret_cast<void*>(&malloc);
  if (dladdr(address, &info) == 0 || info.dli_fname == nullptr) return "unknown";
  return info.dli_fname;
}

}  // namespace

int main(int argc, char** argv) {
#if HEAP_BENCH_MIMALLOC
  // Until the memory is measured, mimalloc gives freed memory back to the
  // system at once, as glibc's malloc_trim does in the child: otherwise the
  // child would reuse pages that the traces' building left resident.
  const long decommitDelay = mi_option_get(mi_option_decommit_delay);
  mi_option_set(mi_option_decommit_delay, 0);
#endif
  const Trace& load = traces().load;
  char text[160];
  std::snprintf(
      text, sizeof text, "%zu allocations, %zu live at the peak, %.1f B requested per live object",
      load.allocations, load.peakLive, static_cast<double>(load.peakRequested) / load.peakLive);
  benchmark::AddCustomContext("load trace", text);
  benchmark::AddCustomContext("malloc from", mallocOwner());
#if HEAP_BENCH_MIMALLOC
  addCandidate<MimallocCandidate>();
  mi_option_set(mi_option_decommit_delay, decommitDelay);
#else
  addCandidate<GlibcCandidate>();
  addCandidate<HeaderListCandidate>();
  addCandidate<KernaCandidate>();
#endif
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
