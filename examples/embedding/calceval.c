/* Evaluates the calculator's expressions on standard input, one value a
 * line, with the expansion functions of calc.grammar registered as
 * callbacks of this program: no library of functions.
 *
 *   calceval GRAMMAR < INPUT   (GRAMMAR: examples/calc/calc.grammar compiled;
 *                               INPUT: at most 4 KB) */
#include <stdio.h>
#include <stdlib.h>
#include <synlib/parser_c.h>

static int push(SynlibExpandContext* context, double number) {
  SynlibValue value = {0};
  value.number = number;
  return context->push(context, &value);
}

static int number(void* data, SynlibExpandContext* context) {
  (void)data;
  return push(context, atof(context->text));
}

/* One function for the four operators: `data` is the operator's sign. */
static int binary(void* data, SynlibExpandContext* context) {
  SynlibValue l, r;
  char op = *(const char*)data;
  if (context->pop(context, &r) != 0 || context->pop(context, &l) != 0) return 1;
  if (op == '/' && r.number == 0) {
    snprintf(context->message, sizeof context->message, "division by zero");
    return 1;
  }
  return push(context, op == '+'   ? l.number + r.number
                       : op == '-' ? l.number - r.number
                       : op == '*' ? l.number * r.number
                                   : l.number / r.number);
}

static int negate(void* data, SynlibExpandContext* context) {
  SynlibValue v;
  (void)data;
  return context->pop(context, &v) != 0 ? 1 : push(context, -v.number);
}

static int print(void* data, SynlibExpandContext* context) {
  SynlibValue v;
  (void)data;
  if (context->pop(context, &v) != 0) return 1;
  printf("%g\n", v.number);
  return 0;
}

int main(int argc, char** argv) {
  char error[256], text[4096];
  size_t used, i;
  synlib_grammar* grammar;
  synlib_expansions* expansions;
  synlib_result* result;
  int status;
  if (argc != 2) {
    fprintf(stderr, "usage: calceval GRAMMAR < INPUT\n");
    return 2;
  }
  grammar = synlib_grammar_load(argv[1], error, sizeof error);
  expansions = synlib_expansions_new();
  if (grammar == NULL || expansions == NULL) {
    fprintf(stderr, "%s\n", grammar == NULL ? error : "out of memory");
    return 1;
  }
  synlib_expansions_add(expansions, "onNumber", number, NULL);
  synlib_expansions_add(expansions, "onAdd", binary, "+");
  synlib_expansions_add(expansions, "onSubtract", binary, "-");
  synlib_expansions_add(expansions, "onMultiply", binary, "*");
  synlib_expansions_add(expansions, "onDivide", binary, "/");
  synlib_expansions_add(expansions, "onNegate", negate, NULL);
  synlib_expansions_add(expansions, "onPrint", print, NULL);
  used = fread(text, 1, sizeof text, stdin);
  /* Every name is looked up before the parse; a missing one parses nothing. */
  result = synlib_parse_with_expansions(grammar, text, used, 0, NULL, expansions);
  status = synlib_result_status(result);
  if (status != SYNLIB_ACCEPTED) {
    if (*synlib_result_error(result) != '\0') fprintf(stderr, "%s\n", synlib_result_error(result));
    for (i = 0; i < synlib_result_diagnostic_count(result); ++i) {
      synlib_diagnostic d;
      synlib_result_diagnostic(result, i, &d);
      fprintf(stderr, "-:%d:%d: %s\n", d.line, d.column, d.message);
    }
  }
  synlib_result_free(result);
  synlib_expansions_free(expansions);
  synlib_grammar_free(grammar);
  return status == SYNLIB_ACCEPTED ? 0 : 1;
}
