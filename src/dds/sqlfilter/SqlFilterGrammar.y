/* The filter expression grammar. The whole input is one condition. */
%require "3.5"
%define api.pure full
%define api.prefix {DDS_SqlFilter}
%define parse.error custom
%parse-param {const DDS_SqlFilterParseContext *context} {DDS_SqlFilterScanner *scanner}
%lex-param {DDS_SqlFilterScanner *scanner}

%code requires {
#include "dds/sqlfilter/SqlFilterGrammarI.h"
#include "dds/sqlfilter/SqlFilterScannerI.h"
}

%code top {
#include <stdint.h>
#include <stdio.h>
#include <string.h>
}

%code {
#include "dds/sqlfilter/SqlFilterGrammarSupportI.h"
#include "osapi/Heap.h"

/* The stacks start at 200 entries on the parser's frame and double up to 10000 on the heap. */
#define YYINITDEPTH 200
#define YYMAXDEPTH 10000
#define YYMALLOC QELOsapiHeap_malloc
#define YYFREE QELOsapiHeap_free

static int DDS_SqlFilterlex(DDS_SQLFILTERSTYPE *value, DDS_SqlFilterScanner *scanner)
{
    return DDS_SqlFilterScanner_next(scanner, value);
}

static void DDS_SqlFiltererror(const DDS_SqlFilterParseContext *, DDS_SqlFilterScanner *, const char *message)
{
    DDS_SqlFilterGrammar_report(message);
}

#define ACTIONS (context->actions)
#define GENERATOR (context->generator)
}

%union {
    int32_t integer;
    int64_t longInteger;
    double real;
    const char *position;
    DDS_SqlFilterSymbol *symbol;
    int32_t node;
}

%token <longInteger> LONGINTEGERVALUE 258 "long integer value"
%token <integer> INTEGERVALUE 259 "integer value"
%token <integer> PARAMETER 260
%token <position> FIELDNAMESTART 261
%token <position> FIELDNAMEEND 262
%token <real> FLOATVALUE 263 "float value"
%token <real> DOUBLEVALUE 264 "double value"
%token <position> STRINGVALUESTART 265
%token <position> STRINGVALUEEND 266
%token TRUE_ 267 "TRUE"
%token FALSE_ 268 "FALSE"
%token LPAREN 269 "("
%token RPAREN 270 ")"
%token BETWEEN 271 "BETWEEN"
%token EQ 272 "="
%token GT 273 ">"
%token GE 274 ">="
%token LT 275 "<"
%token LE 276 "<="
%token NE 277 "<>"
%token LIKE 278 "LIKE"
%token COLON 279 ":"
%token MATCH 280 "MATCH"
%token OR 281 "OR"
%token AND 282 "AND"
%token NOT 283 "NOT"
%token AMPERSAND 284 "&"
%token <position> HEX 285 "hex"
%token <position> HEXPARAM 286
%token NULL_ 287 "NULL"

%left OR
%left AND

%type <node> condition comparison_predicate null_comparison_predicate between_predicate
%type <integer> relop equality_relop spcl_relop
%type <symbol> parameter literal null_parameter range

%start condition

%%

condition
    : comparison_predicate { $$ = $1; }
    | null_comparison_predicate { $$ = $1; }
    | between_predicate { $$ = $1; }
    | condition AND condition
      { $$ = ACTIONS->addLogical(GENERATOR, $1, $3, DDS_SQLFILTER_LOGICAL_AND); if ($$ < 0) YYABORT; }
    | condition OR condition
      { $$ = ACTIONS->addLogical(GENERATOR, $1, $3, DDS_SQLFILTER_LOGICAL_OR); if ($$ < 0) YYABORT; }
    | LPAREN condition RPAREN { $$ = $2; }
    | NOT comparison_predicate { $$ = ACTIONS->negate(GENERATOR, $2); if ($$ < 0) YYABORT; }
    | NOT between_predicate { $$ = ACTIONS->negate(GENERATOR, $2); if ($$ < 0) YYABORT; }
    | NOT LPAREN condition RPAREN { $$ = ACTIONS->negate(GENERATOR, $3); if ($$ < 0) YYABORT; }
    ;

