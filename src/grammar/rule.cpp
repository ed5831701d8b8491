// Production rules, their right-hand-side elements and expansion functions,
// and the rule members of NonTerminalSymbol.
#include "synlib/rule.h"

#include <kerna.h>

#include <cstring>
#include <new>

#include "containers/list_impl.h"
#include "containers/list_places.h"
#include "grammar/names.h"
#include "grammar/rule_load.h"
#include "synlib/symbol.h"
#include "tables/heap.h"

// The lists of rules and of right-hand-side elements are instantiated (and
// exported) here, beside addPrule, whose appends and positional lookups the
// compiler can then inline. The export attribute comes from the extern
// template declarations in synlib/list.h.
template class List<PruleRHSymbol, 5>;
template class List<ProdRule, 5>;

// The 32-bit ABI: an element is the table pointer and three words; a rule
// is the table pointer, its seven-word list, the number padded to a word
// and the owner.
static_assert(sizeof(void*) != 4 || sizeof(PruleRHSymbol) == 16, "element: vptr and three words");
static_assert(sizeof(void*) != 4 || sizeof(ProdRule) == 40, "rule: vptr, rhs, number, owner");

// --- PruleRHSymbol ---

PruleRHSymbol::PruleRHSymbol(Symbol* symbol, const char* expansion)
    : function(nullptr), expansion(nullptr), symbol(symbol) {
  // At most 40 characters are kept, so no copy ever outgrows the 41-byte
  // buffers of getExpansion and the file's field.
  std::size_t length = cutLength(expansion);
  if (length == 0) return;
  char* copy = static_cast<char*>(gramAlloc(static_cast<unsigned int>(length + 1)));
  if (copy == nullptr) return;  // no name: the library discards such an element
  std::memcpy(copy, expansion, length);
  copy[length] = '\0';
  this->expansion = copy;
}

PruleRHSymbol::~PruleRHSymbol() { gramFree(expansion); }

int PruleRHSymbol::getExpandFunction(DllDesc* library, void*& address) {
  address = nullptr;
  if (expansion == nullptr) return 0;
  if (function == nullptr) {
    // Only a miss consults the library; a library that isn't loaded has no
    // function to give.
    if (library == nullptr || library->library == nullptr) return kExpandFunctionNotFound;
    function = library->library->getMethod(expansion, false);
    if (function == nullptr) return kExpandFunctionNotFound;
  }
  address = function;
  return 0;
}

void PruleRHSymbol::getExpansion(char* buffer) const { copyName(buffer, expansion); }

bool PruleRHSymbol::expansionEquals(const char* text) const {
  return expansion != nullptr && text != nullptr && std::strcmp(expansion, text) == 0;
}

void* PruleRHSymbol::operator new(std::size_t size) noexcept {
  return gramAlloc(static_cast<unsigned int>(size));
}

void PruleRHSymbol::operator delete(void* memory) noexcept { gramFree(memory); }

// --- ProdRule ---

ProdRule::ProdRule(NonTerminalSymbol* owner, unsigned short number)
    : number(number), owner(owner) {}

ProdRule::ProdRule() : number(0), owner(nullptr) {}

ProdRule::~ProdRule() { delRHS(); }

bool ProdRule::isAmbiguous() const { return false; }

bool ProdRule::addRHS(PruleRHSymbol* element) {
  if (rhs.add(element)) return true;
  delete element;
  return false;
}

void ProdRule::getNextRHS(int* position, unsigned short* symbol, char* buffer) const {
  PruleRHSymbol* element = *position < 1 ? nullptr : rhs.at(static_cast<unsigned int>(*position));
  if (element == nullptr) {
    *position = 0;
    return;
  }
  Symbol* target = element->getSymbol();
  *symbol = target == nullptr ? 0 : target->getNumber();
  element->getExpansion(buffer);
}

Symbol* ProdRule::getFirstRHSSymbol() const {
  PruleRHSymbol* element = rhs.first();
  return element == nullptr ? nullptr : element->getSymbol();
}

void ProdRule::end() { rhs.end(); }

int ProdRule::back(PruleRHSymbol** element) { return rhs.back(element); }

void ProdRule::delRHS() {
  PruleRHSymbol* element = nullptr;
  rhs.start();
  while (rhs.next(&element)) delete element;
  rhs.clear();
}

