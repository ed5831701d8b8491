/*
 * Turns token patterns and literal texts into one table-driven automaton over bytes. Each pattern
 * is parsed by recursive descent into states of the shared nfa, and each literal becomes a plain
 * chain of states; both then end in an accept state that carries the number of their alternative.
 * An addition that fails is undone by cutting nfa back to its earlier size, so the ones before it
 * stay usable. Once everything is added, build groups the bytes into classes and runs the subset
 * construction from all starts together, filling transitions and accepts. sample works on those
 * tables, so it has an answer only after a successful build.
 */
#include "pattern.h"

#include <algorithm>
#include <map>
#include <queue>
#include <unordered_map>

#include "diagnostics.h"
#include "unicode/utf8.h"

namespace synlib {

namespace {

using CodePoints = std::vector<CodePointRange>;

constexpr char32_t kMaxByte = 0xFF;
constexpr char32_t kMaxAscii = 0x7F;

}  // namespace

// Recursive descent over one pattern, building Thompson fragments. Every
// character class, escape and `.` is first read as a set of code points
// (of bytes, in the byte encoding), then made into states: one state of a
// byte set when the set is ASCII or bytes, else the set's UTF-8 automaton.
class Automaton::Parser {
 public:
  Parser(Automaton& automaton, std::string_view text)
      : a(automaton), text(text), utf8(automaton.encoding == PatternEncoding::kUtf8) {}

  // The top-level alternation stops at the end of the text or at a ')' that no open group claims,
  // so any text left over is an error.
  bool parse(Fragment* out) {
    if (!alternation(out, 0)) return false;
    if (at < text.size()) return fail(text[at] == ')' ? "unbalanced ')'" : "unexpected character");
    return true;
  }

  // addPattern reads both after a failed parse: the message, and the offset of the next unread
  // byte as the error's place.
  std::string error;
  std::size_t at = 0;

 private:
  bool fail(const char* message) {
    // The first message wins, since it is the closest to the cause. The answer is false so that
    // callers can return it directly.
    if (error.empty()) error = message;
    return false;
  }
  bool fail(const std::string& message) { return fail(message.c_str()); }
  // true (after noting the error) when the automaton ran out of states.
  bool overflowed() {
    // State numbers may be -1 once the automaton is full, so the parsing methods ask this before
    // they index nfa with a new number.
    if (!a.overflow) return false;
    fail("pattern too large");
    return true;
  }

  // Start and end are the same state: a fragment for the empty text, which gives sequence and
  // byteSequence something to link the first piece to.
  Fragment epsilon() {
    int s = a.newState(NfaState::kEpsilon);
    return Fragment{s, s};
  }
  Fragment byteSet(const std::bitset<256>& set) {
    // Fragments hold state numbers, not references, because a later newState may move the whole
    // vector. The end state is left unlinked; whoever joins the fragment to the next sets its
    // out1.
    int s = a.newState(NfaState::kSet);
    int e = a.newState(NfaState::kEpsilon);
    if (s >= 0 && e >= 0) {
      a.nfa[s].set = set;
      a.nfa[s].out1 = e;
    }
    return Fragment{s, e};
  }
  // The bytes `bytes` one after another.
  Fragment byteSequence(std::string_view bytes) {
    Fragment whole = epsilon();
    for (char c : bytes) {
      std::bitset<256> one;
      one.set(static_cast<unsigned char>(c));
      Fragment next = byteSet(one);
      // Must come before the linking: after an overflow `next` may hold -1, which is no index into
      // nfa.
      if (a.overflow) return whole;
      a.nfa[whole.end].out1 = next.start;
      whole.end = next.end;
    }
    return whole;
  }

