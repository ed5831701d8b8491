// Grammar symbols: Symbol, TerminalSymbol, NonTerminalSymbol.
#ifndef SYNLIB_SYMBOL_H
#define SYNLIB_SYMBOL_H

#include <cstddef>

#include "synlib/export.h"
#include "synlib/list.h"

class DllDesc;
class ProdRule;
class MtabPair;
class TableLoad;

// Symbol numbers: 1 to 399 are terminals, 400 to 1999 non-terminals; 0 is
// never a symbol. Names hold at most 40 characters.
constexpr int kSymbolSlots = 2000;      // slots of a symbol array; every number is below it
constexpr int kFirstNonTerminal = 400;  // the first non-terminal number
constexpr int kNameMax = 40;            // characters of a name; buffers hold kNameMax + 1
// Result of a lookup of an expansion function that the library lacks.
constexpr int kExpandFunctionNotFound = 1008;
// Code of the software exception raised by the pure-virtual trap.
constexpr unsigned long kPureVirtualTrap = 0xE0000002UL;

// A named, numbered grammar symbol. The five kind-specific operations are
// bound here to the pure-virtual trap: reached only while a symbol is being
// built or destroyed, they raise exception 0xE0000002 and, should a handler
// let execution go on, answer 0. The constructor is protected, so only
// terminals and non-terminals are ever made.
class SYNLIB_API Symbol {
 public:
  // Copies the name and the number.
  Symbol(const Symbol& other);
  // Copies the name and the number.
  Symbol& operator=(const Symbol& other);
  // Releases nothing.
  virtual ~Symbol();

  // The name hash: for each byte (as signed char) shift left by one and
  // XOR; negate a negative result. "abc" gives 291.
  virtual unsigned int hash() const;
  // 1 when intlStrcmpFixed(name, text) is 0, else 0. Names only: numbers
  // and kinds play no part.
  virtual int isEqual(const char* text) const;
  // 1 when intlStrcmpFixed(name, other's name) is 0, else 0.
  virtual int isEqual(const Symbol& other) const;
  // 1 for a terminal, 0 for a non-terminal; the trap here.
  virtual int isTerminal() const;
  // The keyword flag of a terminal, false for a non-terminal; the trap here.
  virtual bool isKeyword() const;
  // The display name into `buffer` (see the two kinds); the trap here.
  virtual void getMassagedName(char* buffer) const;
  // Whether the symbol derives symbol `number` (see the two kinds); the trap here.
  virtual int derivesSymbol(unsigned short number);
  // Forgets the cached expansion functions (see the two kinds); the trap here.
  virtual void clearFunctionPointers();

  // isEqual(other).
  int operator==(const Symbol& other) const { return isEqual(other); }
  // isEqual(text).
  int operator==(const char* text) const { return isEqual(text); }
  // false, whatever it is given.
  bool compare(const char* text, int value) const;

  // The symbol's number, 1 to 1999.
  unsigned short getNumber() const { return number; }
  // The stored name: NUL-terminated, at most 40 characters.
  const char* getName() const { return name; }

  // Every symbol lives on the private heap; new answers null when the heap
  // is exhausted, and the constructor is then not run.
  static void* operator new(std::size_t size) noexcept;
  // Gives the memory back to the private heap.
  static void operator delete(void* memory) noexcept;

 protected:
  // Stores the number and the name cut to its first 40 characters.
  Symbol(unsigned short number, const char* name);

  char name[kNameMax + 1];  // NUL-terminated, at most 40 characters
  unsigned short number;    // 1 to 1999
};

// A terminal symbol; a keyword when its flag is set.
class SYNLIB_API TerminalSymbol : public Symbol {
 public:
  // Stores the number, the name cut to 40 characters, and the keyword flag.
  TerminalSymbol(unsigned short number, const char* name, bool keyword);
  // Copies the name, the number and the flag; a terminal owns nothing.
  TerminalSymbol(const TerminalSymbol& other) = default;
  // Copies the name, the number and the flag.
  TerminalSymbol& operator=(const TerminalSymbol& other) = default;
  ~TerminalSymbol() override;

  // 1.
  int isTerminal() const override;
  // The keyword flag.
  bool isKeyword() const override;
  // Copies the name unchanged into `buffer` (at least 41 bytes).
  void getMassagedName(char* buffer) const override;
  // 1 when `number` is this terminal's own, else 0.
  int derivesSymbol(unsigned short number) override;
  // Nothing: a terminal caches no function.
  void clearFunctionPointers() override;

