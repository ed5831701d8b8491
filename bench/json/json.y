/* The JSON grammar of examples/json/json.grammar for Bison (LALR(1)), with
 * the repetitions written as left recursion, as an LALR grammar would. No
 * semantic values and no actions: the parse only accepts or rejects. */
%define api.pure full
%define api.prefix {benchjson}
%define parse.error simple
%param {bench::JsonTokenStream* stream}

%code requires {
#include "json_tokens.h"
}

%code {
namespace {

int benchjsonlex(BENCHJSONSTYPE*, bench::JsonTokenStream* stream);
void benchjsonerror(bench::JsonTokenStream*, const char*) {}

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

namespace {

int benchjsonlex(BENCHJSONSTYPE*, bench::JsonTokenStream* stream) {
  using bench::JsonToken;
  if (stream->next >= stream->count) return BENCHJSONEOF;
  switch (stream->kindOf[stream->tokens[stream->next++].terminal]) {
    case JsonToken::kEnd: return BENCHJSONEOF;
    case JsonToken::kString: return STRING;
    case JsonToken::kNumber: return NUMBER;
    case JsonToken::kTrue: return TRUE;
    case JsonToken::kFalse: return FALSE;
    case JsonToken::kNull: return NUL;
    case JsonToken::kLeftBrace: return LBRACE;
    case JsonToken::kRightBrace: return RBRACE;
    case JsonToken::kLeftBracket: return LBRACKET;
    case JsonToken::kRightBracket: return RBRACKET;
    case JsonToken::kComma: return COMMA;
    case JsonToken::kColon: return COLON;
    case JsonToken::kInvalid: break;
  }
  return INVALID;
}

}  // namespace

bool bench::parseJsonTokens(bench::JsonTokenStream* stream) { return benchjsonparse(stream) == 0; }
