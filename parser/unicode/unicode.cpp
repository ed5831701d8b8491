/*
 * Finds a property by its loose name and tests code points against its ranges, both by binary
 * search, so the tables must stay sorted.
 */
#include "unicode.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "unicode_data.h"

namespace synlib {

const UnicodeProperty* findUnicodeProperty(std::string_view name) {
  std::string key;
  for (char c : name) {
    if (c == ' ' || c == '_' || c == '-') continue;
    key += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  }
  const UnicodePropertyName* const begin = kUnicodePropertyNames;
  const UnicodePropertyName* const end = begin + kUnicodePropertyNameCount;
  const UnicodePropertyName* found =
      std::lower_bound(begin, end, key, [](const UnicodePropertyName& entry, const std::string& k) {
        return std::strcmp(entry.loose, k.c_str()) < 0;
      });
  // The first entry not below the key may be another name, hence the equality test.
  if (found == end || key != found->loose) return nullptr;
  return &kUnicodeProperties[found->property];
}

bool hasUnicodeProperty(const UnicodeProperty& property, char32_t codePoint) {
  const CodePointRange* const end = property.ranges + property.count;
  const CodePointRange* found =
      std::upper_bound(property.ranges, end, codePoint,
                       [](char32_t c, const CodePointRange& range) { return c < range.first; });
  // Only the range before found can hold the code point: with 41..5A and 61..7A, 5B finds the
  // second range, and the first ends before it.
  return found != property.ranges && codePoint <= (found - 1)->last;
}

const char* getUnicodeVersion() { return kUnicodeVersion; }

}  // namespace synlib
