// Fuzz target: the parse command's scanner and predictive parser over
// arbitrary input, for fixed grammars compiled once through the library
// (the tool's compile path: reader, analysis, builder, writeRules, then
// the loader). The first byte of an input picks the grammar (its value
// modulo 4): 0 JSON, 1 the Pascal-like language, 2 the dangling else (an
// ambiguous cell, so the parser backtracks), 3 a list grammar whose
// repetition carries an expansion function (so the tree nests one level a
// repetition); the rest is the input text.
//
// Checks: the tokens lie in order inside the input and end with one end
// token at its end; a parse is accepted exactly when it reported no error;
// an accepted parse's tree holds every token but the end once, in order;
// a parse with the tree, one without and one through the window of tokens
// (no token list kept) agree in outcome, messages and token count, and
// with a parse by the backtracking parse alone;
// the tree is written as text and as Graphviz; nothing of the private heap
// stays behind.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "analysis.h"
#include "emit.h"
#include "grammar_reader.h"
#include "loaded_grammar.h"
#include "parser_driver.h"
#include "scanner.h"
#include "support/check.h"
#include "support/temp_file.h"

using namespace synlib;

namespace {

std::string readText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  FUZZ_CHECK(in.good());
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A grammar compiled, loaded and ready to parse with.
struct Language {
  explicit Language(const std::string& text) {
    Diagnostics diagnostics("fuzz.grammar");
    GrammarText read = readGrammarText(text, diagnostics);
    FUZZ_CHECK(!diagnostics.hasErrors());
    Analysis analysis = analyze(read.grammar);
    fuzz::TempFile file;
    const std::string path = file.fill(nullptr, 0);
    std::string error;
    FUZZ_CHECK(emitGrammar(read.grammar, analysis, read.scanner, path, &error));
    FUZZ_CHECK(loaded.loadFile(path, &error));
    Diagnostics tokenDiagnostics("fuzz.tokens");
    FUZZ_CHECK(readTokensText(readText(tokensPath(path)), &spec, tokenDiagnostics));
    std::remove(tokensPath(path).c_str());
    FUZZ_CHECK(scanner.compile(spec, &error));
    const Analysis loadedAnalysis = analyze(loaded.getModel());
    FUZZ_CHECK(checkParseable(loaded, spec, loadedAnalysis, diagnostics));
    driver.reset(new ParseDriver(loaded, scanner));
  }

