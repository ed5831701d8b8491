/* Counts the values of a JSON text on standard input while it is parsed,
 * through event callbacks, with a compiled grammar.
 *
 *   jsoncount GRAMMAR < INPUT      (GRAMMAR.tokens must lie beside GRAMMAR) */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <synlib/parser_c.h>

/* Running state shared by enter and leave, which reach it through the events' user pointer. */
typedef struct Count {
  int value; /* the symbol number of Value */
  long values, depth, deepest;
} Count;

static int enter(void* user, int symbol, size_t begin, int line, int column) {
  Count* count = (Count*)user;
  (void)begin, (void)line, (void)column;
  if (symbol == count->value) ++count->values;
  /* Depth rises for each symbol entered, not just Value, so a Value entered directly inside one
     outer symbol gives a deepest of 2. */
  if (++count->depth > count->deepest) count->deepest = count->depth;
  return 0;
}

static int leave(void* user, int symbol, size_t begin, size_t end) {
  (void)symbol, (void)begin, (void)end;
  /* Undoes the increment in enter; deepest keeps the peak. */
  --((Count*)user)->depth;
  return 0;
}

int main(int argc, char** argv) {
  char error[256];
  char* text = NULL;
  size_t size = 0, used = 0, i;
  synlib_grammar* grammar;
  synlib_result* result;
  synlib_events events = {0};
  Count count = {0};
  int status;
  if (argc != 2) {
    fprintf(stderr, "usage: jsoncount GRAMMAR < INPUT\n");
    return 2;
  }
  grammar = synlib_grammar_load(argv[1], error, sizeof error);
  if (grammar == NULL) {
    fprintf(stderr, "%s\n", error);
    return 1;
  }
  do { /* the whole of standard input */
    /* Grows only when full: 4096, 12288, then 28672 bytes. This leaves fread room on each pass; a
       request for 0 bytes would never reach end of file, and the loop would not end. */
    if (used == size && (text = realloc(text, size = 2 * size + 4096)) == NULL) return 1;
    used += fread(text + used, 1, size - used, stdin);
  } while (!feof(stdin) && !ferror(stdin));
  /* Must be set before the parse, since enter compares against it while parsing runs. */
  count.value = synlib_grammar_find_symbol(grammar, "Value");
  events.user = &count;
  events.enter = enter;
  events.leave = leave;
  result = synlib_parse(grammar, text, used, 0, &events);
  status = synlib_result_status(result);
  /* The counts are printed only for accepted input, as a refused text may have been counted in
     part. */
  if (status == SYNLIB_ACCEPTED) {
    printf("%ld values, nested %ld deep\n", count.values, count.deepest);
  } else {
    for (i = 0; i < synlib_result_diagnostic_count(result); ++i) {
      synlib_diagnostic d;
      synlib_result_diagnostic(result, i, &d);
      fprintf(stderr, "-:%d:%d: %s\n", d.line, d.column, d.message);
    }
  }
  /* Freed only after the diagnostics are printed; status is a copy, so the return below can still
     use it. */
  synlib_result_free(result);
  synlib_grammar_free(grammar);
  free(text);
  return status == SYNLIB_ACCEPTED ? 0 : 1;
}
