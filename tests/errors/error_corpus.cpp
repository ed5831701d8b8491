// The error corpus: how well the parser reports syntax errors, measured on
// the examples. From the valid sample inputs of every example grammar it
// makes inputs with 1 to 5 injected errors, each the deletion, insertion or
// replacement of one token, from a fixed seed, parses them with the parse
// driver and tells per grammar:
//
//   one error:      the first message stands at the right token (the
//                   injected one, or the first that tells the error), and
//                   no other message follows it;
//   several errors: (at least kMinDistance tokens apart) how many of them
//                   got a message of their own, and how many messages
//                   came on top;
//   lexical error:  a text that begins no token (kStrayTexts) inserted
//                   before a token or put in its place: one message, at
//                   it.
//
// The first token that tells the error is the first one at which the input
// stops being the beginning of some sentence of the language: no parser
// can be sure of the error sooner, and one that reads a token too many
// tells it later; a repair may rightly put the message at the injected
// token before it (a deleted "[" before "true true"). An Earley
// recogniser on the grammar's rules finds it, independently of the parse
// driver. Injections that leave a valid input (a "+" replaced by a "-") are
// not errors and are drawn again.
//
//   error_corpus [--seed N] [--single N] [--several N] [--check] [--verbose] EXAMPLES...
//
// EXAMPLES are example folders (examples/NAME with NAME.grammar and
// samples/); inputs named bad_* are not used. Prints the table in Markdown.
// With --check the run fails (status 1) when a figure falls below its goal;
// --verbose writes every case that missed one to standard error.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <random>
#include <sstream>
#include <string>
#include <unordered_set>
#include <vector>

#include "analysis.h"
#include "emit.h"
#include "grammar_reader.h"
#include "loaded_grammar.h"
#include "parser_driver.h"
#include "scanner.h"

namespace synlib {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t kMinDistance = 10;  // tokens between two injected errors
constexpr int kMaxErrors = 5;
// The goals, in percent.
constexpr double kGoalRightToken = 98;
constexpr double kGoalNoFollowOn = 90;
constexpr double kGoalReported = 90;
constexpr double kGoalLexical = 95;

// Texts that begin no token in most grammars: stray characters, ill-formed
// UTF-8, a word without keyword. Each example uses those that scan alone
// as one lexical error.
const char* const kStrayTexts[] = {"@", "$", "?", "@@", "\xC2\xA7", "\xFF", "`", "~x", "zq"};

bool readFile(const fs::path& path, std::string* text) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  text->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

// An Earley recogniser over the rules of a grammar, for the first token at
// which a token sequence stops being a prefix of a sentence.
class Recogniser {
 public:
  explicit Recogniser(const Grammar& g) : g(g) {
    ruleStart.assign(kSlots, 0);
    ruleCount.assign(kSlots, 0);
    for (int n : g.nonTerminals()) {
      ruleStart[n] = static_cast<int>(rules.size());
      for (const Rule& r : g.at(n).rules) {
        std::vector<int> symbols;
        for (const Element& e : r.elements)
          if (e.symbol != kEmptyTerminal) symbols.push_back(e.symbol);
        rules.push_back(RuleBody{n, std::move(symbols)});
      }
      ruleCount[n] = static_cast<int>(g.at(n).rules.size());
    }
    nullable.assign(kSlots, 0);
    for (bool changed = true; changed;) {
      changed = false;
      for (const RuleBody& r : rules) {
        if (nullable[r.lhs]) continue;
        if (std::all_of(r.symbols.begin(), r.symbols.end(), [&](int s) { return nullable[s]; })) {
          nullable[r.lhs] = 1;
          changed = true;
        }
      }
    }
  }

  struct Item {
    int rule;
    std::size_t dot;
    std::size_t origin;
  };
  // The item sets of a recognition, by position (each after its closure).
  using Sets = std::vector<std::vector<Item>>;

