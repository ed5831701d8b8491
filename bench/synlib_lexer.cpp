#include "synlib_lexer.h"

namespace bench {

namespace {

// As the parse driver asks: no lookup at all for a grammar without keywords.
synlib::KeywordLookup lookupOf(const synlib::KeywordIndex& keywords) {
  if (keywords.empty()) return {};
  return [&keywords](std::string_view word) { return keywords.find(word); };
}

}  // namespace

SynlibLexer::SynlibLexer(const synlib::Scanner& scanner, const synlib::KeywordIndex& keywords,
                         const std::vector<int>& kindOf, std::string_view input)
    : diagnostics("input"),
      lookup(lookupOf(keywords)),
      scan(scanner, input, lookup, diagnostics, window),
      kindOf(kindOf.data()) {
  scan.useKeywordIndex(&keywords);
}

bool SynlibLexer::refill() {
  scan.scanWindow(kWindow);
  current = 0;
  return !window.empty();
}

}  // namespace bench
