/* The JSON grammar of examples/json/json.grammar for Bison (LALR(1)), with
 * the repetitions written as left recursion, as an LALR grammar would. No
 * semantic values and no actions: the parse only accepts or rejects.
 *
 * The benchmark generates three parsers from this file, each with a prefix
 * of its own (-Dapi.prefix): one calls the hand-written scanner
 * (json_lexer.h, inlined into the parser), one, compiled with
 * BENCH_JSON_FLEX, the flex scanner (json.l), and one, compiled with
 * BENCH_JSON_SYNLIB, synlib's own scanner (synlib_lexer.h). Each scanner is
 * called for each token, as Bison parsers are written. */
%define api.pure full
%define parse.error simple
%param {void* lexer}

%code {
#include <cstddef>

#include "json_peer.h"
#if BENCH_JSON_SYNLIB
#include "synlib_lexer.h"
#elif !BENCH_JSON_FLEX
#include "json_lexer.h"
#endif

namespace {

void yyerror(void*, const char*) {}

// Bison's token of each scanner kind.
const int kBisonToken[bench::kJsonKinds] = {0, STRING, NUMBER, TRUE, FALSE, NUL, LBRACE,
                                            RBRACE, LBRACKET, RBRACKET, COMMA, COLON, INVALID};

int yylex(YYSTYPE*, void* lexer) {
#if BENCH_JSON_FLEX
  return kBisonToken[bench::nextJsonFlex(lexer)];
#elif BENCH_JSON_SYNLIB
  return kBisonToken[static_cast<bench::SynlibLexer*>(lexer)->next()];
#else
  return kBisonToken[static_cast<bench::JsonLexer*>(lexer)->next()];
#endif
}

}  // namespace
}

%token STRING NUMBER TRUE FALSE NUL LBRACE RBRACE LBRACKET RBRACKET COMMA COLON INVALID

%%

json    : value ;
value   : object | array | STRING | NUMBER | TRUE | FALSE | NUL ;
object  : LBRACE RBRACE | LBRACE members RBRACE ;
members : member | members COMMA member ;
member  : STRING COLON value ;
array   : LBRACKET RBRACKET | LBRACKET values RBRACKET ;
values  : value | values COMMA value ;

%%

#if BENCH_JSON_FLEX
bool bench::parseJsonBisonFlex(char* buffer, std::size_t size) {
  void* scanner = openJsonFlex(buffer, size);
  bool accepted = yyparse(scanner) == 0;
  closeJsonFlex(scanner);
  return accepted;
}
#elif BENCH_JSON_SYNLIB
bool bench::parseJsonBisonSynlib(SynlibLexer& lexer) { return yyparse(&lexer) == 0; }
#else
bool bench::parseJsonBisonHand(const char* text, std::size_t size) {
  JsonLexer lexer(text, size);
  return yyparse(&lexer) == 0;
}
#endif