void ProdRule::clearFunctionPointers() {
  PruleRHSymbol* element = nullptr;
  rhs.start();
  while (rhs.next(&element)) {
    if (element != nullptr) element->clearFunctionPointer();
  }
}

void* ProdRule::operator new(std::size_t size) noexcept {
  return gramAlloc(static_cast<unsigned int>(size));
}

void ProdRule::operator delete(void* memory) noexcept { gramFree(memory); }

// --- NonTerminalSymbol: rules ---

ProdRule* NonTerminalSymbol::getPrule(int position) const {
  return position < 1 ? nullptr : rules.at(static_cast<unsigned int>(position));
}

namespace {

// Memory straight from the private heap, one block at a time: what
// addPrule's objects and blocks come from, where the loader's come from its
// batches (RuleBlocks).
template <unsigned int Size>
struct HeapBlocks {
  void* take() { return gramAlloc(Size); }
};

struct HeapRuleBlocks {
  HeapBlocks<sizeof(ProdRule)> rules;
  HeapBlocks<sizeof(PruleRHSymbol)> elements;
  HeapBlocks<ListPlaces::blockSize<ProdRule, 5>()> ruleBlocks;
  HeapBlocks<ListPlaces::blockSize<PruleRHSymbol, 5>()> elementBlocks;
};

// addPrule on `owner`, whose rule list is `rules`, with the memory of each
// object and block from `blocks`. Everything is had before anything is
// linked in; the last step is the one list append whose failure leaves the
// grammar as it was. The objects are made in place and deleted through
// their own operator delete, which gives the memory back to the heap.
template <class Blocks>
int addRule(NonTerminalSymbol* owner, List<ProdRule, 5>& rules, Symbol* symbol,
            unsigned short ruleNumber, const char* expansion, Blocks& blocks) {
  if (ruleNumber == 0) return 1;  // position 0 names no rule, and never will
  if (expansion == nullptr) expansion = "";

  ProdRule* rule = rules.at(ruleNumber);
  ProdRule* created = nullptr;
  if (rule == nullptr) {
    void* memory = blocks.rules.take();
    if (memory == nullptr) return 1;
    created = ::new (memory) ProdRule(owner, ruleNumber);
    rule = created;
  }
  void* memory = blocks.elements.take();
  PruleRHSymbol* element =
      memory == nullptr ? nullptr : ::new (memory) PruleRHSymbol(symbol, expansion);
  if (element == nullptr || (*expansion != '\0' && !element->hasExpansion()) ||
      !ListPlaces::append(*rule->getRHS(), element, blocks.elementBlocks)) {
    delete element;
    delete created;
    return 1;
  }
  if (created != nullptr && !ListPlaces::append(rules, created, blocks.ruleBlocks)) {
    delete created;  // and with it the element
    return 1;
  }
  return 0;
}

}  // namespace

int NonTerminalSymbol::addPrule(Symbol* symbol, unsigned short ruleNumber, const char* expansion) {
  HeapRuleBlocks blocks;
  return addRule(this, rules, symbol, ruleNumber, expansion, blocks);
}

int loadPrule(NonTerminalSymbol& owner, Symbol* symbol, unsigned short ruleNumber,
              const char* expansion, RuleBlocks& blocks) {
  return addRule(&owner, *owner.getRules(), symbol, ruleNumber, expansion, blocks);
}

void NonTerminalSymbol::getNextPrule(unsigned short* ruleNumber, int* position,
                                     unsigned short* symbol, char* buffer) const {
  ProdRule* rule = getPrule(*ruleNumber);
  if (rule == nullptr) {
    *ruleNumber = 0;
    *position = 0;
    return;
  }
  rule->getNextRHS(position, symbol, buffer);
}

void NonTerminalSymbol::delPrules() {
  ProdRule* rule = nullptr;
  rules.start();
  while (rules.next(&rule)) delete rule;
  rules.clear();
}

int NonTerminalSymbol::derivesSymbol(unsigned short number) {
  ProdRule* rule = nullptr;
  rules.start();
  while (rules.next(&rule)) {
    if (rule == nullptr) continue;
    Symbol* first = rule->getFirstRHSSymbol();
    if (first != nullptr && first->getNumber() == number) return 1;
  }
  return 0;
}

void NonTerminalSymbol::clearFunctionPointers() {
  ProdRule* rule = nullptr;
  rules.start();
  while (rules.next(&rule)) {
    if (rule != nullptr) rule->clearFunctionPointers();
  }
}
