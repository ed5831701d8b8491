// The calculator's expansion functions. Numbers are pushed on the value
// stack as they are matched; each operator's function runs once its right
// operand is complete, pops both operands and pushes the result; onPrint
// prints the value of a whole expression.
#include <synlib/expand.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

int reject(SynlibExpandContext* context, const char* why) {
  std::snprintf(context->message, sizeof context->message, "%s", why);
  return 1;
}

int pushNumber(SynlibExpandContext* context, double number) {
  SynlibValue value = {number, nullptr, 0, nullptr};
  return context->push(context, &value);
}

// Pops the two operands of a binary operator, left first.
bool popOperands(SynlibExpandContext* context, double* left, double* right) {
  SynlibValue l, r;
  if (context->pop(context, &r) != 0 || context->pop(context, &l) != 0) return false;
  *left = l.number;
  *right = r.number;
  return true;
}

}  // namespace

SYNLIB_EXPAND_FUNCTION onNumber(SynlibExpandContext* context) {
  char* end = nullptr;
  double number = std::strtod(context->text, &end);
  if (end == context->text) return reject(context, "not a number");
  return pushNumber(context, number);
}

SYNLIB_EXPAND_FUNCTION onAdd(SynlibExpandContext* context) {
  double l, r;
  if (!popOperands(context, &l, &r)) return reject(context, "missing operand");
  return pushNumber(context, l + r);
}

SYNLIB_EXPAND_FUNCTION onSubtract(SynlibExpandContext* context) {
  double l, r;
  if (!popOperands(context, &l, &r)) return reject(context, "missing operand");
  return pushNumber(context, l - r);
}

SYNLIB_EXPAND_FUNCTION onMultiply(SynlibExpandContext* context) {
  double l, r;
  if (!popOperands(context, &l, &r)) return reject(context, "missing operand");
  return pushNumber(context, l * r);
}

SYNLIB_EXPAND_FUNCTION onDivide(SynlibExpandContext* context) {
  double l, r;
  if (!popOperands(context, &l, &r)) return reject(context, "missing operand");
  if (r == 0) return reject(context, "division by zero");
  return pushNumber(context, l / r);
}

SYNLIB_EXPAND_FUNCTION onNegate(SynlibExpandContext* context) {
  SynlibValue v;
  if (context->pop(context, &v) != 0) return reject(context, "missing operand");
  return pushNumber(context, -v.number);
}

SYNLIB_EXPAND_FUNCTION onPrint(SynlibExpandContext* context) {
  SynlibValue v;
  if (context->pop(context, &v) != 0) return reject(context, "nothing to print");
  char text[64];
  // Integral values print without a fraction; others with 15 significant digits.
  if (std::fabs(v.number) < 1e15 && v.number == std::floor(v.number))
    std::snprintf(text, sizeof text, "%.0f\n", v.number == 0 ? 0.0 : v.number);
  else
    std::snprintf(text, sizeof text, "%.15g\n", v.number);
  context->print(context, text);
  return 0;
}
