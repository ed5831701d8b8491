// Pictures of a grammar as its author wrote it (helpers folded back into
// their brackets): a self-contained HTML page with a railroad diagram in
// SVG for every production, and a Graphviz graph of the same structure.
// Ambiguous cells (LL(1) conflicts) are marked on the construct they lie in.
#ifndef SYNLIB_COMPILER_RAILROAD_H
#define SYNLIB_COMPILER_RAILROAD_H

#include <ostream>
#include <string>
#include <vector>

#include "grammar.h"

namespace synlib {

// An ambiguous cell: the non-terminal (a helper or a production) and the
// lookahead that has more than one rule.
struct MarkedCell {
  int nonTerminal = 0;
  int terminal = 0;
  std::string kind;  // "FIRST/FOLLOW" and the like, or "" when unknown
};

// Writes the page: a title, then per production (in order of their
// numbers) a <section class="production" id="NAME"> holding its name, its
// diagram (<svg class="railroad">), its text in grammar notation and the
// conflicts in it. Non-terminal boxes link to their production's section.
void writeDiagramPage(const Grammar& grammar, const std::vector<MarkedCell>& conflicts,
                      const std::string& title, std::ostream& out);

// Writes the grammar as a Graphviz digraph: per production a cluster whose
// nodes are its elements in order, with choices splitting and joining, an
// option's way around it and a repetition's way back as dashed edges, and
// the constructs of ambiguous cells in red.
void writeStructureDot(const Grammar& grammar, const std::vector<MarkedCell>& conflicts,
                       std::ostream& out);

}  // namespace synlib

#endif
