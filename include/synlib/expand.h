/* Expansion functions: the calling convention between a parser that walks a
 * loaded grammar (the `synlib parse` command) and the library of functions
 * that the grammar's elements name. Plain C, so that such a library can be
 * written in C or C++ and built with any compiler.
 *
 * An expansion function is exported from its library under the element's
 * expansion name, with C linkage and the default (cdecl) calling
 * convention:
 *
 *     SYNLIB_EXPAND_FUNCTION onAdd(SynlibExpandContext* context) { ... }
 *
 * When it is called: after the input has been parsed without a syntax
 * error, the parser replays the parse in input order and calls the
 * function of every element as that element is completed: a terminal's
 * when its token has been matched, a non-terminal's when everything it
 * derives has been matched (so an element's function runs after those of
 * the elements inside it). Backtracking through ambiguous cells therefore
 * never calls a function for a parse that is later abandoned.
 *
 * What it answers: 0 to go on; any other value stops the run, and the
 * parser reports the function's name, the position and `message` (when the
 * function wrote one) and exits with status 1.
 */
#ifndef SYNLIB_EXPAND_H
#define SYNLIB_EXPAND_H

#include <stddef.h>

#if defined(_WIN32)
#define SYNLIB_EXPAND_EXPORT __declspec(dllexport)
#else
#define SYNLIB_EXPAND_EXPORT __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
#define SYNLIB_EXPAND_FUNCTION extern "C" SYNLIB_EXPAND_EXPORT int
#else
#define SYNLIB_EXPAND_FUNCTION SYNLIB_EXPAND_EXPORT int
#endif

/* The version of the context layout; fields are only ever appended. */
#define SYNLIB_EXPAND_VERSION 1
/* Room for a failing function's reason, the terminating NUL included. */
#define SYNLIB_EXPAND_MESSAGE_SIZE 256

#ifdef __cplusplus
extern "C" {
#endif

/* One semantic value. `text`, when not null, is a NUL-terminated copy owned
 * by the parser and valid until the parse ends. `pointer` belongs to the
 * functions: the parser neither reads nor frees it. */
typedef struct SynlibValue {
  double number;
  const char* text;
  size_t length;
  void* pointer;
} SynlibValue;

typedef struct SynlibExpandContext SynlibExpandContext;

struct SynlibExpandContext {
  unsigned int size;    /* sizeof(SynlibExpandContext) as the parser knows it */
  unsigned int version; /* SYNLIB_EXPAND_VERSION of the parser */

  /* The element being completed. */
  const char* symbolName; /* its symbol's name: num, "+", if, Expr */
  unsigned short symbolNumber;
  int isTerminal;   /* 1 for a token, 0 for a non-terminal */
  const char* text; /* the token's text, or the input a non-terminal spans; NUL-terminated */
  size_t length;    /* bytes of `text` */
  int line;         /* where `text` begins, from 1 */
  int column;
  const char* fileName; /* the input's name ("-" for standard input) */

  /* Null when the run starts; kept from call to call of one run. */
  void* user;

  /* The value stack of the run, shared by all its calls. push copies the
   * value (and its text) and answers 0, or 1 when memory is exhausted; pop
   * moves the top value into `*value` and answers 0, or 1 when the stack is
   * empty; depth answers the number of values; peek answers the value
   * `fromTop` places below the top (0 is the top) or null. */
  int (*push)(SynlibExpandContext* context, const SynlibValue* value);
  int (*pop)(SynlibExpandContext* context, SynlibValue* value);
  size_t (*depth)(SynlibExpandContext* context);
  const SynlibValue* (*peek)(SynlibExpandContext* context, size_t fromTop);
  /* Writes `text` to the parser's standard output. */
  void (*print)(SynlibExpandContext* context, const char* text);

  /* A failing function may write its reason here (NUL-terminated). */
  char message[SYNLIB_EXPAND_MESSAGE_SIZE];

  void* host; /* the parser's own; not to be touched */
};

typedef int (*SynlibExpandFunction)(SynlibExpandContext* context);

/* An expansion function that a program registers by name instead of
 * exporting it from a library: called as SynlibExpandFunction is, with the
 * `data` given when it was registered. */
typedef int (*SynlibExpandCallback)(void* data, SynlibExpandContext* context);

#ifdef __cplusplus
}
#endif

#endif
