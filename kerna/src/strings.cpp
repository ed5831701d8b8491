// Name comparison and number scanning.
#include <climits>
#include <cstdarg>

#include "kerna.h"

int intlStrcmpFixed(const char* left, const char* right) {
  const unsigned char* a = reinterpret_cast<const unsigned char*>(left);
  const unsigned char* b = reinterpret_cast<const unsigned char*>(right);
  while (*a != 0 && *a == *b) {
    ++a;
    ++b;
  }
  return static_cast<int>(*a) - static_cast<int>(*b);
}

namespace {

// Reads an optionally signed decimal number at `*text`; false when there is
// none or it does not fit an int. Advances `*text` past it on success.
bool scanNumber(const char** text, int* value) {
  const char* p = *text;
  bool negative = false;
  if (*p == '+' || *p == '-') negative = (*p++ == '-');
  if (*p < '0' || *p > '9') return false;
  long long magnitude = 0;
  const long long limit = negative ? -static_cast<long long>(INT_MIN) : INT_MAX;
  for (; *p >= '0' && *p <= '9'; ++p) {
    magnitude = magnitude * 10 + (*p - '0');
    if (magnitude > limit) return false;
  }
  *value = static_cast<int>(negative ? -magnitude : magnitude);
  *text = p;
  return true;
}

}  // namespace

int intlSscanNumeric(const char* text, const char* format, ...) {
  if (text == nullptr || format == nullptr) return 0;
  va_list arguments;
  va_start(arguments, format);
  int stored = 0;
  for (const char* f = format; *f != 0; ++f) {
    if (f[0] == '%' && f[1] == 'd') {
      int value;
      if (!scanNumber(&text, &value)) break;
      *va_arg(arguments, int*) = value;
      ++stored;
      ++f;
    } else if (*text == *f) {
      ++text;
    } else {
      break;
    }
  }
  va_end(arguments);
  return stored;
}
