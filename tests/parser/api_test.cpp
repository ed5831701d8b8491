// The parser runtime's C++ interface (synlib/parser.h) as a program uses
// it: loading from files and bytes (and refusing bad ones), trees,
// diagnostics as data, events, expansion functions registered in the
// program, and parses from many threads on one loaded grammar.
#include <gtest/gtest.h>
#include <synlib/parser.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "analysis.h"
#include "emit.h"
#include "grammar_reader.h"
#include "support/temp_folder.h"

namespace {

// Compiles small grammars in-process, loads them back through synlib::Parser and checks what their
// parses give. CompiledFiles takes a grammar text through readGrammarText, analyze and emitGrammar
// to two temporary files and keeps the bytes of both, which load passes to Parser::loadBytes.
// render and Recorder turn trees and event streams into plain text, so that two parses can be
// compared as strings. countItem and sumList are expansion functions that share a counter through
// context->user, and they depend on the items being run before the list that holds them.
const char kJson[] = R"(
%token string = /"([^"\\]|\\.)*"/ .
%token number = /-?[0-9]+(\.[0-9]+)?/ .
Json   = Value .
Value  = Object | Array | string | number | 'true' | 'false' | 'null' .
Object = "{" [ Member { "," Member } ] "}" .
Member = string ":" Value .
Array  = "[" [ Value { "," Value } ] "]" .
)";

// Binary mode keeps the bytes as they are on disk, which matters because the compiled image is
// compared and loaded by exact size. A file that can't be opened gives an empty string, not an
// error.
std::string readAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// A grammar text compiled in-process to FILE and FILE.tokens.
struct CompiledFiles {
  explicit CompiledFiles(const std::string& text) {
    path = folder.file("grammar.syn");
    synlib::Diagnostics d("g");
    synlib::GrammarText grammar = synlib::readGrammarText(text, d);
    EXPECT_FALSE(d.hasErrors());
    synlib::Analysis analysis = synlib::analyze(grammar.grammar);
    std::string error;
    EXPECT_TRUE(synlib::emitGrammar(grammar.grammar, analysis, grammar.scanner, path, &error))
        << error;
    image = readAll(path);
    tokens = readAll(path + ".tokens");
  }
  test_support::TempFolder folder;
  std::string path, image, tokens;
};

// Uses EXPECT_NE because the ASSERT_ macros return without a value and so don't compile in a
// function that returns one. After a failed load the caller therefore gets a null pointer, with
// the reason already reported.
std::shared_ptr<const synlib::Parser> load(const CompiledFiles& files) {
  std::string error;
  auto parser =
      synlib::Parser::loadBytes(files.image.data(), files.image.size(), files.tokens, &error);
  EXPECT_NE(parser, nullptr) << error;
  return parser;
}

// The tree as text: one node a line, indented, with its byte range.
std::string render(const synlib::SyntaxTree& tree) {
  std::string out;
  // Both callbacks share depth by reference: the first writes a node at the current depth and then
  // goes one deeper, the second comes back up. A child so stands two spaces further in than its
  // parent, and siblings line up.
  int depth = 0;
  tree.walk(
      [&](const synlib::SyntaxTree::Node& n) {
        out += std::string(2 * depth, ' ') + n.name + " " + std::to_string(n.where.begin) + ".." +
               std::to_string(n.where.end) + "\n";
        ++depth;
        return true;
      },
      [&](const synlib::SyntaxTree::Node&) { --depth; });
  return out;
}

