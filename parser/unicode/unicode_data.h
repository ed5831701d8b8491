// The generated tables behind unicode.h (see gen_unicode.py): the
// properties in order of their canonical names, and every loose name of a
// property, sorted, with the index of the property it names.
#ifndef SYNLIB_PARSER_UNICODE_UNICODE_DATA_H
#define SYNLIB_PARSER_UNICODE_UNICODE_DATA_H

#include <cstddef>

#include "unicode.h"

namespace synlib {

struct UnicodePropertyName {
  const char* loose;  // lower case, without spaces, '_' and '-'
  std::size_t property;
};

extern const char kUnicodeVersion[];
extern const UnicodeProperty kUnicodeProperties[];
extern const std::size_t kUnicodePropertyCount;
extern const UnicodePropertyName kUnicodePropertyNames[];
extern const std::size_t kUnicodePropertyNameCount;

}  // namespace synlib

#endif
