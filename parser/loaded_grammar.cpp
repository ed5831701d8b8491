/*
 * Turns the bytes of a compiled grammar into three forms that live and die together: the library's
 * symbols with their keyword table, a plain Grammar model, and flat tables for the parse engines.
 * loadImage checks the image and has the library fill the symbol slots first, since the model and
 * the tables are both derived from them. The parse tables keep pointers into the loaded rules,
 * which is why release drops everything at once. getTableCells doesn't use them: it walks the
 * library's lists afresh on each call.
 */
#include "loaded_grammar.h"

#include <synlib.h>

#include <algorithm>
#include <cstring>
#include <unordered_map>

#include "digest.h"
#include "file_reading.h"
#include "scanner.h"

namespace synlib {

LoadedGrammar::LoadedGrammar() : symbols(kSlots, nullptr) {}

LoadedGrammar::~LoadedGrammar() { release(); }

// Deletes the symbols but keeps the slots, since readGrammar fills symbols.data() and can't grow
// it. The cells and rules pointed at what is deleted here, so they must be emptied in the same
// call.
void LoadedGrammar::release() {
  for (Symbol*& s : symbols) {
    delete s;
    s = nullptr;
  }
  keywords = deleteKeywords(keywords);
  model = Grammar();
  parseCells.clear();
  cellRows.clear();
  cellIndex.clear();
  parseRules.clear();
  digest.clear();
}

bool LoadedGrammar::loadFile(const std::string& path, std::string* error) {
  std::string image;
  if (!readWholeFile(path, &image, error)) return false;
  return loadImage(reinterpret_cast<const unsigned char*>(image.data()), image.size(), error);
}

bool LoadedGrammar::loadImage(const unsigned char* image, std::size_t length, std::string* error) {
  // Runs before the check: a malformed image leaves the object empty rather than holding the
  // previous grammar, and the old keyword table is gone before newKeywords overwrites its pointer.
  release();
  static const unsigned char kNothing[1] = {0};
  if (image == nullptr) image = kNothing;
  std::size_t offset = 0;
  int status = checkGrammar(image, length, nullptr, &offset);
  if (status != kGrammarLoaded) {
    *error = "byte " + std::to_string(offset) + ": " + describeGrammarStatus(status);
    return false;
  }
  keywords = newKeywords();
  if (keywords == nullptr) {
    *error = "out of memory";
    return false;
  }
  status = readGrammar(image, length, symbols.data(), keywords);
  if (status != kGrammarLoaded) {
    *error = describeGrammarStatus(status);
    release();
    return false;
  }
  buildModel();
  if (!readParseTables()) {
    *error = "out of memory";
    release();
    return false;
  }
  // Set last, so a failed load keeps the empty digest that release left.
  digest = digestOf(image, length);
  return true;
}

Symbol* LoadedGrammar::getSymbol(int number) const {
  return number > 0 && number < kSlots ? symbols[number] : nullptr;
}

void LoadedGrammar::clearFunctionPointers() {
  for (Symbol* s : symbols)
    if (s != nullptr) s->clearFunctionPointers();
}

// Asks each table what lookupMTab and addRulesInRevTo answer, and each rule
// what end and back walk, once. False when the heap gave out.
bool LoadedGrammar::readParseTables() {
  cellRows.assign(kSlots - kFirstNonTerminalNumber, -1);
  // (room for every row and cell at once: no slack left over, nothing moved)
  std::size_t rows = 0, pairs = 0;
  for (int n = kFirstNonTerminalNumber; n < kSlots; ++n) {
    NonTerminalSymbol* nt = getNonTerminal(n);
    if (nt == nullptr) continue;
    // Positions count from 1, so p stops one past the last pair: three pairs end at p = 4 and add
    // one row and 3 cells, while an empty table ends at 1 and adds neither.
    int p = 1;
    while (nt->getMtab(p) != nullptr) ++p;
    rows += p > 1 ? 1 : 0;
    pairs += static_cast<std::size_t>(p - 1);
  }
  cellIndex.reserve(rows * kFirstNonTerminalNumber);
  parseCells.reserve(pairs);
  // Each rule is walked only at its first use; later cells that name it share the same ParseRule.
  // The walk moves the rule's built-in cursor, which is done here so that a parse needn't.
  auto ruleOf = [this](ProdRule* rule) {
    auto [found, inserted] = parseRules.try_emplace(rule);
    if (inserted) {
      found->second.rule = rule;
      rule->end();
      PruleRHSymbol* element = nullptr;
      while (rule->back(&element))
        if (element != nullptr && !element->isMarker()) found->second.pushed.push_back(element);
    }
    // The cells keep this address: an unordered_map doesn't move its elements, even when a later
    // insertion rehashes it.
    return &found->second;
  };
  for (int n = kFirstNonTerminalNumber; n < kSlots; ++n) {
    NonTerminalSymbol* nt = getNonTerminal(n);
    if (nt == nullptr || nt->getMtab(1) == nullptr) continue;
    // Taken before the resize, the size gives the new row's number: with two rows of 400 present
    // it is 800 / 400 = 2, and the row then takes indices 800 to 1199.
    const std::size_t row = cellIndex.size() / kFirstNonTerminalNumber;
    cellRows[static_cast<std::size_t>(n - kFirstNonTerminalNumber)] =
        static_cast<std::int32_t>(row);
    cellIndex.resize(cellIndex.size() + kFirstNonTerminalNumber, -1);
    std::int32_t* index = cellIndex.data() + row * kFirstNonTerminalNumber;
    for (int p = 1; MtabPair* pair = nt->getMtab(p); ++p) {
      const int terminal = pair->terminal;
      // (lookupMTab answers for the first pair of a terminal; a later one
      // is not a cell of its own)
      if (!isTerminalNumber(terminal) || index[terminal] >= 0) continue;
      ProdRule* rule = nt->lookupMTab(static_cast<unsigned short>(terminal));
      if (rule == nullptr) continue;
      ParseCell cell;
      cell.terminal = terminal;
      if (rule->isAmbiguous()) {
        cell.ambiguous = true;
        List<ProdRule, 5> alternatives;
        if (!static_cast<AmbiguousProdRule*>(rule)->addRulesInRevTo(alternatives)) return false;
        ProdRule* alternative = nullptr;
        alternatives.start();
        while (alternatives.next(&alternative))
          if (alternative != nullptr) cell.alternatives.push_back(ruleOf(alternative));
      } else {
        cell.alternatives.push_back(ruleOf(rule));
      }
      // The size before push_back is the index that the cell is about to get.
      index[terminal] = static_cast<std::int32_t>(parseCells.size());
      parseCells.push_back(std::move(cell));
    }
  }
  return true;
}

// The number alone decides the cast: a filled slot in the non-terminal range is taken to hold a
// NonTerminalSymbol, without a look at the object's type.
NonTerminalSymbol* LoadedGrammar::getNonTerminal(int number) const {
  return isNonTerminalNumber(number) && symbols[number] != nullptr
             ? static_cast<NonTerminalSymbol*>(symbols[number])
             : nullptr;
}

std::vector<LoadedTableCell> LoadedGrammar::getTableCells(int number) const {
  std::vector<LoadedTableCell> out;
  NonTerminalSymbol* nt = getNonTerminal(number);
  if (nt == nullptr) return out;
  // A rule by its place among the non-terminal's rules, as the model
  // numbers them (a hand-made file may give a rule another number than its
  // place); 0 for none.
  std::unordered_map<const ProdRule*, int> places;
  nt->getRules()->forEach([&places](const ProdRule* rule) {
    // Stops where buildModel stops, which keeps these places equal to the model's.
    if (rule == nullptr) return false;
    // The size is read before the insertion, so the places run 1, 2, 3.
    places.emplace(rule, static_cast<int>(places.size()) + 1);
    return true;
  });
  auto placeOf = [&places](const ProdRule* rule) {
    auto found = places.find(rule);
    return found == places.end() ? 0 : found->second;
  };
  // One walk of the table; entries after one of lookahead 0 are not part
  // of it, as for a walk by position.
  nt->getMtabs()->forEach([&out, &placeOf](const MtabPair* pair) {
    if (pair == nullptr || pair->terminal == 0) return false;
    LoadedTableCell c;
    c.terminal = pair->terminal;
    if (pair->rule != nullptr && pair->rule->isAmbiguous()) {
      c.ambiguous = true;
      // The pair's own rule only groups the alternatives and isn't looked up; each alternative is,
      // and one without a place is skipped while the walk goes on.
      static_cast<AmbiguousProdRule*>(pair->rule)
          ->getAlternatives()
          ->forEach([&c, &placeOf](ProdRule* r) {
            if (const int place = placeOf(r)) c.rules.push_back(place);
            return true;
          });
    } else if (const int place = placeOf(pair->rule)) {
      c.rules.push_back(place);
    }
    // A cell whose rules all lack a place is left out. Unlike in readParseTables, a second pair
    // for the same terminal is listed too.
    if (!c.rules.empty()) out.push_back(std::move(c));
    return true;
  });
  return out;
}

std::string massagedName(const Symbol& symbol) {
  // getMassagedName is told no size, so the buffer must be large enough beforehand: twice the
  // name's length and the terminating zero.
  std::vector<char> buffer(2 * std::strlen(symbol.getName()) + 1);
  symbol.getMassagedName(buffer.data());
  std::string out = buffer.data();
  if (!isTerminalNumber(symbol.getNumber()) && !out.empty() && out[0] == ' ') out.erase(0, 1);
  return out;
}

std::string massagedName(const LoadedGrammar& grammar, int number) {
  const Symbol* s = grammar.getSymbol(number);
  return s != nullptr ? massagedName(*s) : std::string();
}

// Fills the model, which release has just emptied.
void LoadedGrammar::buildModel() {
  for (int n = 1; n < kSlots; ++n) {
    Symbol* s = symbols[n];
    if (s == nullptr) continue;
    GrammarSymbol& m = model.at(n);
    m.number = n;
    m.name = s->getName();
    m.keyword = s->isKeyword();
    m.kind = m.keyword ? TerminalKind::kKeyword : TerminalKind::kNone;
    m.helper = !isTerminalNumber(n) && m.name[0] == '_';
    // Slots are visited in ascending order, so the first non-terminal met has the lowest number
    // and later ones can't replace it: of 400 and 401, 400 stays.
    if (model.start == 0 && isNonTerminalNumber(n)) model.start = n;
    if (isTerminalNumber(n)) continue;
    // One walk of each list, without the cursors: a walk by position
    // would start every lookup at the head. A rule ends at its first
    // missing element, the rules at the first missing rule.
    const NonTerminalSymbol* nt = static_cast<const NonTerminalSymbol*>(s);
    nt->getRules()->forEach([&m](const ProdRule* rule) {
      if (rule == nullptr) return false;
      Rule r;
      rule->getRHS()->forEach([&r](const PruleRHSymbol* element) {
        if (element == nullptr) return false;
        const Symbol* symbol = element->getSymbol();
        char expansion[kMaxNameLength + 1] = {};
        element->getExpansion(expansion);
        r.elements.push_back(Element{symbol == nullptr ? 0 : symbol->getNumber(), expansion, {}});
        return true;
      });
      m.rules.push_back(std::move(r));
      return true;
    });
  }
}

std::string describeTokensMismatch(const LoadedGrammar& grammar, const ScannerSpec& scanner,
                                   const std::string& compiledFile, const std::string& tokensFile) {
  // The whole digests are compared; the message shows only the first 12 characters of each.
  if (scanner.grammarDigest == grammar.getDigest()) return std::string();
  auto brief = [](const std::string& digest) { return digest.substr(0, 12); };
  return tokensFile + " was written with another compiled file than " + compiledFile + " (digest " +
         brief(scanner.grammarDigest) + "..., while " + compiledFile + " has " +
         brief(grammar.getDigest()) +
         "...): the two don't belong together; compile the grammar again";
}

}  // namespace synlib