comparison_predicate
    : FIELDNAMESTART FIELDNAMEEND relop parameter
      { $$ = DDS_SqlFilterGrammar_compareField(context, $1, $2, $3, $4, 0); if ($$ < 0) YYABORT; }
    | parameter relop FIELDNAMESTART FIELDNAMEEND
      { $$ = DDS_SqlFilterGrammar_compareField(context, $3, $4, $2, $1, 1); if ($$ < 0) YYABORT; }
    | parameter relop parameter
      { $$ = ACTIONS->addComparison(GENERATOR, $1, $3, $2, 1, 0); if ($$ < 0) YYABORT; }
    | FIELDNAMESTART FIELDNAMEEND relop FIELDNAMESTART FIELDNAMEEND
      { $$ = DDS_SqlFilterGrammar_compareFields(context, $1, $2, $3, $4, $5); if ($$ < 0) YYABORT; }
    ;

between_predicate
    : FIELDNAMESTART FIELDNAMEEND BETWEEN range
      { $$ = DDS_SqlFilterGrammar_between(context, $1, $2, $4); if ($$ < 0) YYABORT; }
    | FIELDNAMESTART FIELDNAMEEND NOT BETWEEN range
      {
          $$ = DDS_SqlFilterGrammar_between(context, $1, $2, $5);
          if ($$ < 0) YYABORT;
          $$ = ACTIONS->negate(GENERATOR, $$);
          if ($$ < 0) YYABORT;
      }
    | FIELDNAMESTART FIELDNAMEEND spcl_relop literal
      { $$ = DDS_SqlFilterGrammar_pattern(context, $1, $2, $4, 0); if ($$ < 0) YYABORT; }
    | FIELDNAMESTART FIELDNAMEEND spcl_relop STRINGVALUESTART STRINGVALUEEND
      {
          DDS_SqlFilterSymbol *text = ACTIONS->makeString(GENERATOR, $4, $5);
          if (text == nullptr) YYABORT;
          $$ = DDS_SqlFilterGrammar_pattern(context, $1, $2, text, 1);
          if ($$ < 0) YYABORT;
      }
    ;

null_comparison_predicate
    : FIELDNAMESTART FIELDNAMEEND equality_relop null_parameter
      { $$ = DDS_SqlFilterGrammar_compareNull(context, $1, $2, $3, $4); if ($$ < 0) YYABORT; }
    | null_parameter equality_relop FIELDNAMESTART FIELDNAMEEND
      { $$ = DDS_SqlFilterGrammar_compareNull(context, $3, $4, $2, $1); if ($$ < 0) YYABORT; }
    ;

relop
    : EQ { $$ = DDS_SQLFILTER_OPERATOR_EQUAL; }
    | GT { $$ = DDS_SQLFILTER_OPERATOR_GREATER; }
    | GE { $$ = DDS_SQLFILTER_OPERATOR_GREATER_OR_EQUAL; }
    | LT { $$ = DDS_SQLFILTER_OPERATOR_LESS; }
    | LE { $$ = DDS_SQLFILTER_OPERATOR_LESS_OR_EQUAL; }
    | NE { $$ = DDS_SQLFILTER_OPERATOR_NOT_EQUAL; }
    ;

equality_relop
    : EQ { $$ = DDS_SQLFILTER_OPERATOR_EQUAL; }
    | NE { $$ = DDS_SQLFILTER_OPERATOR_NOT_EQUAL; }
    ;

/* LIKE and MATCH are one operation: an equality marked as a pattern. */
spcl_relop
    : LIKE { $$ = DDS_SQLFILTER_OPERATOR_EQUAL; }
    | MATCH { $$ = DDS_SQLFILTER_OPERATOR_EQUAL; }
    ;

range
    : parameter AND parameter { $$ = ACTIONS->makeRange(GENERATOR, $1, $3); if ($$ == nullptr) YYABORT; }
    ;

/* After LIKE or MATCH a string literal is read as the pattern text, any other parameter as an operand. */
parameter
    : literal { $$ = $1; }
    | STRINGVALUESTART STRINGVALUEEND { $$ = ACTIONS->makeString(GENERATOR, $1, $2); if ($$ == nullptr) YYABORT; }
    ;

