/* The parser runtime's C interface, used from C: a load from a file and
 * from bytes, a parse with a tree, one with event callbacks, diagnostics
 * as data, expansion functions registered as callbacks and found in a
 * library, and the refusals of bad arguments and bad bytes.
 *
 * Usage: parser_c_api_test JSON.syn CALC.syn CALC_ACTIONS
 *   (the JSON and calculator examples, compiled, and the calculator's
 *   library of expansion functions)
 * Exit status 0 when every check holds; each failed check is printed. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <synlib/parser_c.h>

/* CHECK adds to this count and lets the run go on, so one run reports every failed check; main
   turns a nonzero count into exit status 1. */
static int failures = 0;

/* A macro rather than a function, so that __LINE__ and #condition name the failing check itself.
   The do-while makes it a single statement that takes a semicolon. */
#define CHECK(condition)                                                            \
  do {                                                                              \
    if (!(condition)) {                                                             \
      fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition); \
      ++failures;                                                                   \
    }                                                                               \
  } while (0)

/* What the event callbacks saw. */
typedef struct Seen {
  /* depth is enters minus leaves, so it is back at 0 after balanced events; deepest keeps its
     highest value. */
  int enters, tokens, leaves, depth, deepest;
  /* End offset of the latest token; it must start at 0 for the first token to pass in onToken. */
  size_t lastEnd;
} Seen;

static int onEnter(void* user, int symbol, size_t begin, int line, int column) {
  Seen* seen = (Seen*)user;
  (void)symbol, (void)begin;
  ++seen->enters;
  /* The increment comes before the comparison, so the outermost symbol counts as depth 1. */
  if (++seen->depth > seen->deepest) seen->deepest = seen->depth;
  return line >= 1 && column >= 1 ? 0 : 1;
}

static int onToken(void* user, int terminal, size_t begin, size_t end, int line, int column) {
  Seen* seen = (Seen*)user;
  (void)terminal, (void)line, (void)column;
  ++seen->tokens;
  /* A token may begin exactly where the last one ended, or later when blanks lie between them; an
     overlap or a step back returns 1. */
  if (begin < seen->lastEnd) return 1; /* tokens come in input order */
  seen->lastEnd = end;
  return 0;
}

static int onLeave(void* user, int symbol, size_t begin, size_t end) {
  Seen* seen = (Seen*)user;
  (void)symbol, (void)begin, (void)end;
  ++seen->leaves;
  --seen->depth;
  return 0;
}

/* Some of the calculator's expansion functions as callbacks: `data` is
 * the program's count of calls, the value stack the parse's. */
typedef struct Calls {
  int numbers, operators;
} Calls;

/* Shared by calcNumber and calcOperator. The value is zeroed first so that its other bytes are not
   indeterminate when push reads it. */
static int pushNumber(SynlibExpandContext* context, double number) {
  SynlibValue value;
  memset(&value, 0, sizeof value);
  value.number = number;
  return context->push(context, &value);
}

static int calcNumber(void* data, SynlibExpandContext* context) {
  ++((Calls*)data)->numbers;
  /* atof needs terminated text and gives 0 for text that does not start with a number. */
  return pushNumber(context, atof(context->text));
}

static int calcOperator(void* data, SynlibExpandContext* context, char op) {
  SynlibValue left, right;
  ++((Calls*)data)->operators;
  /* The right operand was pushed last, so it comes off first. For 1+2*3 the stack holds 1, 2, 3:
     multiply takes 3 and 2 and pushes 6, then add takes 6 and 1 and pushes 7. If a pop fails, no
     operand is read. */
  if (context->pop(context, &right) != 0 || context->pop(context, &left) != 0) return 1;
  return pushNumber(context, op == '+' ? left.number + right.number : left.number * right.number);
}

static int calcAdd(void* data, SynlibExpandContext* context) {
  return calcOperator(data, context, '+');
}

static int calcMultiply(void* data, SynlibExpandContext* context) {
  return calcOperator(data, context, '*');
}

static int calcPrint(void* data, SynlibExpandContext* context) {
  SynlibValue value;
  char text[32];
  (void)data;
  if (context->pop(context, &value) != 0) return 1;
  /* %g keeps six significant digits, so even -1.23457e+308 with its newline and terminator needs
     15 of the 32 bytes. */
  snprintf(text, sizeof text, "%g\n", value.number);
  context->print(context, text);
  return 0;
}

static int refuse(void* data, SynlibExpandContext* context) {
  (void)data;
  /* The reason goes into the context's own buffer; main later looks for this text in the
     diagnostic's message. */
  snprintf(context->message, sizeof context->message, "no products today");
  return 3;
}

