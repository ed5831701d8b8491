#include "pattern.h"

#include <algorithm>
#include <map>
#include <queue>

#include "diagnostics.h"

namespace synlib {

// Recursive descent over one pattern, building Thompson fragments.
class Automaton::Parser {
 public:
  Parser(Automaton& automaton, std::string_view text) : a(automaton), text(text) {}

  bool parse(Fragment* out) {
    if (!alternation(out, 0)) return false;
    if (at < text.size()) return fail(text[at] == ')' ? "unbalanced ')'" : "unexpected character");
    return true;
  }

  std::string error;
  std::size_t at = 0;

 private:
  bool fail(const char* message) {
    if (error.empty()) error = message;
    return false;
  }
  // true (after noting the error) when the automaton ran out of states.
  bool overflowed() {
    if (!a.overflow) return false;
    fail("pattern too large");
    return true;
  }

  Fragment epsilon() {
    int s = a.newState(NfaState::kEpsilon);
    return Fragment{s, s};
  }
  Fragment byteSet(const std::bitset<256>& set) {
    int s = a.newState(NfaState::kSet);
    int e = a.newState(NfaState::kEpsilon);
    if (s >= 0 && e >= 0) {
      a.nfa[s].set = set;
      a.nfa[s].out1 = e;
    }
    return Fragment{s, e};
  }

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

  bool atom(Fragment* out, int depth) {
    char c = text[at];
    std::bitset<256> set;
    switch (c) {
      case '(': {
        ++at;
        if (!alternation(out, depth + 1)) return false;
        if (at >= text.size() || text[at] != ')') return fail("missing ')'");
        ++at;
        return true;
      }
      case '[':
        if (!byteClass(&set)) return false;
        break;
      case '.':
        ++at;
        set.set();
        set.reset('\n');
        break;
      case '*':
      case '+':
      case '?':
        return fail("nothing to repeat");
      case ']':
        return fail("unbalanced ']'");
      case '\\':
        if (!escape(&set)) return false;
        break;
      default:
        ++at;
        set.set(static_cast<unsigned char>(c));
    }
    *out = byteSet(set);
    return !overflowed();
  }

  static void addClass(std::bitset<256>* set, char letter) {
    for (int b = 0; b < 256; ++b) {
      bool in = false;
      switch (letter | 0x20) {
        case 'd':
          in = b >= '0' && b <= '9';
          break;
        case 'w':
          in = (b >= '0' && b <= '9') || (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') ||
               b == '_';
          break;
        case 's':
          in = b == ' ' || (b >= '\t' && b <= '\r');
          break;
      }
      if (letter >= 'A' && letter <= 'Z') in = !in;
      if (in) set->set(b);
    }
  }

  // At a backslash: adds what the escape stands for to `set`. A single
  // byte is also reported through `single`, for a class's ranges.
  bool escape(std::bitset<256>* set, int* single = nullptr) {
    ++at;
    if (at >= text.size()) return fail("pattern ends with a backslash");
    char c = text[at++];
    int byte = -1;
    switch (c) {
      case 'n':
        byte = '\n';
        break;
      case 't':
        byte = '\t';
        break;
      case 'r':
        byte = '\r';
        break;
      case 'f':
        byte = '\f';
        break;
      case 'v':
        byte = '\v';
        break;
      case 'x': {
        if (at + 1 >= text.size() || hexValue(text[at]) < 0 || hexValue(text[at + 1]) < 0)
          return fail("\\x needs two hexadecimal digits");
        byte = hexValue(text[at]) * 16 + hexValue(text[at + 1]);
        at += 2;
        break;
      }
      case 'd':
      case 'D':
      case 'w':
      case 'W':
      case 's':
      case 'S':
        addClass(set, c);
        return true;
      default:
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) {
          return fail("unknown escape");
        }
        byte = static_cast<unsigned char>(c);
    }
    set->set(static_cast<unsigned char>(byte));
    if (single) *single = byte;
    return true;
  }

  bool byteClass(std::bitset<256>* out) {
    ++at;  // '['
    bool negate = at < text.size() && text[at] == '^';
    if (negate) ++at;
    std::bitset<256> set;
    bool first = true;
    while (true) {
      if (at >= text.size()) return fail("missing ']'");
      char c = text[at];
      if (c == ']' && !first) {
        ++at;
        break;
      }
      first = false;
      int low = -1;
      if (c == '\\') {
        std::bitset<256> part;
        if (!escape(&part, &low)) return false;
        set |= part;
      } else {
        ++at;
        low = static_cast<unsigned char>(c);
        set.set(static_cast<unsigned char>(low));
      }
      if (low >= 0 && at + 1 < text.size() && text[at] == '-' && text[at + 1] != ']') {
        ++at;
        int high;
        if (text[at] == '\\') {
          std::bitset<256> part;
          high = -1;
          if (!escape(&part, &high)) return false;
          if (high < 0) return fail("bad range");
        } else {
          high = static_cast<unsigned char>(text[at++]);
        }
        if (high < low) return fail("range out of order");
        for (int b = low; b <= high; ++b) set.set(b);
      }
    }
    if (negate) set.flip();
    if (set.none()) return fail("empty class");
    *out = set;
    return true;
  }