literal
    : INTEGERVALUE { $$ = ACTIONS->makeInteger(GENERATOR, $1); if ($$ == nullptr) YYABORT; }
    | LONGINTEGERVALUE { $$ = ACTIONS->makeLongInteger(GENERATOR, $1); if ($$ == nullptr) YYABORT; }
    | FLOATVALUE { $$ = ACTIONS->makeDouble(GENERATOR, $1); if ($$ == nullptr) YYABORT; }
    | PARAMETER { $$ = ACTIONS->getParameter(GENERATOR, $1); if ($$ == nullptr) YYABORT; }
    | TRUE_ { $$ = ACTIONS->makeBoolean(GENERATOR, 1); if ($$ == nullptr) YYABORT; }
    | FALSE_ { $$ = ACTIONS->makeBoolean(GENERATOR, 0); if ($$ == nullptr) YYABORT; }
    | AMPERSAND HEX LPAREN HEXPARAM RPAREN { $$ = ACTIONS->makeHex(GENERATOR, $4); if ($$ == nullptr) YYABORT; }
    ;

null_parameter
    : NULL_ { $$ = ACTIONS->makeNull(GENERATOR); if ($$ == nullptr) YYABORT; }
    ;

%%

/*
 * A token's name in a syntax error: as written in the token table, quoted
 * where it is a text ("=", "integer value"), "$end" and "$undefined" for
 * the end and a character no token takes.
 */
static const char *DDS_SqlFilterGrammar_tokenName(yysymbol_kind_t symbol, char *storage, size_t size)
{
    switch (symbol) {
    case YYSYMBOL_YYEOF:
        return "$end";
    case YYSYMBOL_YYUNDEF:
        return "$undefined";
    case YYSYMBOL_YYerror:
        return "error";
    case YYSYMBOL_PARAMETER:
    case YYSYMBOL_FIELDNAMESTART:
    case YYSYMBOL_FIELDNAMEEND:
    case YYSYMBOL_STRINGVALUESTART:
    case YYSYMBOL_STRINGVALUEEND:
    case YYSYMBOL_HEXPARAM:
        return yysymbol_name(symbol);
    default:
        snprintf(storage, size, "\"%s\"", yysymbol_name(symbol));
        return storage;
    }
}

static int yyreport_syntax_error(const yypcontext_t *parseContext, const DDS_SqlFilterParseContext *,
                                 DDS_SqlFilterScanner *)
{
    enum { EXPECTED_MAX = 4, NAME_MAX = 32 };
    yysymbol_kind_t expected[EXPECTED_MAX];
    char storage[EXPECTED_MAX + 1][NAME_MAX];
    yysymbol_kind_t unexpected = yypcontext_token(parseContext);
    if (unexpected == YYSYMBOL_YYEMPTY) {
        DDS_SqlFilterGrammar_report("syntax error");
        return 0;
    }
    /* Zero when more than EXPECTED_MAX tokens could follow: the list is then left out. */
    int count = yypcontext_expected_tokens(parseContext, expected, EXPECTED_MAX);
    const char *names[EXPECTED_MAX];
    for (int i = 0; i < count; ++i) {
        names[i] = DDS_SqlFilterGrammar_tokenName(expected[i], storage[i + 1], NAME_MAX);
    }
    DDS_SqlFilterGrammar_reportUnexpected(DDS_SqlFilterGrammar_tokenName(unexpected, storage[0], NAME_MAX), names,
                                          count);
    return 0;
}

static int DDS_SqlFilterGrammar_parseBody(DDS_SqlFilterScanner *scanner, void *argument)
{
    const DDS_SqlFilterParseContext *context = static_cast<const DDS_SqlFilterParseContext *>(argument);
    return DDS_SqlFilterparse(context, scanner) == 0 ? 0 : DDS_SQLFILTER_PARSE_FAILED;
}

int DDS_SqlFilterGrammar_parseWithBudget(const DDS_SqlFilterParseContext *context, const char *text, size_t length,
                                         int32_t allocationBudget)
{
    if (context == nullptr || context->actions == nullptr || text == nullptr) {
        return DDS_SQLFILTER_PARSE_FAILED;
    }
    return DDS_SqlFilterScanner_run(text, length, allocationBudget, DDS_SqlFilterGrammar_parseBody,
                                    const_cast<DDS_SqlFilterParseContext *>(context));
}

int DDS_SqlFilterGrammar_parse(const DDS_SqlFilterParseContext *context, const char *text, size_t length)
{
    return DDS_SqlFilterGrammar_parseWithBudget(context, text, length, -1);
}