  // The states of a set of characters (sorted, disjoint, not empty).
  Fragment characters(const CodePoints& set) {
    // The set is sorted, so its last range holds the highest character. Up to 7F a UTF-8 character
    // is a single byte equal to its code point, so one state is enough.
    if (!utf8 || set.back().last <= kMaxAscii) {
      std::bitset<256> bytes;
      for (const CodePointRange& r : set)
        for (char32_t c = r.first; c <= r.last && c <= kMaxByte; ++c) bytes.set(c);
      return byteSet(bytes);
    }
    // The set's minimal UTF-8 automaton, node by node: the edges of a
    // node to one target share a state of a byte set, and a chain of
    // splits enters them. Nodes come after the nodes they lead to.
    const Utf8Automaton dfa = buildUtf8Automaton(set);
    // All paths through the set meet in this one end state. entry[node] is the state that enters a
    // node, and is filled in before any node that leads there needs it.
    const int end = a.newState(NfaState::kEpsilon);
    std::vector<int> entry(dfa.nodes.size(), -1);
    for (std::size_t node = 0; node < dfa.nodes.size() && !a.overflow; ++node) {
      std::vector<std::pair<int, std::bitset<256>>> byTarget;
      for (const Utf8Edge& edge : dfa.nodes[node]) {
        auto same = std::find_if(byTarget.begin(), byTarget.end(),
                                 [&](const auto& t) { return t.first == edge.target; });
        if (same == byTarget.end()) same = byTarget.insert(byTarget.end(), {edge.target, {}});
        // Edges to the same target are merged: 80..8F and A0..BF leading to one node become one
        // state whose set holds both ranges.
        for (int b = edge.low; b <= edge.high; ++b) same->second.set(static_cast<std::size_t>(b));
      }
      int first = -1;
      // Built from the last target to the first. With three targets the result is split(s0,
      // split(s1, s2)), so n targets take n set states and n - 1 splits.
      for (std::size_t i = byTarget.size(); i-- > 0;) {
        const int s = a.newState(NfaState::kSet);
        // Running out of states only ends the loops here; atom reports it through overflowed
        // before the fragment is used.
        if (s < 0) break;
        a.nfa[s].set = byTarget[i].second;
        const int target = byTarget[i].first;
        a.nfa[s].out1 = target == kUtf8End ? end : entry[static_cast<std::size_t>(target)];
        if (first < 0) {
          first = s;
          continue;
        }
        const int split = a.newState(NfaState::kEpsilon);
        if (split < 0) break;
        a.nfa[split].out1 = s;
        a.nfa[split].out2 = first;
        first = split;
      }
      entry[node] = first;
    }
    return Fragment{entry[static_cast<std::size_t>(dfa.root)], end};
  }

  // Every character of the encoding: the scalar values, or the bytes.
  CodePoints everything() const {
    return utf8 ? CodePoints{{0, kFirstSurrogate - 1}, {kLastSurrogate + 1, kMaxCodePoint}}
                : CodePoints{{0, kMaxByte}};
  }
  // The characters of the encoding that are not in `set` (normalised).
  CodePoints complement(const CodePoints& set) const {
    // In the byte encoding, ranges wholly above FF are dropped and one that straddles FF is cut
    // there, so the complement of '\n' ends at FF.
    CodePoints out = complementCodePoints(set);
    if (!utf8) {
      while (!out.empty() && out.back().first > kMaxByte) out.pop_back();
      if (!out.empty() && out.back().last > kMaxByte) out.back().last = kMaxByte;
    }
    return out;
  }

  // Groups to the left: a|b|c becomes (a|b)|c, each '|' adding one state that forks and one where
  // both sides meet. The depth check bounds the recursion for deeply nested groups.
  bool alternation(Fragment* out, int depth) {
    if (depth > kMaxPatternNesting) return fail("pattern nested too deeply");
    Fragment left;
    if (!sequence(&left, depth)) return false;
    while (at < text.size() && text[at] == '|') {
      ++at;
      Fragment right;
      if (!sequence(&right, depth)) return false;
      int s = a.newState(NfaState::kEpsilon);
      int e = a.newState(NfaState::kEpsilon);
      if (overflowed()) return false;
      a.nfa[s].out1 = left.start;
      a.nfa[s].out2 = right.start;
      a.nfa[left.end].out1 = e;
      a.nfa[right.end].out1 = e;
      left = Fragment{s, e};
    }
    *out = left;
    return true;
  }

