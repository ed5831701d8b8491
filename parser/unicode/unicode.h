// Unicode character properties for token patterns (\p{..} and \P{..}),
// from tables generated at build time out of the Unicode Character
// Database (gen_unicode.py): every general category, one and two letters
// (L, Lu, Ll, Lt, Lm, Lo, LC, M, Mn, Mc, Me, N, Nd, Nl, No, P.., S.., Z..,
// C.., Cn included), and the binary properties Alphabetic, Lowercase,
// Uppercase, White_Space and the identifier classes ID_Start, ID_Continue,
// XID_Start and XID_Continue.
#ifndef SYNLIB_PARSER_UNICODE_UNICODE_H
#define SYNLIB_PARSER_UNICODE_UNICODE_H

#include <cstddef>
#include <string_view>

namespace synlib {

// The code points first to last, both included.
struct CodePointRange {
  char32_t first;
  char32_t last;
};

// A property's code points: `count` ranges, sorted, disjoint and never
// adjacent (adjacent ones are joined).
struct UnicodeProperty {
  const char* name;  // the canonical short name: "Lu", "XID_Start"
  const CodePointRange* ranges;
  std::size_t count;
};

// The property called `name`, by any of the database's names for it
// ("Lu", "Uppercase_Letter"; "XIDS", "XID_Start"), compared loosely: case,
// spaces, '_' and '-' don't count ("xid-start" is XID_Start). Null for a
// name that the tables don't know. The tables live as long as the program.
const UnicodeProperty* findUnicodeProperty(std::string_view name);

// Whether `codePoint` has the property.
bool hasUnicodeProperty(const UnicodeProperty& property, char32_t codePoint);

// The version of the database the tables come from, e.g. "15.0.0".
const char* getUnicodeVersion();

}  // namespace synlib

#endif