  // The index of the first of `terminals` (the last of which is the end of
  // the input) that no sentence can have there; -1 when they are a
  // sentence. When `known` holds the sets of a sequence that agrees with
  // `terminals` on its first `shared` terminals, the sets up to `shared`
  // are taken from it rather than computed again. `*sets` (when given)
  // receives the sets computed.
  long firstBad(const std::vector<int>& terminals, const Sets* known = nullptr,
                std::size_t shared = 0, Sets* computed = nullptr) const {
    Sets own;
    if (known == nullptr || known->size() <= shared) shared = 0, known = nullptr;
    auto setAt = [&](std::size_t origin) -> const std::vector<Item>& {
      return origin < shared ? (*known)[origin] : own[origin - shared];
    };
    std::vector<Item> current;
    std::unordered_set<std::uint64_t> seen;
    auto add = [&](std::vector<Item>& set, Item item) {
      if (seen.insert(key(item)).second) set.push_back(item);
    };
    std::size_t position = shared;
    if (known != nullptr) {
      current = (*known)[shared];
      for (const Item& i : current) seen.insert(key(i));
    } else {
      for (int k = 0; k < ruleCount[g.start]; ++k) add(current, Item{ruleStart[g.start] + k, 0, 0});
    }
    long answer = -1;
    for (;; ++position) {
      close(current, setAt, position, add);
      const int terminal = terminals[position];
      if (terminal == kEndTerminal) {
        bool accepted = std::any_of(current.begin(), current.end(), [&](const Item& i) {
          const RuleBody& r = rules[i.rule];
          return r.lhs == g.start && i.origin == 0 && i.dot == r.symbols.size();
        });
        answer = accepted ? -1 : static_cast<long>(position);
        own.push_back(std::move(current));
        break;
      }
      std::vector<Item> next;
      seen.clear();
      for (const Item& i : current) {
        const RuleBody& r = rules[i.rule];
        if (i.dot < r.symbols.size() && r.symbols[i.dot] == terminal)
          add(next, Item{i.rule, i.dot + 1, i.origin});
      }
      own.push_back(std::move(current));
      if (next.empty()) {
        answer = static_cast<long>(position);
        break;
      }
      current = std::move(next);
    }
    if (computed != nullptr) *computed = std::move(own);
    return answer;
  }

 private:
  struct RuleBody {
    int lhs;
    std::vector<int> symbols;  // without $empty
  };
  static std::uint64_t key(const Item& i) {
    return (static_cast<std::uint64_t>(i.rule) << 44) ^ (static_cast<std::uint64_t>(i.dot) << 32) ^
           i.origin;
  }

  // Prediction and completion until nothing new comes (with the nullable
  // shortcut, so that empty completions need no second pass).
  template <class SetAt, class Add>
  void close(std::vector<Item>& set, const SetAt& setAt, std::size_t position, Add& add) const {
    for (std::size_t at = 0; at < set.size(); ++at) {
      const Item item = set[at];
      const RuleBody& r = rules[item.rule];
      if (item.dot < r.symbols.size()) {
        const int s = r.symbols[item.dot];
        if (s < kFirstNonTerminalNumber) continue;
        for (int k = 0; k < ruleCount[s]; ++k) add(set, Item{ruleStart[s] + k, 0, position});
        if (nullable[s]) add(set, Item{item.rule, item.dot + 1, item.origin});
        continue;
      }
      // Complete: advance the items of the origin's set waiting for r.lhs.
      const std::vector<Item>& from = item.origin == position ? set : setAt(item.origin);
      for (std::size_t w = 0; w < from.size(); ++w) {
        const Item waiting = from[w];
        const RuleBody& wr = rules[waiting.rule];
        if (waiting.dot < wr.symbols.size() && wr.symbols[waiting.dot] == r.lhs)
          add(set, Item{waiting.rule, waiting.dot + 1, waiting.origin});
      }
    }
  }

  const Grammar& g;
  std::vector<RuleBody> rules;
  std::vector<int> ruleStart, ruleCount;
  std::vector<char> nullable;
};

// One example grammar compiled, loaded and ready to parse.
struct Example {
  std::string name;
  fs::path folder;
  std::string compiledPath;
  LoadedGrammar loaded;
  ScannerSpec spec;
  Scanner scanner;
  std::vector<std::string> samples;

