/*
 * Prints a loaded grammar to a stream as column text, as JSON or as a Graphviz graph. The text and
 * JSON writers go through the same sections in the same order: symbols, rules, table cells, then
 * the scanner definitions. Ambiguity is taken from the loaded cells, not worked out again here.
 * The dot writer collects the ambiguous cells and leaves the drawing to writeStructureDot. No
 * state is kept between calls, and testing the stream for failed output is left to the caller.
 */
#include "dump.h"

#include <synlib.h>

#include <cstdio>
#include <map>
#include <set>

#include "json_text.h"
#include "railroad.h"

namespace synlib {

namespace {

// Callers put no quotes around the result, so it has to be a complete JSON string, quotes
// included.
std::string json(const std::string& text) { return jsonString(text, JsonControls::kNumbered); }

// The end terminal prints as plain kEndName only if the grammar defines it under exactly that
// name. Otherwise displayName decides, as for other terminals. has() is tested before at() because
// the slot may be empty.
std::string terminalName(const Grammar& g, int t) {
  return t == kEndTerminal && g.has(t) && g.at(t).name == kEndName ? kEndName : displayName(g, t);
}

}  // namespace

void writeDumpText(const LoadedGrammar& grammar, const ScannerSpec* scanner, std::ostream& out) {
  const Grammar& g = grammar.getModel();
  std::vector<int> terminals = g.terminals();
  std::vector<int> nonTerminals = g.nonTerminals();
  out << "symbols: " << terminals.size() << " terminals, " << nonTerminals.size()
      << " non-terminals\n";
  char line[160];
  for (int n : terminals) {
    // The name is padded to 24 columns only where another column follows, so lines for ordinary
    // terminals have no trailing blanks.
    if (g.at(n).keyword)
      std::snprintf(line, sizeof line, "  %4d  %-24s  keyword\n", n, g.at(n).name.c_str());
    else
      std::snprintf(line, sizeof line, "  %4d  %s\n", n, g.at(n).name.c_str());
    out << line;
  }
  for (int n : nonTerminals) {
    std::snprintf(line, sizeof line, "  %4d  %-24s  (%s)\n", n, g.at(n).name.c_str(),
                  massagedName(grammar, n).c_str());
    out << line;
  }
  out << "rules\n";
  for (int n : nonTerminals) {
    out << "  " << g.at(n).name << " (" << massagedName(grammar, n) << ")\n";
    const auto& rules = g.at(n).rules;
    // Rules are shown counting from 1, as emitGrammar numbers them for addRuleFactor: rules[0]
    // prints as 1.
    for (std::size_t k = 0; k < rules.size(); ++k)
      out << "    " << k + 1 << "  " << ruleText(g, rules[k]) << "\n";
  }
  out << "table\n";
  std::size_t ambiguous = 0;
  for (int n : nonTerminals) {
    std::vector<LoadedTableCell> cells = grammar.getTableCells(n);
    // A non-terminal without cells gets no heading at all.
    if (cells.empty()) continue;
    out << "  " << g.at(n).name << "\n";
    for (const LoadedTableCell& c : cells) {
      out << "    " << terminalName(g, c.terminal) << " -> ";
      // A cell holding rules 1 and 3 prints "ambiguous: 1, 3" and adds one to the total, which
      // counts cells and not rules.
      if (c.ambiguous) {
        out << "ambiguous: ";
        ++ambiguous;
      }
      for (std::size_t i = 0; i < c.rules.size(); ++i) out << (i ? ", " : "") << c.rules[i];
      out << "\n";
    }
  }
  out << "ambiguous cells: " << ambiguous << "\n";
  // This return makes the scanner part the last one: a section added below it would be missing
  // whenever scanner is null.
  if (scanner == nullptr) {
    out << "scanner: no definitions\n";
    return;
  }
  out << "scanner\n";
  out << "  whitespace " << quote(scanner->whitespace) << "\n";
  for (const auto& c : scanner->lineComments) out << "  line comment " << quote(c) << "\n";
  for (const auto& c : scanner->blockComments)
    out << "  block comment " << quote(c.first) << " " << quote(c.second) << "\n";
  for (const auto& l : scanner->literals)
    out << "  " << l.terminal << " literal " << quote(l.text) << "\n";
  for (const auto& p : scanner->patterns)
    out << "  " << p.terminal << " " << p.name << " /" << p.regex << "/\n";
  // (Only what differs from the defaults, UTF-8 and case-sensitive keywords.)
  if (scanner->encoding == PatternEncoding::kBytes) out << "  encoding bytes\n";
  if (scanner->caseInsensitiveKeywords) out << "  keywords case-insensitive\n";
}

void writeDumpJson(const LoadedGrammar& grammar, const ScannerSpec* scanner, std::ostream& out) {
  const Grammar& g = grammar.getModel();
  out << "{\n  \"symbols\": [";
  // The comma is written before an item, not after it. Empty slots are skipped, so the loop number
  // can't tell whether an item has been printed yet.
  bool first = true;
  for (int n = 1; n < kSlots; ++n) {
    if (!g.has(n)) continue;
    out << (first ? "\n" : ",\n") << "    {\"number\": " << n
        << ", \"name\": " << json(g.at(n).name)
        << ", \"terminal\": " << (isTerminalNumber(n) ? "true" : "false")
        << ", \"keyword\": " << (g.at(n).keyword ? "true" : "false")
        << ", \"display\": " << json(massagedName(grammar, n)) << "}";
    first = false;
  }
  out << "\n  ],\n  \"rules\": [";
  // Rules form one flat array over all non-terminals, so the flag is reset once here and not per
  // non-terminal, which would lose the comma between two of them.
  first = true;
  for (int n : g.nonTerminals()) {
    const auto& rules = g.at(n).rules;
    for (std::size_t k = 0; k < rules.size(); ++k) {
      out << (first ? "\n" : ",\n") << "    {\"nonTerminal\": " << n << ", \"rule\": " << k + 1
          << ", \"elements\": [";
      first = false;
      for (std::size_t i = 0; i < rules[k].elements.size(); ++i) {
        const Element& e = rules[k].elements[i];
        out << (i ? ", " : "") << "{\"symbol\": " << e.symbol;
        // The key is left out when there is no expansion, so a reader must accept elements with
        // "symbol" alone.
        if (!e.expansion.empty()) out << ", \"expansion\": " << json(e.expansion);
        out << "}";
      }
      out << "]}";
    }
  }
  out << "\n  ],\n  \"table\": [";
  first = true;
  for (int n : g.nonTerminals()) {
    for (const LoadedTableCell& c : grammar.getTableCells(n)) {
      out << (first ? "\n" : ",\n") << "    {\"nonTerminal\": " << n
          << ", \"terminal\": " << c.terminal << ", \"rules\": [";
      first = false;
      for (std::size_t i = 0; i < c.rules.size(); ++i) out << (i ? ", " : "") << c.rules[i];
      out << "], \"ambiguous\": " << (c.ambiguous ? "true" : "false") << "}";
    }
  }
  // No comma or newline follows the table: the scanner member brings its own comma, and without a
  // scanner the closing brace comes next. This keeps the JSON valid in both cases.
  out << "\n  ]";
  // Without a scanner the key is absent, not null.
  if (scanner != nullptr) {
    out << ",\n  \"scanner\": {\"end\": " << scanner->endTerminal
        << ", \"empty\": " << scanner->emptyTerminal
        << ", \"whitespace\": " << json(scanner->whitespace) << ", \"lineComments\": [";
    for (std::size_t i = 0; i < scanner->lineComments.size(); ++i)
      out << (i ? ", " : "") << json(scanner->lineComments[i]);
    out << "], \"blockComments\": [";
    for (std::size_t i = 0; i < scanner->blockComments.size(); ++i)
      out << (i ? ", " : "") << "[" << json(scanner->blockComments[i].first) << ", "
          << json(scanner->blockComments[i].second) << "]";
    out << "], \"literals\": [";
    for (std::size_t i = 0; i < scanner->literals.size(); ++i)
      out << (i ? ", " : "") << "{\"terminal\": " << scanner->literals[i].terminal
          << ", \"text\": " << json(scanner->literals[i].text) << "}";
    out << "], \"patterns\": [";
    for (std::size_t i = 0; i < scanner->patterns.size(); ++i)
      out << (i ? ", " : "") << "{\"terminal\": " << scanner->patterns[i].terminal
          << ", \"name\": " << json(scanner->patterns[i].name)
          << ", \"pattern\": " << json(scanner->patterns[i].regex) << "}";
    out << "]";
    // These two keys appear only when they differ from the defaults, so a reader takes a missing
    // key as UTF-8 or as case-sensitive keywords.
    if (scanner->encoding == PatternEncoding::kBytes) out << ", \"encoding\": \"bytes\"";
    if (scanner->caseInsensitiveKeywords) out << ", \"caseInsensitiveKeywords\": true";
    out << "}";
  }
  out << "\n}\n";
}

// Each ambiguous cell gives one mark, however many rules it holds. With no ambiguous cell the list
// is empty and the graph is still written.
void writeDumpDot(const LoadedGrammar& grammar, std::ostream& out) {
  std::vector<MarkedCell> ambiguous;
  for (int n : grammar.getModel().nonTerminals())
    for (const LoadedTableCell& c : grammar.getTableCells(n))
      if (c.ambiguous) ambiguous.push_back(MarkedCell{n, c.terminal, ""});
  writeStructureDot(grammar.getModel(), ambiguous, out);
}

}  // namespace synlib