TEST(ParserApi, LoadsFromAFileAndFromBytesAlike) {
  CompiledFiles files(kJson);
  std::string error;
  auto fromFile = synlib::Parser::loadFile(files.path, &error);
  ASSERT_NE(fromFile, nullptr) << error;
  auto fromBytes = load(files);
  ASSERT_NE(fromBytes, nullptr);
  // One request serves both parsers, so a difference between the trees can only come from how the
  // grammar was loaded.
  synlib::ParseRequest request;
  request.tree = true;
  const std::string input = R"({"a": [1, true]})";
  synlib::ParseResult a = fromFile->parse(input, request);
  synlib::ParseResult b = fromBytes->parse(input, request);
  ASSERT_TRUE(a.accepted());
  EXPECT_EQ(render(a.tree), render(b.tree));
  EXPECT_EQ(fromFile->symbolName(fromFile->startSymbol()), std::string("Json"));
  // A keyword is looked up by its bare word, while a literal's name includes its double quotes,
  // hence the escaped quotes around the brace in the next check.
  EXPECT_EQ(fromFile->tokenKind(fromFile->findSymbol("true")), synlib::TokenKind::kKeyword);
  EXPECT_EQ(fromFile->tokenKind(fromFile->findSymbol("\"{\"")), synlib::TokenKind::kLiteral);
  EXPECT_EQ(fromFile->tokenKind(fromFile->findSymbol("string")), synlib::TokenKind::kPattern);
  EXPECT_EQ(fromFile->displayName(fromFile->endTerminal()), "end of input");
}

TEST(ParserApi, RefusesBadImagesAndDefinitionsWithAReason) {
  CompiledFiles json(kJson);
  CompiledFiles other("%token word = /[a-z]+/ .\nS = \"(\" word \")\" .\n");
  const std::string& image = json.image;
  struct Case {
    const char* what;
    std::string image;
    std::string tokens;
    const char* reason;  // a part of the error text
  };
  const Case cases[] = {
      {"empty image", "", json.tokens, "compiled grammar: byte 0"},
      {"truncated image", image.substr(0, image.size() / 2 + 3), json.tokens,
       "compiled grammar: byte"},
      {"image with trailing bytes", image + "x", json.tokens, "compiled grammar: byte"},
      {"empty definitions", image, "", "scanner definitions:1:1"},
      {"old definitions", image, "synlib-tokens 1\nliteral 3 \"x\"\n",
       "scanner definitions:1:1: written by an older synlib"},
      {"malformed definitions", image,
       json.tokens.substr(0, json.tokens.find('\n', json.tokens.find('\n') + 1) + 1) +
           "literal x\n",
       "scanner definitions:3"},
      {"another grammar's definitions", image, other.tokens,
       "scanner definitions was written with another compiled file than compiled grammar"},
      {"another grammar's image", other.image, json.tokens,
       "scanner definitions was written with another compiled file than compiled grammar"},
  };
  for (const Case& c : cases) {
    std::string error;
    auto parser = synlib::Parser::loadBytes(c.image.data(), c.image.size(), c.tokens, &error);
    EXPECT_EQ(parser, nullptr) << c.what;
    EXPECT_NE(error.find(c.reason), std::string::npos) << c.what << ": " << error;
  }
  // A file that can't be read is named with the reason (the system's own
  // words follow a missing file's).
  const struct {
    std::string path, reason;
  } unreadable[] = {
      {json.path + ".none", json.path + ".none: cannot read the file: "},
      {json.path + ".folder", json.path + ".folder: is a folder, not a file"},
  };
  std::filesystem::create_directory(json.path + ".folder");
  for (const auto& c : unreadable) {
    std::string error;
    EXPECT_EQ(synlib::Parser::loadFile(c.path, &error), nullptr);
    EXPECT_EQ(error.substr(0, c.reason.size()), c.reason);
  }
}

