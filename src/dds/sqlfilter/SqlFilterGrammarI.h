#ifndef QEL_DDS_SQLFILTER_SQLFILTERGRAMMARI_H
#define QEL_DDS_SQLFILTER_SQLFILTERGRAMMARI_H

#include <stddef.h>
#include <stdint.h>

/*
 * The filter expression language: the parser reduces the grammar and hands
 * every operand and node to the code generator through this table, so that
 * the language does not depend on how the program is built. Operands are
 * the generator's own records; nodes are indices into its node array.
 */
struct DDS_SqlFilterSymbol;

/* Operator codes the grammar hands to addComparison. */
#define DDS_SQLFILTER_OPERATOR_NOT_EQUAL 1
#define DDS_SQLFILTER_OPERATOR_LESS_OR_EQUAL 2
#define DDS_SQLFILTER_OPERATOR_LESS 3
#define DDS_SQLFILTER_OPERATOR_GREATER_OR_EQUAL 4
#define DDS_SQLFILTER_OPERATOR_GREATER 5
#define DDS_SQLFILTER_OPERATOR_EQUAL 6

/* Logical node types for addLogical. */
#define DDS_SQLFILTER_LOGICAL_AND 0
#define DDS_SQLFILTER_LOGICAL_OR 1

/* The operand kinds a LIKE/MATCH string literal takes on its field (DDS_TK_STRING, DDS_TK_WCHAR, DDS_TK_WSTRING). */
#define DDS_SQLFILTER_KIND_STRING 13
#define DDS_SQLFILTER_KIND_WCHAR 20
#define DDS_SQLFILTER_KIND_WSTRING 21

/* Literal kinds a parameter value takes (the TypeCode kind numbers of the operands). */
#define DDS_SQLFILTER_LITERAL_NULL 0
#define DDS_SQLFILTER_LITERAL_LONG 2
#define DDS_SQLFILTER_LITERAL_DOUBLE 6
#define DDS_SQLFILTER_LITERAL_BOOLEAN 7
#define DDS_SQLFILTER_LITERAL_STRING 13
#define DDS_SQLFILTER_LITERAL_LONGLONG 17

/* One scanned parameter value. A string is the text between its quotes, not terminated. */
struct DDS_SqlFilterLiteral {
    int32_t kind;
    union {
        int32_t integer;
        int64_t longInteger;
        double real;
        unsigned char boolean;
    } value;
    const char *text;
    uint32_t length;
};

/*
 * The generator operations the language calls. Operand makers return null on
 * failure, node operations -1; the generator keeps the error code. Text
 * positions point into the scanner's private copy of the expression and stay
 * valid for the whole parse.
 */
struct DDS_SqlFilterParseActions {
    /* Resolves the field name [first, last); nullComparison is 1 for "field = NULL". */
    DDS_SqlFilterSymbol *(*lookup)(void *generator, const char *first, const char *last, int nullComparison);
    /* Releases a looked-up symbol that no node took. */
    void (*release)(void *generator, DDS_SqlFilterSymbol *symbol);
    /* The operand kind of a symbol, a literal or a parameter. */
    int32_t (*kindOf)(void *generator, const DDS_SqlFilterSymbol *symbol);
    DDS_SqlFilterSymbol *(*makeInteger)(void *generator, int32_t value);
    DDS_SqlFilterSymbol *(*makeLongInteger)(void *generator, int64_t value);
    DDS_SqlFilterSymbol *(*makeDouble)(void *generator, double value);
    DDS_SqlFilterSymbol *(*makeBoolean)(void *generator, unsigned char value);
    DDS_SqlFilterSymbol *(*makeNull)(void *generator);
    /* The text between the quotes, [first, last). */
    DDS_SqlFilterSymbol *(*makeString)(void *generator, const char *first, const char *last);
    /* The characters between "&hex(" and the closing ")", which follows them. */
    DDS_SqlFilterSymbol *(*makeHex)(void *generator, const char *digits);
    DDS_SqlFilterSymbol *(*getParameter)(void *generator, int32_t number);
    DDS_SqlFilterSymbol *(*makeRange)(void *generator, DDS_SqlFilterSymbol *low, DDS_SqlFilterSymbol *high);
    int32_t (*addComparison)(void *generator, DDS_SqlFilterSymbol *left, DDS_SqlFilterSymbol *right, int32_t relop,
                             int release, int pattern);
    int32_t (*addBetween)(void *generator, DDS_SqlFilterSymbol *symbol, DDS_SqlFilterSymbol *range);
    int32_t (*addLogical)(void *generator, int32_t left, int32_t right, int32_t type);
    int32_t (*negate)(void *generator, int32_t node);
    /* Stores a scanned parameter value at index: 0, or the generator's negative error code. */
    int32_t (*setParameter)(void *generator, int32_t index, const DDS_SqlFilterLiteral *value);
};

struct DDS_SqlFilterParseContext {
    const DDS_SqlFilterParseActions *actions;
    void *generator;
};

/* Results of a parse or a scan besides 0. */
#define DDS_SQLFILTER_PARSE_FAILED 1
/* The scanner ran out of memory: the compile fails with "Parse exhausted". */
#define DDS_SQLFILTER_PARSE_EXHAUSTED (-5)

/*
 * Scans and parses one expression of length bytes (it need not be
 * terminated): 0 when it is one accepted condition, DDS_SQLFILTER_PARSE_FAILED
 * on a syntax error or a failed generator operation (logged), and
 * DDS_SQLFILTER_PARSE_EXHAUSTED when the scanner could not allocate.
 */
int DDS_SqlFilterGrammar_parse(const DDS_SqlFilterParseContext *context, const char *text, size_t length);

#endif
