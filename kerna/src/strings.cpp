// Name comparison and number scanning.
#include <climits>
#include <cstdarg>

#include "kerna.h"

int intlStrcmpFixed(const char* left, const char* right) {
  const unsigned char* a = reinterpret_cast<const unsigned char*>(left != nullptr ? left : "");
  const unsigned char* b = reinterpret_cast<const unsigned char*>(right != nullptr ? right : "");
  while (*a != 0 && *a == *b) {
    ++a;
    ++b;
  }
  return static_cast<int>(*a) - static_cast<int>(*b);
}

namespace {

// Reads an optionally signed decimal number at `*text`; false when there is
// none or it does not fit an int. Advances `*text` past it on success. The
// magnitude is checked digit by digit, so it never exceeds ten times the
// limit and the sum never overflows.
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
    char literal = *f;
    if (f[0] == '%') {
      ++f;
      if (*f == 'd') {
        int value;
        if (!scanNumber(&text, &value)) break;
        *va_arg(arguments, int*) = value;
        ++stored;
        continue;
      }
      if (*f != '%') break;  // a conversion other than %d, or a lone % at the end
    }
    if (*text != literal) break;
    ++text;
  }
  va_end(arguments);
  return stored;
}
