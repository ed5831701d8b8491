// The railroad page and the structure graph of grammars that a hand-made
// compiled file may hold: a non-terminal without rules, and an option
// whose only rule is its empty one. Each is drawn as a way through with
// nothing on it, with every measure a number.
#include "railroad.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "support/grammar_symbols.h"

namespace synlib {
namespace {

Grammar withoutAlternatives() {
  Grammar g;
  addSymbol(g, kEndTerminal, kEndName, {});
  addSymbol(g, kEmptyTerminal, kEmptyName, {});
  addSymbol(g, 3, "\"x\"", {});
  // S = "x" T _S_1 .  T without rules; _S_1 = [ ] (its empty rule alone).
  addSymbol(g, kFirstNonTerminalNumber, "S",
            {{3, kFirstNonTerminalNumber + 1, kFirstNonTerminalNumber + 2}});
  addSymbol(g, kFirstNonTerminalNumber + 1, "T", {});
  addSymbol(g, kFirstNonTerminalNumber + 2, "_S_1", {{kEmptyTerminal}});
  g.start = kFirstNonTerminalNumber;
  return g;
}

TEST(Railroad, DrawsNonTerminalsWithoutAlternatives) {
  const Grammar g = withoutAlternatives();
  std::ostringstream page;
  writeDiagramPage(g, {}, "hand-made", page);
  const std::string html = page.str();
  EXPECT_NE(html.find("<section class=\"production\" id=\"S\">"), std::string::npos);
  EXPECT_NE(html.find("<section class=\"production\" id=\"T\">"), std::string::npos);
  EXPECT_NE(html.find("T =  .</pre>"), std::string::npos) << html;
  for (const char* bad : {"nan", "inf"}) EXPECT_EQ(html.find(bad), std::string::npos) << bad;
  EXPECT_EQ(html.size() - html.rfind("</html>\n"), 8u);

  std::ostringstream dot;
  writeStructureDot(g, {}, dot);
  EXPECT_NE(dot.str().find("subgraph cluster_401"), std::string::npos) << dot.str();
}

}  // namespace
}  // namespace synlib
