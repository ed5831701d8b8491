// Production rules and their right-hand-side elements.
#ifndef SYNLIB_RULE_H
#define SYNLIB_RULE_H

#include <cstddef>

#include "synlib/export.h"
#include "synlib/list.h"

class DllDesc;
class Symbol;
class NonTerminalSymbol;

// One right-hand-side element: a symbol (null makes a marker) and an
// optional expansion function, looked up by name on first request and
// cached in the element.
class SYNLIB_API PruleRHSymbol {
 public:
  // Keeps `symbol` (not owned) and a private copy of `expansion` (never
  // null; "" for none), cut to 40 characters. When the private heap can't
  // supply the copy, the element has no name: hasExpansion() then answers
  // false for a nonempty `expansion`, and the library discards the element.
  PruleRHSymbol(Symbol* symbol, const char* expansion);
  // Releases the name copy.
  virtual ~PruleRHSymbol();

  // A copy would share the name copy and release it twice; withheld.
  PruleRHSymbol(const PruleRHSymbol&) = delete;
  PruleRHSymbol& operator=(const PruleRHSymbol&) = delete;

  // true when the element has no symbol.
  bool isMarker() const { return symbol == nullptr; }
  // Sets `address` to the element's expansion function: from the cache, or
  // by looking the name up in `library` (consulted only when nothing is
  // cached; may be null for an element without a name). Answers 0, or 1008
  // with a null address when the library has no such function (nothing is
  // then cached); a null `library`, or one whose library isn't loaded, has
  // none. Without a name: 0 and a null address.
  int getExpandFunction(DllDesc* library, void*& address);
  // Copies the expansion name, or "", into `buffer` (at least 41 bytes).
  void getExpansion(char* buffer) const;
  // true when the element has a name equal to `text` byte for byte.
  bool expansionEquals(const char* text) const;
  // Forgets the cached address.
  void clearFunctionPointer() { function = nullptr; }

  // The element's symbol; null for a marker.
  Symbol* getSymbol() const { return symbol; }
  // true when the element carries an expansion name.
  bool hasExpansion() const { return expansion != nullptr; }

  // Elements live on the private heap; new answers null when it is
  // exhausted.
  static void* operator new(std::size_t size) noexcept;
  // Gives the memory back to the private heap.
  static void operator delete(void* memory) noexcept;

 private:
  void* function;
  char* expansion;
  Symbol* symbol;
};

// One production rule: an ordered right-hand side that owns its elements.
class SYNLIB_API ProdRule {
 public:
  // An empty right-hand side, numbered `number`, belonging to `owner`.
  ProdRule(NonTerminalSymbol* owner, unsigned short number);
  // delRHS, then releases the right-hand side's blocks.
  virtual ~ProdRule();

  // A copy would share the elements and delete them twice; withheld.
  ProdRule(const ProdRule&) = delete;
  ProdRule& operator=(const ProdRule&) = delete;

  // false; an AmbiguousProdRule answers true.
  virtual bool isAmbiguous() const;
  // Appends `element`; the rule owns it from here on. Answers false when the
  // private heap can't supply a block: the element is then deleted.
  bool addRHS(PruleRHSymbol* element);
  // The element at 1-based `*position`: its symbol's number (0 for a
  // marker) into `*symbol`, its expansion name or "" into `buffer` (at least
  // 41 bytes). No element there (or a null one): `*position` becomes 0 and
  // the rest is left alone.
  void getNextRHS(int* position, unsigned short* symbol, char* buffer) const;
  // The symbol of the first element; null when there is none or it is a
  // marker.
  Symbol* getFirstRHSSymbol() const;
  // Puts the right-hand side's cursor on the last element.
  void end();
  // 1 with the element at the cursor, moving it towards the front; 0 once
  // the first element has been delivered.
  int back(PruleRHSymbol** element);
  // Deletes every element and empties the right-hand side.
  void delRHS();
  // Clears the cached address of every element.
  void clearFunctionPointers();

  // The number stored in the rule (its position when built in order; 0
  // for an ambiguous rule).
  unsigned short getNumber() const { return number; }
  // The non-terminal whose rule this is.
  NonTerminalSymbol* getOwner() const { return owner; }
  // The right-hand side itself, first element first.
  List<PruleRHSymbol, 5>* getRHS() { return &rhs; }
  // The right-hand side itself, first element first.
  const List<PruleRHSymbol, 5>* getRHS() const { return &rhs; }

  // Rules live on the private heap; new answers null when it is exhausted.
  static void* operator new(std::size_t size) noexcept;
  // Gives the memory back to the private heap.
  static void operator delete(void* memory) noexcept;

 protected:
  // For derived classes, which set the number and the owner themselves.
  ProdRule();

  List<PruleRHSymbol, 5> rhs;  // the elements, owned
  unsigned short number;       // the rule's number
  NonTerminalSymbol* owner;    // not owned
};

#endif
