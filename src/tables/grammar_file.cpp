// The compiled grammar file: writeRules saves the builder's symbol table as
// three sections of records, readGrammar rebuilds a grammar from such an
// image in a caller's symbol array and keyword table.
#include "synlib/grammar_file.h"

#include <cstddef>
#include <cstdio>
#include <cstring>

#include "grammar/keyword_buckets.h"
#include "grammar/rule_load.h"
#include "grammar/table_load.h"
#include "platform/file.h"
#include "synlib/keywords.h"
#include "synlib/parse_table.h"
#include "synlib/rule.h"
#include "synlib/symbol.h"
#include "tables/frame.h"
#include "tables/grammar_image.h"
#include "tables/heap.h"

namespace {

std::size_t writeStream(const void* data, std::size_t size, std::FILE* file) {
  return std::fwrite(data, 1, size, file);
}

int closeStream(std::FILE* file) {
  int flushed = std::fflush(file);
  int closed = std::fclose(file);
  return flushed == 0 && closed == 0 ? 0 : 1;
}

}  // namespace

const FileMethods kSystemFileMethods = {createTempFile, writeStream, closeStream, replaceFile,
                                        removeFile};
FileMethods fileMethods = {createTempFile, writeStream, closeStream, replaceFile, removeFile};

// --- Writing ---

namespace {

constexpr std::size_t kWriteBufferSize = 64 * 1024;

bool isFilled(Symbol* const* symbols, unsigned number) {
  return number < static_cast<unsigned>(kSymbolSlots) && symbols[number] != nullptr;
}

// The non-terminal in slot `number`, or null.
const NonTerminalSymbol* nonTerminalAt(Symbol* const* symbols, int number) {
  const Symbol* symbol = symbols[number];
  if (symbol == nullptr || symbol->isTerminal()) return nullptr;
  return static_cast<const NonTerminalSymbol*>(symbol);
}

// The records gather in a buffer of kWriteBufferSize bytes, which goes to
// the file in one write whenever the next record doesn't fit, and at the
// end: a few dozen writes for a grammar of a million cells, not one each.
class RecordWriter {
 public:
  RecordWriter(std::FILE* file, Symbol* const* symbols, unsigned char* buffer)
      : file(file), symbols(symbols), buffer(buffer) {}

  bool writeAll() { return writeSymbols() && writeRules() && writeTables() && flush(); }

 private:
  bool put(const unsigned char* record, std::size_t size) {
    if (filled + size > kWriteBufferSize && !flush()) return false;
    std::memcpy(buffer + filled, record, size);
    filled += size;
    return true;
  }

  bool flush() {
    std::size_t size = filled;
    filled = 0;
    return size == 0 || fileMethods.write(buffer, size, file) == size;
  }

  // One record per filled slot, in ascending number, then the terminator.
  bool writeSymbols() {
    unsigned char record[kSymbolRecordSize];
    for (int number = 1; number < kSymbolSlots; ++number) {
      const Symbol* symbol = symbols[number];
      if (symbol == nullptr) continue;
      std::memset(record, 0, sizeof record);
      putU16(record + kSymbolNumberAt, symbol->getNumber());
      putField(record + kSymbolNameAt, symbol->getName());
      record[kSymbolKeywordAt] = symbol->isKeyword() ? 1 : 0;
      if (!put(record, sizeof record)) return false;
    }
    std::memset(record, 0, sizeof record);
    return put(record, sizeof record);
  }