  bool sequence(Fragment* out, int depth) {
    // An empty sequence is allowed and stays this one state, so (a|)b is valid. A pattern that
    // matches the empty text as a whole is refused later, in addPattern.
    Fragment whole = epsilon();
    if (overflowed()) return false;
    while (at < text.size() && text[at] != '|' && text[at] != ')') {
      Fragment next;
      if (!repetition(&next, depth)) return false;
      a.nfa[whole.end].out1 = next.start;
      whole.end = next.end;
    }
    *out = whole;
    return true;
  }

  bool repetition(Fragment* out, int depth) {
    Fragment f;
    if (!atom(&f, depth)) return false;
    // Operators stack on what was read so far: a+? is (a+)?, an optional repetition, not a lazy
    // one.
    while (at < text.size() && (text[at] == '*' || text[at] == '+' || text[at] == '?')) {
      char op = text[at++];
      int s = a.newState(NfaState::kEpsilon);
      int e = a.newState(NfaState::kEpsilon);
      if (overflowed()) return false;
      // Each operator has s -> f | e; then *: f -> s, entered at s;
      // +: f -> s, entered at f; ?: f -> e, entered at s.
      a.nfa[s].out1 = f.start;
      a.nfa[s].out2 = e;
      a.nfa[f.end].out1 = op == '?' ? e : s;
      f = Fragment{op == '+' ? f.start : s, e};
    }
    *out = f;
    return true;
  }

  // Precondition: `at` is inside the text and not on '|' or ')', which sequence checks before each
  // call. Cases that read a set of characters leave the switch and share the code after it; groups
  // and plain characters return directly.
  bool atom(Fragment* out, int depth) {
    char c = text[at];
    CodePoints set;
    switch (c) {
      case '(': {
        ++at;
        // The only place where the depth grows, so it counts the groups open at this point.
        if (!alternation(out, depth + 1)) return false;
        if (at >= text.size() || text[at] != ')') return fail("missing ')'");
        ++at;
        return true;
      }
      case '[':
        if (!characterClass(&set)) return false;
        break;
      case '.':
        ++at;
        // Only the line feed is left out; '.' does match a carriage return.
        set = complement({{'\n', '\n'}});
        break;
      case '*':
      case '+':
      case '?':
        // repetition takes the operators that follow an atom, so one met here has nothing before
        // it: it opens the pattern, a group or an alternative.
        return fail("nothing to repeat");
      case ']':
        return fail("unbalanced ']'");
      case '\\':
        if (!escape(&set)) return false;
        break;
      default: {
        // A character stands for itself: in UTF-8 its whole sequence, so
        // that a repetition after it repeats the character.
        const std::size_t from = at;
        char32_t single = 0;
        if (!literalCharacter(&single)) return false;
        *out = byteSequence(text.substr(from, at - from));
        return !overflowed();
      }
    }
    // characters needs a sorted, disjoint set that isn't empty. The emptiness test comes last
    // because removing the surrogates can take away what was left; [^\x{0}-\x{10FFFF}] fails here.
    set = normalizeCodePoints(std::move(set));
    if (utf8) set = intersectScalarValues(set);
    if (set.empty()) return fail("empty class");
    *out = characters(set);
    return !overflowed();
  }

  // Reads the character at `at` as it stands: a byte, or in UTF-8 a whole
  // well-formed sequence.
  bool literalCharacter(char32_t* out) {
    const unsigned char byte = static_cast<unsigned char>(text[at]);
    if (!utf8 || byte <= kMaxAscii) {
      *out = byte;
      ++at;
      return true;
    }
    const std::size_t length =
        decodeUtf8(reinterpret_cast<const unsigned char*>(text.data()) + at, text.size() - at, out);
    if (length == 0) return fail("pattern is not well-formed UTF-8");
    at += length;
    return true;
  }

