/* examples/pascal/pascal.grammar for Bison (LALR(1)), the repetitions
 * written as left recursion and the options as empty alternatives. No
 * semantic values and no actions: the parse only accepts or rejects.
 *
 * As bench/json/json.y, the benchmark generates three parsers from it: one
 * calls the hand-written scanner (pascal_lexer.h), one, compiled with
 * BENCH_PASCAL_FLEX, the flex scanner (pascal.l), and one, compiled with
 * BENCH_PASCAL_SYNLIB, synlib's own scanner (synlib_lexer.h). */
%define api.pure full
%define parse.error simple
%param {void* lexer}

%code {
#include <cstddef>

#include "pascal_peer.h"
#if BENCH_PASCAL_SYNLIB
#include "synlib_lexer.h"
#elif !BENCH_PASCAL_FLEX
#include "pascal_lexer.h"
#endif

namespace {

void yyerror(void*, const char*) {}

// Bison's token of each scanner kind.
const int kBisonToken[bench::kPasKinds] = {
    0,      IDENT,  NUM,    STR,       PROGRAM, VAR,   INTEGER,  BOOLEAN, PROCEDURE, BEGIN_,
    END,    IF,     THEN,   ELSE,      WHILE,   DO,    WRITELN,  OR,      DIV,       MOD,
    AND,    NOT,    TRUE,   FALSE,     SEMI,    DOT,   COMMA,    COLON,   ASSIGN,    LPAREN,
    RPAREN, EQ,     NE,     LT,        LE,      GT,    GE,       PLUS,    MINUS,     STAR,
    INVALID};

int yylex(YYSTYPE*, void* lexer) {
#if BENCH_PASCAL_FLEX
  return kBisonToken[bench::nextPascalFlex(lexer)];
#elif BENCH_PASCAL_SYNLIB
  return kBisonToken[static_cast<bench::SynlibLexer*>(lexer)->next()];
#else
  return kBisonToken[static_cast<bench::PascalLexer*>(lexer)->next()];
#endif
}

}  // namespace
}

%token IDENT NUM STR PROGRAM VAR INTEGER BOOLEAN PROCEDURE BEGIN_ END IF THEN ELSE WHILE DO
%token WRITELN OR DIV MOD AND NOT TRUE FALSE SEMI DOT COMMA COLON ASSIGN LPAREN RPAREN
%token EQ NE LT LE GT GE PLUS MINUS STAR INVALID

%%

program    : PROGRAM IDENT SEMI block DOT ;
block      : var_part procedures BEGIN_ stmt_list END ;
var_part   : %empty | VAR var_decls ;
var_decls  : var_decl | var_decls var_decl ;
var_decl   : names COLON type SEMI ;
names      : IDENT | names COMMA IDENT ;
type       : INTEGER | BOOLEAN ;
procedures : %empty | procedures procedure ;
procedure  : PROCEDURE IDENT SEMI block SEMI ;
stmt_list  : stmt | stmt_list SEMI stmt ;
stmt       : IDENT ASSIGN expr
           | IDENT
           | IDENT LPAREN exprs RPAREN
           | BEGIN_ stmt_list END
           | IF cond THEN stmt_list END
           | IF cond THEN stmt_list ELSE stmt_list END
           | WHILE cond DO stmt_list END
           | WRITELN LPAREN RPAREN
           | WRITELN LPAREN exprs RPAREN
           | %empty ;
exprs      : expr | exprs COMMA expr ;
cond       : expr | expr relation expr ;
relation   : EQ | NE | LT | LE | GT | GE ;
expr       : term | PLUS term | MINUS term | expr adding term ;
adding     : PLUS | MINUS | OR ;
term       : factor | term multiplying factor ;
multiplying : STAR | DIV | MOD | AND ;
factor     : IDENT | NUM | STR | LPAREN cond RPAREN | NOT factor | TRUE | FALSE ;

%%

#if BENCH_PASCAL_FLEX
bool bench::parsePascalBisonFlex(char* buffer, std::size_t size) {
  void* scanner = openPascalFlex(buffer, size);
  bool accepted = yyparse(scanner) == 0;
  closePascalFlex(scanner);
  return accepted;
}
#elif BENCH_PASCAL_SYNLIB
bool bench::parsePascalBisonSynlib(SynlibLexer& lexer) { return yyparse(&lexer) == 0; }
#else
bool bench::parsePascalBisonHand(const char* text, std::size_t size) {
  PascalLexer lexer(text, size);
  return yyparse(&lexer) == 0;
}
#endif
