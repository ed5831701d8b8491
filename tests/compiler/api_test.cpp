// The grammar compiler's public interface (synlib/compiler.h): a grammar
// text compiled to bytes that the parser library loads, messages as the
// tool prints them, strict conflicts, and files written beside each other.
#include <gtest/gtest.h>
#include <synlib/compiler.h>
#include <synlib/parser.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

namespace {

// Takes the compiler's library interface from end to end: a grammar text goes through compile, the
// bytes or the written file go to the parser library, and a loaded parser is tried on real input.
// Each test compiles for itself, so the tests share just the list grammar below. A grammar with
// errors still gives back an object, whose ok and messages tell what went wrong, while getBytes
// and writeFiles answer false and fill the error string.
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
  auto parser = synlib::Parser::loadBytes(image.data(), image.size(), tokens, &error);
  ASSERT_NE(parser, nullptr) << error;
  EXPECT_TRUE(parser->parse("[1, 2, 3]").accepted());
  // The blanks alone can't be the cause, as the accepted text above has them too; the missing
  // comma is.
  EXPECT_EQ(parser->parse("[1 2]").status, synlib::ParseStatus::kRejected);
  EXPECT_NE(compiled->report().find("FIRST"), std::string::npos);
}

TEST(CompilerApi, GivesMessagesAsTheToolPrintsThemAndWritesNothingOnErrors) {
  synlib::CompileSettings settings;
  settings.fileName = "bad.grammar";
  auto compiled = synlib::CompiledGrammar::compile("S = T .\n", settings);
  ASSERT_NE(compiled, nullptr);
  EXPECT_FALSE(compiled->ok());
  // rfind with position 0 tests for a prefix: the message must begin with the settings' file name
  // and the place of T, column 5.
  EXPECT_EQ(compiled->messages().rfind("bad.grammar:1:5: ", 0), 0u) << compiled->messages();
  std::string image, tokens, error;
  EXPECT_FALSE(compiled->getBytes(&image, &tokens, &error));
  EXPECT_EQ(compiled->report(), "");

  // A conflict is a warning, or with strict an error.
  const char conflict[] = "%token a = /a/ .\nS = \"(\" a | \"(\" .\n";
  // Both alternatives begin with "(", so the first token can't choose between them.
  auto lenient = synlib::CompiledGrammar::compile(conflict);
  EXPECT_TRUE(lenient->ok());
  EXPECT_NE(lenient->messages().find("warning: "), std::string::npos) << lenient->messages();
  settings.strict = true;
  EXPECT_FALSE(synlib::CompiledGrammar::compile(conflict, settings)->ok());
}

TEST(CompilerApi, WritesTheCompiledFileAndItsScannerDefinitions) {
  auto compiled = synlib::CompiledGrammar::compile(kList);
  const std::string path = testing::TempDir() + "compiler_api_test.syn";
  std::string error;
  ASSERT_TRUE(compiled->writeFiles(path, &error)) << error;
  auto parser = synlib::Parser::loadFile(path, &error);
  EXPECT_NE(parser, nullptr) << error;
  std::string image, tokens;
  ASSERT_TRUE(compiled->getBytes(&image, &tokens, &error));
  std::ifstream in(path, std::ios::binary);
  // The file must hold the same bytes as getBytes gives, so both ways out of the compiler stay
  // interchangeable.
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()),
            image);
  std::remove(path.c_str());
  std::remove((path + ".tokens").c_str());
  EXPECT_FALSE(compiled->writeFiles(testing::TempDir() + "no/such/folder/x.syn", &error));
  EXPECT_FALSE(error.empty());
}

}  // namespace
