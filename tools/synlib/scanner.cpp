/*
 * Converts a scanner definition to and from a line-based text form, and turns input text into
 * tokens according to such a definition. Reading splits each line into fields, checks them
 * directive by directive, and hands over the spec only if no error was added. Compiling loads
 * literals and patterns into one automaton and records the terminal of each alternative in a
 * parallel table. Scanning needs that automaton and table, so a successful compile has to come
 * first; it then combines whitespace, comments, keyword lookup and longest match, and ends the
 * token list with the end terminal.
 */
#include "scanner.h"

#include <cstdint>
#include <set>
#include <unordered_set>

#include "grammar.h"

namespace synlibtool {

// --- FILE.tokens ---

std::string writeTokensText(const ScannerSpec& spec) {
  // The header has to be the first line written, because the reader rejects any other directive
  // before it. Texts go through quote so that blanks inside them do not split into several fields.
  std::string out = "synlib-tokens 1\n";
  out += "end " + std::to_string(spec.endTerminal) + "\n";
  out += "empty " + std::to_string(spec.emptyTerminal) + "\n";
  out += "whitespace " + quote(spec.whitespace) + "\n";
  for (const std::string& c : spec.lineComments) out += "line-comment " + quote(c) + "\n";
  for (const auto& c : spec.blockComments)
    out += "block-comment " + quote(c.first) + " " + quote(c.second) + "\n";
  for (const auto& l : spec.literals)
    out += "literal " + std::to_string(l.terminal) + " " + quote(l.text) + "\n";
  for (const auto& p : spec.patterns)
    out += "pattern " + std::to_string(p.terminal) + " " + quote(p.name) + " " + quote(p.regex) +
           "\n";
  return out;
}

namespace {

// One line of FILE.tokens split into words and texts.
struct Field {
  // Kept apart from the text so that a quoted "end" is not taken for the directive end, nor a
  // quoted number for a terminal.
  bool quoted = false;
  std::string text;
  // Counted in bytes from 1, at the opening quote for a quoted text.
  int column = 0;
};

// Returns false after reporting a malformed quoted text; fields then holds only what came before
// it. A carriage return counts as a blank, so lines ending in CRLF split the same way as others.
bool splitLine(std::string_view line, int lineNumber, std::vector<Field>* fields,
               Diagnostics& diagnostics) {
  fields->clear();
  std::size_t i = 0;
  while (i < line.size()) {
    char c = line[i];
    if (c == ' ' || c == '\t' || c == '\r') {
      ++i;
      continue;
    }
    Field field;
    field.column = static_cast<int>(i) + 1;
    if (c == '"') {
      field.quoted = true;
      if (!unquote(line, &i, &field.text)) {
        diagnostics.error({lineNumber, field.column}, "malformed quoted text");
        return false;
      }
    } else {
      std::size_t from = i;
      // A bare word also stops at a quote, so abc"d" gives two fields, abc and d, without a blank
      // between them.
      while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r' &&
             line[i] != '"')
        ++i;
      field.text = std::string(line.substr(from, i - from));
    }
    fields->push_back(std::move(field));
  }
  return true;
}

// Leaves *out untouched on failure. For the field 42 the value goes 0, 4, 42; a quoted field, an
// empty one or one of five digits fails before any digit is read.
bool readTerminal(const Field& field, int lineNumber, int* out, Diagnostics& diagnostics) {
  int value = 0;
  bool ok = !field.quoted && !field.text.empty() && field.text.size() <= 4;
  // Digits are taken only while the field can still be a number of at most
  // four digits, so the value never overflows.
  for (std::size_t i = 0; ok && i < field.text.size(); ++i) {
    const char c = field.text[i];
    ok = c >= '0' && c <= '9';
    if (ok) value = value * 10 + (c - '0');
  }
  if (!ok || !isTerminalNumber(value)) {
    diagnostics.error({lineNumber, field.column},
                      "expected a terminal number (1 to 399), found '" + field.text + "'");
    return false;
  }
  *out = value;
  return true;
}

}  // namespace

