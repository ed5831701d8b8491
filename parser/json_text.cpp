/*
 * Builds the quoted string in one pass over the bytes, trying the escapes first, then malformed
 * bytes, and copying what is left, one whole UTF-8 sequence at a time.
 */
#include "json_text.h"

#include <cstdio>

#include "unicode/utf8.h"

namespace synlib {

std::string jsonString(std::string_view text, JsonControls controls) {
  std::string out = "\"";
  const unsigned char* bytes = reinterpret_cast<const unsigned char*>(text.data());
  const bool named = controls == JsonControls::kNamed;
  for (std::size_t i = 0; i < text.size();) {
    const unsigned char c = bytes[i];
    char32_t codePoint = 0;
    const std::size_t length = c < 0x80 ? 1 : decodeUtf8(bytes + i, text.size() - i, &codePoint);
    char buffer[8];
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (named && c == '\n') {
      out += "\\n";
    } else if (named && c == '\t') {
      out += "\\t";
    } else if (named && c == '\r') {
      out += "\\r";
    } else if (c < 0x20 || (named && c == 0x7F)) {
      std::snprintf(buffer, sizeof buffer, "\\u%04x", c);
      out += buffer;
    } else if (length == 0) {
      // Length 0 marks a byte that starts no well-formed sequence. Only that byte is consumed, so
      // decoding resumes at the next one; 0xFF comes out as \\xFF.
      std::snprintf(buffer, sizeof buffer, "\\\\x%02X", c);
      out += buffer;
    } else {
      out.append(text.data() + i, length);
      i += length;
      continue;
    }
    ++i;
  }
  return out + '"';
}

}  // namespace synlib
