// Texts as JSON strings, for the JSON that the tool writes (a syntax tree,
// a compiled grammar's dump). The result is always valid UTF-8, whatever
// the bytes: an input scanned as bytes may hold any.
#ifndef SYNLIB_PARSER_JSON_TEXT_H
#define SYNLIB_PARSER_JSON_TEXT_H

#include <string>
#include <string_view>

namespace synlib {

// How control characters are written: \n, \t and \r by their letters and
// the others, DEL included, as \u00XX (kNamed); or every one below 0x20 as
// \u00XX and DEL as it is (kNumbered).
enum class JsonControls { kNamed, kNumbered };

// `text` as a quoted JSON string: quotes and backslashes escaped, control
// characters as `controls` says, well-formed UTF-8 as it is, and each byte
// that is not part of well-formed UTF-8 as the four characters \xHH (the
// backslash escaped, so that a reader sees the text "\xFF").
std::string jsonString(std::string_view text, JsonControls controls);

}  // namespace synlib

#endif