TEST(ParserApi, BuildsATreeThatFollowsTheGrammarText) {
  CompiledFiles files(kJson);
  auto parser = load(files);
  synlib::ParseRequest request;
  request.tree = true;
  //                    0123456789012345
  synlib::ParseResult r = parser->parse("{\"k\": [1, 2]}", request);
  ASSERT_TRUE(r.accepted());
  // The helper non-terminals of [ ] and { } are gone: Member and the
  // values hang directly below Object and Array.
  EXPECT_EQ(render(r.tree),
            "Json 0..13\n"
            "  Value 0..13\n"
            "    Object 0..13\n"
            "      \"{\" 0..1\n"
            "      Member 1..12\n"
            "        string 1..4\n"
            "        \":\" 4..5\n"
            "        Value 6..12\n"
            "          Array 6..12\n"
            "            \"[\" 6..7\n"
            "            Value 7..8\n"
            "              number 7..8\n"
            "            \",\" 8..9\n"
            "            Value 10..11\n"
            "              number 10..11\n"
            "            \"]\" 11..12\n"
            "      \"}\" 12..13\n");
  const synlib::SyntaxTree::Node& root = r.tree.node(r.tree.root());
  EXPECT_EQ(root.childCount, 1u);
  // Children are reached by index through node(): the root's first child is Value, and Value's
  // first child is Object. Object's three children are the opening brace, the one Member and the
  // closing brace.
  const synlib::SyntaxTree::Node& object = r.tree.node(r.tree.node(root.firstChild).firstChild);
  EXPECT_EQ(object.childCount, 3u);
  EXPECT_EQ(r.tree.node(object.parent).name, std::string("Value"));
  // A parse without a request for one has no tree.
  EXPECT_TRUE(parser->parse("[1]").tree.empty());
}

TEST(ParserApi, GivesDiagnosticsAsData) {
  CompiledFiles files(kJson);
  auto parser = load(files);
  // The stray 3 is byte 7. The second line starts at byte 4, after the newline at byte 3, so with
  // columns counted from 1 the 3 stands in column 7 - 4 + 1 = 4. After the value 2 an Array can go
  // on with a comma or end with a bracket, which gives the two expected terminals.
  synlib::ParseResult r = parser->parse("[1,\n 2 3]");
  EXPECT_EQ(r.status, synlib::ParseStatus::kRejected);
  ASSERT_EQ(r.diagnostics.size(), 1u);
  const synlib::ParseDiagnostic& d = r.diagnostics[0];
  EXPECT_EQ(d.kind, synlib::DiagnosticKind::kSyntax);
  EXPECT_EQ(d.where.begin, 7u);
  EXPECT_EQ(d.where.end, 8u);
  EXPECT_EQ(d.where.line, 2);
  EXPECT_EQ(d.where.column, 4);
  EXPECT_EQ(d.found, parser->findSymbol("number"));
  std::vector<int> expected = {parser->findSymbol("\",\""), parser->findSymbol("\"]\"")};
  // The diagnostic lists its expected terminals in ascending order of number. Sorting here keeps
  // the test free of how the grammar happens to number the two literals.
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(d.expected, expected);
  EXPECT_EQ(d.message, "expected \",\" or \"]\", found number \"3\"");

  // No token pattern or literal of the grammar begins with @, so this error comes from the scanner
  // and covers the single byte 4..5.
  synlib::ParseResult lexical = parser->parse("[1, @]");
  ASSERT_FALSE(lexical.diagnostics.empty());
  EXPECT_EQ(lexical.diagnostics[0].kind, synlib::DiagnosticKind::kLexical);
  EXPECT_EQ(lexical.diagnostics[0].where.begin, 4u);
  EXPECT_EQ(lexical.diagnostics[0].where.end, 5u);
}

// Records events as text; stops at the `stopAt`th event when set.
struct Recorder : synlib::ParseEvents {
  explicit Recorder(const synlib::Parser& parser) : parser(parser) {}
  bool enter(int symbol, const synlib::Span& where) override {
    text += std::string("(") + parser.symbolName(symbol) + "@" + std::to_string(where.begin) + " ";
    // The text is added before the count is tested, so the event that stops the parse is still
    // recorded. With stopAt at -1 the comparison never stops anything, since count starts at 0 and
    // goes up.
    return ++count != stopAt;
  }
  bool token(int terminal, const synlib::Span& where) override {
    text += std::string(parser.symbolName(terminal)) + " ";
    // A token with an empty range also answers false. A parse that delivered one would be stopped,
    // and a test that expects acceptance would fail.
    return ++count != stopAt && where.end > where.begin;
  }
  bool leave(int symbol, const synlib::Span& where) override {
    text += std::string(parser.symbolName(symbol)) + ":" + std::to_string(where.end) + ") ";
    return ++count != stopAt;
  }
  const synlib::Parser& parser;
  std::string text;
  int count = 0;
  int stopAt = -1;
};