  static void addClass(CodePoints* set, char letter) {
    // The bit 0x20 turns an upper-case letter into its lower-case one, so \D also gets the digits
    // here and escape takes the complement. The sets are ASCII only in both encodings; '\t' to
    // '\r' covers the five control characters 9 to 13.
    switch (letter | 0x20) {
      case 'd':
        set->push_back({'0', '9'});
        break;
      case 'w':
        set->insert(set->end(), {{'0', '9'}, {'A', 'Z'}, {'_', '_'}, {'a', 'z'}});
        break;
      case 's':
        set->insert(set->end(), {{'\t', '\r'}, {' ', ' '}});
        break;
    }
  }

  // At "\x": the code point of \xHH or \x{H...} (at most U+10FFFF; in the
  // byte encoding at most FF).
  bool hexEscape(char32_t* out) {
    if (at < text.size() && text[at] == '{') {
      // Without a closing brace the loop below doesn't run, digits stays 0 and the same message is
      // given as for an empty \x{}.
      const std::size_t close = text.find('}', at);
      char32_t value = 0;
      std::size_t digits = 0;
      for (std::size_t i = at + 1; close != std::string_view::npos && i < close; ++i, ++digits) {
        const int digit = hexValue(text[i]);
        // A seventh digit is refused before it is added. Six digits give at most FFFFFF, so
        // `value` can't overflow before the range check.
        if (digit < 0 || digits >= 6) {
          digits = 0;
          break;
        }
        value = value * 16 + static_cast<char32_t>(digit);
      }
      if (digits == 0) return fail("\\x{...} needs one to six hexadecimal digits");
      if (value > (utf8 ? kMaxCodePoint : kMaxByte))
        return fail(utf8 ? "code point beyond U+10FFFF" : "\\x{...} beyond a byte");
      if (utf8 && value >= kFirstSurrogate && value <= kLastSurrogate)
        return fail("a surrogate is not a character");
      *out = value;
      at = close + 1;
      return true;
    }
    // `at` is just past the 'x'. Exactly two digits are read, so \x414 is the character 41
    // followed by a plain '4'.
    if (at + 1 >= text.size() || hexValue(text[at]) < 0 || hexValue(text[at + 1]) < 0)
      return fail("\\x needs two hexadecimal digits");
    *out = static_cast<char32_t>(hexValue(text[at]) * 16 + hexValue(text[at + 1]));
    at += 2;
    return true;
  }

  // At "\p" or "\P": the property's code points, or their complement.
  bool propertyEscape(bool negate, CodePoints* set) {
    if (!utf8) return fail("\\p and \\P need UTF-8 (the grammar scans bytes)");
    std::string_view name;
    if (at < text.size() && text[at] == '{') {
      const std::size_t close = text.find('}', at);
      if (close == std::string_view::npos) return fail("missing '}' after \\p{");
      name = text.substr(at + 1, close - at - 1);
      at = close + 1;
    } else if (at < text.size() && ((text[at] | 0x20) >= 'a' && (text[at] | 0x20) <= 'z')) {
      // Without braces the name is a single letter: \pLu is the property L followed by the letter
      // u.
      name = text.substr(at++, 1);  // \pL
    } else {
      return fail("\\p needs a property name: \\p{L}, \\p{XID_Start}");
    }
    const UnicodeProperty* property = findUnicodeProperty(name);
    if (property == nullptr) return fail("unknown Unicode property '" + std::string(name) + "'");
    CodePoints ranges(property->ranges, property->ranges + property->count);
    if (negate) ranges = complement(ranges);
    set->insert(set->end(), ranges.begin(), ranges.end());
    return true;
  }