// Reports as many bad lines as it can instead of stopping at the first, except that a wrong header
// ends the reading at once. *spec is assigned only on success, so a caller keeps its old spec
// after a failure.
bool readTokensText(std::string_view text, ScannerSpec* spec, Diagnostics& diagnostics) {
  ScannerSpec result;
  result.whitespace.clear();
  bool sawHeader = false;
  bool sawWhitespace = false;
  std::set<int> terminals;
  // The caller's diagnostics may already hold errors, so success is judged by whether the count
  // grew during this call.
  std::size_t before = diagnostics.errorCount();
  int lineNumber = 0;
  std::size_t at = 0;
  std::vector<Field> fields;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(at, end - at);
    // Steps over the newline. On a last line without one this lands past the end of the text,
    // which also ends the loop.
    at = end + 1;
    ++lineNumber;
    if (!splitLine(line, lineNumber, &fields, diagnostics)) continue;
    if (fields.empty() || fields[0].text[0] == '#') continue;
    const Field& directive = fields[0];
    Location where{lineNumber, directive.column};
    // The directive itself is field 0, so a directive with 3 values, such as pattern, needs 4
    // fields.
    auto count = [&](std::size_t wanted) {
      if (fields.size() == wanted + 1) return true;
      diagnostics.error(where, "'" + directive.text + "' takes " + std::to_string(wanted) +
                                   (wanted == 1 ? " value" : " values"));
      return false;
    };
    auto quoted = [&](std::size_t index) {
      if (fields[index].quoted) return true;
      diagnostics.error({lineNumber, fields[index].column}, "expected a quoted text");
      return false;
    };
    if (!sawHeader) {
      if (directive.quoted || directive.text != "synlib-tokens" || fields.size() != 2 ||
          fields[1].text != "1") {
        diagnostics.error(where, "not a scanner definition file (expected 'synlib-tokens 1')");
        return false;
      }
      sawHeader = true;
      continue;
    }
    // A quoted first field becomes an empty word, matches no directive and ends up reported as
    // unknown.
    const std::string& word = directive.quoted ? std::string() : directive.text;
    if (word == "end" || word == "empty") {
      int number = 0;
      if (count(1) && readTerminal(fields[1], lineNumber, &number, diagnostics))
        (word == "end" ? result.endTerminal : result.emptyTerminal) = number;
    } else if (word == "whitespace") {
      if (count(1) && quoted(1)) {
        result.whitespace = fields[1].text;
        sawWhitespace = true;
      }
    } else if (word == "line-comment") {
      if (count(1) && quoted(1)) {
        // An empty opener would match at every position of the input in scan, so it must not get
        // into the spec.
        if (fields[1].text.empty())
          diagnostics.error(where, "empty comment opener");
        else
          result.lineComments.push_back(fields[1].text);
      }
    } else if (word == "block-comment") {
      if (count(2) && quoted(1) && quoted(2)) {
        if (fields[1].text.empty() || fields[2].text.empty())
          diagnostics.error(where, "empty comment delimiter");
        else
          result.blockComments.emplace_back(fields[1].text, fields[2].text);
      }
    } else if (word == "literal" || word == "pattern") {
      bool literal = word == "literal";
      int number = 0;
      if (count(literal ? 2 : 3) && readTerminal(fields[1], lineNumber, &number, diagnostics) &&
          quoted(2) && (literal || quoted(3))) {
        // Literals and patterns share one set of numbers, so a literal 5 and a pattern 5 clash
        // just as two literals would.
        if (!terminals.insert(number).second) {
          diagnostics.error(where, "terminal " + std::to_string(number) + " is defined twice");
        } else if (fields[literal ? 2 : 3].text.empty()) {
          diagnostics.error(where, literal ? "empty literal" : "empty pattern");
        } else if (literal) {
          result.literals.push_back({number, fields[2].text});
        } else {
          result.patterns.push_back({number, fields[2].text, fields[3].text});
        }
      }
    } else {
      diagnostics.error(where, "unknown directive '" + directive.text + "'");
    }
  }
  if (!sawHeader) {
    diagnostics.error({1, 1}, "not a scanner definition file (expected 'synlib-tokens 1')");
    return false;
  }
  // A whitespace directive with an empty text is a valid choice and is kept; the default applies
  // only when no such directive was accepted.
  if (!sawWhitespace) result.whitespace = kDefaultWhitespace;
  if (diagnostics.errorCount() != before) return false;
  *spec = std::move(result);
  return true;
}