  bool load(const fs::path& dir, std::string* error) {
    name = dir.filename().string();
    std::string text;
    if (!readFile(dir / (name + ".grammar"), &text)) {
      *error = "cannot read " + (dir / (name + ".grammar")).string();
      return false;
    }
    Diagnostics d(name);
    GrammarText grammar = readGrammarText(text, d);
    if (d.hasErrors()) {
      *error = d.format(d.all()[0]);
      return false;
    }
    Analysis analysis = analyze(grammar.grammar);
    // A folder of its own: runs in other build trees may go on at once.
    std::random_device entropy;
    do folder = fs::temp_directory_path() / ("error_corpus_" + std::to_string(entropy()));
    while (!fs::create_directory(folder));
    compiledPath = (folder / (name + ".syn")).string();
    if (!emitGrammar(grammar.grammar, analysis, grammar.scanner, compiledPath, error) ||
        !loaded.loadFile(compiledPath, error))
      return false;
    spec = grammar.scanner;
    if (!scanner.compile(spec, error)) return false;
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(dir / "samples")) files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    for (const fs::path& file : files) {
      const std::string base = file.filename().string();
      const std::string ext = file.extension().string();
      if (base.rfind("bad_", 0) == 0 || ext == ".out" || ext == ".err" || ext == ".dot") continue;
      if (!readFile(file, &text)) continue;
      samples.push_back(text);
    }
    return true;
  }
  ~Example() {
    std::error_code ignored;
    if (!folder.empty()) fs::remove_all(folder, ignored);
  }

  struct Parsed {
    std::vector<Token> tokens;
    std::vector<Diagnostic> messages;  // in input order
    bool accepted = false;
  };
  Parsed parse(const std::string& input) const {
    Parsed p;
    Diagnostics d(name);
    ParseDriver driver(loaded, scanner);
    ParseOutcome outcome = driver.parse(input, ParseOptions{}, d);
    d.sortByLocation();
    p.tokens = std::move(outcome.tokens);
    p.messages = d.all();
    p.accepted = outcome.accepted;
    return p;
  }

  // A text that scans as `terminal`.
  std::string textOf(int terminal) const {
    const GrammarSymbol& s = loaded.getModel().at(terminal);
    return s.keyword ? s.name : scanner.sample(terminal);
  }
};

enum class Edit { kDelete, kInsert, kReplace };

struct Injection {
  std::size_t token;  // in the sample's tokens: deleted, replaced, or the one inserted before
  Edit edit;
  int terminal;       // inserted or replacing; kUnknownTerminal for `stray`
  std::string stray;  // a lexical error's text
};

std::string textOf(const Injection& i, const Example& example) {
  return i.terminal == kUnknownTerminal ? i.stray : example.textOf(i.terminal);
}

// The sample with `injections` (ascending, apart) applied, each spliced in
// with spaces around it so that no neighbour fuses with it.
std::string inject(const std::string& text, const std::vector<Token>& tokens,
                   const std::vector<Injection>& injections, const Example& example) {
  std::string out = text;
  for (std::size_t k = injections.size(); k-- > 0;) {
    const Injection& i = injections[k];
    const Token& t = tokens[i.token];
    switch (i.edit) {
      case Edit::kDelete:
        out.replace(t.offset, t.length, " ");
        break;
      case Edit::kInsert:
        out.insert(t.offset, " " + textOf(i, example) + " ");
        break;
      case Edit::kReplace:
        out.replace(t.offset, t.length, " " + textOf(i, example) + " ");
        break;
    }
  }
  return out;
}

// The terminals that the injections should leave, and where each
// injection's token stands in them.
std::vector<int> injectedTerminals(const std::vector<Token>& tokens,
                                   const std::vector<Injection>& injections,
                                   std::vector<std::size_t>* at) {
  std::vector<int> out;
  at->clear();
  std::size_t next = 0;
  for (std::size_t k = 0; k < tokens.size(); ++k) {
    if (next < injections.size() && injections[next].token == k) {
      const Injection& i = injections[next++];
      at->push_back(out.size());
      if (i.edit == Edit::kDelete) continue;
      out.push_back(i.terminal);
      if (i.edit == Edit::kReplace) continue;
    }
    out.push_back(tokens[k].terminal);
  }
  return out;
}