  // At a backslash: adds what the escape stands for to `set`. A single
  // character is also reported through `single`, for a class's ranges.
  bool escape(CodePoints* set, long* single = nullptr) {
    // On entry `at` is on the backslash. Escapes that stand for a set return without touching
    // `single`, which is how characterClass learns that they can't bound a range.
    ++at;
    if (at >= text.size()) return fail("pattern ends with a backslash");
    char c = text[at++];
    char32_t character = 0;
    switch (c) {
      case 'n':
        character = '\n';
        break;
      case 't':
        character = '\t';
        break;
      case 'r':
        character = '\r';
        break;
      case 'f':
        character = '\f';
        break;
      case 'v':
        character = '\v';
        break;
      case 'x':
        if (!hexEscape(&character)) return false;
        break;
      case 'd':
      case 'w':
      case 's':
        addClass(set, c);
        return true;
      case 'D':
      case 'W':
      case 'S': {
        CodePoints positive;
        addClass(&positive, c);
        const CodePoints negative = complement(normalizeCodePoints(positive));
        set->insert(set->end(), negative.begin(), negative.end());
        return true;
      }
      case 'p':
      case 'P':
        return propertyEscape(c == 'P', set);
      default:
        // Unknown letters and digits are errors rather than themselves, while punctuation stands
        // for itself, as in \. or \*.
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) {
          return fail("unknown escape");
        }
        if (utf8 && static_cast<unsigned char>(c) > kMaxAscii) {
          // Step back so that the whole UTF-8 sequence after the backslash is read, not only its
          // first byte.
          --at;
          if (!literalCharacter(&character)) return false;
        } else {
          character = static_cast<unsigned char>(c);
        }
    }
    // The value is a character of the encoding, not a raw byte: in UTF-8, \xE9 is U+00E9 and
    // matches its two-byte sequence.
    set->push_back({character, character});
    if (single) *single = static_cast<long>(character);
    return true;
  }

  bool characterClass(CodePoints* out) {
    ++at;  // '['
    // '^' negates only directly after the '['; anywhere else in the class it is an ordinary
    // character.
    bool negate = at < text.size() && text[at] == '^';
    if (negate) ++at;
    CodePoints set;
    bool first = true;
    while (true) {
      if (at >= text.size()) return fail("missing ']'");
      char c = text[at];
      // A ']' in first place is a member, so []a] holds ']' and 'a', and [^]] is everything but
      // ']'.
      if (c == ']' && !first) {
        ++at;
        break;
      }
      first = false;
      // Stays -1 when the item is a set such as \d, which can't start a range: in [\d-z] the '-'
      // is then read as itself.
      long low = -1;
      if (c == '\\') {
        if (!escape(&set, &low)) return false;
      } else {
        char32_t character = 0;
        if (!literalCharacter(&character)) return false;
        low = static_cast<long>(character);
        set.push_back({character, character});
      }
      // A '-' right before the closing ']' is a member: [a-] holds 'a' and '-'.
      if (low >= 0 && at + 1 < text.size() && text[at] == '-' && text[at + 1] != ']') {
        ++at;
        long high = -1;
        if (text[at] == '\\') {
          CodePoints part;
          if (!escape(&part, &high)) return false;
          // The upper bound was a set, as in [a-\d].
          if (high < 0) return fail("bad range");
        } else {
          char32_t character = 0;
          if (!literalCharacter(&character)) return false;
          high = static_cast<long>(character);
        }
        if (high < low) return fail("range out of order");
        // The lower bound is already in `set` on its own; the overlap doesn't matter, since the
        // set is normalised after the loop.
        set.push_back({static_cast<char32_t>(low), static_cast<char32_t>(high)});
      }
    }
    set = normalizeCodePoints(std::move(set));
    // Complemented only once all items are gathered and normalised, as complement requires. In
    // UTF-8, [^a] therefore also takes any character beyond ASCII, as a whole sequence.
    if (negate) set = complement(set);
    *out = std::move(set);
    return true;
  }

  // `set` without the surrogates, which UTF-8 doesn't encode.
  static CodePoints intersectScalarValues(const CodePoints& set) {
    CodePoints out;
    for (const CodePointRange& r : set) {
      if (r.last < kFirstSurrogate || r.first > kLastSurrogate) {
        out.push_back(r);
        continue;
      }
      // A range that reaches across the gap is split in two: D000..F000 becomes D000..D7FF and
      // E000..F000.
      if (r.first < kFirstSurrogate) out.push_back({r.first, kFirstSurrogate - 1});
      if (r.last > kLastSurrogate) out.push_back({kLastSurrogate + 1, r.last});
    }
    return out;
  }

  Automaton& a;
  std::string_view text;
  const bool utf8;
};