// --- Scanning ---

bool Scanner::compile(const ScannerSpec& newSpec, std::string* error) {
  spec = newSpec;
  // Starting from an empty automaton and table keeps alternatives of an earlier compile from
  // mixing with the new ones.
  automaton = Automaton();
  terminalOf.clear();
  for (const auto& l : spec.literals) {
    if (!automaton.addLiteral(l.text, error)) return false;
    // Pushed in the same order as the alternatives are added, literals first, because scan and
    // sample use an alternative's number as the index into this table.
    terminalOf.push_back(l.terminal);
  }
  for (const auto& p : spec.patterns) {
    std::size_t offset = 0;
    std::string why;
    if (!automaton.addPattern(p.regex, &why, &offset)) {
      *error = "pattern of " + p.name + " " + quote(p.regex) + ": " + why + " (at offset " +
               std::to_string(offset) + ")";
      return false;
    }
    terminalOf.push_back(p.terminal);
  }
  return automaton.build(error);
}

namespace {

// Near the end of the text compare sees only the bytes that are left, so a longer prefix simply
// does not match. The position must not exceed the text's size, or compare throws.
bool startsWith(std::string_view text, std::size_t at, const std::string& prefix) {
  return text.compare(at, prefix.size(), prefix) == 0;
}

std::string shown(std::string_view text) {
  constexpr std::size_t kShown = 30;
  if (text.size() > kShown) return quote(text.substr(0, kShown)) + "...";
  return quote(text);
}

}  // namespace

