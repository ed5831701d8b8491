/** @file
 * The parser runtime's C interface: plain C types and functions, callable
 * from any compiler and from any language with a foreign-function
 * interface (the C++ interface in parser.h follows one compiler's ABI).
 *
 * Conventions: functions answer 0 for success and a nonzero code, or null,
 * for failure, never abort and print nothing. Every object made by a
 * synlib_*_load or synlib_parse call belongs to the caller, who releases
 * it with the matching synlib_*_free (null is accepted and ignored).
 * Texts handed out are NUL-terminated and stay valid as long as the object
 * that holds them. A loaded grammar is immutable: several threads may parse
 * with one grammar at once.
 */
#ifndef SYNLIB_PARSER_C_H
#define SYNLIB_PARSER_C_H

#include <stddef.h>

#include "expand.h"
#include "parser_export.h"

#ifdef __cplusplus
extern "C" {
#endif

/** A loaded grammar: a compiled grammar and its scanner definitions. */
typedef struct synlib_grammar synlib_grammar;
/** The outcome of one parse: status, diagnostics and, when asked, the tree. */
typedef struct synlib_result synlib_result;

/** How a parse ended (synlib_result_status). */
enum {
  SYNLIB_ACCEPTED = 0,           /**< the whole input parsed */
  SYNLIB_REJECTED = 1,           /**< lexical or syntax errors */
  SYNLIB_ABANDONED = 2,          /**< a limit stopped the parse */
  SYNLIB_EXPANSION_FAILED = 3,   /**< an expansion function answered nonzero */
  SYNLIB_MISSING_EXPANSIONS = 4, /**< an expansion function was not found */
  SYNLIB_STOPPED = 5,            /**< an event callback answered nonzero */
  SYNLIB_INPUT_ERROR = 6         /**< the input could not be read, or memory ran out */
};

/** What a diagnostic is about (synlib_diagnostic.kind). */
enum {
  SYNLIB_DIAGNOSTIC_LEXICAL = 0,
  SYNLIB_DIAGNOSTIC_SYNTAX = 1,
  SYNLIB_DIAGNOSTIC_LIMIT = 2,
  SYNLIB_DIAGNOSTIC_EXPANSION = 3
};

/** Options of synlib_parse (bits). */
enum {
  SYNLIB_PARSE_TREE = 1 /**< build the syntax tree of an accepted parse */
};

/** One diagnostic, as synlib_result_diagnostic fills it. The pointers
 * belong to the result. */
typedef struct synlib_diagnostic {
  int kind;            /**< SYNLIB_DIAGNOSTIC_... */
  size_t begin, end;   /**< the byte range in the input */
  int line, column;    /**< of `begin`, from 1; 0 when none */
  const char* message; /**< the message, without a position */
  const int* expected; /**< syntax errors: the terminals accepted there, ascending */
  size_t expected_count;
  int found; /**< syntax errors: the terminal found; 0 otherwise */
} synlib_diagnostic;

/** One node of the syntax tree (synlib_result_node). Nodes are numbered in
 * preorder from 0, the root; SYNLIB_NO_NODE marks a missing link. */
typedef struct synlib_node {
  int symbol;        /**< the symbol's number */
  const char* name;  /**< the symbol's name */
  int is_terminal;   /**< 1 for a token */
  size_t begin, end; /**< the bytes the node covers */
  int line, column;  /**< of `begin`, from 1 */
  unsigned parent, first_child, next_sibling, child_count;
} synlib_node;

#define SYNLIB_NO_NODE 0xFFFFFFFFu

/** The callbacks of a streaming parse, any of which may be null. Each
 * answers 0 to go on, nonzero to stop the parse (status SYNLIB_STOPPED).
 * `user` is passed back unchanged. */
typedef struct synlib_events {
  void* user;
  /** A non-terminal begins at byte `begin`. */
  int (*enter)(void* user, int symbol, size_t begin, int line, int column);
  /** A token of terminal `terminal` covers bytes begin..end. */
  int (*token)(void* user, int terminal, size_t begin, size_t end, int line, int column);
  /** The non-terminal opened last ends; it covered bytes begin..end. */
  int (*leave)(void* user, int symbol, size_t begin, size_t end);
} synlib_events;

/** The functions that a grammar's expansion names stand for (expand.h):
 * callbacks registered by name in the program, and a library searched for
 * the names not registered. Filled by one thread; afterwards read-only, and
 * then shared by any number of parses. */
typedef struct synlib_expansions synlib_expansions;

/** An element whose expansion function was not found
 * (synlib_result_missing). `name` belongs to the result. */
typedef struct synlib_missing {
  int non_terminal; /**< the rule's non-terminal */
  int rule;         /**< the rule's number, from 1 */
  int position;     /**< the element's place in the rule, from 1 */
  const char* name; /**< the expansion name */
} synlib_missing;

/** Loads the compiled grammar file `path` and `path`.tokens. Null on
 * failure, with the reason in `error` (a NUL-terminated text of at most
 * `error_size` bytes) when `error` is not null. */
SYNLIB_PARSER_API synlib_grammar* synlib_grammar_load(const char* path, char* error,
                                                      size_t error_size);
/** The same from memory: the compiled file's `image_size` bytes and the
 * text of its scanner definitions (`tokens_size` bytes). */
SYNLIB_PARSER_API synlib_grammar* synlib_grammar_load_bytes(const void* image, size_t image_size,
                                                            const char* tokens, size_t tokens_size,
                                                            char* error, size_t error_size);
/** Releases a grammar. Results of its parses stay valid (they keep what
 * they refer to). */
SYNLIB_PARSER_API void synlib_grammar_free(synlib_grammar* grammar);

/** The name of symbol `number`, or null when the grammar has none. */
SYNLIB_PARSER_API const char* synlib_grammar_symbol_name(const synlib_grammar* grammar, int number);
/** The number of the symbol named `name` (as loaded: "+", if, num,
 * Expr), or 0. */
SYNLIB_PARSER_API int synlib_grammar_find_symbol(const synlib_grammar* grammar, const char* name);
/** The start symbol and the end-of-input terminal. */
SYNLIB_PARSER_API int synlib_grammar_start_symbol(const synlib_grammar* grammar);
SYNLIB_PARSER_API int synlib_grammar_end_terminal(const synlib_grammar* grammar);

/** Parses `size` bytes of `input`. `options` is a set of SYNLIB_PARSE_...
 * bits; `events` may be null. Answers a result (null only when memory ran
 * out before one could be made), to be released with synlib_result_free. */
SYNLIB_PARSER_API synlib_result* synlib_parse(const synlib_grammar* grammar, const char* input,
                                              size_t size, int options,
                                              const synlib_events* events);
/** Parses the file `path` as synlib_parse does, mapped as
 * synlib::Parser::parseFile maps it; the file must not change meanwhile. */
SYNLIB_PARSER_API synlib_result* synlib_parse_file(const synlib_grammar* grammar, const char* path,
                                                   int options, const synlib_events* events);
SYNLIB_PARSER_API void synlib_result_free(synlib_result* result);

/** An empty set of expansion functions; null when memory ran out. */
SYNLIB_PARSER_API synlib_expansions* synlib_expansions_new(void);
/** Releases the set and unloads its library. No parse may be using it. */
SYNLIB_PARSER_API void synlib_expansions_free(synlib_expansions* expansions);
/** Registers `callback` under `name` (1 to 40 characters), to be called
 * with `data`, replacing an earlier registration of the name. 0, or 1 for
 * a null argument, an empty or too long name, or exhausted memory. */
SYNLIB_PARSER_API int synlib_expansions_add(synlib_expansions* expansions, const char* name,
                                            SynlibExpandCallback callback, void* data);
/** Loads the library `path` (a path, or a name the system's search finds)
 * and searches it, with C linkage, for the names not registered; it stays
 * loaded until the set is released, and replaces a library loaded before.
 * A file whose headers reach past its end is refused before the system
 * loads it. 0, or 1 with the reason in `error` as for synlib_grammar_load
 * ("PATH: cannot load the library: <the system's reason>"); the set then
 * keeps its earlier library. */
SYNLIB_PARSER_API int synlib_expansions_load_library(synlib_expansions* expansions,
                                                     const char* path, char* error,
                                                     size_t error_size);
/** Where the functions' `print` goes: `print(data, text)` on the parsing
 * thread. Without it their output is dropped. */
SYNLIB_PARSER_API void synlib_expansions_set_output(synlib_expansions* expansions,
                                                    void (*print)(void* data, const char* text),
                                                    void* data);
/** How many elements of `grammar` name a function that `expansions` lacks
 * (0: it has them all; 1 for a null argument); when some do, `error` (as
 * for synlib_grammar_load) names them. */
SYNLIB_PARSER_API size_t synlib_grammar_check_expansions(const synlib_grammar* grammar,
                                                         const synlib_expansions* expansions,
                                                         char* error, size_t error_size);

/** synlib_parse with expansion functions: every one is looked up before the
 * parse starts (SYNLIB_MISSING_EXPANSIONS when one is missing, and nothing
 * is parsed) and called after an accepted parse, in input order (see
 * expand.h). A null `expansions` parses as synlib_parse. */
SYNLIB_PARSER_API synlib_result* synlib_parse_with_expansions(const synlib_grammar* grammar,
                                                              const char* input, size_t size,
                                                              int options,
                                                              const synlib_events* events,
                                                              const synlib_expansions* expansions);
/** The same on the file `path`, whose path the functions get as `fileName`. */
SYNLIB_PARSER_API synlib_result* synlib_parse_file_with_expansions(
    const synlib_grammar* grammar, const char* path, int options, const synlib_events* events,
    const synlib_expansions* expansions);

/** SYNLIB_ACCEPTED ... SYNLIB_INPUT_ERROR. */
SYNLIB_PARSER_API int synlib_result_status(const synlib_result* result);
/** The reason of SYNLIB_INPUT_ERROR, the missing names of
 * SYNLIB_MISSING_EXPANSIONS ("missing expansion function onAdd"), or "". */
SYNLIB_PARSER_API const char* synlib_result_error(const synlib_result* result);
/** For SYNLIB_MISSING_EXPANSIONS: the elements whose function is missing. */
SYNLIB_PARSER_API size_t synlib_result_missing_count(const synlib_result* result);
/** Fills `*out` with missing element `index`; 0, or 1 when there is no such one. */
SYNLIB_PARSER_API int synlib_result_missing(const synlib_result* result, size_t index,
                                            synlib_missing* out);
SYNLIB_PARSER_API size_t synlib_result_diagnostic_count(const synlib_result* result);
/** Fills `*out` with diagnostic `index`; 0, or 1 when there is no such one. */
SYNLIB_PARSER_API int synlib_result_diagnostic(const synlib_result* result, size_t index,
                                               synlib_diagnostic* out);
/** The number of tree nodes (0 without a tree). */
SYNLIB_PARSER_API size_t synlib_result_node_count(const synlib_result* result);
/** Fills `*out` with node `index`; 0, or 1 when there is no such node. */
SYNLIB_PARSER_API int synlib_result_node(const synlib_result* result, unsigned index,
                                         synlib_node* out);

#ifdef __cplusplus
}
#endif

#endif