TEST(ParserApi, DeliversEventsInInputOrderAndStopsWhenAsked) {
  CompiledFiles files(kJson);
  auto parser = load(files);
  Recorder all(*parser);
  synlib::ParseRequest request;
  request.events = &all;
  EXPECT_TRUE(parser->parse("[true]", request).accepted());
  EXPECT_EQ(all.text,
            "(Json@0 (Value@0 (Array@0 \"[\" (Value@1 true Value:5) \"]\" Array:6) Value:6) "
            "Json:6) ");
  Recorder stopping(*parser);
  // The fourth event of "[true]" is the opening bracket, after the enters of Json, Value and
  // Array. A count of exactly 4 afterwards shows that no further event was delivered once the
  // recorder had answered false.
  stopping.stopAt = 4;
  request.events = &stopping;
  EXPECT_EQ(parser->parse("[true]", request).status, synlib::ParseStatus::kStopped);
  EXPECT_EQ(stopping.count, 4);
}

// Events and trees come from the fast path as it goes, a window of tokens
// at a time; where it can't finish (an ambiguous cell, an error) the parse
// starts afresh and delivers only what is left. Both must give what the
// backtracking parse alone gives, across many windows.
TEST(ParserApi, StreamsTheSameEventsAsTheBacktrackingParse) {
  CompiledFiles files(
      "%token id = /[a-z]+/ .\n"
      "S = { Stmt } .\n"
      "Stmt = 'if' id 'then' Stmt [ 'else' Stmt ] | id \";\" | \"{\" S \"}\" .\n");
  auto parser = load(files);
  std::string plain, ambiguousLate, errorLate;
  // Each block is six tokens, so plain alone holds 18000 tokens. That puts the ambiguous statement
  // or the error far into the input, with as much text again behind it.
  for (int i = 0; i < 3000; ++i) plain += "{ a; b; }\n";
  ambiguousLate = plain + "if a then if b then c; else d;\n" + plain;
  // The second semicolon can't begin a Stmt, so the error is at the fourth token of this block.
  errorLate = plain + "{ a; ; }\n" + plain;
  for (const std::string* input : {&plain, &ambiguousLate, &errorLate}) {
    // Index 0 holds the backtracking parse's results and index 1 those with the fast path allowed.
    std::string events[2], trees[2];
    synlib::ParseStatus status[2];
    for (int fast = 0; fast < 2; ++fast) {
      Recorder recorder(*parser);
      synlib::ParseRequest request;
      request.events = &recorder;
      request.fastPath = fast == 1;
      status[fast] = parser->parse(*input, request).status;
      events[fast] = recorder.text;
      // The tree comes from a parse of its own, so that building it and delivering events are each
      // tested alone.
      synlib::ParseRequest withTree;
      withTree.tree = true;
      withTree.fastPath = fast == 1;
      trees[fast] = render(parser->parse(*input, withTree).tree);
    }
    // (EXPECT_TRUE: a diff of texts this long would take too much memory.)
    EXPECT_EQ(status[0], status[1]);
    EXPECT_TRUE(trees[0] == trees[1]);
    if (status[0] == synlib::ParseStatus::kAccepted) {
      EXPECT_TRUE(events[0] == events[1]);
      // Guards against two event texts that are equal merely because both are empty or short.
      EXPECT_GT(events[0].size(), 100000u);
    } else {
      // A rejected input: the backtracking parse delivers nothing, the
      // stream the events of the windows before the error, which an input
      // mended there would begin with too.
      EXPECT_EQ(events[0], "");
      EXPECT_FALSE(events[1].empty());
      Recorder mended(*parser);
      synlib::ParseRequest request;
      request.events = &mended;
      // The mended input differs from errorLate only from the second semicolon of the bad block
      // on. The events delivered before the error must therefore be a prefix of the mended input's
      // events, byte offsets included.
      EXPECT_TRUE(parser->parse(plain + "{ a; b; }\n" + plain, request).accepted());
      EXPECT_TRUE(mended.text.compare(0, events[1].size(), events[1]) == 0);
    }
  }
}

