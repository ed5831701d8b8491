#include "parser_driver.h"

#include <synlib.h>

#include <algorithm>
#include <cstring>

#include "engine.h"
#include "keyword_index.h"

namespace synlib {

bool checkParseable(const LoadedGrammar& grammar, const ScannerSpec& scanner,
                    const Analysis& analysis, Diagnostics& diagnostics) {
  const Grammar& g = grammar.getModel();
  std::size_t before = diagnostics.errorCount();
  if (g.start == 0) diagnostics.error({}, "the grammar has no non-terminal to start from");
  auto terminal = [&](int number, const char* what) {
    if (g.has(number) && isTerminalNumber(number)) return true;
    diagnostics.error({}, std::string("the scanner's ") + what + " " + std::to_string(number) +
                              " is no terminal of the grammar");
    return false;
  };
  terminal(scanner.endTerminal, "end terminal");
  if (g.has(scanner.emptyTerminal) || scanner.emptyTerminal != kEmptyTerminal)
    terminal(scanner.emptyTerminal, "empty terminal");
  // A literal terminal is named by its text in quotes (as the grammar text
  // spells it): the name gives the text back, and each such name must have
  // its literal.
  std::vector<bool> scanned(kSlots, false);
  for (const auto& l : scanner.literals) {
    if (!terminal(l.terminal, "literal")) continue;
    scanned[l.terminal] = true;
    const GrammarSymbol& s = g.at(l.terminal);
    std::string text;
    std::size_t at = 0;
    if (s.keyword)
      diagnostics.error({}, "the scanner's literal " + std::to_string(l.terminal) +
                                " is a keyword of the grammar");
    else if (s.name.empty() || s.name[0] != '"' || !unquote(s.name, &at, &text) ||
             at != s.name.size() || text != l.text)
      diagnostics.error({}, "the scanner's literal " + std::to_string(l.terminal) + " is " +
                                quote(l.text) + ", the grammar's terminal " + s.name);
  }
  for (int t : g.terminals()) {
    const GrammarSymbol& s = g.at(t);
    if (!s.keyword && !scanned[t] && !s.name.empty() && s.name[0] == '"')
      diagnostics.error({}, "the grammar's literal " + s.name + " (terminal " + std::to_string(t) +
                                ") has no literal in the scanner's definitions");
  }
  // Case-insensitive words are looked up folded: a keyword filed in any
  // other form would never be found.
  if (scanner.caseInsensitiveKeywords) {
    for (int t : g.terminals()) {
      const GrammarSymbol& s = g.at(t);
      if (s.keyword && foldKeyword(s.name) != s.name)
        diagnostics.error({}, "the grammar's keyword '" + s.name + "' (terminal " +
                                  std::to_string(t) +
                                  ") is not in lower case, so case-insensitive keywords never "
                                  "find it");
    }
  }
  for (const auto& p : scanner.patterns) {
    if (!terminal(p.terminal, "pattern")) continue;
    if (g.at(p.terminal).name != p.name)
      diagnostics.error({}, "the scanner's pattern " + std::to_string(p.terminal) + " is named " +
                                p.name + ", the grammar's terminal " + g.at(p.terminal).name);
  }
  for (const auto& cycle : analysis.leftRecursion)
    diagnostics.error(
        {}, "left recursion: " + cycleText(g, cycle) + "; a predictive parser can't use it");
  return diagnostics.errorCount() == before;
}

namespace {

std::string joinAlternatives(const std::vector<std::string>& items) {
  std::string out;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i > 0) out += i + 1 == items.size() ? " or " : ", ";
    out += items[i];
  }
  return out;
}

// What an error's parse expected: the name of the non-terminal that
// accounts for it, or its terminals in ascending order, the end of the
// input last.
std::string describeExpected(const LoadedGrammar& grammar, const BacktrackFailure& f,
                             int endTerminal) {
  if (f.described != 0) return massagedName(grammar, f.described);
  std::vector<std::string> names;
  for (int t : f.expected)
    if (t != endTerminal) names.push_back(displayName(grammar.getModel(), t));
  if (std::count(f.expected.begin(), f.expected.end(), endTerminal))
    names.push_back("end of input");
  return joinAlternatives(names);
}