int Automaton::newState(NfaState::Kind kind) {
  // The cap bounds memory for any input. `overflow` stays set until addPattern or addLiteral
  // undoes the addition, so callers may test it after several calls.
  if (nfa.size() >= kMaxNfaStates) {
    overflow = true;
    return -1;
  }
  nfa.emplace_back();
  nfa.back().kind = kind;
  return static_cast<int>(nfa.size()) - 1;
}

namespace {

// The epsilon closure of `from` into `out` (sorted, duplicates removed).
template <class State>
void closure(const std::vector<State>& nfa, std::vector<int> from, std::vector<int>* out,
             std::vector<unsigned>* marks, unsigned* generation) {
  // A mark counts only if it equals the current generation, so raising the number unmarks every
  // state without clearing the vector. `marks` needs one entry for each state of nfa.
  ++*generation;
  out->clear();
  while (!from.empty()) {
    int s = from.back();
    from.pop_back();
    // A negative number is an edge that isn't there. The mark also ends the loops of epsilon edges
    // that a pattern like (a*)* makes.
    if (s < 0 || (*marks)[s] == *generation) continue;
    (*marks)[s] = *generation;
    const State& state = nfa[s];
    // Epsilon states are followed but not kept: only states that read a byte or accept matter to
    // build.
    if (state.kind == State::kEpsilon) {
      from.push_back(state.out1);
      from.push_back(state.out2);
    } else {
      out->push_back(s);
    }
  }
  // build uses the result as a map key, so equal sets must list their states in the same order.
  std::sort(out->begin(), out->end());
}

}  // namespace

bool Automaton::attach(int start) {
  int accept = newState(NfaState::kAccept);
  if (accept < 0) return false;
  // Patterns and literals share one numbering, in the order they were added. The number is taken
  // only once the state exists, so a failed addition uses none up.
  nfa[accept].alternative = count++;
  nfa[start].out1 = accept;
  return true;
}

bool Automaton::addPattern(std::string_view pattern, std::string* error, std::size_t* errorOffset) {
  *errorOffset = 0;
  if (pattern.empty()) {
    *error = "empty pattern";
    return false;
  }
  // Until `starts` is extended at the end, no older state or start refers to the new states, so
  // cutting nfa back to this size undoes the whole attempt.
  std::size_t mark = nfa.size();
  Parser parser(*this, pattern);
  Fragment f{};
  bool ok = parser.parse(&f);
  if (ok) {
    // Refuse a pattern whose start reaches its end without a byte.
    std::vector<char> seen(nfa.size(), 0);
    // Follows epsilon edges only. a* is refused because its end is reached this way; a*b passes,
    // as the b has to be read first.
    std::vector<int> todo{f.start};
    bool empty = false;
    while (!todo.empty()) {
      int s = todo.back();
      todo.pop_back();
      if (s < 0 || seen[s]) continue;
      seen[s] = 1;
      if (s == f.end) empty = true;
      if (nfa[s].kind == NfaState::kEpsilon) {
        todo.push_back(nfa[s].out1);
        todo.push_back(nfa[s].out2);
      }
    }
    if (empty) {
      parser.error = "pattern matches the empty text";
      // The complaint concerns the whole pattern, so it points at its beginning rather than where
      // reading stopped.
      parser.at = 0;
      ok = false;
    }
  }
  if (ok && !attach(f.end)) {
    parser.error = "pattern too large";
    ok = false;
  }
  if (!ok) {
    nfa.resize(mark);
    // Cleared so that a smaller pattern can still be added after one that was too large.
    overflow = false;
    *error = parser.error.empty() ? "malformed pattern" : parser.error;
    *errorOffset = parser.at;
    return false;
  }
  starts.push_back(f.start);
  return true;
}

