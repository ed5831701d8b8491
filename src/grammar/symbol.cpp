// Symbols: identity, comparison and display names; the pure-virtual trap.
// The rule members of NonTerminalSymbol are in rule.cpp, its parse-table
// members in parse_table.cpp.
#include "synlib/symbol.h"

#include <kerna.h>

#include <cstring>

#include "grammar/names.h"
#include "platform/system.h"
#include "tables/heap.h"

// The layouts the 32-bit ABI gives these classes: the table pointer, the
// 41-byte name, one byte of padding, the 16-bit number; a terminal adds its
// flag, a non-terminal its two seven-word list records.
static_assert(sizeof(void*) != 4 || sizeof(Symbol) == 48, "Symbol: vptr, name[41], number");
static_assert(sizeof(void*) != 4 || sizeof(TerminalSymbol) == 52, "TerminalSymbol: Symbol, flag");
static_assert(sizeof(void*) != 4 || sizeof(NonTerminalSymbol) == 104,
              "NonTerminalSymbol: Symbol, rules, mtabs");

namespace {

// Reached only through a Symbol that is no terminal or non-terminal, that
// is while one is being built or destroyed. Raises the continuable software
// exception; should a handler resume, the faulty call answers 0.
int trap() {
  raiseTrap(kPureVirtualTrap);
  return 0;
}

}  // namespace

// --- Symbol ---

Symbol::Symbol(unsigned short number, const char* name) : number(number) {
  static_assert(sizeof(this->name) == kNameMax + 1, "a name holds 40 characters and the NUL");
  copyName(this->name, name);
}

Symbol::Symbol(const Symbol& other) : number(other.number) {
  std::memcpy(name, other.name, sizeof(name));
}

Symbol& Symbol::operator=(const Symbol& other) {
  if (this != &other) {
    std::memcpy(name, other.name, sizeof(name));
    number = other.number;
  }
  return *this;
}

Symbol::~Symbol() = default;

unsigned int Symbol::hash() const { return nameHash(name); }

int Symbol::isEqual(const char* text) const {
  if (text == nullptr) return 0;
  return intlStrcmpFixed(name, text) == 0 ? 1 : 0;
}

int Symbol::isEqual(const Symbol& other) const {
  return intlStrcmpFixed(name, other.name) == 0 ? 1 : 0;
}

int Symbol::isTerminal() const { return trap(); }

bool Symbol::isKeyword() const { return trap() != 0; }

void Symbol::getMassagedName(char* buffer) const {
  trap();
  buffer[0] = '\0';  // resumed: leave the caller a valid, empty text
}

int Symbol::derivesSymbol(unsigned short) { return trap(); }

void Symbol::clearFunctionPointers() { trap(); }

bool Symbol::compare(const char*, int) const { return false; }

void* Symbol::operator new(std::size_t size) noexcept {
  return gramAlloc(static_cast<unsigned int>(size));
}

void Symbol::operator delete(void* memory) noexcept { gramFree(memory); }

// --- TerminalSymbol ---

TerminalSymbol::TerminalSymbol(unsigned short number, const char* name, bool keyword)
    : Symbol(number, name), keyword(keyword) {}

TerminalSymbol::~TerminalSymbol() = default;

int TerminalSymbol::isTerminal() const { return 1; }

bool TerminalSymbol::isKeyword() const { return keyword; }

void TerminalSymbol::getMassagedName(char* buffer) const {
  std::memcpy(buffer, name, std::strlen(name) + 1);
}

int TerminalSymbol::derivesSymbol(unsigned short number) { return number == this->number ? 1 : 0; }

void TerminalSymbol::clearFunctionPointers() {}

// --- NonTerminalSymbol: identity ---

NonTerminalSymbol::NonTerminalSymbol(unsigned short number, const char* name)
    : Symbol(number, name) {}

NonTerminalSymbol::~NonTerminalSymbol() {
  // The table first: its entries ask their rules isAmbiguous, so the plain
  // rules must still exist.
  delMtabs();
  delPrules();
}

int NonTerminalSymbol::isTerminal() const { return 0; }

bool NonTerminalSymbol::isKeyword() const { return false; }

void NonTerminalSymbol::getMassagedName(char* buffer) const {
  const char* from = name;
  if (*from == '_') ++from;
  char* to = buffer;
  for (; *from != '\0' && *from != '_'; ++from) {
    char ch = *from;
    // Bytes from 0x80 on stay as they are on every system, whatever the
    // system's code page makes of them.
    if (static_cast<unsigned char>(ch) < 0x80 && isUpperChar(ch)) {
      *to++ = ' ';
      *to++ = lowerChar(ch);
    } else {
      *to++ = ch;
    }
  }
  *to = '\0';
}
