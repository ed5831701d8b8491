// The grammar compiler's public interface (synlib/compiler.h): a grammar
// text compiled to bytes that the parser library loads, messages as the
// tool prints them, strict conflicts, and files written beside each other.
#include <gtest/gtest.h>
#include <synlib/compiler.h>
#include <synlib/parser.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <system_error>

#include "support/temp_folder.h"

namespace {

// The language is a bracketed list, possibly empty, with a comma between numbers. "[1, 2, 3]"
// belongs to it and "[1 2]" does not, since after a number only "," or "]" can follow. The start
// symbol's name, List, heads the tree printed further down.
const char kList[] =
    "%token num = /[0-9]+/ .\n"
    "List = \"[\" [ num { \",\" num } ] \"]\" .\n";

TEST(CompilerApi, CompilesToBytesThatTheParserLoads) {
  auto compiled = synlib::CompiledGrammar::compile(kList);
  ASSERT_NE(compiled, nullptr);
  EXPECT_TRUE(compiled->ok());
  EXPECT_EQ(compiled->messages(), "");
  std::string image, tokens, error;
  ASSERT_TRUE(compiled->getBytes(&image, &tokens, &error)) << error;
  // The image is binary and may hold zero bytes, so it goes in with its length. The scanner
  // definitions travel apart from it, in tokens.
  auto parser = synlib::Parser::loadBytes(image.data(), image.size(), tokens, &error);
  ASSERT_NE(parser, nullptr) << error;
  EXPECT_TRUE(parser->parse("[1, 2, 3]").accepted());
  EXPECT_EQ(parser->parse("[1 2]").status, synlib::ParseStatus::kRejected);
  EXPECT_NE(compiled->report().find("FIRST"), std::string::npos);
}

TEST(CompilerApi, GivesMessagesAsTheToolPrintsThemAndWritesNothingOnErrors) {
  synlib::CompileSettings settings;
  settings.fileName = "bad.grammar";
  auto compiled = synlib::CompiledGrammar::compile("S = T .\n", settings);
  ASSERT_NE(compiled, nullptr);
  EXPECT_FALSE(compiled->ok());
  // rfind with position 0 can match only at the very start, so a result of 0 means "begins with".
  // In "S = T ." the undefined T stands in column 5, counted from 1; the name in front comes from
  // settings.
  EXPECT_EQ(compiled->messages().rfind("bad.grammar:1:5: ", 0), 0u) << compiled->messages();
  std::string image, tokens, error;
  EXPECT_FALSE(compiled->getBytes(&image, &tokens, &error));
  EXPECT_EQ(compiled->report(), "");

  // A conflict is a warning, or with strict an error.
  const char conflict[] = "%token a = /a/ .\nS = \"(\" a | \"(\" .\n";
  // Both alternatives of S begin with "(", so one token of lookahead can't choose between them.
  // Default settings leave ok() true and add a warning; the same text with strict gives ok()
  // false.
  auto lenient = synlib::CompiledGrammar::compile(conflict);
  EXPECT_TRUE(lenient->ok());
  EXPECT_NE(lenient->messages().find("warning: "), std::string::npos) << lenient->messages();
  settings.strict = true;
  EXPECT_FALSE(synlib::CompiledGrammar::compile(conflict, settings)->ok());
}

TEST(CompilerApi, WritesTheCompiledFileAndItsScannerDefinitions) {
  auto compiled = synlib::CompiledGrammar::compile(kList);
  test_support::TempFolder folder;
  const std::string path = folder.file("compiler_api_test.syn");
  std::string error;
  ASSERT_TRUE(compiled->writeFiles(path, &error)) << error;
  // Only the path of the compiled file is passed, so the scanner definitions have to be found from
  // it, under the name that writeFiles gave them.
  auto parser = synlib::Parser::loadFile(path, &error);
  EXPECT_NE(parser, nullptr) << error;
  std::string image, tokens;
  ASSERT_TRUE(compiled->getBytes(&image, &tokens, &error));
  std::ifstream in(path, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()),
            image);
  EXPECT_FALSE(compiled->writeFiles(folder.file("no/such/folder/x.syn"), &error));
  EXPECT_FALSE(error.empty());
}

