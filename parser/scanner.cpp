#include "scanner.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <set>
#include <unordered_set>

#include "digest.h"
#include "grammar.h"
#include "keyword_index.h"
#include "large_pages.h"
#include "noinline.h"
#include "scan_step.h"
#include "unicode/utf8.h"

namespace synlib {

// --- FILE.tokens ---

std::string tokensPath(const std::string& path) { return path + ".tokens"; }

std::string writeTokensText(const ScannerSpec& spec) {
  std::string out = "synlib-tokens " + std::to_string(kTokensFormat) + "\n";
  out += "digest sha256 " + spec.grammarDigest + "\n";
  out += "end " + std::to_string(spec.endTerminal) + "\n";
  out += "empty " + std::to_string(spec.emptyTerminal) + "\n";
  out += "whitespace " + quote(spec.whitespace) + "\n";
  for (const std::string& c : spec.lineComments) out += "line-comment " + quote(c) + "\n";
  for (const auto& c : spec.blockComments)
    out += "block-comment " + quote(c.first) + " " + quote(c.second) + "\n";
  for (const auto& l : spec.literals)
    out += "literal " + std::to_string(l.terminal) + " " + quote(l.text) + "\n";
  for (const auto& p : spec.patterns)
    out +=
        "pattern " + std::to_string(p.terminal) + " " + quote(p.name) + " " + quote(p.regex) + "\n";
  if (spec.encoding == PatternEncoding::kBytes) out += "encoding bytes\n";
  if (spec.caseInsensitiveKeywords) out += "keywords case-insensitive\n";
  return out;
}

std::string foldKeyword(std::string_view word) {
  std::string out(word.size(), '\0');
  foldKeyword(word, out.data());
  return out;
}

namespace {

// One line of FILE.tokens split into words and texts.
struct Field {
  bool quoted = false;
  std::string text;
  int column = 0;
};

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
      while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r' &&
             line[i] != '"')
        ++i;
      field.text = std::string(line.substr(from, i - from));
    }
    fields->push_back(std::move(field));
  }
  return true;
}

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

constexpr const char* kNotTokens = "not a scanner definition file (expected 'synlib-tokens 2')";
constexpr const char* kNoDigest =
    "no digest of the compiled file (expected 'digest sha256' and 64 hexadecimal digits after "
    "the first line); compile the grammar again";

// The first line: the format and its version. Format 1 carried no digest.
bool readHeader(const std::vector<Field>& fields, Location where, Diagnostics& diagnostics) {
  const Field& directive = fields[0];
  if (directive.quoted || directive.text != "synlib-tokens" || fields.size() != 2 ||
      fields[1].quoted) {
    diagnostics.error(where, kNotTokens);
    return false;
  }
  const std::string& version = fields[1].text;
  if (version == std::to_string(kTokensFormat)) return true;
  if (version == "1") {
    diagnostics.error(where,
                      "written by an older synlib, without the digest of its compiled file; "
                      "compile the grammar again");
  } else if (version.size() <= 4 && version.find_first_not_of("0123456789") == std::string::npos) {
    diagnostics.error(where, "format " + version + ", which this synlib can't read (it reads " +
                                 std::to_string(kTokensFormat) + ")");
  } else {
    diagnostics.error(where, kNotTokens);
  }
  return false;
}

// The second line: the digest of the compiled file.
bool readDigest(const std::vector<Field>& fields, Location where, std::string* digest,
                Diagnostics& diagnostics) {
  bool ok = fields.size() == 3 && !fields[0].quoted && fields[0].text == "digest" &&
            !fields[1].quoted && fields[1].text == "sha256" && !fields[2].quoted &&
            fields[2].text.size() == kDigestHexLength &&
            fields[2].text.find_first_not_of("0123456789abcdef") == std::string::npos;
  if (!ok) {
    diagnostics.error(where, kNoDigest);
    return false;
  }
  *digest = fields[2].text;
  return true;
}

}  // namespace