/* Where the functions' print goes. */
static void collect(void* data, const char* text) {
  char* printed = (char*)data;
  /* The 63 is tied to main's 64-byte printed: strncat adds a terminator beyond its limit. With
     "7\n" already there, 61 more characters fit, and longer text is cut. The buffer must hold a
     terminated string before the first call. */
  strncat(printed, text, 63 - strlen(printed));
}

/* Returns a buffer that the caller frees, or NULL when the file cannot be opened or memory is
   short; size is left alone in those cases, so callers set it beforehand. */
static char* readFile(const char* path, size_t* size) {
  FILE* file = fopen(path, "rb");
  char* bytes;
  long length;
  if (file == NULL) return NULL;
  fseek(file, 0, SEEK_END);
  length = ftell(file);
  fseek(file, 0, SEEK_SET);
  /* The extra byte keeps the request above zero for an empty file, where malloc(0) could return
     NULL. No terminator is written, so the contents go with their size. */
  bytes = (char*)malloc((size_t)length + 1);
  if (bytes != NULL) *size = fread(bytes, 1, (size_t)length, file);
  fclose(file);
  return bytes;
}

int main(int argc, char** argv) {
  char error[256];
  char tokensPath[1024];
  const char* input = "{\"name\": [1, 2.5, true], \"empty\": {}}";
  synlib_grammar* grammar;
  synlib_result* result;
  synlib_diagnostic d;
  synlib_node node, child;
  Seen seen;
  synlib_events events;
  size_t imageSize = 0, tokensSize = 0;
  char *image, *tokens;
  unsigned n;
  int count;
  synlib_expansions* expansions;
  synlib_missing missing;
  Calls calls;
  char printed[64] = "";

  if (argc != 4) {
    fprintf(stderr, "usage: parser_c_api_test JSON.syn CALC.syn CALC_ACTIONS\n");
    return 2;
  }
  grammar = synlib_grammar_load(argv[1], error, sizeof error);
  /* A plain return instead of CHECK, because the calls below need a grammar. */
  if (grammar == NULL) {
    fprintf(stderr, "cannot load %s: %s\n", argv[1], error);
    return 1;
  }
  CHECK(strcmp(synlib_grammar_symbol_name(grammar, synlib_grammar_start_symbol(grammar)), "Json") ==
        0);
  CHECK(synlib_grammar_find_symbol(grammar, "Object") > 400);
  CHECK(synlib_grammar_symbol_name(grammar, 1999) == NULL);

  /* A tree: the root is Json, every child's parent is its parent, and
   * siblings follow each other through the input. */
  result = synlib_parse(grammar, input, strlen(input), SYNLIB_PARSE_TREE, NULL);
  CHECK(synlib_result_status(result) == SYNLIB_ACCEPTED);
  CHECK(synlib_result_diagnostic_count(result) == 0);
  CHECK(synlib_result_node_count(result) > 10);
  /* Node 0 is the root and spans the whole input. The return value is tested first, so node is
     read after a successful fill. */
  CHECK(synlib_result_node(result, 0, &node) == 0 && strcmp(node.name, "Json") == 0 &&
        node.begin == 0 && node.end == strlen(input) && node.parent == SYNLIB_NO_NODE);
  for (n = 0; n < synlib_result_node_count(result); ++n) {
    unsigned c;
    size_t at;
    synlib_result_node(result, n, &node);
    count = 0;
    /* Starting at the parent's begin also holds the first child inside its parent. Each child must
       then begin at or after the previous one's end; gaps, such as the blank before 2.5, are
       allowed. */
    at = node.begin;
    for (c = node.first_child; c != SYNLIB_NO_NODE; c = child.next_sibling) {
      synlib_result_node(result, c, &child);
      CHECK(child.parent == n && child.begin >= at && child.end <= node.end);
      at = child.end;
      ++count;
    }
    CHECK((unsigned)count == node.child_count);
    /* Reads as an implication: a terminal has no children, while a nonterminal may have none or
       some. */
    CHECK(!node.is_terminal || node.child_count == 0);
  }
  /* The count is one past the last index, so it is refused with 1. */
  CHECK(synlib_result_node(result, (unsigned)synlib_result_node_count(result), &node) == 1);
  /* The result outlives its grammar. */
  synlib_grammar_free(grammar);
  /* The name is read after the grammar is gone, so the result has to keep its names alive by
     itself. */
  CHECK(synlib_result_node(result, 0, &node) == 0 && strcmp(node.name, "Json") == 0);
  synlib_result_free(result);

  /* The same grammar from bytes, then events without a tree. */
  image = readFile(argv[1], &imageSize);
  /* The token data lies beside the grammar file, under the same name with .tokens added. */
  snprintf(tokensPath, sizeof tokensPath, "%s.tokens", argv[1]);
  tokens = readFile(tokensPath, &tokensSize);
  CHECK(image != NULL && tokens != NULL);
  grammar = synlib_grammar_load_bytes(image, imageSize, tokens, tokensSize, error, sizeof error);
  CHECK(grammar != NULL);
  memset(&seen, 0, sizeof seen);
  events.user = &seen;
  events.enter = onEnter;
  events.token = onToken;
  events.leave = onLeave;
  result = synlib_parse(grammar, input, strlen(input), 0, &events);
  CHECK(synlib_result_status(result) == SYNLIB_ACCEPTED);
  CHECK(synlib_result_node_count(result) == 0);
  /* The 16 tokens are 4 braces, 2 brackets, 2 colons, 3 commas at the two levels, 2 strings, 2
     numbers and true. Equal enters and leaves with depth 0 show that each symbol entered was left. */
  CHECK(seen.tokens == 16 && seen.enters == seen.leaves && seen.depth == 0 && seen.deepest >= 4);
  synlib_result_free(result);

  /* A syntax error as data. */
  result = synlib_parse(grammar, "[1 2]", 5, SYNLIB_PARSE_TREE, NULL);
  CHECK(synlib_result_status(result) == SYNLIB_REJECTED);
  CHECK(synlib_result_node_count(result) == 0);
  CHECK(synlib_result_diagnostic_count(result) == 1);
  /* In "[1 2]" the second number is at offset 3, which is column 4 because columns count from 1.
     After an array element JSON allows a comma or a closing bracket, hence two expected symbols. */
  CHECK(synlib_result_diagnostic(result, 0, &d) == 0 && d.kind == SYNLIB_DIAGNOSTIC_SYNTAX &&
        d.begin == 3 && d.end == 4 && d.line == 1 && d.column == 4 && d.expected_count == 2 &&
        d.found == synlib_grammar_find_symbol(grammar, "number") &&
        strstr(d.message, "expected") != NULL);
  CHECK(synlib_result_diagnostic(result, 1, &d) == 1);
  synlib_result_free(result);

  /* Bad arguments and bad bytes: errors, never a crash. */
  result = synlib_parse_file(grammar, "no such input", 0, NULL);
  /* Even an unreadable file yields a result object, which carries the error text and must be
     freed. */
  CHECK(synlib_result_status(result) == SYNLIB_INPUT_ERROR &&
        strstr(synlib_result_error(result), "cannot read") != NULL);
  synlib_result_free(result);
  /* The length is given as 3 because strlen would stop at the zero byte and report 1. */
  result = synlib_parse(grammar, "\xff\x00[", 3, 0, NULL);
  CHECK(synlib_result_status(result) == SYNLIB_REJECTED);
  synlib_result_free(result);
  CHECK(synlib_grammar_load_bytes(image, imageSize / 2, tokens, tokensSize, error, sizeof error) ==
            NULL &&
        strstr(error, "byte") != NULL);
  /* With room for 8 bytes the message is cut to 7 characters and still terminated. */
  CHECK(synlib_grammar_load_bytes(image, imageSize, "x", 1, error, 8) == NULL &&
        strlen(error) == 7);
  CHECK(synlib_grammar_load(NULL, NULL, 0) == NULL);
  result = synlib_parse(NULL, "", 0, 0, NULL);
  CHECK(synlib_result_status(result) == SYNLIB_INPUT_ERROR);
  synlib_result_free(result);
  synlib_result_free(NULL);
  synlib_grammar_free(NULL);
  synlib_grammar_free(grammar);
  /* Freed this late because the broken loads above read both buffers again. */
  free(image);
  free(tokens);

  /* Expansion functions: callbacks with the program's data, checked
   * before anything runs, and a library for the names not registered. */
  grammar = synlib_grammar_load(argv[2], error, sizeof error);
  expansions = synlib_expansions_new();
  CHECK(grammar != NULL && expansions != NULL);
  memset(&calls, 0, sizeof calls);
  /* The set is handed the address of calls, so calls must outlive the parses that use the set. */
  CHECK(synlib_expansions_add(expansions, "onNumber", calcNumber, &calls) == 0);
  CHECK(synlib_expansions_add(expansions, "onAdd", calcAdd, &calls) == 0);
  CHECK(synlib_expansions_add(expansions, "onMultiply", calcMultiply, &calls) == 0);
  synlib_expansions_set_output(expansions, collect, printed);
  /* onSubtract, onDivide, onNegate and the two onPrint elements lack one. */
  CHECK(synlib_grammar_check_expansions(grammar, expansions, error, sizeof error) == 5 &&
        strstr(error, "onNegate") != NULL && strstr(error, "onPrint") != NULL);
  result = synlib_parse_with_expansions(grammar, "1+2*3", 5, 0, NULL, expansions);
  /* The input has no subtraction, yet the missing onSubtract counts: the whole grammar is checked,
     not just the rules this input uses. */
  CHECK(synlib_result_status(result) == SYNLIB_MISSING_EXPANSIONS);
  CHECK(synlib_result_missing_count(result) == 5);
  CHECK(synlib_result_missing(result, 0, &missing) == 0 && missing.rule >= 1 &&
        missing.position >= 1 &&
        strcmp(synlib_grammar_symbol_name(grammar, missing.non_terminal), "Calc") == 0 &&
        strcmp(missing.name, "onPrint") == 0);
  CHECK(synlib_result_missing(result, 5, &missing) == 1);
  CHECK(strstr(synlib_result_error(result), "onSubtract") != NULL);
  /* No number was counted and nothing printed, so the refusal came before the first callback. */
  CHECK(calls.numbers == 0 && printed[0] == '\0');
  synlib_result_free(result);

  CHECK(synlib_expansions_add(expansions, "onPrint", calcPrint, NULL) == 0);
  CHECK(synlib_expansions_load_library(expansions, argv[3], error, sizeof error) == 0);
  CHECK(synlib_grammar_check_expansions(grammar, expansions, error, sizeof error) == 0);
  result = synlib_parse_with_expansions(grammar, "1+2*3; -(4-6)*2", 15, 0, NULL, expansions);
  CHECK(synlib_result_status(result) == SYNLIB_ACCEPTED);
  /* 1+2*3 gives 7, and -(4-6)*2 gives 2*2, which is 4. */
  CHECK(strcmp(printed, "7\n4\n") == 0);
  /* The numbers are 1, 2, 3, 4, 6 and 2; the operators are one addition and two multiplications.
     Subtraction and negation come from the library and leave calls untouched. The counts also show
     that registered callbacks ran for their own names. */
  CHECK(calls.numbers == 6 && calls.operators == 3);
  synlib_result_free(result);

  /* A callback that fails stops the run with its reason. */
  printed[0] = '\0';
  /* Adding a name again succeeds and replaces its function. */
  CHECK(synlib_expansions_add(expansions, "onMultiply", refuse, NULL) == 0);
  result = synlib_parse_with_expansions(grammar, "1; 2*3", 6, 0, NULL, expansions);
  CHECK(synlib_result_status(result) == SYNLIB_EXPANSION_FAILED);
  CHECK(synlib_result_diagnostic_count(result) == 1 &&
        synlib_result_diagnostic(result, 0, &d) == 0 && d.kind == SYNLIB_DIAGNOSTIC_EXPANSION &&
        strstr(d.message, "onMultiply") != NULL && strstr(d.message, "no products today") != NULL);
  /* The first expression had printed before 2*3 failed, and that output is not taken back. */
  CHECK(strcmp(printed, "1\n") == 0);
  synlib_result_free(result);

  /* Registrations and libraries refused. */
  CHECK(synlib_expansions_add(expansions, "onAdd", NULL, NULL) == 1);
  CHECK(synlib_expansions_add(expansions, "", calcAdd, NULL) == 1);
  /* This name has 42 characters, a letter followed by digits, and is refused for its length
     although its function is valid. */
  CHECK(synlib_expansions_add(expansions, "a23456789012345678901234567890123456789012", calcAdd,
                              NULL) == 1);
  CHECK(synlib_expansions_add(NULL, "onAdd", calcAdd, NULL) == 1);
  CHECK(synlib_expansions_load_library(expansions, "no such library", error, sizeof error) == 1 &&
        strstr(error, "cannot load the library") != NULL);
  /* The library loaded before stays: the set still has every function. */
  CHECK(synlib_grammar_check_expansions(grammar, expansions, error, sizeof error) == 0);
  synlib_expansions_free(expansions);
  synlib_expansions_free(NULL);
  synlib_grammar_free(grammar);

  if (failures == 0) printf("c interface: ok\n");
  return failures == 0 ? 0 : 1;
}