// The text is taken byte by byte with no operators: a+ here means those two characters. Each byte
// takes two states, so "if" uses six with its start and accept states.
bool Automaton::addLiteral(std::string_view text, std::string* error) {
  if (text.empty()) {
    *error = "empty literal";
    return false;
  }
  if (encoding == PatternEncoding::kUtf8 &&
      findIllFormedUtf8(reinterpret_cast<const unsigned char*>(text.data()), text.size()) !=
          text.size()) {
    *error = "literal is not well-formed UTF-8";
    return false;
  }
  std::size_t mark = nfa.size();
  int start = newState(NfaState::kEpsilon);
  int end = start;
  for (char c : text) {
    int s = newState(NfaState::kSet);
    int e = newState(NfaState::kEpsilon);
    // Leaves the chain unfinished; the overflow test after the loop drops it.
    if (s < 0 || e < 0) break;
    nfa[s].set.set(static_cast<unsigned char>(c));
    nfa[s].out1 = e;
    nfa[end].out1 = s;
    end = e;
  }
  if (overflow || !attach(end)) {
    nfa.resize(mark);
    overflow = false;
    *error = "literals too large";
    return false;
  }
  starts.push_back(start);
  return true;
}

bool Automaton::build(std::string* error) {
  // Bytes that no set tells apart share a class. (Each distinct set once:
  // the states of UTF-8 tails repeat a few sets.)
  std::fill(std::begin(classOf), std::end(classOf), 0);
  // All bytes start in class 0, and each distinct set can only split classes further. There are at
  // most 256 of them, so a class number fits an unsigned char.
  classCount = 1;
  std::unordered_map<std::bitset<256>, std::vector<int>> classesOfSet;
  for (const NfaState& s : nfa) {
    if (s.kind != NfaState::kSet || !classesOfSet.emplace(s.set, std::vector<int>()).second)
      continue;
    // Class c split by the set: c inside it and c outside it.
    std::vector<int> renumber(2 * static_cast<std::size_t>(classCount), -1);
    int count = 0;
    for (int b = 0; b < 256; ++b) {
      // The index pairs the old class with membership in the set. After a-z gave classes 0
      // (others) and 1 (a-z), the set {i} leaves 0 and 1 for the bytes outside it and moves 'i' to
      // 2.
      int& to = renumber[2 * static_cast<std::size_t>(classOf[b]) + s.set.test(b)];
      if (to < 0) to = count++;
      classOf[b] = static_cast<unsigned char>(to);
    }
    classCount = count;
  }
  // The classes inside each set, ascending.
  for (auto& [bits, classes] : classesOfSet) {
    // By now every class lies wholly inside or wholly outside each set, so any one of its bytes
    // decides for the class.
    std::vector<char> in(static_cast<std::size_t>(classCount), 0);
    for (int b = 0; b < 256; ++b)
      if (bits.test(b)) in[classOf[b]] = 1;
    for (int c = 0; c < classCount; ++c)
      if (in[static_cast<std::size_t>(c)]) classes.push_back(c);
  }

  std::vector<unsigned> marks(nfa.size(), 0);
  unsigned generation = 0;
  // `ids` finds the number of a set of nfa states, `sets` the set of a number. Number 0 is the
  // closure of all starts, so every alternative is matched at the same time.
  std::map<std::vector<int>, int> ids;
  std::vector<std::vector<int>> sets;
  std::vector<int> set;
  closure(nfa, starts, &set, &marks, &generation);
  ids.emplace(set, 0);
  sets.push_back(set);
  transitions.clear();
  accepts.clear();
  // The states each class leads to from the current state's set states,
  // and the classes that lead anywhere.
  std::vector<std::vector<int>> from(static_cast<std::size_t>(classCount));
  std::vector<int> touched;
  // `sets` is also the work list: it grows while the loop runs, which ends when no new set turns
  // up. The inner loop is done with sets[d] before anything is appended, as appending may move the
  // elements.
  for (std::size_t d = 0; d < sets.size(); ++d) {
    int accept = -1;
    touched.clear();
    for (int s : sets[d]) {
      const NfaState& state = nfa[s];
      // The lowest number wins, so order of addition is priority: with the literal `if` added
      // before [a-z]+, the text "if" is the literal.
      if (state.kind == NfaState::kAccept && (accept < 0 || state.alternative < accept))
        accept = state.alternative;
      if (state.kind != NfaState::kSet) continue;
      for (int c : classesOfSet.find(state.set)->second) {
        std::vector<int>& to = from[static_cast<std::size_t>(c)];
        // The list is empty only on the first visit, so each class is noted once.
        if (to.empty()) touched.push_back(c);
        to.push_back(state.out1);
      }
    }
    accepts.push_back(accept);
    // New states are numbered in ascending class order, whatever order the classes were met in.
    std::sort(touched.begin(), touched.end());
    const std::size_t row = transitions.size();
    // One row for each state, at d * classCount; -1 means that no alternative can go on with that
    // class.
    transitions.resize(row + static_cast<std::size_t>(classCount), -1);
    for (int c : touched) {
      std::vector<int>& to = from[static_cast<std::size_t>(c)];
      std::vector<int> next;
      closure(nfa, to, &next, &marks, &generation);
      // The lists are reused by the next state and must be empty again for the test that fills
      // `touched`.
      to.clear();
      auto found = ids.find(next);
      if (found == ids.end()) {
        if (sets.size() >= kMaxDfaStates) {
          *error = "token definitions too complex (more than " + std::to_string(kMaxDfaStates) +
                   " scanner states)";
          // The half-built tables are dropped, so sample finds no states and answers "".
          transitions.clear();
          accepts.clear();
          return false;
        }
        // The key is copied and the size read before `next` is moved into `sets`; the other order
        // would file an empty set.
        found = ids.emplace(next, static_cast<int>(sets.size())).first;
        sets.push_back(std::move(next));
      }
      transitions[row + static_cast<std::size_t>(c)] = found->second;
    }
  }
  return true;
}