bool readTokensText(std::string_view text, ScannerSpec* spec, Diagnostics& diagnostics) {
  ScannerSpec result;
  result.whitespace.clear();
  bool sawHeader = false;
  bool sawDigest = false;
  bool sawWhitespace = false;
  std::set<int> terminals;
  std::size_t before = diagnostics.errorCount();
  int lineNumber = 0;
  std::size_t at = 0;
  std::vector<Field> fields;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(at, end - at);
    at = end + 1;
    ++lineNumber;
    if (!splitLine(line, lineNumber, &fields, diagnostics)) continue;
    if (fields.empty() || fields[0].text[0] == '#') continue;
    const Field& directive = fields[0];
    Location where{lineNumber, directive.column};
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
      if (!readHeader(fields, where, diagnostics)) return false;
      sawHeader = true;
      continue;
    }
    if (!sawDigest) {
      if (!readDigest(fields, where, &result.grammarDigest, diagnostics)) return false;
      sawDigest = true;
      continue;
    }
    const std::string& word = directive.quoted ? std::string() : directive.text;
    if (word == "end" || word == "empty") {
      int number = 0;
      if (count(1) && readTerminal(fields[1], lineNumber, &number, diagnostics)) {
        (word == "end" ? result.endTerminal : result.emptyTerminal) = number;
        // A parse stops at the end terminal and passes over the empty one:
        // one number for both would let the parse's stack run out.
        if (result.endTerminal == result.emptyTerminal)
          diagnostics.error(where, "terminal " + std::to_string(number) +
                                       " can't be both the end and the empty terminal");
      }
    } else if (word == "whitespace") {
      if (count(1) && quoted(1)) {
        result.whitespace = fields[1].text;
        sawWhitespace = true;
      }
    } else if (word == "line-comment") {
      if (count(1) && quoted(1)) {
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
    } else if (word == "encoding") {
      if (count(1)) {
        if (fields[1].text == "utf-8" && !fields[1].quoted)
          result.encoding = PatternEncoding::kUtf8;
        else if (fields[1].text == "bytes" && !fields[1].quoted)
          result.encoding = PatternEncoding::kBytes;
        else
          diagnostics.error({lineNumber, fields[1].column}, "expected utf-8 or bytes");
      }
    } else if (word == "keywords") {
      if (count(1)) {
        if (fields[1].text == "case-sensitive" && !fields[1].quoted)
          result.caseInsensitiveKeywords = false;
        else if (fields[1].text == "case-insensitive" && !fields[1].quoted)
          result.caseInsensitiveKeywords = true;
        else
          diagnostics.error({lineNumber, fields[1].column},
                            "expected case-sensitive or case-insensitive");
      }
    } else {
      diagnostics.error(where, "unknown directive '" + directive.text + "'");
    }
  }
  if (!sawHeader) {
    diagnostics.error({1, 1}, kNotTokens);
    return false;
  }
  if (!sawDigest) {
    diagnostics.error({lineNumber, 1}, kNoDigest);
    return false;
  }
  if (!sawWhitespace) result.whitespace = kDefaultWhitespace;
  if (diagnostics.errorCount() != before) return false;
  *spec = std::move(result);
  return true;
}

// --- Scanning ---

namespace {

// Tokens that the common path makes room for at a time.
constexpr std::size_t kTokenChunk = 64;

}  // namespace

