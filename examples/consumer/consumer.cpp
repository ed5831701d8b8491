// A program that uses an installed synlib the way a grammar compiler and a
// parser do. As the compiler it builds a small statement language with the
// builder functions and saves it as a compiled grammar file; as the parser
// it loads that file into its own symbol array and keyword table and runs a
// predictive parse of a fixed program, carrying out the elements' expansion
// names as actions of a tiny calculator.
//
// Usage: synlib_consumer [grammar-file]   (default: a file in the temp folder)
// Exit status 0 when every check holds, 1 on the first that does not.
#include <synlib.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

namespace {

// --- The grammar -------------------------------------------------------------

// Terminals 1 to 8, non-terminals from 400.
constexpr int kIdentifier = 1, kNumber = 2, kAssign = 3, kPlus = 4, kSemicolon = 5, kLet = 6,
              kPrint = 7, kEndOfInput = 8;
constexpr int kProgram = 400, kStatement = 401, kExpression = 402, kExpressionTail = 403,
              kOperand = 404;

struct SymbolDef {
  int number;
  const char* name;
  bool keyword;
};

const SymbolDef kSymbols[] = {
    {kIdentifier, "identifier", false},
    {kNumber, "number", false},
    {kAssign, "=", false},
    {kPlus, "+", false},
    {kSemicolon, ";", false},
    {kLet, "let", true},
    {kPrint, "print", true},
    {kEndOfInput, "end of input", false},
    {kProgram, "Program", false},
    {kStatement, "Statement", false},
    {kExpression, "Expression", false},
    {kExpressionTail, "ExpressionTail", false},
    {kOperand, "Operand", false},
};

// One right-hand-side element: the symbol and its expansion name.
struct Element {
  int symbol;
  const char* expansion;
};

// A rule of `nonTerminal`, numbered by its place among that non-terminal's
// rules, chosen for each lookahead terminal in `lookaheads`.
struct RuleDef {
  int nonTerminal;
  int number;
  std::vector<Element> elements;
  std::vector<int> lookaheads;
};

const std::vector<RuleDef> kRules = {
    // Program -> Statement Program | end-of-input
    {kProgram, 1, {{kStatement, ""}, {kProgram, ""}}, {kLet, kPrint}},
    {kProgram, 2, {{kEndOfInput, ""}}, {kEndOfInput}},
    // Statement -> let identifier = Expression | print Expression
    {kStatement,
     1,
     {{kLet, ""}, {kIdentifier, "target"}, {kAssign, ""}, {kExpression, "assign"}},
     {kLet}},
    {kStatement, 2, {{kPrint, ""}, {kExpression, "print"}}, {kPrint}},
    // Expression -> Operand ExpressionTail
    {kExpression, 1, {{kOperand, ""}, {kExpressionTail, ""}}, {kIdentifier, kNumber}},
    // ExpressionTail -> + Operand ExpressionTail | ;
    {kExpressionTail, 1, {{kPlus, ""}, {kOperand, "add"}, {kExpressionTail, ""}}, {kPlus}},
    {kExpressionTail, 2, {{kSemicolon, ""}}, {kSemicolon}},
    // Operand -> number | identifier
    {kOperand, 1, {{kNumber, "pushNumber"}}, {kNumber}},
    {kOperand, 2, {{kIdentifier, "pushVariable"}}, {kIdentifier}},
};

const char kProgramText[] = "let x = 4 ; let total = 1 + x + 2 ; print total ; print total + x ;";
const std::vector<long> kExpectedOutput = {7, 11};

int fail(const char* what) {
  std::fprintf(stderr, "synlib_consumer: %s\n", what);
  return 1;
}

// --- The compiler's side: builder functions and writeRules ------------------

bool buildGrammar(const std::string& path, std::size_t* elements, std::size_t* cells) {
  if (initTables() != 0) return false;
  for (const SymbolDef& s : kSymbols) {
    if (addSymbol(s.number, s.name, s.keyword) != 0) return false;
  }
  *elements = 0;
  *cells = 0;
  for (const RuleDef& r : kRules) {
    for (const Element& e : r.elements) {
      if (addRuleFactor(r.nonTerminal, r.number, e.symbol, e.expansion) != 0) return false;
      ++*elements;
    }
  }
  for (const RuleDef& r : kRules) {
    for (int lookahead : r.lookaheads) {
      if (addParsingTableEntry(r.nonTerminal, lookahead, r.number) != 0) return false;
      ++*cells;
    }
  }
  return writeRules(path.c_str()) == 0;
}

// --- The parser's side -----------------------------------------------------------

struct Token {
  int terminal;
  std::string text;
};

// Splits the program at blanks. Words are keywords when the keyword table
// files them, else identifiers; digits make numbers; anything else must be
// the name of a terminal of the loaded grammar.
bool scan(const char* text, Symbol* const* symbols, KeywordTable* keywords,
          std::vector<Token>* tokens) {
  const char* p = text;
  while (*p != '\0') {
    if (*p == ' ') {
      ++p;
      continue;
    }
    const char* start = p;
    while (*p != '\0' && *p != ' ') ++p;
    std::string word(start, p);
    int terminal = 0;
    if (std::isdigit(static_cast<unsigned char>(word[0]))) {
      terminal = kNumber;
    } else if (std::isalpha(static_cast<unsigned char>(word[0]))) {
      TerminalSymbol* keyword = keywords->find(word.c_str());
      terminal = keyword != nullptr ? keyword->getNumber() : kIdentifier;
    } else {
      for (int n = 1; n < kFirstNonTerminal && terminal == 0; ++n) {
        if (symbols[n] != nullptr && symbols[n]->isEqual(word.c_str())) terminal = n;
      }
      if (terminal == 0) return false;
    }
    tokens->push_back({terminal, word});
  }
  tokens->push_back({kEndOfInput, ""});
  return true;
}

// The calculator that the expansion names drive.
struct Calculator {
  std::vector<long> stack;
  std::map<std::string, long> variables;
  std::string target;
  std::vector<long> output;