  Automaton& a;
  std::string_view text;
};

int Automaton::newState(NfaState::Kind kind) {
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
  ++*generation;
  out->clear();
  while (!from.empty()) {
    int s = from.back();
    from.pop_back();
    if (s < 0 || (*marks)[s] == *generation) continue;
    (*marks)[s] = *generation;
    const State& state = nfa[s];
    if (state.kind == State::kEpsilon) {
      from.push_back(state.out1);
      from.push_back(state.out2);
    } else {
      out->push_back(s);
    }
  }
  std::sort(out->begin(), out->end());
}

}  // namespace

bool Automaton::attach(int start) {
  int accept = newState(NfaState::kAccept);
  if (accept < 0) return false;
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
  std::size_t mark = nfa.size();
  Parser parser(*this, pattern);
  Fragment f{};
  bool ok = parser.parse(&f);
  if (ok) {
    // Refuse a pattern whose start reaches its end without a byte.
    std::vector<char> seen(nfa.size(), 0);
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
    overflow = false;
    *error = parser.error.empty() ? "malformed pattern" : parser.error;
    *errorOffset = parser.at;
    return false;
  }
  starts.push_back(f.start);
  return true;
}

bool Automaton::addLiteral(std::string_view text, std::string* error) {
  if (text.empty()) {
    *error = "empty literal";
    return false;
  }
  std::size_t mark = nfa.size();
  int start = newState(NfaState::kEpsilon);
  int end = start;
  for (char c : text) {
    int s = newState(NfaState::kSet);
    int e = newState(NfaState::kEpsilon);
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
  // Bytes that no set tells apart share a class.
  std::fill(std::begin(classOf), std::end(classOf), 0);
  classCount = 1;
  for (const NfaState& s : nfa) {
    if (s.kind != NfaState::kSet) continue;
    std::map<std::pair<int, bool>, int> renumber;
    unsigned char next[256];
    for (int b = 0; b < 256; ++b) {
      auto key = std::make_pair(static_cast<int>(classOf[b]), static_cast<bool>(s.set.test(b)));
      auto found = renumber.emplace(key, static_cast<int>(renumber.size())).first;
      next[b] = static_cast<unsigned char>(found->second);
    }
    std::copy(std::begin(next), std::end(next), std::begin(classOf));
    classCount = static_cast<int>(renumber.size());
  }
  std::vector<int> representative(classCount, -1);
  for (int b = 0; b < 256; ++b)
    if (representative[classOf[b]] < 0) representative[classOf[b]] = b;

  std::vector<unsigned> marks(nfa.size(), 0);
  unsigned generation = 0;
  std::map<std::vector<int>, int> ids;
  std::vector<std::vector<int>> sets;
  std::vector<int> set;
  closure(nfa, starts, &set, &marks, &generation);
  ids.emplace(set, 0);
  sets.push_back(set);
  transitions.clear();
  accepts.clear();
  for (std::size_t d = 0; d < sets.size(); ++d) {
    int accept = -1;
    for (int s : sets[d])
      if (nfa[s].kind == NfaState::kAccept && (accept < 0 || nfa[s].alternative < accept))
        accept = nfa[s].alternative;
    accepts.push_back(accept);
    for (int c = 0; c < classCount; ++c) {
      std::vector<int> from;
      int byte = representative[c];
      for (int s : sets[d])
        if (nfa[s].kind == NfaState::kSet && nfa[s].set.test(byte)) from.push_back(nfa[s].out1);
      int target = -1;
      if (!from.empty()) {
        std::vector<int> next;
        closure(nfa, from, &next, &marks, &generation);
        auto found = ids.find(next);
        if (found == ids.end()) {
          if (sets.size() >= kMaxDfaStates) {
            *error = "token definitions too complex (more than " + std::to_string(kMaxDfaStates) +
                     " scanner states)";
            transitions.clear();
            accepts.clear();
            return false;
          }
          found = ids.emplace(next, static_cast<int>(sets.size())).first;
          sets.push_back(std::move(next));
        }
        target = found->second;
      }
      transitions.push_back(target);
    }
  }
  return true;
}

std::string Automaton::sample(int alternative) const {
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
  std::vector<int> bestByte(classCount, -1);
  for (int b = 0; b < 256; ++b) {
    int& best = bestByte[classOf[b]];
    if (best < 0 || rank(b) < rank(best)) best = b;
  }
  std::vector<int> order(classCount);
  for (int c = 0; c < classCount; ++c) order[c] = c;
  std::sort(order.begin(), order.end(),
            [&](int l, int r) { return rank(bestByte[l]) < rank(bestByte[r]); });
  std::vector<int> parent(accepts.size(), -2);
  std::vector<unsigned char> via(accepts.size(), 0);
  std::queue<int> queue;
  parent[0] = -1;
  queue.push(0);
  while (!queue.empty()) {
    int d = queue.front();
    queue.pop();
    if (d != 0 && accepts[d] == alternative) {
      std::string out;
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
  return {};
}

}  // namespace synlib