  // One record per element of every rule: rules in order of position,
  // elements in order, the rule number written being the position. Elements
  // whose symbol isn't in the table are left out. The lists are walked
  // once, without their cursors, and yield what a walk by rule and element
  // position would: it ends a rule at a missing element, a non-terminal at
  // a missing rule or past the last 16-bit rule position.
  bool writeRules() {
    unsigned char record[kRuleRecordSize];
    for (int number = kFirstNonTerminal; number < kSymbolSlots; ++number) {
      const NonTerminalSymbol* owner = nonTerminalAt(symbols, number);
      if (owner == nullptr) continue;
      unsigned short position = 0;
      bool written = true;
      owner->getRules()->forEach([&](const ProdRule* rule) {
        if (rule == nullptr || ++position == 0) return false;
        rule->getRHS()->forEach([&](const PruleRHSymbol* element) {
          if (element == nullptr) return false;
          const Symbol* symbol = element->getSymbol();
          unsigned short elementNumber = symbol == nullptr ? 0 : symbol->getNumber();
          if (!isFilled(symbols, elementNumber)) return true;
          char expansion[kNameField];
          element->getExpansion(expansion);  // at most 40 characters, terminated
          std::memset(record, 0, sizeof record);
          putU16(record + kRuleNonTerminalAt, static_cast<unsigned short>(number));
          putU16(record + kRuleNumberAt, position);
          putU16(record + kRuleElementAt, elementNumber);
          putField(record + kRuleExpansionAt, expansion);
          written = put(record, sizeof record);
          return written;
        });
        return written;
      });
      if (!written) return false;
    }
    std::memset(record, 0, sizeof record);
    return put(record, sizeof record);
  }

  // One record per parse-table entry whose lookahead is in the table, in
  // table order, with the number stored in the entry's rule (0 for an
  // ambiguous one). An entry whose lookahead is 0 ends its table, as the
  // walk by position does. One pass, without the cursor.
  bool writeTables() {
    unsigned char record[kTableRecordSize];
    for (int number = kFirstNonTerminal; number < kSymbolSlots; ++number) {
      const NonTerminalSymbol* owner = nonTerminalAt(symbols, number);
      if (owner == nullptr) continue;
      bool written = true;
      owner->getMtabs()->forEach([&](const MtabPair* entry) {
        if (entry == nullptr || entry->terminal == 0) return false;
        if (!isFilled(symbols, entry->terminal)) return true;
        std::memset(record, 0, sizeof record);
        putU16(record + kTableNonTerminalAt, static_cast<unsigned short>(number));
        putU16(record + kTableTerminalAt, entry->terminal);
        putU16(record + kTableRuleAt, entry->rule->getNumber());
        written = put(record, sizeof record);
        return written;
      });
      if (!written) return false;
    }
    std::memset(record, 0, sizeof record);
    return put(record, sizeof record);
  }

  std::FILE* file;
  Symbol* const* symbols;
  unsigned char* buffer;  // kWriteBufferSize bytes
  std::size_t filled = 0;
};

// Longest path that writeRules accepts; the private heap counts sizes in
// 32 bits.
constexpr std::size_t kPathMax = 1u << 20;

}  // namespace

int writeRules(const char* path) {
  Symbol** symbols = builderSymbols();
  if (symbols == nullptr || path == nullptr || path[0] == '\0') return 1;
  std::size_t tempSize = std::strlen(path) + kTempSuffixSize;
  if (tempSize > kPathMax) return 1;
  // One block: the write buffer, then the temporary file's name.
  auto* block = static_cast<unsigned char*>(
      gramAlloc(static_cast<unsigned int>(kWriteBufferSize + tempSize)));
  if (block == nullptr) return 1;
  char* tempPath = reinterpret_cast<char*>(block + kWriteBufferSize);

  // The grammar goes to a fresh file beside `path`, which replaces `path`
  // only once it is complete: a failure leaves whatever stood there.
  bool done = false;
  std::FILE* file = fileMethods.createTemp(path, tempPath, tempSize);
  if (file != nullptr) {
    bool written = RecordWriter(file, symbols, block).writeAll();
    bool closed = fileMethods.close(file) == 0;
    done = written && closed && fileMethods.replace(tempPath, path);
    if (!done) fileMethods.remove(tempPath);
  }
  gramFree(block);
  return done ? 0 : 1;
}

// --- Loading ---

namespace {

// The load cursor: the next record of the image under load. Set by each
// load at its start; it has no meaning between loads, which is why loads
// don't nest.
const unsigned char* loadCursor = nullptr;

const unsigned char* takeRecord(std::size_t size) {
  const unsigned char* record = loadCursor;
  loadCursor += size;
  return record;
}

// What the loader knows while it reads the table section, kept on the
// private heap for that section alone: the rules of every non-terminal
// that the load created, by position, and, for each lookahead, the entry
// that the current run of one non-terminal's records appended for it.
class TableScratch {
 public:
  // The entry of one lookahead, valid while `run` is the current run.
  struct Lookahead {
    std::size_t run;
    LoadedEntry entry;
  };

