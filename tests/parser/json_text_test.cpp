// JSON strings of any bytes: what a reader sees, and that it is always
// valid UTF-8 (a token of an input scanned as bytes may hold any byte).
#include "json_text.h"

#include <gtest/gtest.h>

#include <string>

#include "unicode/utf8.h"

namespace synlib {
namespace {

TEST(JsonText, WritesAnyBytesAsValidUtf8) {
  struct Case {
    std::string text;
    std::string named, numbered;
  };
  const Case cases[] = {
      {"plain", "\"plain\"", "\"plain\""},
      {"a\"b\\c", "\"a\\\"b\\\\c\"", "\"a\\\"b\\\\c\""},
      {"\n\t\r", "\"\\n\\t\\r\"", "\"\\u000a\\u0009\\u000d\""},
      {std::string("\x01\x7f", 2), "\"\\u0001\\u007f\"", "\"\\u0001\x7f\""},
      {"caf\xC3\xA9 \xE2\x82\xAC", "\"caf\xC3\xA9 \xE2\x82\xAC\"", "\"caf\xC3\xA9 \xE2\x82\xAC\""},
      // Ill-formed: a lone byte, a cut sequence, an overlong form, a surrogate.
      {"\xFF", "\"\\\\xFF\"", "\"\\\\xFF\""},
      {"a\xC3", "\"a\\\\xC3\"", "\"a\\\\xC3\""},
      {"\xC0\xAF", "\"\\\\xC0\\\\xAF\"", "\"\\\\xC0\\\\xAF\""},
      {"\xED\xA0\x80", "\"\\\\xED\\\\xA0\\\\x80\"", "\"\\\\xED\\\\xA0\\\\x80\""},
      {std::string("\0", 1), "\"\\u0000\"", "\"\\u0000\""},
  };
  for (const Case& c : cases) {
    const std::string named = jsonString(c.text, JsonControls::kNamed);
    const std::string numbered = jsonString(c.text, JsonControls::kNumbered);
    EXPECT_EQ(named, c.named) << c.text;
    EXPECT_EQ(numbered, c.numbered) << c.text;
    for (const std::string& out : {named, numbered}) {
      const auto* bytes = reinterpret_cast<const unsigned char*>(out.data());
      EXPECT_EQ(findIllFormedUtf8(bytes, out.size()), out.size()) << out;
    }
  }
}

}  // namespace
}  // namespace synlib