bool before(const Location& a, const Location& b) {
  return a.line != b.line ? a.line < b.line : a.column < b.column;
}

struct Figures {
  std::size_t samples = 0, tokens = 0;
  std::size_t single = 0, rightToken = 0, noFollowOn = 0;
  std::size_t several = 0, errors = 0, reported = 0, extra = 0;
  std::size_t lexical = 0, lexicalClean = 0;
};

double percent(std::size_t part, std::size_t whole) {
  return whole == 0 ? 100.0 : 100.0 * static_cast<double>(part) / static_cast<double>(whole);
}

// Writes a case that missed a goal: the input and the messages.
void show(const char* what, const std::string& input, const std::vector<Diagnostic>& messages) {
  std::cerr << "--- " << what << "\n" << input;
  if (!input.empty() && input.back() != '\n') std::cerr << "\n";
  for (const Diagnostic& m : messages)
    std::cerr << m.where.line << ":" << m.where.column << ": " << m.message << "\n";
}

Figures measure(const Example& example, std::mt19937& random, std::size_t singleCases,
                std::size_t severalCases, bool verbose) {
  Figures f;
  const Grammar& g = example.loaded.getModel();
  Recogniser recogniser(g);
  std::vector<int> terminals;
  for (int t : g.terminals())
    if (t != kEndTerminal && t != kEmptyTerminal && !example.textOf(t).empty())
      terminals.push_back(t);
  struct Sample {
    const std::string* text;
    std::vector<Token> tokens;
    Recogniser::Sets sets;  // the recognition of its tokens
  };
  std::vector<Sample> samples;
  for (const std::string& text : example.samples) {
    Example::Parsed p = example.parse(text);
    if (!p.accepted) {
      std::cerr << example.name << ": a sample does not parse; left out\n";
      continue;
    }
    f.tokens += p.tokens.size();
    Sample s{&text, std::move(p.tokens), {}};
    std::vector<int> own;
    for (const Token& t : s.tokens) own.push_back(t.terminal);
    recogniser.firstBad(own, nullptr, 0, &s.sets);
    samples.push_back(std::move(s));
  }
  f.samples = samples.size();
  if (samples.empty() || terminals.empty()) return f;
  auto pick = [&](std::size_t n) { return static_cast<std::size_t>(random() % n); };

  // A random injection into `s` that is an error of its own; false when
  // the draw was no error (or didn't scan as meant).
  auto draw = [&](const Sample& s, Injection* out) {
    Injection i;
    i.edit = static_cast<Edit>(pick(3));
    const std::size_t count = s.tokens.size() - (i.edit == Edit::kInsert ? 0 : 1);
    if (count == 0) return false;
    i.token = pick(count);
    i.terminal = terminals[pick(terminals.size())];
    if (i.edit == Edit::kReplace && i.terminal == s.tokens[i.token].terminal) return false;
    std::vector<std::size_t> at;
    const std::vector<int> wanted = injectedTerminals(s.tokens, {i}, &at);
    if (recogniser.firstBad(wanted, &s.sets, i.token) < 0) return false;
    *out = i;
    return true;
  };
  std::string lastInput;
  // The injected input parsed; false when it did not scan as meant.
  auto run = [&](const Sample& s, const std::vector<Injection>& injections, Example::Parsed* p,
                 std::vector<std::size_t>* at, long* firstBad) {
    const std::vector<int> wanted = injectedTerminals(s.tokens, injections, at);
    lastInput = inject(*s.text, s.tokens, injections, example);
    *p = example.parse(lastInput);
    if (p->tokens.size() != wanted.size()) return false;
    for (std::size_t k = 0; k < wanted.size(); ++k)
      if (p->tokens[k].terminal != wanted[k]) return false;
    *firstBad = recogniser.firstBad(wanted, &s.sets, injections.front().token);
    return true;
  };

  for (std::size_t attempts = 0; f.single < singleCases && attempts < 50 * singleCases;
       ++attempts) {
    const Sample& s = samples[pick(samples.size())];
    Injection i;
    if (!draw(s, &i)) continue;
    Example::Parsed p;
    std::vector<std::size_t> at;
    long firstBad = 0;
    if (!run(s, {i}, &p, &at, &firstBad)) continue;
    ++f.single;
    if (p.messages.empty()) continue;
    const Location& right = p.tokens[static_cast<std::size_t>(firstBad)].where;
    const Location& injected = p.tokens[at[0]].where;
    const Location& got = p.messages[0].where;
    if ((got.line == right.line && got.column == right.column) ||
        (got.line == injected.line && got.column == injected.column))
      ++f.rightToken;
    else if (verbose)
      show("first message elsewhere", lastInput, p.messages);
    if (p.messages.size() == 1)
      ++f.noFollowOn;
    else if (verbose)
      show("follow-on messages", lastInput, p.messages);
  }

  for (std::size_t attempts = 0; f.several < severalCases && attempts < 50 * severalCases;
       ++attempts) {
    const Sample& s = samples[pick(samples.size())];
    const int wanted = 2 + static_cast<int>(pick(kMaxErrors - 1));
    std::vector<Injection> injections;
    for (int tries = 0; tries < 20 * wanted && static_cast<int>(injections.size()) < wanted;
         ++tries) {
      Injection i;
      if (!draw(s, &i)) continue;
      bool apart = std::all_of(injections.begin(), injections.end(), [&](const Injection& o) {
        return (i.token > o.token ? i.token - o.token : o.token - i.token) >= kMinDistance;
      });
      if (apart) injections.push_back(i);
    }
    if (injections.size() < 2) continue;
    std::sort(injections.begin(), injections.end(),
              [](const Injection& a, const Injection& b) { return a.token < b.token; });
    Example::Parsed p;
    std::vector<std::size_t> at;
    long firstBad = 0;
    if (!run(s, injections, &p, &at, &firstBad)) continue;
    ++f.several;
    f.errors += injections.size();
    // Error k owns the messages from its token up to the next error's.
    for (std::size_t k = 0; k < at.size(); ++k) {
      const Location from = p.tokens[at[k]].where;
      std::size_t owned = 0;
      for (const Diagnostic& m : p.messages) {
        if (before(m.where, from)) continue;
        if (k + 1 < at.size() && !before(m.where, p.tokens[at[k + 1]].where)) continue;
        ++owned;
      }
      if (owned > 0) ++f.reported;
      if (owned > 1) f.extra += owned - 1;
      if (verbose && owned != 1)
        show(owned == 0 ? "an error without a message" : "messages on top", lastInput, p.messages);
    }
  }

  std::vector<std::string> strays;
  for (const char* text : kStrayTexts) {
    Example::Parsed p = example.parse(text);
    if (p.tokens.size() == 2 && p.tokens[0].terminal == kUnknownTerminal &&
        p.messages.size() == 1 && p.messages[0].kind == MessageKind::kLexical)
      strays.push_back(text);
  }
  for (std::size_t attempts = 0;
       !strays.empty() && f.lexical < singleCases && attempts < 50 * singleCases; ++attempts) {
    const Sample& s = samples[pick(samples.size())];
    Injection i;
    i.edit = pick(2) == 0 ? Edit::kInsert : Edit::kReplace;
    i.token = pick(s.tokens.size() - (i.edit == Edit::kInsert ? 0 : 1));
    i.terminal = kUnknownTerminal;
    i.stray = strays[pick(strays.size())];
    std::vector<std::size_t> at;
    const std::vector<int> wanted = injectedTerminals(s.tokens, {i}, &at);
    lastInput = inject(*s.text, s.tokens, {i}, example);
    Example::Parsed p = example.parse(lastInput);
    if (p.tokens.size() != wanted.size()) continue;
    bool meant = true;
    for (std::size_t k = 0; k < wanted.size(); ++k)
      meant = meant && p.tokens[k].terminal == wanted[k];
    if (!meant) continue;
    ++f.lexical;
    const Location& injected = p.tokens[at[0]].where;
    if (p.messages.size() == 1 && p.messages[0].where.line == injected.line &&
        p.messages[0].where.column == injected.column)
      ++f.lexicalClean;
    else if (verbose)
      show("a lexical error without its one message", lastInput, p.messages);
  }
  return f;
}

