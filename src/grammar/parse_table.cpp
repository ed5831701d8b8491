// Parse-table entries, ambiguous rules, and the parse-table members of
// NonTerminalSymbol.
#include "synlib/parse_table.h"

#include "containers/list_impl.h"
#include "grammar/table_load.h"
#include "synlib/symbol.h"
#include "tables/heap.h"

// The parse table's list is instantiated (and exported) here: the merge
// search of loadMtab, the scan of lookupMTab and the loader's appends step
// through it once per entry, and only in the instantiating file can those
// steps be inlined.
template class List<MtabPair, 10>;

// The 32-bit ABI: a pair is the table pointer, the terminal padded to a
// word, and the rule; on every system that makes three pointer-sized words.
static_assert(sizeof(MtabPair) == 3 * sizeof(void*), "pair: vptr, terminal, rule");
static_assert(sizeof(void*) != 4 || sizeof(AmbiguousProdRule) == 68,
              "ambiguous rule: ProdRule and the alternatives' list");

// --- MtabPair ---

MtabPair::MtabPair(unsigned short terminal, ProdRule* rule) : terminal(terminal), rule(rule) {}

MtabPair::~MtabPair() = default;

void* MtabPair::operator new(std::size_t size) noexcept {
  return gramAlloc(static_cast<unsigned int>(size));
}

void MtabPair::operator delete(void* memory) noexcept { gramFree(memory); }

// --- AmbiguousProdRule ---

AmbiguousProdRule::AmbiguousProdRule(NonTerminalSymbol* owner) : ProdRule() {
  number = 0;
  this->owner = owner;
}

AmbiguousProdRule::~AmbiguousProdRule() = default;

bool AmbiguousProdRule::isAmbiguous() const { return true; }

bool AmbiguousProdRule::addRulesInRevTo(List<ProdRule, 5>& target) {
  ProdRule* rule = nullptr;
  alternatives.end();
  while (alternatives.back(&rule)) {
    if (!target.add(rule)) return false;
  }
  return true;
}

// --- NonTerminalSymbol: parse table ---

namespace {

// Appends a new pair of `terminal` and `rule` to `table` and answers it;
// null, with the table unchanged, when the heap gives out.
MtabPair* appendPair(List<MtabPair, 10>& table, unsigned short terminal, ProdRule* rule) {
  MtabPair* pair = new MtabPair(terminal, rule);
  if (pair == nullptr) return nullptr;
  if (!table.add(pair)) {
    delete pair;
    return nullptr;
  }
  return pair;
}

}  // namespace

int NonTerminalSymbol::createMtab(unsigned short terminal, unsigned short ruleNumber) {
  ProdRule* rule = getPrule(ruleNumber);
  if (rule == nullptr) return 0;
  return appendPair(mtabs, terminal, rule) != nullptr ? 0 : 1;
}

namespace {

// loadMtab's merge of `rule` into `hit`, the latest entry of `owner`'s
// table for the rule's lookahead: the entry's rule becomes, or stays, an
// ambiguous rule whose last alternative is `rule`. 0; 1 with the entry
// unchanged when the heap gives out.
int mergeInto(NonTerminalSymbol* owner, MtabPair* hit, ProdRule* rule) {
  if (hit->rule == nullptr) {  // a pair emptied by its holder: the rule fills it
    hit->rule = rule;
    return 0;
  }
  if (hit->rule->isAmbiguous()) {
    return static_cast<AmbiguousProdRule*>(hit->rule)->addAlternative(rule) ? 0 : 1;
  }
  // The second rule for the terminal: build the ambiguous rule with both
  // alternatives before it replaces the entry's rule.
  AmbiguousProdRule* ambiguous = new AmbiguousProdRule(owner);
  if (ambiguous == nullptr) return 1;
  if (!ambiguous->addAlternative(hit->rule) || !ambiguous->addAlternative(rule)) {
    delete ambiguous;
    return 1;
  }
  hit->rule = ambiguous;
  return 0;
}

}  // namespace

int NonTerminalSymbol::loadMtab(unsigned short terminal, unsigned short ruleNumber) {
  ProdRule* rule = getPrule(ruleNumber);
  if (rule == nullptr) return 0;

  // The latest entry for the terminal; a table filled only here holds one.
  MtabPair* hit = nullptr;
  MtabPair* entry = nullptr;
  mtabs.end();
  while (mtabs.back(&entry)) {
    if (entry != nullptr && entry->terminal == terminal) {
      hit = entry;
      break;
    }
  }
  if (hit == nullptr) return appendPair(mtabs, terminal, rule) != nullptr ? 0 : 1;
  return mergeInto(this, hit, rule);
}

int TableLoad::loadKnownMtab(NonTerminalSymbol& owner, const LoadedEntry& entry, ProdRule* rule) {
  // A search that ends on the entry leaves the cursor behind it.
  ListPlaces::leaveBehind(owner.mtabs, entry.place);
  return mergeInto(&owner, entry.pair, rule);
}

ProdRule* NonTerminalSymbol::lookupMTab(unsigned short terminal) {
  MtabPair* entry = nullptr;
  mtabs.start();
  while (mtabs.next(&entry)) {
    if (entry != nullptr && entry->terminal == terminal) return entry->rule;
  }
  return nullptr;
}

MtabPair* NonTerminalSymbol::getMtab(int position) const {
  return position < 1 ? nullptr : mtabs.at(static_cast<unsigned int>(position));
}

void NonTerminalSymbol::getNextExpansion(int* position, unsigned short* terminal,
                                         unsigned short* ruleNumber) const {
  MtabPair* entry = getMtab(*position);
  if (entry == nullptr) {
    *position = 0;
    *terminal = 0;
    *ruleNumber = 0;
    return;
  }
  *terminal = entry->terminal;
  *ruleNumber = entry->rule == nullptr ? 0 : entry->rule->getNumber();
}

void NonTerminalSymbol::delMtabs() {
  MtabPair* entry = nullptr;
  mtabs.start();
  while (mtabs.next(&entry)) {
    if (entry == nullptr) continue;
    if (entry->rule != nullptr && entry->rule->isAmbiguous()) {
      delete entry->rule;
      entry->rule = nullptr;
    }
    delete entry;
  }
  mtabs.clear();
}