 private:
  bool keyword;
};

// A non-terminal: owns its production rules and its parse table.
class SYNLIB_API NonTerminalSymbol : public Symbol {
 public:
  // Both lists empty.
  NonTerminalSymbol(unsigned short number, const char* name);
  // Empties the parse table (delMtabs), then the rules (delPrules): the
  // table's entries ask their rules isAmbiguous, so the rules go last.
  ~NonTerminalSymbol() override;

  // A copy would share the rules and table entries of its source and
  // destroying both would delete them twice, so copying is withheld.
  NonTerminalSymbol(const NonTerminalSymbol&) = delete;
  NonTerminalSymbol& operator=(const NonTerminalSymbol&) = delete;

  // 0.
  int isTerminal() const override;
  // false.
  bool isKeyword() const override;
  // Writes the display name: one leading underscore skipped, copying stops
  // at the next underscore, every upper-case letter becomes a space and its
  // lower-case form. Only A to Z count as upper-case letters; other bytes,
  // those from 0x80 on included, are copied unchanged. `buffer` holds at
  // least 2 * strlen(name) + 1 bytes. "ExprList" and "_ExprList_2" both
  // give " expr list".
  void getMassagedName(char* buffer) const override;

  // --- Production rules ---

  // 1 when the first element of some rule is the symbol numbered `number`.
  // Looks at first elements only. Walks the rule list's cursor.
  int derivesSymbol(unsigned short number) override;
  // Clears the cached function address of every element of every rule.
  void clearFunctionPointers() override;
  // The rule list itself.
  List<ProdRule, 5>* getRules() { return &rules; }
  // The rule list itself.
  const List<ProdRule, 5>* getRules() const { return &rules; }
  // The parse table itself, entries in order of insertion.
  const List<MtabPair, 10>* getMtabs() const { return &mtabs; }
  // The rule at 1-based `position`, or null.
  ProdRule* getPrule(int position) const;
  // Appends one element (`symbol`, with a copy of `expansion`, "" for none,
  // cut to 40 characters) to the rule at position `ruleNumber`; when there
  // is no rule there, first appends a new rule numbered `ruleNumber`.
  // Answers 0 when added; 1, changing nothing, for rule number 0 or when the
  // private heap is exhausted.
  int addPrule(Symbol* symbol, unsigned short ruleNumber, const char* expansion);
  // Fetches element `*position` of rule `*ruleNumber` as getNextRHS does.
  // No rule there: `*ruleNumber` and `*position` become 0, the rest stays.
  void getNextPrule(unsigned short* ruleNumber, int* position, unsigned short* symbol,
                    char* buffer) const;
  // Deletes every rule (and so every element) and empties the rule list.
  void delPrules();

  // --- Parse table ---

  // Appends an entry of `terminal` and the rule at position `ruleNumber`,
  // without merging. Nothing when no rule is there. Answers 0; 1, changing
  // nothing, when the private heap is exhausted.
  int createMtab(unsigned short terminal, unsigned short ruleNumber);
  // As createMtab, but a second rule for one terminal turns the entry's rule
  // into an AmbiguousProdRule listing the rules in order of arrival. Answers
  // 0; 1, changing nothing, when the private heap is exhausted.
  int loadMtab(unsigned short terminal, unsigned short ruleNumber);
  // The rule of the first entry for `terminal` (plain or ambiguous), or null.
  // Walks the table's cursor.
  ProdRule* lookupMTab(unsigned short terminal);
  // The entry at 1-based `position`, or null. Uses no cursor.
  MtabPair* getMtab(int position) const;
  // The entry at `*position`: its terminal and the number stored in its rule
  // (0 for an ambiguous rule). No entry there: all three become 0.
  void getNextExpansion(int* position, unsigned short* terminal, unsigned short* ruleNumber) const;
  // Deletes every entry and the ambiguous rules they hold, then empties the
  // table. Plain rules stay.
  void delMtabs();

 private:
  // The loader's entries of lookaheads whose place in the table it knows
  // (src/grammar/table_load.h).
  friend class TableLoad;

  List<ProdRule, 5> rules;
  List<MtabPair, 10> mtabs;
};

#endif