// The replay of a windowed fast path as it goes: each flush hands the
// events of one window to the sink, keeping only the open non-terminals,
// so that memory follows the nesting depth rather than the input.
class StreamingReplay : public EventFlush {
 public:
  StreamingReplay(int endTerminal, ReplaySink& sink) : endTerminal(endTerminal), sink(sink) {}

  bool flush(const std::vector<Event>& log, const std::vector<Token>& window) override {
    for (const Event& e : log) {
      bool goOn = true;
      switch (e.kind) {
        case Event::kOpen: {
          const Token& first = window[std::min(e.token, window.size() - 1)];
          frames.push_back(Frame{e.symbol, first.offset, matched});
          goOn = sink.open(e.symbol, first);
          break;
        }
        case Event::kToken: {
          if (e.symbol == endTerminal) continue;
          const Token& token = window[e.token];
          ++matched;
          lastEnd = token.offset + token.length;
          goOn = sink.token(e.symbol, token);
          break;
        }
        case Event::kClose: {
          if (frames.empty()) continue;
          const Frame f = frames.back();
          frames.pop_back();
          goOn = sink.close(f.symbol, f.begin, matched > f.matched ? lastEnd : f.begin);
          break;
        }
      }
      ++delivered;
      if (!goOn) {
        stopped = true;
        return false;
      }
    }
    return true;
  }

  std::size_t delivered = 0;  // sink calls made
  bool stopped = false;

 private:
  struct Frame {
    int symbol;
    std::size_t begin;
    std::size_t matched;  // tokens matched before it opened
  };
  int endTerminal;
  ReplaySink& sink;
  std::vector<Frame> frames;
  std::size_t matched = 0;
  std::size_t lastEnd = 0;
};

// Passes a sink's calls on after the first `skip` of them: the replay of a
// parse whose first events a stream has delivered already.
class SkippingSink : public ReplaySink {
 public:
  SkippingSink(ReplaySink& sink, std::size_t skip) : sink(sink), skip(skip) {}
  bool open(int symbol, const Token& first) override {
    return skipped() || sink.open(symbol, first);
  }
  bool token(int symbol, const Token& token) override {
    return skipped() || sink.token(symbol, token);
  }
  bool close(int symbol, std::size_t begin, std::size_t end) override {
    return skipped() || sink.close(symbol, begin, end);
  }

 private:
  bool skipped() {
    if (skip == 0) return false;
    --skip;
    return true;
  }
  ReplaySink& sink;
  std::size_t skip;
};

}  // namespace

ParseDriver::ParseDriver(const LoadedGrammar& grammar, const Scanner& scanner)
    : grammar(grammar),
      scanner(scanner),
      endTerminal(scanner.getSpec().endTerminal),
      emptyTerminal(scanner.getSpec().emptyTerminal),
      fast(FastParseTables::make(grammar, endTerminal, emptyTerminal)),
      keywordIndex(std::make_shared<const KeywordIndex>(grammar)) {}

std::string ParseDriver::describeToken(const Token& token, std::string_view input) const {
  const Grammar& g = grammar.getModel();
  if (token.terminal == endTerminal) return "end of input";
  if (token.terminal == kUnknownTerminal)
    return quoteExcerpt(input.substr(token.offset, token.length));
  const GrammarSymbol& s = g.at(token.terminal);
  for (const auto& p : scanner.getSpec().patterns)
    if (p.terminal == token.terminal)
      return s.name + " " + quoteExcerpt(input.substr(token.offset, token.length));
  // A keyword as written: a case-insensitive one may differ from its name.
  if (s.keyword) return "'" + std::string(input.substr(token.offset, token.length)) + "'";
  return displayName(g, token.terminal);
}