  TableScratch() = default;
  ~TableScratch() { gramFree(memory); }
  TableScratch(const TableScratch&) = delete;  // owns its memory
  TableScratch& operator=(const TableScratch&) = delete;

  // Indexes the rules of the non-terminals in `symbols` that `created`
  // marks; false when the private heap can't supply the room.
  bool make(Symbol* const* symbols, const bool* created) {
    std::size_t ruleCount = 0;
    for (int number = kFirstNonTerminal; number < kSymbolSlots; ++number) {
      if (created[number]) ruleCount += nonTerminalAt(symbols, number)->getRules()->getCount();
    }
    std::size_t lookaheadBytes = sizeof(Lookahead) * kSymbolSlots;
    std::size_t startBytes = sizeof(std::size_t) * (kSymbolSlots + 1);
    if (ruleCount > kMaxScratch / sizeof(ProdRule*)) return false;
    std::size_t size = lookaheadBytes + startBytes + ruleCount * sizeof(ProdRule*);
    if (size > kMaxScratch) return false;
    memory = gramAlloc(static_cast<unsigned int>(size));
    if (memory == nullptr) return false;
    lookaheads = static_cast<Lookahead*>(memory);
    firstRule = reinterpret_cast<std::size_t*>(static_cast<char*>(memory) + lookaheadBytes);
    rules = reinterpret_cast<ProdRule**>(static_cast<char*>(memory) + lookaheadBytes + startBytes);
    for (int terminal = 0; terminal < kSymbolSlots; ++terminal) lookaheads[terminal].run = 0;
    std::size_t next = 0;
    for (int number = 0; number < kSymbolSlots; ++number) {
      firstRule[number] = next;
      if (number < kFirstNonTerminal || !created[number]) continue;
      nonTerminalAt(symbols, number)->getRules()->forEach([&](ProdRule* rule) {
        rules[next++] = rule;
        return true;
      });
    }
    firstRule[kSymbolSlots] = next;
    return true;
  }

  // The rules of a non-terminal: `count` of them from `first` on, the rule
  // at position p at first[p - 1].
  struct Rules {
    ProdRule* const* first;
    std::size_t count;
  };

  // The rules of non-terminal `number`, which the load created.
  Rules getRules(unsigned short number) const {
    return {rules + firstRule[number], firstRule[number + 1] - firstRule[number]};
  }

  Lookahead* lookaheads = nullptr;  // by lookahead number

 private:
  // The private heap counts sizes in 32 bits and answers nothing from 2 GiB.
  static constexpr std::size_t kMaxScratch = 0x7FFFFFFF;

  void* memory = nullptr;
  std::size_t* firstRule = nullptr;  // by non-terminal: where its rules begin in `rules`
  ProdRule** rules = nullptr;
};

// One load into a caller's array and keyword table. It creates symbols only
// in empty slots and touches no symbol that it did not create, so undoing
// it is deleting what it created and forgetting the keywords it filed.
class GrammarLoad {
 public:
  GrammarLoad(Symbol** symbols, KeywordTable* keywords)
      : symbols(symbols), keywords(keywords), keywordCounts(KeywordBuckets::getCounts(*keywords)) {}

  // One pass over the image from `image`, which must hold its three
  // terminators. false when the private heap gave out; the load is then
  // undone.
  bool run(const unsigned char* image) {
    loadCursor = image;
    bool loaded = loadSymbols() && loadRules() && loadTables();
    loadCursor = nullptr;
    if (!loaded) undo();
    return loaded;
  }

 private:
  bool isCreatedNonTerminal(unsigned number) const {
    return isNonTerminalNumber(number) && created[number];
  }

