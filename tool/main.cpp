// synlib: compiles grammar texts, inspects compiled grammar files and
// parses input with them. Exit status: 0 success, 1 a user error (reported
// on standard error), 2 a usage error.
#include <synlib/compiler.h>
#include <synlib/parser.h>

#include <CLI/CLI.hpp>
#include <iostream>
#include <new>
#include <stdexcept>

#include "standard_input.h"
#include "version_command.h"

// Builds one command line parser with a subcommand per task, lets it fill an options variable for
// the chosen one, then runs that command and turns its result into the process's exit status.
// Control passes through three stages in a fixed order: declaring the options, app.parse, and
// runCommand, which asks each subcommand whether it was the one parsed. Usage errors end in the
// first try block. Exhausted memory, whether it arrives as a status or as an exception, ends at
// the shared message at the bottom.
int main(int argc, char** argv) {
  using namespace synlib;
  CLI::App app{"synlib: compile LL(1) grammars, inspect compiled grammar files, parse input"};
  // Exactly one command per call: with none, app.parse throws and the tool exits with 2.
  // runCommand relies on this when it treats the last remaining case as version.
  app.require_subcommand(1);
  // The same command line on every system: where the parser would take
  // "/name" as an option (its default on Windows), a path rooted at the
  // current drive, such as /data/calc.syn, would be refused.
  app.allow_windows_style_options(false);

  // Options are bound by reference here and filled only during app.parse, so this variable and
  // those like it below must outlive that call. Those of commands not chosen keep their defaults.
  CompileOptions compile;
  CLI::App* compileCommand = app.add_subcommand(
      "compile", "Compile a grammar text into a compiled grammar file (and FILE.tokens)");
  compileCommand->add_option("GRAMMAR", compile.grammar, "The grammar text")->required();
  compileCommand->add_option("-o,--output", compile.output, "The compiled grammar file to write")
      ->required();
  compileCommand->add_flag("--strict", compile.strict,
                           "Treat LL(1) conflicts that the grammar does not declare as errors");
  compileCommand->add_flag("--report", compile.report,
                           "Print the FIRST and FOLLOW sets and the parse table");

  std::string dumpFile;
  bool json = false, dumpDot = false;
  CLI::App* dumpCommand =
      app.add_subcommand("dump", "Show the symbols, rules and parse table of a compiled file");
  dumpCommand->add_option("FILE", dumpFile, "The compiled grammar file")->required();
  // Kept so that --dot can exclude it. Giving both flags fails in app.parse, so the choice of
  // format in runCommand sees at most one of them set.
  CLI::Option* jsonOption = dumpCommand->add_flag("--json", json, "Write JSON");
  dumpCommand->add_flag("--dot", dumpDot, "Write a Graphviz graph of the rules")
      ->excludes(jsonOption);

  std::string checkFile, checkActions;
  CLI::App* checkCommand = app.add_subcommand(
      "check", "Validate a compiled file and, with a library, its expansion functions");
  checkCommand->add_option("FILE", checkFile, "The compiled grammar file")->required();
  checkCommand->add_option("--actions", checkActions,
                           "The library that provides the expansion functions");

  ParseCommandOptions parse;
  CLI::App* parseCommand = app.add_subcommand("parse", "Parse input with a compiled grammar file");
  parseCommand->add_option("FILE", parse.grammar, "The compiled grammar file")->required();
  // Not required, unlike FILE: when absent, parse.input stays empty, which counts as standard
  // input just as "-" does.
  parseCommand->add_option("INPUT", parse.input, "The input (standard input when absent or -)");
  parseCommand->add_option("--actions", parse.actions,
                           "Call the expansion functions of this library");
  CLI::Option* treeOption = parseCommand->add_flag("--tree", parse.tree, "Print the parse tree");
  CLI::Option* parseDotOption =
      parseCommand->add_flag("--dot", parse.dot, "Write the parse tree as a Graphviz graph")
          ->excludes(treeOption);
  // With the exclusion on --dot above, these two make --tree, --dot and --json mutually exclusive
  // in pairs.
  parseCommand
      ->add_flag("--json", parse.json, "Write the syntax tree as JSON, with every node's position")
      ->excludes(treeOption)
      ->excludes(parseDotOption);

  TestOptions test;
  CLI::App* testCommand =
      app.add_subcommand("test", "Parse a corpus of cases and compare each with its expectation");
  testCommand->add_option("GRAMMAR", test.grammar, "A grammar text or a compiled grammar file")
      ->required();
  testCommand->add_option("CORPUS", test.corpus, "A corpus file, or a folder of *.corpus files")
      ->required();
  testCommand->add_flag("--update", test.update, "Write the outcomes as the expectations");
  testCommand->add_flag("--coverage", test.coverage,
                        "Tell which table cells, rules and expansion names the corpus reached");

  DiffOptions diff;
  CLI::App* diffCommand = app.add_subcommand(
      "diff", "Show what changed between two compiled grammars, as a parser would see it");
  diffCommand->add_option("OLD", diff.older, "The compiled grammar file before")->required();
  diffCommand->add_option("NEW", diff.newer, "The compiled grammar file after")->required();

  DiagramOptions diagram;
  CLI::App* diagramCommand =
      app.add_subcommand("diagram", "Draw a railroad diagram of every production, as an HTML page");
  diagramCommand
      ->add_option("GRAMMAR", diagram.grammar, "A grammar text or a compiled grammar file")
      ->required();
  diagramCommand->add_option("-o,--output", diagram.output, "The HTML page to write")->required();

  // Takes no options and its pointer isn't kept, since runCommand reaches it by elimination. A
  // further command needs its own parsed() test there, or it would run version instead.
  app.add_subcommand("version", "Show the library's version and identification text");

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    // A request for help also arrives as a ParseError: exit prints the text and answers 0, which
    // is passed on. For a real mistake, such as a missing GRAMMAR, it prints the message and
    // answers a nonzero code of the parser library's own, which becomes 2.
    int status = app.exit(e);
    return status == 0 ? 0 : 2;
  }
  auto runCommand = [&]() -> ToolStatus {
    if (compileCommand->parsed()) return compileGrammarFile(compile, std::cout, std::cerr);
    if (dumpCommand->parsed())
      return describeGrammarFile(dumpFile,
                                 json      ? DumpFormat::kJson
                                 : dumpDot ? DumpFormat::kDot
                                           : DumpFormat::kText,
                                 std::cout, std::cerr);
    if (checkCommand->parsed())
      return checkGrammarFile(checkFile, checkActions, std::cout, std::cerr);
    if (parseCommand->parsed()) {
      // Must come before parseInput takes its first byte from std::cin. It is called even when
      // INPUT names a file, and does nothing on POSIX.
      readStandardInputAsBytes();
      return parseInput(parse, std::cin, std::cout, std::cerr);
    }
    if (testCommand->parsed()) return testCorpus(test, std::cout, std::cerr);
    if (diffCommand->parsed()) return diffGrammars(diff, std::cout, std::cerr);
    if (diagramCommand->parsed()) return drawDiagrams(diagram, std::cerr);
    // One command is required: what remains is version.
    return static_cast<ToolStatus>(runVersion(std::cout, std::cerr));
  };
  // Running out of memory anywhere in a command is a message and status 1,
  // never an abort. The output written so far is flushed first.
  try {
    ToolStatus status = runCommand();
    // Other statuses leave here unchanged as the exit status. kOutOfMemory falls through to the
    // message below, as do bad_alloc and length_error, the latter thrown when a string or vector
    // is asked to grow past its maximum size.
    if (status != ToolStatus::kOutOfMemory) return static_cast<int>(status);
  } catch (const std::bad_alloc&) {
  } catch (const std::length_error&) {
  }
  std::cout.flush();
  // The memory limit test compares standard error with exactly this text, so a change of wording
  // has to be made there too.
  std::cerr << "synlib: out of memory\n";
  return 1;
}
