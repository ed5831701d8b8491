/* The parser runtime's C interface, used from C: a load from a file and
 * from bytes, a parse with a tree, one with event callbacks, diagnostics
 * as data, and the refusals of bad arguments and bad bytes.
 *
 * Usage: parser_c_api_test JSON.syn   (the JSON example, compiled)
 * Exit status 0 when every check holds; each failed check is printed. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <synlib/parser_c.h>

/* Loads the compiled JSON grammar named on the command line, first from its file and then from
   bytes, and checks the results that parses with it give through the C interface. The event
   callbacks add up what they see in a Seen passed as the user pointer, and main compares the
   totals after the parse. A failed CHECK raises this counter and the run goes on, so one run can
   report several failures; the counter decides the exit status at the end. Results and grammars
   are freed by main, and the byte buffers stay until the last load that reads them. */
static int failures = 0;

/* The do-while wrapper makes the macro one statement that takes a semicolon, also in an unbraced
   if. The condition is evaluated once, so a call with effects can stand in it. */
#define CHECK(condition)                                                            \
  do {                                                                              \
    if (!(condition)) {                                                             \
      fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition); \
      ++failures;                                                                   \
    }                                                                               \
  } while (0)

/* What the event callbacks saw. */
typedef struct Seen {
  /* depth is the number of non-terminals open at the moment and deepest its highest value; lastEnd
     is the end of the latest token. */
  int enters, tokens, leaves, depth, deepest;
  size_t lastEnd;
} Seen;

static int onEnter(void* user, int symbol, size_t begin, int line, int column) {
  Seen* seen = (Seen*)user;
  (void)symbol, (void)begin;
  ++seen->enters;
  if (++seen->depth > seen->deepest) seen->deepest = seen->depth;
  /* Lines and columns count from 1, so a zero in either gives the nonzero answer that onToken also
     uses for a bad event. */
  return line >= 1 && column >= 1 ? 0 : 1;
}