  // Carries out the action `name`; `token` is the terminal just matched
  // (empty after a non-terminal). False for an unknown action or variable.
  bool run(const char* name, const std::string& token) {
    if (std::strcmp(name, "pushNumber") == 0) {
      stack.push_back(std::stol(token));
    } else if (std::strcmp(name, "pushVariable") == 0) {
      auto found = variables.find(token);
      if (found == variables.end()) return false;
      stack.push_back(found->second);
    } else if (std::strcmp(name, "target") == 0) {
      target = token;
    } else if (std::strcmp(name, "add") == 0) {
      if (stack.size() < 2) return false;
      long right = stack.back();
      stack.pop_back();
      stack.back() += right;
    } else if (std::strcmp(name, "assign") == 0 || std::strcmp(name, "print") == 0) {
      if (stack.empty()) return false;
      long value = stack.back();
      stack.pop_back();
      if (name[0] == 'a') {
        variables[target] = value;
      } else {
        output.push_back(value);
      }
    } else {
      return false;
    }
    return true;
  }
};

// One entry of the parse stack: a symbol still to derive or match, with the
// element it came from; or, with a null symbol, the action of a finished
// non-terminal.
struct Frame {
  Symbol* symbol;
  PruleRHSymbol* element;
};

int parse(Symbol* const* symbols, const std::vector<Token>& tokens, Calculator* calc,
          int* rulesApplied) {
  std::vector<Frame> stack = {{symbols[kProgram], nullptr}};
  std::size_t next = 0;
  char expansion[kNameMax + 1];
  *rulesApplied = 0;
  while (!stack.empty()) {
    Frame frame = stack.back();
    stack.pop_back();
    if (frame.symbol == nullptr) {  // a non-terminal with an action is complete
      frame.element->getExpansion(expansion);
      if (!calc->run(expansion, "")) return fail("an action failed");
      continue;
    }
    const Token& token = tokens[next];
    if (frame.symbol->isTerminal()) {
      if (frame.symbol->getNumber() != token.terminal) return fail("syntax error");
      if (frame.element != nullptr && frame.element->hasExpansion()) {
        frame.element->getExpansion(expansion);
        if (!calc->run(expansion, token.text)) return fail("an action failed");
      }
      ++next;
      continue;
    }
    auto* nonTerminal = static_cast<NonTerminalSymbol*>(frame.symbol);
    ProdRule* rule = nonTerminal->lookupMTab(static_cast<unsigned short>(token.terminal));
    if (rule == nullptr) return fail("syntax error: no rule for the lookahead");
    if (rule->isAmbiguous()) return fail("the grammar is not LL(1)");
    ++*rulesApplied;
    if (frame.element != nullptr && frame.element->hasExpansion()) {
      stack.push_back({nullptr, frame.element});
    }
    // end and back deliver the right-hand side last element first: the
    // order in which a predictive parser stacks it.
    rule->end();
    PruleRHSymbol* element = nullptr;
    while (rule->back(&element) == 1) stack.push_back({element->getSymbol(), element});
  }
  return next == tokens.size() ? 0 : fail("input left over");
}

}  // namespace