// A file is parsed from a mapping whose pages behind the window go back to
// the system as the parse moves on. Where the fast path can't finish late
// in the file (an ambiguous cell, an error), the parse starts again from
// the beginning and reads those bytes again: the outcome, the messages
// with their lines and columns, and the events must be those of the same
// bytes in a buffer.
TEST(ParserApi, ParsesALargeFileAsTheSameBytesInABuffer) {
  CompiledFiles files(
      "%token id = /[a-z]+/ .\n"
      "S = { Stmt } .\n"
      "Stmt = 'if' id 'then' Stmt [ 'else' Stmt ] | id \";\" | \"{\" S \"}\" .\n");
  auto parser = load(files);
  // 600 KB, so that memory goes back more than once before the end.
  std::string plain;
  for (int i = 0; i < 30000; ++i) plain += "{ a; b; }\n";
  const struct {
    std::string input;
    synlib::ParseStatus status;
  } cases[] = {
      {plain + plain + "if a then if b then c; else d;\n", synlib::ParseStatus::kAccepted},
      {plain + plain + "{ a; ; }\n{ b }\n", synlib::ParseStatus::kRejected},
  };
  const std::string path = files.folder.file("input.txt");
  for (const auto& c : cases) {
    const std::string& input = c.input;
    std::ofstream(path, std::ios::binary) << input;
    for (bool events : {false, true}) {
      std::string texts[2];
      synlib::ParseResult results[2];
      for (int fromFile = 0; fromFile < 2; ++fromFile) {
        Recorder recorder(*parser);
        synlib::ParseRequest request;
        if (events) request.events = &recorder;
        request.inputName = "in";
        results[fromFile] =
            fromFile == 1 ? parser->parseFile(path, request) : parser->parse(input, request);
        texts[fromFile] = recorder.text;
      }
      const synlib::ParseResult& a = results[0];
      const synlib::ParseResult& b = results[1];
      EXPECT_EQ(a.status, c.status);
      EXPECT_EQ(b.status, c.status);
      EXPECT_EQ(a.tokens, b.tokens);
      EXPECT_GT(b.tokens, 250000u);
      ASSERT_EQ(a.diagnostics.size(), b.diagnostics.size());
      for (std::size_t i = 0; i < a.diagnostics.size(); ++i) {
        const synlib::ParseDiagnostic& x = a.diagnostics[i];
        const synlib::ParseDiagnostic& y = b.diagnostics[i];
        EXPECT_EQ(x.message, y.message);
        EXPECT_EQ(x.where.begin, y.where.begin);
        EXPECT_EQ(x.where.line, y.where.line);
        EXPECT_EQ(x.where.column, y.where.column);
        EXPECT_EQ(x.expected, y.expected);
        EXPECT_EQ(x.found, y.found);
      }
      // (EXPECT_TRUE: a diff of texts this long would take too much memory.)
      EXPECT_TRUE(texts[0] == texts[1]);
      EXPECT_EQ(events, !texts[1].empty());
    }
  }
}

// What stands at the path decides: a reason for what can't be parsed, and
// an empty file parses as empty input.
TEST(ParserApi, ParsesAFileOnlyWhenItCanReadIt) {
  CompiledFiles files(kJson);
  auto parser = load(files);
  const std::string empty = files.folder.file("empty.json");
  std::ofstream(empty, std::ios::binary).flush();
  synlib::ParseResult r = parser->parseFile(empty);
  EXPECT_EQ(r.status, synlib::ParseStatus::kRejected);
  ASSERT_EQ(r.diagnostics.size(), 1u);
  EXPECT_EQ(r.diagnostics[0].found, parser->endTerminal());
  struct Case {
    std::string path;
    std::string error;
  } cases[] = {
      {files.folder.file("missing.json"), "missing.json: cannot read the file: "},
      {files.folder.path().string(), ": is a folder, not a file"},
  };
  for (const Case& c : cases) {
    synlib::ParseResult failed = parser->parseFile(c.path);
    EXPECT_EQ(failed.status, synlib::ParseStatus::kInputError) << c.path;
    EXPECT_NE(failed.error.find(c.error), std::string::npos) << failed.error;
  }
}

