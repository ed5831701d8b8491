// A program that uses an installed synlib the way an application does: its
// grammar (statements.grammar) was compiled at build time and is part of
// the program (statements_grammar.h, made by synlib_add_grammar). It loads
// the grammar from those bytes and parses a small program three ways:
// with a syntax tree, with event callbacks, and with expansion functions
// registered in the program, which run the statements as a calculator.
//
// Usage: synlib_consumer   (exit status 0 when every check holds)
#include <synlib/parser.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "event_counter.h"
#include "statements_grammar.h"

namespace {

const char kProgram[] = "let x = 4; let total = 1 + x + 2;\nprint total; print total + x;";

int fail(const std::string& what) {
  std::fprintf(stderr, "synlib_consumer: %s\n", what.c_str());
  return 1;
}

// The calculator that the expansion functions drive. Functions get no
// pointer from the program, so this one is reached through a global.
struct Calculator {
  std::map<std::string, double> variables;
  std::vector<double> output;
};
Calculator calculator;

double popNumber(SynlibExpandContext* context) {
  SynlibValue value = {};
  context->pop(context, &value);
  return value.number;
}

int pushNumber(SynlibExpandContext* context) {
  SynlibValue value = {};
  value.number = std::strtod(context->text, nullptr);
  return context->push(context, &value);
}

int pushVariable(SynlibExpandContext* context) {
  auto found = calculator.variables.find(context->text);
  if (found == calculator.variables.end()) {
    std::snprintf(context->message, sizeof context->message, "%s is not set", context->text);
    return 1;
  }
  SynlibValue value = {};
  value.number = found->second;
  return context->push(context, &value);
}

int pushName(SynlibExpandContext* context) {
  SynlibValue value = {};
  value.text = context->text;
  value.length = context->length;
  return context->push(context, &value);
}

int add(SynlibExpandContext* context) {
  double right = popNumber(context);
  double left = popNumber(context);
  SynlibValue value = {};
  value.number = left + right;
  return context->push(context, &value);
}

int assign(SynlibExpandContext* context) {
  double value = popNumber(context);
  SynlibValue name = {};
  if (context->pop(context, &name) != 0 || name.text == nullptr) return 1;
  calculator.variables[name.text] = value;
  return 0;
}

int print(SynlibExpandContext* context) {
  calculator.output.push_back(popNumber(context));
  return 0;
}

}  // namespace
int main() {
  std::string error;
  std::shared_ptr<const synlib::Parser> parser = synlib::Parser::loadBytes(
      statements_image, statements_image_size, {statements_tokens, statements_tokens_size}, &error);
  if (parser == nullptr) return fail("cannot load the embedded grammar: " + error);
  const std::string program = kProgram;

  // 1. A syntax tree: count the statements below the root.
  synlib::ParseRequest withTree;
  withTree.tree = true;
  synlib::ParseResult parsed = parser->parse(program, withTree);
  if (!parsed.accepted()) return fail("the program does not parse");
  int statements = 0;
  parsed.tree.walk([&](const synlib::SyntaxTree::Node& node) {
    statements += std::string(node.name) == "Statement";
    return true;
  });

  // 2. Events: what a streaming consumer gets, without a tree.
  EventCounter counter;
  synlib::ParseRequest withEvents;
  withEvents.events = &counter;
  if (!parser->parse(program, withEvents).accepted()) return fail("the event parse failed");

  // 3. Expansion functions registered here, no library: run the program.
  synlib::Expansions expansions;
  expansions.add("pushNumber", pushNumber);
  expansions.add("pushVariable", pushVariable);
  expansions.add("pushName", pushName);
  expansions.add("add", add);
  expansions.add("assign", assign);
  expansions.add("print", print);
  if (!parser->findMissing(expansions).empty()) return fail("an expansion function is missing");
  synlib::ParseRequest withFunctions;
  withFunctions.expansions = &expansions;
  synlib::ParseResult ran = parser->parse(program, withFunctions);
  if (!ran.accepted())
    return fail(ran.diagnostics.empty() ? "the run failed" : ran.diagnostics[0].message);

  std::printf("parsed %zu tokens: %zu tree nodes, %d statements, %zu events; output:",
              parsed.tokens, parsed.tree.size(), statements, counter.events());
  for (double value : calculator.output) std::printf(" %g", value);
  std::printf("\n");
  if (calculator.output != std::vector<double>{7, 11}) return fail("wrong output");

  // A syntax error comes back as data.
  synlib::ParseResult bad = parser->parse("let = 4;");
  if (bad.accepted() || bad.diagnostics.empty() ||
      bad.diagnostics[0].kind != synlib::DiagnosticKind::kSyntax ||
      bad.diagnostics[0].where.begin != 4)
    return fail("the bad program was not reported as expected");
  std::printf("%d:%d: %s\nok\n", bad.diagnostics[0].where.line, bad.diagnostics[0].where.column,
              bad.diagnostics[0].message.c_str());
  return 0;
}
