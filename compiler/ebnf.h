// The grammar as its author wrote it: each production with its helper
// non-terminals folded back into the options [ ], repetitions { } and
// groups ( ) they were made from. Messages, diagrams and graphs name a
// helper by what it stands for ("the option [ 'else' Stmt ] of Stmt at
// 12:31"), never by its internal name.
//
// A helper's kind is read from its rules, so a loaded compiled file folds
// as a grammar text does: rules that all end with the helper itself and an
// empty rule last make a repetition; otherwise an empty rule last makes an
// option; anything else is a group.
#ifndef SYNLIB_COMPILER_EBNF_H
#define SYNLIB_COMPILER_EBNF_H

#include <string>
#include <vector>

#include "grammar.h"

namespace synlib {

enum class HelperKind { kNone, kGroup, kOption, kRepeat };

// One piece of a production.
struct EbnfNode {
  enum Kind { kSymbol, kSequence, kChoice, kOption, kRepeat };
  Kind kind = kSequence;
  int symbol = 0;         // kSymbol: the symbol's number
  std::string expansion;  // the element's @name, "" for none
  int helper = 0;         // kChoice, kOption, kRepeat: the helper it folds, 0 for a production
  int rule = 0;           // kSequence: the rule it is (1-based) of the enclosing non-terminal
  Location where;         // where the element stands (line 0 when unknown)
  // kSequence: the elements; kChoice, kOption, kRepeat: the alternatives, each a
  // kSequence (an option's and a repetition's empty rule is not among them).
  std::vector<EbnfNode> items;
};

class EbnfView {
 public:
  // `grammar` must outlive the view.
  explicit EbnfView(const Grammar& grammar);

  // Non-terminal `number`'s rules as a kChoice of kSequence alternatives,
  // helpers folded (a helper met again inside itself, or one that several
  // elements name, stays a symbol).
  EbnfNode production(int number) const;
  HelperKind kindOf(int number) const;
  // The production whose text holds `number` (itself when it is no
  // helper); 0 for a helper that no production uses.
  int ownerOf(int number) const;
  // How messages name a non-terminal: a production by its name; a helper
  // as "the option [ 'else' Stmt ] of Stmt at 12:31" (without the position
  // when the grammar has none).
  std::string describe(int number) const;
  // Rule `rule` of non-terminal `number` as written, helpers folded: for a
  // repetition's rule its alternative without the helper's own use; the
  // empty rule of an option or a repetition as "leaving it out" and
  // "ending it"; any other empty rule as "empty".
  std::string ruleText(int number, int rule) const;
  // A node in grammar notation; nested brackets past about `budget`
  // characters are shortened to "...".
  std::string text(const EbnfNode& node, std::size_t budget = 1000) const;

 private:
  EbnfNode fold(int number, std::vector<int>& path) const;
  EbnfNode sequence(int number, int rule, std::vector<int>& path) const;

  const Grammar& g;
  std::vector<HelperKind> kinds;  // by symbol number
  std::vector<int> owners;        // by symbol number
  std::vector<int> uses;          // by symbol number: the elements naming it outside its own rules
};

}  // namespace synlib

#endif