ParseOutcome ParseDriver::parse(std::string_view input, const ParseOptions& options,
                                Diagnostics& diagnostics) const {
  ParseOutcome outcome;
  const Grammar& g = grammar.getModel();
  KeywordLookup lookup;
  if (!keywordIndex->empty()) {
    const KeywordIndex* index = keywordIndex.get();
    lookup = [index](std::string_view word) { return index->find(word); };
  }
  const bool logging =
      options.buildTree || options.actions != nullptr || options.lookup || options.sink != nullptr;
  std::vector<Event> fastLog;
  // Events alone: delivered from the windowed fast path as it goes. When
  // it can't finish, the parse below starts afresh and its replay skips
  // what was delivered (the same events: up to the fast path's stop every
  // choice was forced).
  ParseOptions replayOptions = options;
  std::unique_ptr<SkippingSink> skipping;
  if (options.sink != nullptr && !options.buildTree && options.actions == nullptr &&
      !options.lookup && !options.keepTokens && fast != nullptr && options.fastPath) {
    Diagnostics scratch(diagnostics.getFileName());
    std::vector<Token> window;
    TokenScan scan(scanner, input, lookup, scratch, window);
    scan.useKeywordIndex(keywordIndex.get());
    StreamingReplay stream(endTerminal, *options.sink);
    const bool done =
        parseFastPath(*fast, scan, window, true, true, fastLog, &stream, &options.releaseInput);
    if (stream.stopped) return outcome;  // the sink asked to stop
    if (done && scratch.errorCount() == 0) {
      outcome.accepted = true;
      outcome.tokenCount = scan.tokenCount();
      return outcome;
    }
    fastLog.clear();
    skipping = std::make_unique<SkippingSink>(*options.sink, stream.delivered);
    replayOptions.sink = skipping.get();
  }
  // Where the fast path stopped, when it answered false (the scan's
  // tokens are the same in a window and whole).
  FastStop stop;
  bool stopped = false;
  if (!logging && !options.keepTokens && fast != nullptr && options.fastPath) {
    // The fast path on a window of tokens. It decides alone only when it
    // accepts an input without lexical errors, which has no messages;
    // otherwise what it read is dropped, with its messages, and the parse
    // below starts afresh.
    Diagnostics scratch(diagnostics.getFileName());
    std::vector<Token> window;
    TokenScan scan(scanner, input, lookup, scratch, window);
    scan.useKeywordIndex(keywordIndex.get());
    const bool done = parseFastPath(*fast, scan, window, false, true, fastLog, nullptr,
                                    &options.releaseInput, &stop);
    if (done && scratch.errorCount() == 0) {
      outcome.accepted = true;
      outcome.tokenCount = scan.tokenCount();
      return outcome;
    }
    stopped = !done;
  }
  std::size_t lexicalErrors = diagnostics.errorCount();
  const std::size_t firstMessage = diagnostics.all().size();
  bool fastAccepted = false;
  std::vector<std::size_t> afterUnclosed;
  // Where the backtracking parse may begin instead of the start: a few
  // tokens before the fast path stopped, where every choice so far was
  // forced. It matches the last kResumeBefore tokens itself, since its
  // repairs start from the states it was in there.
  constexpr std::size_t kResumeBefore = 3;
  FastStop resumeAt;
  bool resumable = false;
  // The tokens that the parse below reads, tokens[0] being the input's
  // token firstToken: the whole list, or, when the windowed fast path
  // stopped and runs again through a window up to where the backtracking
  // parse takes over, the tokens from that window on (no list is kept).
  std::vector<Token> rest;
  std::size_t firstToken = 0;
  bool windowedResume = false;
  if (stopped && fast->statesMatch && stop.token > kResumeBefore) {
    Diagnostics scratch(diagnostics.getFileName());
    TokenScan scan(scanner, input, lookup, scratch, rest);
    scan.useKeywordIndex(keywordIndex.get());
    windowedResume = runFastWindow(*fast, scan, rest, stop.token - kResumeBefore, resumeAt);
    resumable = windowedResume;
    if (windowedResume) {
      firstToken = scan.tokenCount() - rest.size();
      scan.scanTo(static_cast<std::size_t>(-1));
      afterUnclosed = scan.afterUnclosed();
      for (const Diagnostic& d : scratch.all()) diagnostics.add(d);
    } else {
      rest = std::vector<Token>();  // (the parse below scans the whole input again)
    }
  }
  if (!resumable) {
    TokenScan scan(scanner, input, lookup, diagnostics, outcome.tokens);
    scan.useKeywordIndex(keywordIndex.get());
    if (fast != nullptr && options.fastPath && !stopped)
      fastAccepted = parseFastPath(*fast, scan, outcome.tokens, logging, false, fastLog, nullptr,
                                   nullptr, &stop);
    scan.scanTo(static_cast<std::size_t>(-1));
    afterUnclosed = scan.afterUnclosed();
    // (A logging parse that an ambiguous cell stopped is likely to accept,
    // and then needs the events from the start.)
    if (!fastAccepted && fast != nullptr && options.fastPath && fast->statesMatch &&
        stop.token > kResumeBefore && (!logging || stop.reason != FastStop::kAmbiguous))
      resumable = runFastPrefix(*fast, scan, outcome.tokens, stop.token - kResumeBefore, resumeAt);
  }
  lexicalErrors = diagnostics.errorCount() - lexicalErrors;
  // The bytes of the lexical errors, in input order. A syntax error is not
  // reported at a token among them (the lexical message stands there, and
  // the parse repairs the token as it would a wrong one), nor at the token
  // after a comment or quoted token that never closed, which may hold
  // what the parse misses.
  std::vector<std::pair<std::size_t, std::size_t>> lexical;
  for (std::size_t i = firstMessage; i < diagnostics.all().size(); ++i) {
    const Diagnostic& d = diagnostics.all()[i];
    if (d.kind == MessageKind::kLexical) lexical.emplace_back(d.begin, d.end);
  }
  const std::vector<Token>& tokens = windowedResume ? rest : outcome.tokens;
  outcome.tokenCount = firstToken + tokens.size();
  std::size_t nextLexical = 0, nextUnclosed = 0;
  auto afterLexicalError = [&](std::size_t position) {
    while (nextUnclosed < afterUnclosed.size() && afterUnclosed[nextUnclosed] < position)
      ++nextUnclosed;
    if (nextUnclosed < afterUnclosed.size() && afterUnclosed[nextUnclosed] == position) return true;
    const Token& token = tokens[position - firstToken];
    while (nextLexical < lexical.size() && lexical[nextLexical].second <= token.offset)
      ++nextLexical;
    return nextLexical < lexical.size() && lexical[nextLexical].first < token.offset + token.length;
  };

  BacktrackResult run;
  if (!fastAccepted) {
    Symbol* start = grammar.getSymbol(g.start);
    Symbol* end = grammar.getSymbol(endTerminal);
    const BacktrackStart from{fast.get(), &resumeAt, firstToken};
    if (resumable)
      run =
          parseBacktracking(grammar, tokens, endTerminal, emptyTerminal, false, start, end, &from);
    // An accepted input's events come from a parse from the start.
    if (!resumable || (logging && run.syntaxErrors == 0 && !run.abandoned))
      run = parseBacktracking(grammar, tokens, endTerminal, emptyTerminal, logging, start, end);
  }
  const std::vector<Event>& log = fastAccepted ? fastLog : run.log;
  outcome.abandoned = run.abandoned;
  outcome.syntaxErrors = run.syntaxErrors;
  for (const auto& f : run.failures) {
    const Token& at = tokens[f.position - firstToken];
    Diagnostic d;
    d.where = at.where;
    d.begin = at.offset;
    d.end = at.offset + at.length;
    if (f.kind == BacktrackFailure::kLimit) {
      d.kind = MessageKind::kLimit;
      d.message = f.why;
      diagnostics.add(std::move(d));
      continue;
    }
    if (afterLexicalError(f.position)) continue;
    d.kind = MessageKind::kSyntax;
    const std::string found = describeToken(at, input);
    switch (f.kind) {
      case BacktrackFailure::kMissing:
        d.message = "missing " + displayName(g, f.inserted) + " before " + found;
        break;
      case BacktrackFailure::kUnexpected:
        d.message = "unexpected " + found;
        break;
      default:
        d.message = "expected " +
                    (f.inserted != 0 ? displayName(g, f.inserted)
                                     : describeExpected(grammar, f, endTerminal)) +
                    ", found " + found;
        break;
    }
    d.expected = f.expected;
    d.found = at.terminal;
    diagnostics.add(std::move(d));
  }
  outcome.accepted = lexicalErrors == 0 && run.syntaxErrors == 0 && !run.abandoned;
  if (!outcome.accepted) return outcome;

  outcome.actionFailed =
      !replayParse(log, g, tokens, input, endTerminal, replayOptions, diagnostics, outcome.tree);
  if (outcome.actionFailed) outcome.accepted = false;
  return outcome;
}

}  // namespace synlib
