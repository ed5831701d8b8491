// A loaded grammar's table against its model: a hand-made compiled file
// may number its rules otherwise than by their place (the loader files a
// rule by the order of its first record), and the tools index the model's
// rules by the numbers that the table gives.
#include "loaded_grammar.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace synlib {
namespace {

using Bytes = std::vector<unsigned char>;

void putNumber(Bytes* out, int value) {
  out->push_back(static_cast<unsigned char>(value & 0xFF));
  out->push_back(static_cast<unsigned char>(value >> 8));
}

// A name field of 41 bytes.
void putName(Bytes* out, const std::string& name) {
  for (std::size_t i = 0; i < 41; ++i) out->push_back(i < name.size() ? name[i] : 0);
}

void addSymbol(Bytes* out, int number, const std::string& name) {
  putNumber(out, number);
  putName(out, name);
  out->push_back(0);
}

void addRule(Bytes* out, int nonTerminal, int rule, int element) {
  putNumber(out, nonTerminal);
  putNumber(out, rule);
  putNumber(out, element);
  putName(out, "");
  out->push_back(0);
}

void addCell(Bytes* out, int nonTerminal, int terminal, int rule) {
  putNumber(out, nonTerminal);
  putNumber(out, terminal);
  putNumber(out, rule);
}

void end(Bytes* out, std::size_t size) { out->insert(out->end(), size, 0); }

TEST(LoadedGrammar, NumbersTheRulesOfItsCellsByTheirPlace) {
  // S's rules come as numbers 3 and 5, in that order: places 1 and 2 (a
  // record names a rule by its place once there is one). Cell "a" names
  // both places (ambiguous), cell "b" the second.
  Bytes image;
  addSymbol(&image, 3, "a");
  addSymbol(&image, 4, "b");
  addSymbol(&image, 400, "S");
  end(&image, 44);
  addRule(&image, 400, 3, 3);
  addRule(&image, 400, 5, 4);
  addRule(&image, 400, 2, 400);  // names place 2: the rule numbered 5
  end(&image, 48);
  addCell(&image, 400, 3, 1);
  addCell(&image, 400, 3, 2);
  addCell(&image, 400, 4, 2);
  end(&image, 6);

  LoadedGrammar grammar;
  std::string error;
  ASSERT_TRUE(grammar.loadImage(image.data(), image.size(), &error)) << error;
  const std::vector<Rule>& rules = grammar.getModel().at(400).rules;
  ASSERT_EQ(rules.size(), 2u);
  EXPECT_EQ(rules[1].elements.size(), 2u);
  const std::vector<LoadedTableCell> cells = grammar.getTableCells(400);
  ASSERT_EQ(cells.size(), 2u);
  EXPECT_EQ(cells[0].terminal, 3);
  EXPECT_TRUE(cells[0].ambiguous);
  EXPECT_EQ(cells[0].rules, (std::vector<int>{1, 2}));
  EXPECT_EQ(cells[1].terminal, 4);
  EXPECT_EQ(cells[1].rules, (std::vector<int>{2}));
}

}  // namespace
}  // namespace synlib