int main(int argc, char** argv) {
  std::string path =
      argc > 1 ? argv[1]
               : (std::filesystem::temp_directory_path() / "synlib-consumer.grm").string();

  std::size_t elements = 0, cells = 0;
  if (!buildGrammar(path, &elements, &cells)) return fail("building the grammar failed");

  std::vector<unsigned char> image;
  {
    std::ifstream in(path, std::ios::binary);
    image.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  std::remove(path.c_str());
  const std::size_t symbolCount = std::size(kSymbols);
  const std::size_t expectedSize = kSymbolRecordSize * (symbolCount + 1) +
                                   kRuleRecordSize * (elements + 1) +
                                   kTableRecordSize * (cells + 1);
  if (image.size() != expectedSize) return fail("the compiled grammar has the wrong size");

  const unsigned long liveBefore = gramLiveAllocations();
  std::vector<Symbol*> symbols(kSymbolSlots, nullptr);
  KeywordTable* keywords = newKeywords();
  if (keywords == nullptr) return fail("no keyword table");
  int status = readGrammar(image.data(), image.size(), symbols.data(), keywords);
  if (status != kGrammarLoaded) return fail(describeGrammarStatus(status));
  image.assign(image.size(), 0);  // nothing loaded refers into the image

  int result = 0;
  std::size_t loaded = 0;
  for (Symbol* s : symbols) loaded += s != nullptr;
  TerminalSymbol* let = keywords->find("let");
  if (loaded != symbolCount || keywords->getTotal() != 2 || let == nullptr ||
      let->getNumber() != kLet || !let->isKeyword()) {
    result = fail("the loaded symbols or keywords differ from the built ones");
  }

  Calculator calc;
  std::vector<Token> tokens;
  int rulesApplied = 0;
  if (result == 0 && !scan(kProgramText, symbols.data(), keywords, &tokens)) {
    result = fail("the program has a character the grammar lacks");
  }
  if (result == 0) result = parse(symbols.data(), tokens, &calc, &rulesApplied);
  if (result == 0) {
    std::printf("parsed %zu tokens with %d rules of a %zu-byte grammar; output:", tokens.size(),
                rulesApplied, expectedSize);
    for (long value : calc.output) std::printf(" %ld", value);
    std::printf("\n");
    if (calc.output != kExpectedOutput) result = fail("the program printed the wrong values");
  }

  // The loaded grammar belongs to this program: its symbols go through their
  // virtual destructors, the keyword table back to the library.
  for (Symbol*& s : symbols) {
    delete s;
    s = nullptr;
  }
  deleteKeywords(keywords);
  if (result == 0 && gramLiveAllocations() != liveBefore) {
    result = fail("releasing the loaded grammar left allocations behind");
  }
  if (result == 0) std::printf("ok\n");
  return result;
}