std::string Automaton::sample(int alternative) const {
  // Nothing was built, or build gave up.
  if (accepts.empty()) return {};
  // Prefer readable bytes: lower-case letters, digits, upper-case, then
  // other printable characters.
  auto rank = [](int b) {
    if (b >= 'a' && b <= 'z') return b - 'a';
    if (b >= '0' && b <= '9') return 100 + b - '0';
    if (b >= 'A' && b <= 'Z') return 200 + b - 'A';
    if (b > ' ' && b < 0x7F) return 300 + b;
    return 1000 + b;
  };
  // One byte stands for each class, the most readable: for the class of [0-9a-z] that is 'a', with
  // rank 0 against 100 for '0'.
  std::vector<int> bestByte(classCount, -1);
  for (int b = 0; b < 256; ++b) {
    int& best = bestByte[classOf[b]];
    if (best < 0 || rank(b) < rank(best)) best = b;
  }
  std::vector<int> order(classCount);
  for (int c = 0; c < classCount; ++c) order[c] = c;
  std::sort(order.begin(), order.end(),
            [&](int l, int r) { return rank(bestByte[l]) < rank(bestByte[r]); });
  // -2 marks a state not reached yet, -1 the root. The search goes breadth first, so the text
  // found is as short as possible, and among equally short ones `order` favours readable bytes.
  std::vector<int> parent(accepts.size(), -2);
  std::vector<unsigned char> via(accepts.size(), 0);
  std::queue<int> queue;
  parent[0] = -1;
  queue.push(0);
  while (!queue.empty()) {
    int d = queue.front();
    queue.pop();
    // Compares with the winning alternative of the state, so a text that an earlier alternative
    // also matches doesn't count as a sample.
    if (d != 0 && accepts[d] == alternative) {
      std::string out;
      // The path is read from its end back to the root, hence the reversal.
      for (int s = d; parent[s] >= 0; s = parent[s]) out += static_cast<char>(via[s]);
      std::reverse(out.begin(), out.end());
      return out;
    }
    for (int c : order) {
      int next = transitions[static_cast<std::size_t>(d) * classCount + c];
      if (next >= 0 && parent[next] == -2) {
        parent[next] = d;
        via[next] = static_cast<unsigned char>(bestByte[c]);
        queue.push(next);
      }
    }
  }
  // No reachable state answers with this alternative, for instance when it repeats an earlier
  // literal.
  return {};
}

}  // namespace synlib