std::vector<Token> Scanner::scan(std::string_view input, const KeywordLookup& keywords,
                                 Diagnostics& diagnostics) const {
  std::vector<Token> tokens;
  bool whitespace[256] = {};
  for (char c : spec.whitespace) whitespace[static_cast<unsigned char>(c)] = true;
  // (state, position) pairs from which the automaton is known to reach no
  // further accepting state: maximal munch then never rescans a dead end,
  // which keeps the whole scan linear.
  std::unordered_set<std::uint64_t> deadEnds;
  std::vector<std::uint64_t> visited;
  // At least 1, and larger than any state number, so that position and state combine into a unique
  // key: with 10 states, position 7 and state 3 give 73.
  const std::uint64_t stateCount = automaton.states() == 0 ? 1 : automaton.states();
  std::size_t errors = 0;
  Location where{1, 1};
  std::size_t at = 0;
  // Consecutive unknown characters are reported once.
  std::size_t badFrom = std::string_view::npos;
  Location badWhere;
  // Takes everything from badFrom up to the current position as the bad run, so it has to be
  // called before skip moves past whatever ended the run.
  auto flushBad = [&]() {
    if (badFrom == std::string_view::npos) return;
    std::string_view bad = input.substr(badFrom, at - badFrom);
    std::size_t characters = 0;
    // Counts the bytes that are not UTF-8 continuation bytes, so a two-byte letter counts as one
    // character.
    for (char c : bad) characters += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    if (errors < kMaxScanErrors)
      diagnostics.error(badWhere, std::string(characters == 1 ? "unexpected character "
                                                              : "unexpected characters ") +
                                      shown(bad));
    ++errors;
    badFrom = std::string_view::npos;
  };
  auto skip = [&](std::size_t length) {
    // The location is advanced first, since it needs the text starting at the old offset.
    advance(where, input.substr(at, length));
    at += length;
  };
  while (at < input.size() && errors < kMaxScanErrors) {
    unsigned char c = static_cast<unsigned char>(input[at]);
    if (whitespace[c]) {
      flushBad();
      skip(1);
      continue;
    }
    bool comment = false;
    // Comments are tried before any token, so an opener // wins over a literal / at the same
    // place. Among several matching openers the first in the spec wins, not the longest.
    for (const std::string& opener : spec.lineComments) {
      if (!startsWith(input, at, opener)) continue;
      flushBad();
      std::size_t end = input.find('\n', at);
      // The newline is left in the input and handled by the next round like any other character.
      skip((end == std::string_view::npos ? input.size() : end) - at);
      comment = true;
      break;
    }
    if (comment) continue;
    for (const auto& block : spec.blockComments) {
      if (!startsWith(input, at, block.first)) continue;
      flushBad();
      std::size_t end = input.find(block.second, at + block.first.size());
      if (end == std::string_view::npos) {
        diagnostics.error(where, "unterminated comment");
        ++errors;
        skip(input.size() - at);
      } else {
        skip(end + block.second.size() - at);
      }
      comment = true;
      break;
    }
    if (comment) continue;

    // The longest word, when keywords are looked up.
    std::size_t word = 0;
    if (keywords && isWordStart(static_cast<char>(c))) {
      while (at + word < input.size() && isWordChar(input[at + word])) ++word;
    }
    // The longest literal or pattern match.
    std::size_t matched = 0;
    int alternative = -1;
    if (!terminalOf.empty()) {
      int state = automaton.start();
      visited.clear();
      for (std::size_t pos = at; pos < input.size();) {
        state = automaton.step(state, static_cast<unsigned char>(input[pos]));
        ++pos;
        if (state < 0) break;
        std::uint64_t key = static_cast<std::uint64_t>(pos) * stateCount + state;
        // The rest of this path was already followed from an earlier start without reaching
        // acceptance, so the match found so far is final.
        if (deadEnds.count(key)) break;
        visited.push_back(key);
        if (automaton.accepting(state) >= 0) {
          matched = pos - at;
          alternative = automaton.accepting(state);
          // These pairs did lead to an accepting state and must not be recorded as dead ends; only
          // those visited after the last acceptance are.
          visited.clear();
        }
      }
      deadEnds.insert(visited.begin(), visited.end());
    }
    int keyword = 0;
    // A keyword wins a tie with a literal or pattern but loses to a longer match: a word of 3
    // bytes is looked up against a match of 3, not against one of 4. A lookup result of 0 means it
    // is no keyword, and the match, even a shorter one, is used instead.
    if (word > 0 && word >= matched && word <= kMaxNameLength) {
      keyword = keywords(input.substr(at, word));
    }
    Token token;
    if (keyword != 0) {
      token.terminal = keyword;
      token.length = word;
    } else if (matched > 0) {
      token.terminal = terminalOf[alternative];
      token.length = matched;
    } else if (word > 0) {
      flushBad();
      if (errors < kMaxScanErrors)
        diagnostics.error(where, "unknown word " + shown(input.substr(at, word)));
      ++errors;
      skip(word);
      continue;
    } else {
      // Only the start of a run is remembered here; the report waits until a token, whitespace,
      // comment, unknown word or the end of scanning closes the run.
      if (badFrom == std::string_view::npos) {
        badFrom = at;
        badWhere = where;
      }
      std::size_t length = 1;  // one whole UTF-8 sequence
      while (at + length < input.size() &&
             (static_cast<unsigned char>(input[at + length]) & 0xC0) == 0x80)
        ++length;
      skip(length);
      continue;
    }
    flushBad();
    token.offset = at;
    token.where = where;
    tokens.push_back(token);
    skip(token.length);
  }
  flushBad();
  // Reaching the error limit exactly at the end of the input leaves nothing unscanned, so no extra
  // message is given.
  if (errors >= kMaxScanErrors && at < input.size()) {
    diagnostics.error(where, "too many lexical errors; the rest of the input is not scanned");
  }
  // Appended even after errors, so the returned list is never empty and its last token carries the
  // end terminal.
  Token end;
  end.terminal = spec.endTerminal;
  end.offset = input.size();
  end.where = where;
  tokens.push_back(end);
  return tokens;
}

// Gives a text for the terminal: a literal's own text, or one the automaton supplies for a
// pattern. A terminal that is neither, such as one found only through keyword lookup, gives an
// empty string.
std::string Scanner::sample(int terminal) const {
  for (const auto& l : spec.literals)
    if (l.terminal == terminal) return l.text;
  for (std::size_t i = 0; i < terminalOf.size(); ++i)
    if (terminalOf[i] == terminal) return automaton.sample(static_cast<int>(i));
  return {};
}

}  // namespace synlibtool