// The counter is made at the first item and kept in context->user, where later calls find it. This
// function never frees it; that is left to sumList.
int countItem(SynlibExpandContext* context) {
  ++*static_cast<int*>(context->user == nullptr ? (context->user = new int(0)) : context->user);
  return 0;
}

int sumList(SynlibExpandContext* context) {
  // An empty list calls countItem for no item, so user is still null here and the line reads "0
  // values". Otherwise List's function runs after those of its items, and the count is complete.
  int* count = static_cast<int*>(context->user);
  std::string line = std::to_string(count == nullptr ? 0 : *count) + " values\n";
  delete count;
  // Cleared after the delete so that no dangling pointer stays behind in the context.
  context->user = nullptr;
  context->print(context, line.c_str());
  return 0;
}

TEST(ParserApi, CallsExpansionFunctionsRegisteredInTheProgram) {
  CompiledFiles files(
      "%token num = /[0-9]+/ .\n"
      "List = \"[\" [ Item { \",\" Item } ] \"]\" @sumList .\n"
      "Item = num @countItem .\n");
  auto parser = load(files);
  synlib::Expansions expansions;
  ASSERT_TRUE(expansions.add("countItem", countItem));
  synlib::ParseRequest request;
  request.expansions = &expansions;
  // Checked before the parse: the missing function is named, nothing runs.
  synlib::ParseResult missing = parser->parse("[1, 2]", request);
  EXPECT_EQ(missing.status, synlib::ParseStatus::kMissingExpansions);
  ASSERT_EQ(missing.missing.size(), 1u);
  EXPECT_EQ(missing.missing[0].name, "sumList");
  EXPECT_EQ(missing.missing[0].nonTerminal, parser->findSymbol("List"));
  EXPECT_EQ(missing.error, "missing expansion function sumList");
  ASSERT_TRUE(expansions.add("sumList", sumList));
  std::string printed;
  expansions.setOutput([&printed](const char* text) { printed += text; });
  std::size_t resolved = 0;
  EXPECT_TRUE(parser->findMissing(expansions, &resolved).empty());
  EXPECT_EQ(resolved, 2u);
  EXPECT_TRUE(parser->parse("[1, 2, 3]", request).accepted());
  EXPECT_EQ(printed, "3 values\n");
  // A callback with the program's data replaces the plain function.
  int items = 0;
  ASSERT_TRUE(expansions.add(
      "countItem",
      [](void* data, SynlibExpandContext*) {
        ++*static_cast<int*>(data);
        return 0;
      },
      &items));
  printed.clear();
  EXPECT_TRUE(parser->parse("[4, 5]", request).accepted());
  EXPECT_EQ(items, 2);
  EXPECT_EQ(printed, "0 values\n");
  EXPECT_FALSE(expansions.add("", sumList));
  EXPECT_FALSE(expansions.add("f", nullptr));
  EXPECT_FALSE(expansions.add("f", static_cast<SynlibExpandCallback>(nullptr), &items));
  EXPECT_FALSE(expansions.add(std::string(41, 'f'), sumList));
}

