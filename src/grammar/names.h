// Symbol names: the 40-character cut and the name hash, shared by the
// symbols and the keyword table so that a stored name and a looked-up one
// agree. Internal to synlib.
#ifndef SYNLIB_SRC_GRAMMAR_NAMES_H
#define SYNLIB_SRC_GRAMMAR_NAMES_H

#include <cstring>

#include "synlib/symbol.h"

// The length of `text` cut to kNameMax; 0 for a null text. Reads no byte
// past the cut, so the text need not be terminated within it.
inline std::size_t cutLength(const char* text) {
  if (text == nullptr) return 0;
  const void* end = std::memchr(text, '\0', static_cast<std::size_t>(kNameMax));
  return end == nullptr ? static_cast<std::size_t>(kNameMax)
                        : static_cast<std::size_t>(static_cast<const char*>(end) - text);
}

// Copies at most the first kNameMax bytes of `text` into `buffer` (at
// least kNameMax + 1 bytes) and terminates it; a null text gives "".
inline void copyName(char* buffer, const char* text) {
  std::size_t length = cutLength(text);
  if (length != 0) std::memcpy(buffer, text, length);
  buffer[length] = '\0';
}

// The name hash: starting from 0, for each byte taken as a signed 8-bit
// value and widened with its sign, shift left by one bit (dropping the top
// bit) and XOR the byte in; a negative result is negated, and the most
// negative value, which has no positive counterpart, stays as it is and
// reads as 2147483648. "" gives 0, "abc" 291, "\xE9" 23.
inline unsigned int nameHash(const char* text) {
  unsigned int value = 0;
  for (const char* p = text; *p != '\0'; ++p) {
    value =
        (value << 1) ^ static_cast<unsigned int>(static_cast<int>(static_cast<signed char>(*p)));
  }
  if ((value & 0x80000000u) != 0 && value != 0x80000000u) value = 0u - value;
  return value;
}

#endif