  LoadedGrammar loaded;
  ScannerSpec spec;
  Scanner scanner;
  std::unique_ptr<ParseDriver> driver;
};

const char kListGrammar[] =
    "%token id = identifier .\n"
    "List = { Item } @onItems .\n"
    "Item = id @onId | \"(\" List \")\" .\n";

std::vector<std::unique_ptr<Language>>& languages() {
  static std::vector<std::unique_ptr<Language>> all = [] {
    std::vector<std::unique_ptr<Language>> made;
    for (const char* name : {"json/json", "pascal/pascal", "dangling_else/dangling_else"}) {
      made.emplace_back(
          new Language(readText(std::string(FUZZ_EXAMPLES_DIR) + "/" + name + ".grammar")));
    }
    made.emplace_back(new Language(kListGrammar));
    return made;
  }();
  return all;
}

std::string messagesOf(const Diagnostics& diagnostics) {
  std::ostringstream text;
  diagnostics.print(text);
  return text.str();
}

void checkTokens(const std::vector<Token>& tokens, std::size_t size, int endTerminal) {
  FUZZ_CHECK(!tokens.empty());
  FUZZ_CHECK(tokens.back().terminal == endTerminal && tokens.back().offset == size);
  std::size_t end = 0;
  for (std::size_t i = 0; i + 1 < tokens.size(); ++i) {
    const Token& t = tokens[i];
    FUZZ_CHECK(t.terminal != endTerminal && t.length > 0);
    FUZZ_CHECK(t.offset >= end && t.offset + t.length <= size);
    end = t.offset + t.length;
  }
}

// The token indices of the tree's leaves, left to right; `*depths` gets
// the sum of the depths of all nodes.
std::vector<int> leavesOf(const ParseTree& tree, std::size_t* depths) {
  std::vector<int> leaves;
  std::vector<std::pair<int, std::size_t>> todo{{tree.root, 0}};
  *depths = 0;
  while (!todo.empty()) {
    auto [node, depth] = todo.back();
    todo.pop_back();
    FUZZ_CHECK(node >= 0 && static_cast<std::size_t>(node) < tree.nodes.size());
    FUZZ_CHECK(depth < tree.nodes.size());
    *depths += depth;
    const ParseTreeNode& n = tree.nodes[node];
    if (n.token >= 0) {
      FUZZ_CHECK(n.children.empty());
      leaves.push_back(n.token);
    }
    for (std::size_t i = n.children.size(); i-- > 0;) todo.emplace_back(n.children[i], depth + 1);
  }
  return leaves;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  Language& language = *languages()[data[0] % 4];
  const std::string_view input(reinterpret_cast<const char*>(data + 1), size - 1);
  HeapLeakGuard leaks;

  ParseOptions withTree;
  withTree.buildTree = true;
  Diagnostics treeDiagnostics("fuzz.input");
  ParseOutcome tree = language.driver->parse(input, withTree, treeDiagnostics);
  checkTokens(tree.tokens, input.size(), language.spec.endTerminal);
  FUZZ_CHECK(tree.accepted == !treeDiagnostics.hasErrors());
  FUZZ_CHECK(!tree.accepted || (tree.syntaxErrors == 0 && !tree.abandoned));
  if (tree.accepted) {
    std::size_t depths = 0;
    std::vector<int> leaves = leavesOf(tree.tree, &depths);
    FUZZ_CHECK(leaves.size() + 1 == tree.tokens.size());
    for (std::size_t i = 0; i < leaves.size(); ++i) FUZZ_CHECK(leaves[i] == static_cast<int>(i));
    // The text form indents each node by its depth, so its size is the sum
    // of the depths: quadratic in the input for deeply nested input (an
    // open finding, see docs/reliability.md). It is written only where
    // that stays within a fixed multiple of the input.
    if (depths <= 64 * (input.size() + 16)) {
      std::ostringstream text;
      writeTree(tree.tree, language.loaded.getModel(), tree.tokens, input, text);
    }
    std::ostringstream dot;
    writeTreeDot(tree.tree, language.loaded.getModel(), tree.tokens, input, dot);
  }

  Diagnostics plainDiagnostics("fuzz.input");
  ParseOutcome plain = language.driver->parse(input, ParseOptions(), plainDiagnostics);
  // Each way of parsing decides as the first: the same outcome and messages.
  auto checkSame = [&](const ParseOutcome& other, const Diagnostics& otherDiagnostics) {
    FUZZ_CHECK(other.accepted == tree.accepted && other.syntaxErrors == tree.syntaxErrors &&
               other.abandoned == tree.abandoned);
    FUZZ_CHECK(messagesOf(otherDiagnostics) == messagesOf(treeDiagnostics));
  };
  checkSame(plain, plainDiagnostics);

  // Through the window of tokens: the same outcome and messages, and the
  // same number of tokens, none of them kept when the window sufficed.
  ParseOptions windowed;
  windowed.keepTokens = false;
  Diagnostics windowDiagnostics("fuzz.input");
  ParseOutcome window = language.driver->parse(input, windowed, windowDiagnostics);
  checkSame(window, windowDiagnostics);
  FUZZ_CHECK(window.tokenCount == plain.tokens.size());
  FUZZ_CHECK(window.tokens.empty() || window.tokens.size() == plain.tokens.size());

  // The backtracking parse alone, from the start, decides as the fast
  // path and what takes it up do.
  ParseOptions alone;
  alone.fastPath = false;
  Diagnostics aloneDiagnostics("fuzz.input");
  ParseOutcome slow = language.driver->parse(input, alone, aloneDiagnostics);
  checkSame(slow, aloneDiagnostics);
  leaks.verify();
  return 0;
}
