// Parse-table entries and ambiguous rules.
#ifndef SYNLIB_PARSE_TABLE_H
#define SYNLIB_PARSE_TABLE_H

#include <cstddef>

#include "synlib/export.h"
#include "synlib/list.h"
#include "synlib/rule.h"

// One parse-table cell: a lookahead terminal and the rule to apply. The pair
// owns nothing, so member-wise copies are harmless. An AmbiguousProdRule in
// `rule` belongs to the table that holds the pair (delMtabs deletes it).
class SYNLIB_API MtabPair {
 public:
  // The cell of lookahead `terminal` and `rule` (not owned unless ambiguous).
  MtabPair(unsigned short terminal, ProdRule* rule);
  // Member-wise: the copy names the same rule.
  MtabPair(const MtabPair& other) = default;
  // Member-wise: the copy names the same rule.
  MtabPair& operator=(const MtabPair& other) = default;
  // Deletes nothing.
  virtual ~MtabPair();

  unsigned short terminal;  // the lookahead terminal's number
  ProdRule* rule;           // never null while the pair is in a table

  // Pairs live on the private heap; new answers null when it is exhausted.
  static void* operator new(std::size_t size) noexcept;
  // Gives the memory back to the private heap.
  static void operator delete(void* memory) noexcept;
};

// A rule standing for several rules of one non-terminal for one lookahead:
// number 0, empty right-hand side, and the alternatives in order of arrival.
// It does not own the alternatives; its non-terminal's rule list does.
class SYNLIB_API AmbiguousProdRule : public ProdRule {
 public:
  // Number 0, no alternatives yet, belonging to `owner`.
  explicit AmbiguousProdRule(NonTerminalSymbol* owner);
  // Releases the alternatives' blocks only.
  ~AmbiguousProdRule() override;

  // A copy would share the alternatives' blocks; withheld.
  AmbiguousProdRule(const AmbiguousProdRule&) = delete;
  AmbiguousProdRule& operator=(const AmbiguousProdRule&) = delete;

  // true.
  bool isAmbiguous() const override;
  // Appends the alternatives to `target`, last first, after what it holds.
  // `target` must not delete them. Answers false when the private heap gave
  // out part way: `target` then holds the alternatives appended so far.
  bool addRulesInRevTo(List<ProdRule, 5>& target);
  // Appends `rule` as the last alternative; false when the heap is exhausted.
  bool addAlternative(ProdRule* rule) { return alternatives.add(rule); }
  // The alternatives themselves, in order of arrival.
  List<ProdRule, 5>* getAlternatives() { return &alternatives; }

 private:
  List<ProdRule, 5> alternatives;
};

#endif