  bool loadSymbols() {
    for (;;) {
      const unsigned char* record = takeRecord(kSymbolRecordSize);
      unsigned short number = getU16(record + kSymbolNumberAt);
      if (number == 0) return true;
      if (number >= kSymbolSlots || symbols[number] != nullptr) continue;
      char name[kNameField];
      copyField(record + kSymbolNameAt, name);
      bool keyword = record[kSymbolKeywordAt] != 0;
      if (createSymbol(symbols, keywords, number, name, keyword) != 0) return false;
      created[number] = true;
    }
  }

  bool loadRules() {
    RuleBlocks blocks;
    for (;;) {
      const unsigned char* record = takeRecord(kRuleRecordSize);
      unsigned short nonTerminal = getU16(record + kRuleNonTerminalAt);
      if (nonTerminal == 0) return true;
      unsigned short rule = getU16(record + kRuleNumberAt);
      unsigned short element = getU16(record + kRuleElementAt);
      // Rule 0 names no position: no element could ever be found there.
      if (!isCreatedNonTerminal(nonTerminal) || element >= kSymbolSlots || !created[element] ||
          rule == 0) {
        continue;
      }
      // The element copies at most 40 characters of the field and reads no
      // byte past them, so the field serves as the name where it lies.
      const char* expansion = reinterpret_cast<const char*>(record + kRuleExpansionAt);
      auto* owner = static_cast<NonTerminalSymbol*>(symbols[nonTerminal]);
      if (loadPrule(*owner, symbols[element], rule, expansion, blocks) != 0) return false;
    }
  }

  // Every cell goes through loadMtab, or through an equivalent that leaves
  // out loadMtab's positional rule lookup and backward search where the
  // loader knows their outcome, with the same table and cursor at the end:
  // TableLoad's loadNewMtabs when the table holds no entry for the lookahead
  // yet (the search would fail), TableLoad::loadKnownMtab when the loader
  // knows where the lookahead's entry stands (the search would end there).
  // The loader knows it for the run of records of one non-terminal that
  // started with the non-terminal's first record: its table was empty then
  // (this load created it), and the scratch record holds every entry
  // appended since. A non-terminal whose records resume after another
  // one's goes through loadMtab alone. A record of no non-terminal that
  // this load created is skipped, and doesn't end the run it interrupts.
  bool loadTables() {
    TableScratch scratch;
    if (!scratch.make(symbols, created)) return false;
    TableLoad::Blocks blocks;
    bool met[kSymbolSlots] = {};  // non-terminals whose records have begun
    std::size_t run = 0;          // counts the runs of one non-terminal's records
    // The cursor stays in a register during the section; the load cursor
    // takes its place past the terminator at the end.
    const unsigned char* at = loadCursor;
    for (;;) {
      unsigned short nonTerminal = getU16(at + kTableNonTerminalAt);
      if (nonTerminal == 0) break;
      if (!isCreatedNonTerminal(nonTerminal)) {
        at += kTableRecordSize;
        continue;
      }
      ++run;
      if (met[nonTerminal]) {
        at = loadResumedRun(at, nonTerminal);
      } else {
        met[nonTerminal] = true;
        at = loadFirstRun(at, nonTerminal, run, scratch, blocks);
      }
      if (at == nullptr) return false;
    }
    loadCursor = at + kTableRecordSize;
    return true;
  }

  // Whether a record of non-terminal `number` ends a run of another one's:
  // the terminator and the records of a non-terminal that this load
  // created do.
  bool endsRun(unsigned short number) const { return number == 0 || isCreatedNonTerminal(number); }