// A value the host can't copy (its text longer than memory can hold) is
// refused by push with 1, as when memory is exhausted; the function goes
// on with that answer.
TEST(ParserApi, RefusesToPushAValueItCannotCopy) {
  CompiledFiles files("List = \"[\" \"]\" @push .\n");
  auto parser = load(files);
  struct Answers {
    int huge = -1, small = -1;
    std::size_t depth = 0;
  } answers;
  synlib::Expansions expansions;
  ASSERT_TRUE(expansions.add(
      "push",
      [](void* data, SynlibExpandContext* context) {
        Answers& a = *static_cast<Answers*>(data);
        SynlibValue value{};
        value.text = "x";
        value.length = static_cast<std::size_t>(-1);
        a.huge = context->push(context, &value);
        value.length = 1;
        a.small = context->push(context, &value);
        a.depth = context->depth(context);
        return 0;
      },
      &answers));
  synlib::ParseRequest request;
  request.expansions = &expansions;
  EXPECT_TRUE(parser->parse("[]", request).accepted());
  EXPECT_EQ(answers.huge, 1);
  EXPECT_EQ(answers.small, 0);
  EXPECT_EQ(answers.depth, 1u);
}

// Many threads parse with one loaded grammar at once, each an input of its
// own (accepted ones, rejected ones and ambiguous cells, so that both
// engines run), and every result is the one a lone parse gives.
TEST(ParserApi, ParsesFromManyThreadsAtOnce) {
  CompiledFiles files(
      "%token id = /[a-z]+/ .\n"
      "S = { Stmt } .\n"
      "Stmt = 'if' id 'then' Stmt [ 'else' Stmt ] | id \";\" | \"{\" S \"}\" .\n");
  auto parser = load(files);
  const std::vector<std::string> inputs = {"if a then if b then c; else d;",
                                           "{ x; if y then z; }",
                                           "if a then",
                                           "a; b; { c; }",
                                           "if a then { b; } else if c then d; else e;",
                                           "a b",
                                           "{ { { x; } } }",
                                           "else"};
  // The threads share this request and the parser. Neither is changed once the threads start, so
  // they need no lock in the test.
  synlib::ParseRequest request;
  request.tree = true;
  std::vector<std::string> alone;
  for (const std::string& input : inputs) {
    synlib::ParseResult r = parser->parse(input, request);
    // Status, tree and first message are joined into one string, so a single comparison covers all
    // three. The threads build theirs in the same way, and the two expressions must stay alike.
    alone.push_back(std::to_string(static_cast<int>(r.status)) + render(r.tree) +
                    (r.diagnostics.empty() ? "" : r.diagnostics[0].message));
  }
  constexpr int kThreads = 8;
  // Sized before any thread starts, and each thread writes only its own slot, so the vector
  // neither moves nor needs a lock.
  std::vector<std::string> failures(kThreads);
  std::vector<std::thread> threads;
  std::atomic<int> ready{0};
  for (int t = 0; t < kThreads; ++t) {
    // t is captured by value because the loop goes on changing it. The rest is captured by
    // reference, which holds because the threads are joined before those locals go out of scope.
    threads.emplace_back([&, t] {
      // A load and a release of a grammar of its own, beside the others'
      // parses: both go through the core library's lock.
      std::string error;
      auto own =
          synlib::Parser::loadBytes(files.image.data(), files.image.size(), files.tokens, &error);
      // A failure is noted and the thread goes on. Returning here would leave ready below kThreads
      // and the other threads would wait forever.
      if (own == nullptr || !own->parse(inputs[0]).accepted()) failures[t] = "own: " + error;
      own.reset();
      // Start together, so that the parses overlap.
      ++ready;
      while (ready.load() < kThreads) std::this_thread::yield();
      for (int round = 0; round < 400; ++round) {
        // With eight inputs and eight threads, the threads are on different inputs in any given
        // round, and each input comes up 50 times per thread. Thread 3 in round 6 takes input 9 %
        // 8 = 1.
        std::size_t i = static_cast<std::size_t>(t + round) % inputs.size();
        synlib::ParseResult r = parser->parse(inputs[i], request);
        std::string got = std::to_string(static_cast<int>(r.status)) + render(r.tree) +
                          (r.diagnostics.empty() ? "" : r.diagnostics[0].message);
        if (got != alone[i]) failures[t] = inputs[i] + ": " + got;
      }
    });
  }
  // Joining comes first because the slots may be read only after their writers have ended.
  for (std::thread& t : threads) t.join();
  for (const std::string& f : failures) EXPECT_EQ(f, "");
}

}  // namespace
