// What readGrammar uses in place of addPrule: the same rule and element,
// their memory and their lists' blocks taken from the heap a batch at a
// time. Internal to the library.
#ifndef SYNLIB_SRC_GRAMMAR_RULE_LOAD_H
#define SYNLIB_SRC_GRAMMAR_RULE_LOAD_H

#include "containers/list_places.h"
#include "synlib/rule.h"
#include "synlib/symbol.h"
#include "tables/block_supply.h"

// The memory of the rules and elements that one load makes.
struct RuleBlocks {
  BlockSupply<sizeof(ProdRule)> rules;
  BlockSupply<sizeof(PruleRHSymbol)> elements;
  BlockSupply<ListPlaces::blockSize<ProdRule, 5>()> ruleBlocks;
  BlockSupply<ListPlaces::blockSize<PruleRHSymbol, 5>()> elementBlocks;
};

// owner.addPrule(symbol, ruleNumber, expansion), with every object and
// block it makes from `blocks`: the same rule, element and lists, and the
// same answer.
int loadPrule(NonTerminalSymbol& owner, Symbol* symbol, unsigned short ruleNumber,
              const char* expansion, RuleBlocks& blocks);

#endif