  // The records of a run that began with `nonTerminal`'s first record,
  // which is at `at`. The records of new entries are read in a loop that
  // calls nothing; it stops at a merge, at the run's end and where the
  // table needs room. Answers where the run ends; null when the heap gave
  // out.
  const unsigned char* loadFirstRun(const unsigned char* at, unsigned short nonTerminal,
                                    std::size_t run, TableScratch& scratch,
                                    TableLoad::Blocks& blocks) {
    auto* owner = static_cast<NonTerminalSymbol*>(symbols[nonTerminal]);
    const TableScratch::Rules rules = scratch.getRules(nonTerminal);  // by position
    TableScratch::Lookahead* lookaheads = scratch.lookaheads;
    TableLoad::Appender table(*owner, blocks);
    // The table's count after the last merge, which left the cursor behind
    // its entry; the cursor stays there unless an entry came after it.
    unsigned int countAtMerge = ~0u;
    for (;;) {
      // What stopped the loop below: a merge of `merged` into the entry of
      // `known`, or the run's end; neither when room ran out.
      TableScratch::Lookahead* known = nullptr;
      ProdRule* merged = nullptr;
      bool ended = false;
      table.loadNewMtabs([&](unsigned short* terminal, ProdRule** rule) -> LoadedEntry* {
        for (;; at += kTableRecordSize) {
          unsigned short number = getU16(at + kTableNonTerminalAt);
          if (number != nonTerminal) {
            if (!endsRun(number)) continue;
            ended = true;
            return nullptr;
          }
          *terminal = getU16(at + kTableTerminalAt);
          unsigned int position = getU16(at + kTableRuleAt);
          // The rule at `position`, as getPrule answers it; where there is
          // none (position 0 or past the last rule), loadMtab adds nothing
          // either.
          if (*terminal >= kSymbolSlots || position - 1 >= rules.count) continue;
          *rule = rules.first[position - 1];
          TableScratch::Lookahead& lookahead = lookaheads[*terminal];
          if (lookahead.run == run) {
            known = &lookahead;
            merged = *rule;
            return nullptr;
          }
          lookahead.run = run;
          at += kTableRecordSize;
          return &lookahead.entry;
        }
      });
      if (ended) break;
      if (known != nullptr) {
        if (TableLoad::loadKnownMtab(*owner, known->entry, merged) != 0) return nullptr;
        countAtMerge = table.getCount();
        at += kTableRecordSize;
      } else if (!table.hasRoom() && !table.makeRoom()) {
        return nullptr;
      }
    }
    // A failed search left it nowhere otherwise (and a run without a cell
    // found it nowhere, its table being new).
    if (table.getCount() != countAtMerge) TableLoad::leaveNowhere(*owner);
    return at;
  }

  // The records of a run of `nonTerminal`'s that resume after another
  // non-terminal's, from `at`, through loadMtab. Answers where the run
  // ends; null when the heap gave out.
  const unsigned char* loadResumedRun(const unsigned char* at, unsigned short nonTerminal) {
    auto* owner = static_cast<NonTerminalSymbol*>(symbols[nonTerminal]);
    for (;; at += kTableRecordSize) {
      unsigned short number = getU16(at + kTableNonTerminalAt);
      if (number != nonTerminal) {
        if (endsRun(number)) return at;
        continue;
      }
      unsigned short terminal = getU16(at + kTableTerminalAt);
      if (terminal >= kSymbolSlots) continue;
      if (owner->loadMtab(terminal, getU16(at + kTableRuleAt)) != 0) return nullptr;
    }
  }

  // Forgets the keywords filed, then deletes the symbols created,
  // non-terminals first (their rules refer to the others).
  void undo() {
    KeywordBuckets::truncate(*keywords, keywordCounts);
    for (int number = kSymbolSlots - 1; number > 0; --number) {
      if (!created[number]) continue;
      delete symbols[number];
      symbols[number] = nullptr;
    }
  }

  Symbol** symbols;
  KeywordTable* keywords;
  bool created[kSymbolSlots] = {};       // the numbers of the symbols this load made
  KeywordBuckets::Counts keywordCounts;  // the table as the load found it
};

}  // namespace

int readGrammar(const unsigned char* image, Symbol** symbols, KeywordTable* keywords) {
  if (image == nullptr || symbols == nullptr || keywords == nullptr) return kGrammarBadArgument;
  return GrammarLoad(symbols, keywords).run(image) ? kGrammarLoaded : kGrammarNoMemory;
}

int readGrammar(const unsigned char* image, std::size_t length, Symbol** symbols,
                KeywordTable* keywords) {
  if ((image == nullptr && length != 0) || symbols == nullptr || keywords == nullptr) {
    return kGrammarBadArgument;
  }
  int status = checkGrammar(image, length, symbols, nullptr);
  if (status != kGrammarLoaded) return status;
  return GrammarLoad(symbols, keywords).run(image) ? kGrammarLoaded : kGrammarNoMemory;
}