// The compiled file and its scanner definitions never replace the grammar
// text, whatever path names it, nor does the diagram page: the command is
// refused and the text kept.
TEST(CompilerApi, RefusesToWriteOverTheGrammarText) {
  test_support::TempFolder temp;
  const std::string grammar = temp.file("list.grammar");
  std::ofstream(grammar, std::ios::binary) << kList;
  const std::string links = temp.file("link.syn");
  std::error_code linked;
  // The overload with an error_code doesn't throw where links can't be made. linked is then set,
  // and the last case below falls back to the plain path.
  std::filesystem::create_symlink(grammar, links, linked);
  std::ofstream(temp.file("list.tokens"), std::ios::binary) << kList;
  // named is the path that begins the message; empty stands for output. They differ in the third
  // case: output "list" puts the scanner definitions into "list.tokens", which there is the
  // grammar. The path through "." and the link spell the grammar's path differently, so comparing
  // strings would not catch them.
  struct Case {
    std::string grammar, output, named;
  } cases[] = {
      {grammar, grammar, grammar},
      {grammar, (temp.path() / "." / "list.grammar").string(), ""},
      {temp.file("list.tokens"), temp.file("list"), temp.file("list.tokens")},
      {grammar, linked ? grammar : links, ""},
  };
  for (const Case& c : cases) {
    std::ostringstream out, err;
    synlib::CompileOptions compile;
    compile.grammar = c.grammar;
    compile.output = c.output;
    EXPECT_EQ(synlib::compileGrammarFile(compile, out, err), synlib::ToolStatus::kFailed)
        << c.output;
    std::ifstream in(c.grammar, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()),
              kList)
        << c.output;
    const std::string named = c.named.empty() ? c.output : c.named;
    EXPECT_EQ(err.str(), named + ": is the grammar text " + c.grammar + ", which would be lost\n");
  }
  // Nor does the diagram page.
  std::ostringstream err;
  synlib::DiagramOptions diagram{grammar, (temp.path() / "." / "list.grammar").string()};
  EXPECT_EQ(synlib::drawDiagrams(diagram, err), synlib::ToolStatus::kFailed);
  std::ifstream in(grammar, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()),
            kList);
  EXPECT_EQ(err.str(),
            diagram.output + ": is the grammar's file " + grammar + ", which would be lost\n");
}

// The grammar tools over files, as a program other than the tool calls
// them: results on one stream, messages on the other, and the statuses
// that the tool turns into its exit status.
TEST(CompilerApi, RunsTheGrammarToolsOnFilesWithResultsAndMessagesApart) {
  test_support::TempFolder temp;
  // Forward slashes on every platform keep the paths joined by hand below equal to the ones
  // expected in messages.
  const std::string folder = temp.path().generic_string();
  const std::string grammar = folder + "/list.grammar", compiled = folder + "/list.syn";
  std::ofstream(grammar) << kList;

  std::ostringstream out, err;
  synlib::CompileOptions compile;
  compile.grammar = grammar;
  compile.output = compiled;
  compile.report = true;
  EXPECT_EQ(synlib::compileGrammarFile(compile, out, err), synlib::ToolStatus::kDone) << err.str();
  EXPECT_NE(out.str().find("FIRST"), std::string::npos);
  EXPECT_EQ(err.str(), "");

  out.str("");
  EXPECT_EQ(synlib::checkGrammarFile(compiled, "", out, err), synlib::ToolStatus::kDone);
  EXPECT_EQ(out.str().rfind(compiled + ": ok: ", 0), 0u) << out.str();

  synlib::ParseCommandOptions parse;
  parse.grammar = compiled;
  parse.tree = true;
  // The second input lacks its comma. Its "2" stands in column 4, after "[", "1" and a space,
  // hence the 1:4 expected below; "-" stands where a file name would, as the input is a stream.
  std::istringstream accepted("[1, 2]"), rejected("[1 2]");
  out.str("");
  EXPECT_EQ(synlib::parseInput(parse, accepted, out, err), synlib::ToolStatus::kDone);
  EXPECT_EQ(out.str().rfind("List\n", 0), 0u) << out.str();
  EXPECT_EQ(err.str(), "");
  EXPECT_EQ(synlib::parseInput(parse, rejected, out, err), synlib::ToolStatus::kFailed);
  EXPECT_EQ(err.str().rfind("-:1:4: ", 0), 0u) << err.str();

  synlib::DiffOptions diff{compiled, compiled};
  out.str("");
  EXPECT_EQ(synlib::diffGrammars(diff, out, err), synlib::ToolStatus::kDone);
  EXPECT_EQ(out.str(), "no changes a parser would notice\n");
  diff.newer = folder + "/missing.syn";
  err.str("");
  EXPECT_EQ(synlib::diffGrammars(diff, out, err), synlib::ToolStatus::kUnloadable);
  EXPECT_EQ(err.str().rfind(diff.newer + ": cannot read the file: ", 0), 0u) << err.str();
  // The same missing file that gave kUnloadable from the diff gives kFailed here, so a caller
  // can't expect one status for it from both functions.
  EXPECT_EQ(synlib::describeGrammarFile(diff.newer, synlib::DumpFormat::kJson, out, err),
            synlib::ToolStatus::kFailed);
}

}  // namespace