std::string fixed(double value) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%.1f", value);
  return buffer;
}

int run(int argc, char** argv) {
  unsigned seed = 13;
  std::size_t singleCases = 400, severalCases = 150;
  bool check = false, verbose = false;
  std::vector<fs::path> dirs;
  for (int a = 1; a < argc; ++a) {
    const std::string arg = argv[a];
    if ((arg == "--seed" || arg == "--single" || arg == "--several") && a + 1 < argc) {
      const unsigned long value = std::strtoul(argv[++a], nullptr, 10);
      if (arg == "--seed") seed = static_cast<unsigned>(value);
      if (arg == "--single") singleCases = value;
      if (arg == "--several") severalCases = value;
    } else if (arg == "--check") {
      check = true;
    } else if (arg == "--verbose") {
      verbose = true;
    } else if (!arg.empty() && arg[0] == '-') {
      std::cerr << "usage: error_corpus [--seed N] [--single N] [--several N] [--check] "
                   "[--verbose] EXAMPLES...\n";
      return 2;
    } else {
      dirs.emplace_back(arg);
    }
  }
  std::cout << "| grammar | samples (tokens) | one error: cases | message at the right token "
               "| no follow-on message | several errors: cases (errors) | errors reported | "
               "messages on top | lexical error: cases | one message, at it |\n"
               "|---|---|---|---|---|---|---|---|---|---|\n";
  Figures total;
  bool met = true;
  for (const fs::path& dir : dirs) {
    Example example;
    std::string error;
    if (!example.load(dir, &error)) {
      std::cerr << dir.string() << ": " << error << "\n";
      return 1;
    }
    std::mt19937 random(seed);
    const Figures f = measure(example, random, singleCases, severalCases, verbose);
    const double right = percent(f.rightToken, f.single);
    const double clean = percent(f.noFollowOn, f.single);
    const double reported = percent(f.reported, f.errors);
    const double lexical = percent(f.lexicalClean, f.lexical);
    std::cout << "| " << example.name << " | " << f.samples << " (" << f.tokens << ") | "
              << f.single << " | " << fixed(right) << "% | " << fixed(clean) << "% | " << f.several
              << " (" << f.errors << ") | " << fixed(reported) << "% | " << f.extra << " | "
              << f.lexical << " | " << fixed(lexical) << "% |\n";
    if (right < kGoalRightToken || clean < kGoalNoFollowOn || reported < kGoalReported ||
        lexical < kGoalLexical)
      met = false;
    total.samples += f.samples;
    total.tokens += f.tokens;
    total.single += f.single;
    total.rightToken += f.rightToken;
    total.noFollowOn += f.noFollowOn;
    total.several += f.several;
    total.errors += f.errors;
    total.reported += f.reported;
    total.extra += f.extra;
    total.lexical += f.lexical;
    total.lexicalClean += f.lexicalClean;
  }
  std::cout << "| all | " << total.samples << " (" << total.tokens << ") | " << total.single
            << " | " << fixed(percent(total.rightToken, total.single)) << "% | "
            << fixed(percent(total.noFollowOn, total.single)) << "% | " << total.several << " ("
            << total.errors << ") | " << fixed(percent(total.reported, total.errors)) << "% | "
            << total.extra << " | " << total.lexical << " | "
            << fixed(percent(total.lexicalClean, total.lexical)) << "% |\n";
  if (check && !met) {
    std::cerr << "error_corpus: a figure is below its goal (message at the right token "
              << kGoalRightToken << "%, no follow-on " << kGoalNoFollowOn << "%, reported "
              << kGoalReported << "%, one message for a lexical error " << kGoalLexical << "%)\n";
    return 1;
  }
  return 0;
}

}  // namespace
}  // namespace synlib

int main(int argc, char** argv) { return synlib::run(argc, argv); }