static int onToken(void* user, int terminal, size_t begin, size_t end, int line, int column) {
  Seen* seen = (Seen*)user;
  (void)terminal, (void)line, (void)column;
  ++seen->tokens;
  /* Equal offsets are fine, since tokens can touch: the opening brace ends at byte 1, where the
     string begins. */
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

/* Returns a buffer that the caller frees, or NULL when the file can't be opened or memory runs
   out; size is set only when there is a buffer. */
static char* readFile(const char* path, size_t* size) {
  FILE* file = fopen(path, "rb");
  char* bytes;
  long length;
  if (file == NULL) return NULL;
  fseek(file, 0, SEEK_END);
  length = ftell(file);
  fseek(file, 0, SEEK_SET);
  /* The extra byte keeps the request above zero for an empty file, where malloc(0) may return
     NULL. It is not set to a terminator, so the bytes must be used with their size. */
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

  if (argc != 2) {
    fprintf(stderr, "usage: parser_c_api_test JSON.syn\n");
    return 2;
  }
  grammar = synlib_grammar_load(argv[1], error, sizeof error);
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
  /* The input has no blanks at either end, so the root spans it whole. The fields of node are read
     only after the call has returned 0. */
  CHECK(synlib_result_node(result, 0, &node) == 0 && strcmp(node.name, "Json") == 0 &&
        node.begin == 0 && node.end == strlen(input) && node.parent == SYNLIB_NO_NODE);
  for (n = 0; n < synlib_result_node_count(result); ++n) {
    unsigned c;
    size_t at;
    synlib_result_node(result, n, &node);
    count = 0;
    /* at moves to the end of each child, so the next may begin there or after a blank, but never
       earlier. In the array at 9..23 the first comma ends at 12 and 2.5 begins at 13. */
    at = node.begin;
    for (c = node.first_child; c != SYNLIB_NO_NODE; c = child.next_sibling) {
      synlib_result_node(result, c, &child);
      CHECK(child.parent == n && child.begin >= at && child.end <= node.end);
      at = child.end;
      ++count;
    }
    CHECK((unsigned)count == node.child_count);
    CHECK(!node.is_terminal || node.child_count == 0);
  }
  /* An index equal to the count is the first one past the end and must be refused. */
  CHECK(synlib_result_node(result, (unsigned)synlib_result_node_count(result), &node) == 1);
  /* The result outlives its grammar. */
  synlib_grammar_free(grammar);
  CHECK(synlib_result_node(result, 0, &node) == 0 && strcmp(node.name, "Json") == 0);
  synlib_result_free(result);

  /* The same grammar from bytes, then events without a tree. */
  image = readFile(argv[1], &imageSize);
  snprintf(tokensPath, sizeof tokensPath, "%s.tokens", argv[1]);
  tokens = readFile(tokensPath, &tokensSize);
  CHECK(image != NULL && tokens != NULL);
  grammar = synlib_grammar_load_bytes(image, imageSize, tokens, tokensSize, error, sizeof error);
  CHECK(grammar != NULL);
  memset(&seen, 0, sizeof seen);
  /* events starts out uninitialised, so the user pointer and the three callbacks are all set
     before the parse. */
  events.user = &seen;
  events.enter = onEnter;
  events.token = onToken;
  events.leave = onLeave;
  result = synlib_parse(grammar, input, strlen(input), 0, &events);
  CHECK(synlib_result_status(result) == SYNLIB_ACCEPTED);
  CHECK(synlib_result_node_count(result) == 0);
  /* The input has 16 tokens, counting each brace, bracket, colon and comma. Equal enters and
     leaves with depth back at 0 show that each non-terminal entered was also left. */
  CHECK(seen.tokens == 16 && seen.enters == seen.leaves && seen.depth == 0 && seen.deepest >= 4);
  synlib_result_free(result);

  /* A syntax error as data. */
  result = synlib_parse(grammar, "[1 2]", 5, SYNLIB_PARSE_TREE, NULL);
  CHECK(synlib_result_status(result) == SYNLIB_REJECTED);
  CHECK(synlib_result_node_count(result) == 0);
  CHECK(synlib_result_diagnostic_count(result) == 1);
  /* The 2 is byte 3 and, with columns counted from 1, column 4. One diagnostic means that index 1
     is already out of range, as the check after this one expects. */
  CHECK(synlib_result_diagnostic(result, 0, &d) == 0 && d.kind == SYNLIB_DIAGNOSTIC_SYNTAX &&
        d.begin == 3 && d.end == 4 && d.line == 1 && d.column == 4 && d.expected_count == 2 &&
        d.found == synlib_grammar_find_symbol(grammar, "number") &&
        strstr(d.message, "expected") != NULL);
  CHECK(synlib_result_diagnostic(result, 1, &d) == 1);
  synlib_result_free(result);

  /* Bad arguments and bad bytes: errors, never a crash. */
  result = synlib_parse_file(grammar, "no such input", 0, NULL);
  CHECK(synlib_result_status(result) == SYNLIB_INPUT_ERROR &&
        strstr(synlib_result_error(result), "cannot read") != NULL);
  synlib_result_free(result);
  /* The length is given as a number because the input holds a zero byte, at which strlen would
     stop after one byte. */
  result = synlib_parse(grammar, "\xff\x00[", 3, 0, NULL);
  CHECK(synlib_result_status(result) == SYNLIB_REJECTED);
  synlib_result_free(result);
  CHECK(synlib_grammar_load_bytes(image, imageSize / 2, tokens, tokensSize, error, sizeof error) ==
            NULL &&
        strstr(error, "byte") != NULL);
  /* A buffer of 8 takes 7 characters and the terminator, so a length of 7 shows that the longer
     message was cut and still ended properly. */
  CHECK(synlib_grammar_load_bytes(image, imageSize, "x", 1, error, 8) == NULL &&
        strlen(error) == 7);
  CHECK(synlib_grammar_load(NULL, NULL, 0) == NULL);
  result = synlib_parse(NULL, "", 0, 0, NULL);
  CHECK(synlib_result_status(result) == SYNLIB_INPUT_ERROR);
  synlib_result_free(result);
  /* Both free functions are called with NULL here, so they have to accept it as free does. */
  synlib_result_free(NULL);
  synlib_grammar_free(NULL);
  synlib_grammar_free(grammar);
  /* The buffers are released last because the two refused loads above read them again. */
  free(image);
  free(tokens);
  if (failures == 0) printf("c interface: ok\n");
  return failures == 0 ? 0 : 1;
}