bool Scanner::compile(const ScannerSpec& newSpec, std::string* error) {
  spec = newSpec;
  automaton = Automaton(spec.encoding);
  const bool utf8 = spec.encoding == PatternEncoding::kUtf8;
  for (char c : spec.whitespace) {
    if (utf8 && static_cast<unsigned char>(c) >= 0x80) {
      *error = "whitespace " + quote(spec.whitespace) +
               " holds a byte from 0x80 on, which UTF-8 input never has alone";
      return false;
    }
  }
  terminalOf.clear();
  steps.clear();
  acceptOf.clear();
  std::fill(std::begin(byteFlags), std::end(byteFlags), 0);
  for (int b = 0; b < 256; ++b) {
    char c = static_cast<char>(b);
    if (isWordStart(c)) byteFlags[b] |= kByteWordStart;
    if (isWordChar(c)) byteFlags[b] |= kByteWordChar;
    if (isWordChar(c) || b >= 0x80) byteFlags[b] |= kByteGlue;
  }
  for (char c : spec.whitespace) byteFlags[static_cast<unsigned char>(c)] |= kByteSpace;
  std::vector<const std::string*> openers;
  for (const std::string& opener : spec.lineComments) openers.push_back(&opener);
  for (const auto& block : spec.blockComments) openers.push_back(&block.first);
  std::fill(&commentPairs[0][0], &commentPairs[0][0] + 256 * 4, 0);
  for (const std::string* opener : openers) {
    if (!opener->empty()) {
      const unsigned char first = static_cast<unsigned char>((*opener)[0]);
      byteFlags[first] |= kByteCommentStart;
      if (opener->size() == 1) {
        std::fill(commentPairs[first], commentPairs[first] + 4, ~std::uint64_t{0});
      } else {
        const unsigned char second = static_cast<unsigned char>((*opener)[1]);
        commentPairs[first][second >> 6] |= std::uint64_t{1} << (second & 63);
      }
      continue;
    }
    // An empty opener (FILE.tokens refuses one, a spec made in code may
    // hold one) starts a comment everywhere.
    for (unsigned char& flags : byteFlags) flags |= kByteCommentStart;
    std::fill(&commentPairs[0][0], &commentPairs[0][0] + 256 * 4, ~std::uint64_t{0});
  }
  for (const auto& l : spec.literals) {
    std::string why;
    if (!automaton.addLiteral(l.text, &why)) {
      *error = why == "literals too large" ? why : "literal " + quote(l.text) + ": " + why;
      return false;
    }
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
  if (!automaton.build(error)) return false;
  const std::size_t states = automaton.states();
  steps.assign(states * kRow, -1);
  acceptOf.resize(states);
  for (std::size_t state = 0; state < states; ++state) {
    acceptOf[state] = automaton.accepting(static_cast<int>(state));
    for (int b = 0; b < kRow; ++b) {
      int next = automaton.step(static_cast<int>(state), static_cast<unsigned char>(b));
      if (next >= 0) steps[state * kRow + b] = next * kRow;
    }
  }
  // How the bytes that lead into each state glue (kByteGlue): bit 0 set
  // when one does, bit 1 when one doesn't.
  std::vector<unsigned> glues(states, 0);
  for (std::size_t state = 0; state < states; ++state)
    for (int b = 0; b < kRow; ++b)
      if (const std::int32_t next = steps[state * kRow + static_cast<std::size_t>(b)]; next >= 0)
        glues[static_cast<std::size_t>(next / kRow)] |= (byteFlags[b] & kByteGlue) ? 1u : 2u;
  tokenOf.assign(states, 0);
  for (std::size_t state = 0; state < states; ++state) {
    const int terminal =
        acceptOf[state] >= 0 ? terminalOf[static_cast<std::size_t>(acceptOf[state])] : 0;
    if (terminal <= 0 || terminal >= kFirstNonTerminalNumber) continue;
    const int glue = glues[state] == 1 ? kGlueAlways : glues[state] == 2 ? kGlueNever : kGlueMixed;
    tokenOf[state] = terminal | glue << kGlueShift;
  }
  // Whether the automaton's run from `row` over a word ends exactly where
  // the word does: no state that word bytes reach from there stops at a
  // word byte or goes on with any other byte.
  auto runsWords = [&](std::int32_t row) {
    std::vector<bool> seen(states, false);
    std::vector<std::int32_t> work{row};
    seen[static_cast<std::size_t>(row / kRow)] = true;
    while (!work.empty()) {
      const std::int32_t at = work.back();
      work.pop_back();
      for (int c = 0; c < kRow; ++c) {
        const std::int32_t next = steps[static_cast<std::size_t>(at + c)];
        const bool word = (byteFlags[c] & kByteWordChar) != 0;
        if (word != (next >= 0)) return false;
        if (word && !seen[static_cast<std::size_t>(next / kRow)]) {
          seen[static_cast<std::size_t>(next / kRow)] = true;
          work.push_back(next);
        }
      }
    }
    return true;
  };
  for (int weighed = 0; weighed < 2; ++weighed) {
    for (int b = 0; b < kRow; ++b) {
      std::uint32_t& lead = leads[weighed][b];
      if (byteFlags[b] & kByteSpace) {
        lead = kLeadSpace;
        continue;
      }
      const std::int32_t row = steps[static_cast<std::size_t>(b)];
      if (weighed != 0 && (byteFlags[b] & kByteWordStart)) {
        lead = row < 0          ? kLeadWordOnly
               : runsWords(row) ? kLeadIdentifier | static_cast<std::uint32_t>(row)
                                : kLeadWord | static_cast<std::uint32_t>(row);
      } else if (row < 0) {
        lead = kLeadSlow;
      } else if (const int terminal =
                     tokenOf[static_cast<std::size_t>(row / kRow)] & kTokenTerminal;
                 terminal > 0 && !(byteFlags[b] & kByteGlue) &&
                 std::all_of(steps.begin() + row, steps.begin() + row + kRow,
                             [](std::int32_t next) { return next < 0; })) {
        lead = kLeadSingle | static_cast<std::uint32_t>(terminal) << kLeadShift;
      } else {
        lead = kLeadRun | static_cast<std::uint32_t>(row);
      }
      if (byteFlags[b] & kByteCommentStart) lead |= kLeadComment;
    }
  }
  return true;
}

const unsigned char* Scanner::skipComment(const unsigned char* p, const unsigned char* end) const {
  const std::string_view rest(reinterpret_cast<const char*>(p), static_cast<std::size_t>(end - p));
  const unsigned char* from = nullptr;  // the comment's text
  const unsigned char* to = nullptr;    // its end
  const unsigned char* after = nullptr;
  for (const std::string& opener : spec.lineComments) {
    if (rest.compare(0, opener.size(), opener) != 0) continue;
    from = p + opener.size();
    const std::size_t newline = rest.find('\n', opener.size());
    to = newline == std::string_view::npos ? end : p + newline;
    after = to;
    break;
  }
  for (std::size_t i = 0; after == nullptr && i < spec.blockComments.size(); ++i) {
    const auto& block = spec.blockComments[i];
    if (rest.compare(0, block.first.size(), block.first) != 0) continue;
    const std::size_t closer = rest.find(block.second, block.first.size());
    if (closer == std::string_view::npos) return nullptr;
    from = p + block.first.size();
    to = p + closer;
    after = to + block.second.size();
  }
  if (after == nullptr) return p;
  if (spec.encoding == PatternEncoding::kUtf8 &&
      findIllFormedUtf8(from, static_cast<std::size_t>(to - from)) <
          static_cast<std::size_t>(to - from))
    return nullptr;
  return after;
}

namespace {

bool startsWith(std::string_view text, std::size_t at, const std::string& prefix) {
  return text.compare(at, prefix.size(), prefix) == 0;
}

// The key of a dead end: a position and the state reached there.
std::uint64_t deadKey(std::size_t position, std::int32_t row) {
  static_assert(kMaxDfaStates <= (1u << 12), "a state number fits beside the position");
  return (static_cast<std::uint64_t>(position) << 12) ^ static_cast<std::uint64_t>(row / kRow);
}

// The first UTF-8 continuation byte (10xxxxxx) at or after `from` in the
// `size` bytes at `data`, or `size`. Eight bytes a step while none of them
// has its high bit set, as in plain ASCII text.
SYNLIB_NOINLINE std::size_t findContinuation(const unsigned char* data, std::size_t size,
                                             std::size_t from) {
  constexpr std::uint64_t kHighs = 0x8080808080808080u;
  std::size_t at = from;
  while (true) {
    while (at + 16 <= size) {
      std::uint64_t first, second;
      std::memcpy(&first, data + at, sizeof first);
      std::memcpy(&second, data + at + 8, sizeof second);
      if ((first | second) & kHighs) break;
      at += 16;
    }
    const std::size_t stop = std::min(size, at + 16);
    for (; at < stop; ++at)
      if ((data[at] & 0xC0) == 0x80) return at;
    if (at == size) return size;
  }
}

// The first newline at or after `from`, or `size`.
std::size_t findNewline(const unsigned char* data, std::size_t size, std::size_t from) {
  if (from >= size) return size;
  const void* found = std::memchr(data + from, '\n', size - from);
  return found == nullptr
             ? size
             : static_cast<std::size_t>(static_cast<const unsigned char*>(found) - data);
}

// The common path of a scan from `at` (scanToken), until `tokens` holds
// `count` tokens or is full. No dead end may lie ahead. Answers where it
// stopped: the end, or a position that the full path takes on from
// (skipped whitespace included). A function of its own, whose few
// variables stay in registers rather than share them with the full path's.
// kLocate: each token gets its line and column.
template <bool kLocate>
SYNLIB_NOINLINE std::size_t scanPlain(const PlainScan& s, const unsigned char* bytes,
                                      std::size_t size, std::size_t at, std::size_t count,
                                      OffsetLocator& where, std::vector<Token>& tokens) {
  // Local copies: token stores can't touch them, so they stay in registers.
  OffsetLocator locator = where;
  const PlainScan tables = s;
  const unsigned char* const end = bytes + size;
  const unsigned char* p = bytes + at;
  // Never past the vector's capacity: growing it is the caller's choice.
  const std::size_t stop = std::min(count, tokens.capacity());
  // Tokens are written in place, into chunks of the vector made ahead of
  // them (never beyond its capacity, so it doesn't move): the loop then
  // keeps its place in a register, where appending one by one would reload
  // the vector's bounds.
  const std::size_t first = tokens.size();
  const std::size_t room = stop > first ? stop - first : 0;
  Token* out = tokens.data() + first;
  Token* full = out;
  while (true) {
    if (out == full) {
      const std::size_t written = static_cast<std::size_t>(out - tokens.data());
      if (written == first + room) break;
      tokens.resize(std::min(written + kTokenChunk, first + room));
      out = tokens.data() + written;
      full = tokens.data() + tokens.size();
    }
    const unsigned char* start = nullptr;
    const int terminal = scanToken(tables, p, end, start);
    if (terminal == 0) break;
    const std::size_t offset = static_cast<std::size_t>(start - bytes);
    out->terminal = terminal;
    out->offset = offset;
    out->length = static_cast<std::size_t>(p - start);
    if (kLocate) out->where = locator.locate(offset);
    ++out;
  }
  tokens.resize(static_cast<std::size_t>(out - tokens.data()));
  where = locator;
  return static_cast<std::size_t>(p - bytes);
}

}  // namespace

// --- Lines and columns ---

namespace {

// Where a locator's search from `from` stops when asked about `offset`: a
// stretch past the offset, so that the search visits only the bytes near
// what the scan has reached, never the rest of the text at once.
std::size_t searchEnd(std::size_t size, std::size_t offset) {
  return size - offset > kLocatorReach ? offset + kLocatorReach : size;
}

}  // namespace

OffsetLocator::OffsetLocator(std::string_view text, std::size_t first)
    : data(reinterpret_cast<const unsigned char*>(text.data())),
      size(text.size()),
      newline(findNewline(data, searchEnd(size, first), first)),
      continuation(findContinuation(data, searchEnd(size, first), first)),
      lineStart(first) {}

std::size_t byteOrderMarkLength(std::string_view text) {
  return text.size() >= 3 && text.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
}

void OffsetLocator::passLines(std::size_t offset) {
  bool passed = false;
  while (newline < offset) {
    // A newline, or the end of a search that found none before it.
    std::size_t from = newline;
    if (data[newline] == '\n') {
      ++line;
      lineStart = from = newline + 1;
      passed = true;
    }
    newline = findNewline(data, searchEnd(size, offset), from);
  }
  if (!passed) return;
  continuations = 0;
  if (continuation < lineStart)
    continuation = findContinuation(data, searchEnd(size, offset), lineStart);
}

void OffsetLocator::passContinuations(std::size_t offset) {
  while (continuation < offset) {
    // A continuation byte, or the end of a search that found none before it.
    std::size_t from = continuation;
    if ((data[continuation] & 0xC0) == 0x80) {
      ++continuations;
      from = continuation + 1;
    }
    continuation = findContinuation(data, searchEnd(size, offset), from);
  }
}

// --- The scan ---

namespace {

// `lookup` of the word with its ASCII letters in lower case. Words longer
// than a name are never keywords: they aren't looked up.
KeywordLookup foldingLookup(const KeywordLookup& lookup) {
  return [&lookup](std::string_view word) {
    if (word.size() > static_cast<std::size_t>(kMaxNameLength)) return 0;
    char folded[kMaxNameLength];
    foldKeyword(word, folded);
    return lookup(std::string_view(folded, word.size()));
  };
}

}  // namespace

TokenScan::TokenScan(const Scanner& scanner, std::string_view input, const KeywordLookup& keywords,
                     Diagnostics& diagnostics, std::vector<Token>& tokens)
    : scanner(scanner),
      input(input),
      bytes(reinterpret_cast<const unsigned char*>(input.data())),
      size(input.size()),
      folding(scanner.spec.caseInsensitiveKeywords && keywords ? foldingLookup(keywords)
                                                               : KeywordLookup()),
      keywords(folding ? folding : keywords),
      diagnostics(diagnostics),
      tokens(tokens),
      locator(input, byteOrderMarkLength(input)),
      at(byteOrderMarkLength(input)) {
  // A token takes a byte at least: size + 1 tokens always do, the end one
  // included.
  tokens.reserve(tokens.size() + std::min<std::size_t>(1024, size + 1));
}

// The token vector is full: it grows to what the input's density so far
// promises for the whole input, with a margin, so that a uniform input is
// stored once, without copies. Never beyond one token a remaining byte,
// the most there can be; by a quarter at least, so that growth stays
// geometric where the density rises.
void TokenScan::makeRoom() {
  const std::size_t capacity = tokens.capacity();
  const std::size_t most = tokens.size() + (size - at) + 1;
  std::size_t wanted = capacity + capacity / 4 + 1;
  if (at > 0) {
    const double estimate = static_cast<double>(tokens.size()) * (static_cast<double>(size) / at);
    const double promised = std::min(estimate + estimate / 16 + 64, static_cast<double>(most));
    if (promised > static_cast<double>(wanted)) wanted = static_cast<std::size_t>(promised);
  }
  tokens.reserve(wanted);
  // The room not yet written is written once, front to back: large pages
  // spare most of its page faults, which dominate a scan of a big input.
  Token* room = tokens.data() + tokens.size();
  adviseLargePages(room, (tokens.capacity() - tokens.size()) * sizeof(Token));
}

void TokenScan::report(std::size_t from, std::size_t to, std::string message) {
  Diagnostic d;
  d.where = locator.locate(from);
  d.message = std::move(message);
  d.kind = MessageKind::kLexical;
  d.begin = from;
  d.end = to;
  diagnostics.add(std::move(d));
}

std::size_t TokenScan::illFormedEnd(std::size_t from, std::size_t to) const {
  std::size_t end = from;
  char32_t c = 0;
  while (end < to && decodeUtf8(bytes + end, to - end, &c) == 0)
    end += illFormedLength(bytes + end, to - end);
  return end;
}

std::string TokenScan::illFormedMessage(std::size_t from, std::size_t end) const {
  constexpr std::size_t kShown = 16;
  std::string shown = "\"";
  for (std::size_t i = from; i < end && i < from + kShown; ++i) {
    char hex[5];
    std::snprintf(hex, sizeof hex, "\\x%02X", bytes[i]);
    shown += hex;
  }
  shown += end - from > kShown ? "\"..." : "\"";
  return "invalid UTF-8 " + shown + " at byte " + std::to_string(from);
}

std::size_t TokenScan::reportIllFormed(std::size_t from, std::size_t to) {
  const std::size_t end = illFormedEnd(from, to);
  if (errors < kMaxScanErrors) report(from, end, illFormedMessage(from, end));
  ++errors;
  return end;
}

void TokenScan::checkUtf8(std::size_t from, std::size_t to) {
  if (scanner.spec.encoding != PatternEncoding::kUtf8) return;
  while (from < to && errors < kMaxScanErrors) {
    from += findIllFormedUtf8(bytes + from, to - from);
    if (from < to) from = reportIllFormed(from, to);
  }
}

void TokenScan::flushBad() {
  if (badFrom == std::string_view::npos) return;
  const std::string_view bad = input.substr(badFrom, at - badFrom);
  Token token;
  token.terminal = badPattern != nullptr ? badPattern->terminal : kUnknownTerminal;
  token.offset = badFrom;
  token.length = bad.size();
  if (locating) token.where = locator.locate(badFrom);
  tokens.push_back(token);
  if (errors < kMaxScanErrors) {
    if (illFrom != std::string_view::npos) {
      report(illFrom, illEnd, illFormedMessage(illFrom, illEnd));
    } else if (badPattern != nullptr) {
      report(badFrom, at, "malformed " + badPattern->name + " " + quoteExcerpt(bad));
    } else if (keywords && isWordStart(bad[0]) && gluedWord(badFrom + 1, at)) {
      report(badFrom, at, "unknown word " + quoteExcerpt(bad));
    } else {
      std::size_t characters = 0;
      for (char c : bad) characters += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
      report(badFrom, at,
             std::string(characters == 1 ? "unexpected character " : "unexpected characters ") +
                 quoteExcerpt(bad));
    }
  }
  ++errors;
  badFrom = std::string_view::npos;
  illFrom = std::string_view::npos;
}

void TokenScan::scanTo(std::size_t count) {
  while (!done && tokens.size() < count) {
    if (tokens.size() == tokens.capacity()) makeRoom();
    if (!step(count)) {
      // The input is scanned, or the error cap stopped the scan. What is
      // pending takes a step of its own: a step adds one token at most.
      if (flushPending()) continue;
      if (errors >= kMaxScanErrors && at < size) {
        report(at, size, "too many lexical errors; the rest of the input is not scanned");
      }
      Token end;
      end.terminal = scanner.spec.endTerminal;
      end.offset = size;
      // (Unlocated, a scan never walks the locator over the whole input.)
      if (locating) end.where = locator.locate(at);
      tokens.push_back(end);
      done = true;
    }
  }
}

void TokenScan::scanWindow(std::size_t window, bool locate) {
  locating = locate;
  dropped += tokens.size();
  tokens.clear();
  if (tokens.capacity() < window) tokens.reserve(window);
  // (scanTo grows a full vector; this one is never full before `window`.)
  scanTo(std::min(window, tokens.capacity()));
}

PlainScan TokenScan::plainTables() const {
  const Scanner& s = scanner;
  const bool lookUpWords = static_cast<bool>(keywords);
  return PlainScan{
      &s,
      s.leads[lookUpWords ? 1 : 0],
      s.steps.data(),
      s.tokenOf.data(),
      s.byteFlags,
      &s.commentPairs[0][0],
      lookUpWords ? &keywords : nullptr,
      lookUpWords && keywordIndex != nullptr && !keywordIndex->empty() ? keywordIndex : nullptr,
      s.spec.caseInsensitiveKeywords};
}

TokenScan::Taken TokenScan::takeOne(const unsigned char* position, std::size_t common) {
  at = static_cast<std::size_t>(position - bytes);
  dropped += common + tokens.size();
  tokens.clear();
  locating = false;
  scanTo(1);
  Taken taken{-1, size, bytes + at, false};
  if (!tokens.empty()) {
    taken.terminal = tokens.front().terminal;
    taken.offset = tokens.front().offset;
  }
  taken.common = !done && !scanner.terminalOf.empty() && badFrom == std::string_view::npos &&
                 !holding && at >= deadLimit && errors < kMaxScanErrors;
  return taken;
}

// Takes the scan on by the common path as far as it goes, then one step
// of the full path at the position where it stopped; false when nothing is
// left to scan.
bool TokenScan::step(std::size_t count) {
  if (at >= size || errors >= kMaxScanErrors) return false;
  const Scanner& s = scanner;
  const bool lookUpWords = static_cast<bool>(keywords);
  const bool matching = !s.terminalOf.empty();
  const std::int32_t* const table = s.steps.data();
  if (matching && badFrom == std::string_view::npos && !holding && at >= deadLimit) {
    const PlainScan plain = plainTables();
    at = locating ? scanPlain<true>(plain, bytes, size, at, count, locator, tokens)
                  : scanPlain<false>(plain, bytes, size, at, count, locator, tokens);
    if (at >= size) return false;
    if (tokens.size() >= count || tokens.size() == tokens.capacity()) return true;
  }
  const unsigned char flags = s.byteFlags[bytes[at]];
  if (flags & kByteSpace) {
    flushPending();
    ++at;
    // (The scan stops one byte past the report that reached the cap.)
    if (errors < kMaxScanErrors)
      while (at < size && (s.byteFlags[bytes[at]] & kByteSpace)) ++at;
    return true;
  }
  if (flags & kByteCommentStart) {
    for (const std::string& opener : s.spec.lineComments) {
      if (!startsWith(input, at, opener)) continue;
      flushPending();
      std::size_t end = input.find('\n', at);
      end = end == std::string_view::npos ? size : end;
      checkUtf8(at + opener.size(), end);
      at = end;
      return true;
    }
    for (const auto& block : s.spec.blockComments) {
      if (!startsWith(input, at, block.first)) continue;
      flushPending();
      const std::size_t from = at + block.first.size();
      std::size_t end = input.find(block.second, from);
      if (end == std::string_view::npos) {
        report(at, size, "unterminated comment");
        ++errors;
        unclosed.push_back(tokenCount());
        checkUtf8(from, size);
        at = size;
      } else {
        checkUtf8(from, end);
        at = end + block.second.size();
      }
      return true;
    }
  }

  // The longest word, when keywords are looked up.
  std::size_t word = 0;
  if (lookUpWords && (flags & kByteWordStart)) {
    if (at >= wordEnd) {
      wordEnd = at + 1;
      while (wordEnd < size && (s.byteFlags[bytes[wordEnd]] & kByteWordChar)) ++wordEnd;
    }
    word = wordEnd - at;
  }
  // The longest literal or pattern match.
  std::size_t matched = 0;
  int alternative = -1;
  // How far the automaton ran: exact past a match's end (a dead end is met
  // only after the last match), not always past a keyword's.
  std::size_t reached = at;
  if (matching) {
    const int* const acceptOf = s.acceptOf.data();
    std::int32_t row = 0;  // the start state's
    // Notes the state `state` reached at `pos`: an accepting one is the
    // longest match so far and clears the trail of states after the last
    // one; any other joins that trail. True when it accepts.
    auto reach = [&](std::size_t pos, std::int32_t state) {
      const int accept = acceptOf[static_cast<std::size_t>(state) / kRow];
      if (accept < 0) {
        visited.push_back(deadKey(pos, state));
        return false;
      }
      matched = pos - at;
      alternative = accept;
      visited.clear();
      return true;
    };
    if (at >= deadLimit) {
      // No dead end lies ahead: run until no match can continue.
      if (!deadEnds.empty()) deadEnds = std::unordered_set<std::uint64_t>();
      std::size_t stop = at;
      while (stop < size) {
        const std::int32_t next = table[row + bytes[stop]];
        if (next < 0) break;
        row = next;
        ++stop;
      }
      reached = stop;
      if (stop > at && acceptOf[static_cast<std::size_t>(row) / kRow] >= 0) {
        // The common case: the last state passed accepts.
        matched = stop - at;
        alternative = acceptOf[static_cast<std::size_t>(row) / kRow];
      } else if (stop > at) {
        // Walk the stretch again for its last accepting state; the states
        // after it reach no further one.
        visited.clear();
        row = 0;
        for (std::size_t pos = at; pos < stop;) {
          row = table[row + bytes[pos]];
          ++pos;
          reach(pos, row);
        }
        deadEnds.insert(visited.begin(), visited.end());
        deadLimit = stop;
      }
    } else {
      // Dead ends may lie ahead: look each pair up while it can be one.
      visited.clear();
      std::size_t furthest = 0;
      for (std::size_t pos = at; pos < size;) {
        row = table[row + bytes[pos]];
        ++pos;
        if (row < 0) break;
        reached = pos;
        if (pos <= deadLimit && deadEnds.count(deadKey(pos, row))) break;
        if (!reach(pos, row)) furthest = pos;
      }
      deadEnds.insert(visited.begin(), visited.end());
      if (!visited.empty()) deadLimit = std::max(deadLimit, furthest);
    }
  }
  int keyword = 0;
  if (word > 0 && word >= matched && word <= kMaxNameLength) {
    keyword = keywords(input.substr(at, word));
  }
  Token token;
  const ScannerSpec::Pattern* pattern = nullptr;
  if (keyword != 0) {
    token.terminal = keyword;
    token.length = word;
  } else if (matched > 0) {
    const std::size_t index = static_cast<std::size_t>(alternative);
    token.terminal = s.terminalOf[index];
    token.length = matched;
    if (index >= s.spec.literals.size()) pattern = &s.spec.patterns[index - s.spec.literals.size()];
  }
  if (token.length > 0) {
    // A token: it ends what is pending (which takes this step), joins the
    // error before it when glued into it as a word's part, or is held when
    // an error may follow glued to it.
    if (holding) {
      pushHeld();
      return true;
    }
    const std::size_t end = at + token.length;
    if (badFrom != std::string_view::npos) {
      if (gluedWord(at, end)) {
        at = end;
      } else {
        flushBad();
      }
      return true;
    }
    token.offset = at;
    if (end < size && !(s.byteFlags[bytes[end]] & kByteSpace) &&
        ((keyword == 0 && reached > end) || (glue(end - 1) && glue(end)))) {
      held = token;
      heldPattern = pattern;
      holding = true;
      at = end;
      return true;
    }
    if (locating) token.where = locator.locate(at);
    tokens.push_back(token);
    at = end;
    return true;
  }
  if (word == 0) {
    bool closed = false;
    if (const std::size_t end = brokenQuoteEnd(at, &closed); end > at) {
      if (holding || badFrom != std::string_view::npos) {
        flushPending();
        return true;
      }
      // A quoted token that no pattern matches whole (a bad escape, a quote
      // that never closes): one message, and the parse gets it as the token
      // it was meant to be, the scan going on after its closing quote (or at
      // the end of its line), not inside it.
      // When ill-formed UTF-8 is what broke it, that is the message (after
      // the token is located: the locator is asked in ascending order).
      const ScannerSpec::Pattern* meant = s.quotedPattern(bytes[at]);
      token.terminal = meant->terminal;
      token.offset = at;
      token.length = end - at;
      if (locating) token.where = locator.locate(at);
      tokens.push_back(token);
      if (s.spec.encoding == PatternEncoding::kUtf8 &&
          findIllFormedUtf8(bytes + at, end - at) < end - at) {
        checkUtf8(at, end);
      } else {
        if (errors < kMaxScanErrors)
          report(at, end,
                 "malformed " + meant->name + " " + quoteExcerpt(input.substr(at, end - at)));
        ++errors;
      }
      // Never closed: what the parse misses at the end may be inside it.
      if (!closed) unclosed.push_back(tokenCount());
      at = end;
      return true;
    }
  }
  // Nothing begins here: a piece of a lexical error, joined to the token
  // held before it or to the error that it continues.
  if (holding) {
    badFrom = held.offset;
    badPattern = heldPattern;
    holding = false;
  } else if (badFrom == std::string_view::npos) {
    badFrom = at;
    badPattern = nullptr;
  }
  if (word > 0) {
    at += word;
  } else if (s.spec.encoding == PatternEncoding::kBytes) {
    ++at;  // one whole UTF-8 sequence, when it is one
    while (at < size && (bytes[at] & 0xC0) == 0x80) ++at;
  } else {
    char32_t c = 0;
    const std::size_t length = decodeUtf8(bytes + at, size - at, &c);
    if (length > 0) {
      at += length;
    } else {
      const std::size_t from = at;
      at = illFormedEnd(at, size);
      if (illFrom == std::string_view::npos) {
        illFrom = from;
        illEnd = at;
      }
    }
  }
  return true;
}

bool TokenScan::glue(std::size_t i) const { return scanner.byteFlags[bytes[i]] & kByteGlue; }

bool TokenScan::gluedWord(std::size_t from, std::size_t to) const {
  if (from == 0 || !glue(from - 1)) return false;
  for (std::size_t i = from; i < to; ++i)
    if (!glue(i)) return false;
  return true;
}

void TokenScan::pushHeld() {
  if (locating) held.where = locator.locate(held.offset);
  tokens.push_back(held);
  holding = false;
}

bool TokenScan::flushPending() {
  if (holding) {
    pushHeld();
    return true;
  }
  if (badFrom == std::string_view::npos) return false;
  flushBad();
  return true;
}

std::size_t TokenScan::brokenQuoteEnd(std::size_t from, bool* closed) const {
  const unsigned char quote = bytes[from];
  *closed = false;
  if ((quote != '"' && quote != '\'' && quote != '`') || scanner.quotedPattern(quote) == nullptr)
    return from;
  std::size_t at = from + 1;
  while (at < size && bytes[at] != '\n') {
    if (bytes[at] == quote) {
      *closed = true;
      return at + 1;
    }
    at += bytes[at] == '\\' && at + 1 < size && bytes[at + 1] != '\n' ? 2 : 1;
  }
  return at;
}

const ScannerSpec::Pattern* Scanner::quotedPattern(unsigned char quote) const {
  for (const auto& p : spec.patterns) {
    const std::string text = sample(p.terminal);
    if (!text.empty() && static_cast<unsigned char>(text[0]) == quote) return &p;
  }
  return nullptr;
}

std::vector<Token> Scanner::scan(std::string_view input, const KeywordLookup& keywords,
                                 Diagnostics& diagnostics) const {
  std::vector<Token> tokens;
  TokenScan(*this, input, keywords, diagnostics, tokens).scanTo(static_cast<std::size_t>(-1));
  return tokens;
}

std::string Scanner::sample(int terminal) const {
  for (const auto& l : spec.literals)
    if (l.terminal == terminal) return l.text;
  for (std::size_t i = 0; i < terminalOf.size(); ++i)
    if (terminalOf[i] == terminal) return automaton.sample(static_cast<int>(i));
  return {};
}

}  // namespace synlib
