#ifndef QEL_REDA_STRING_H
#define QEL_REDA_STRING_H

#include <stdint.h>

#include "osapi/Types.h"

/* ---------------------------------------------------------------------------
 * A text buffer that lives on the caller's stack until a longer text forces
 * it onto the heap. Call REDAThresholdString_finalize when done.
 */
#define REDA_THRESHOLD_STRING_INLINE_CAPACITY 256

struct REDAThresholdString {
    int32_t capacity;
    char inlineBuffer[REDA_THRESHOLD_STRING_INLINE_CAPACITY];
    char *heapBuffer;
    char *buffer; /* inlineBuffer, or heapBuffer once there is one */
};

void REDAThresholdString_initialize(REDAThresholdString *self);
void REDAThresholdString_finalize(REDAThresholdString *self);
QELBool REDAThresholdString_copyInto(REDAThresholdString *self, const char *text, int32_t n);

/* ---------------------------------------------------------------------------
 * Comparisons and searches.
 */
int REDAString_compare(const char *left, const char *right);
int REDAString_compareIgnoreCase(const char *left, const char *right);
int REDAString_compareIgnoreCaseN(const char *left, const char *right, int32_t n);
const char *REDAString_findIgnoreCase(const char *text, const char *sub);
const char *REDAString_findChar(int32_t *lengthOut, const char *text, char c);
const char *REDAString_afterLastChar(const char *text, char c);
const char *REDAString_skipWhitespace(const char *text);
const char *REDAString_startsWithIgnoreCase(const char *text, const char *prefix);

/* ---------------------------------------------------------------------------
 * Conversions and small helpers.
 */
QELBool REDAString_parseLong(const char *text, int32_t *value);
QELBool REDAString_parseUnsignedShort(const char *text, uint16_t *value);
QELBool REDAString_parseBoolean(const char *text, QELBool *value);
char *REDAString_duplicate(const char *text);
void REDAString_printIndent(int level);
int32_t REDAString_countElements(const char *text, char separator);
char *REDAString_tokenize(char *text, const char *delimiters, char **cursor);
QELBool REDAString_isNumber(const char *text, int32_t *floatingFlags);

/* ---------------------------------------------------------------------------
 * Separated lists and shell-style patterns.
 */
#define REDA_STRING_FNMATCH_NOESCAPE 0x1
#define REDA_STRING_FNMATCH_PATHNAME 0x2
#define REDA_STRING_FNMATCH_PERIOD 0x4
#define REDA_STRING_FNMATCH_LEADING_DIR 0x8
#define REDA_STRING_FNMATCH_CASEFOLD 0x10
#define REDA_STRING_FNMATCH_DOTSEPARATOR 0x20
/* The text is UTF-8: "?" and a bracket take one character of it, whatever its length in bytes, and a bracket's
 * members and range ends are characters compared by code point. A byte that starts no well-formed character is
 * a character of its own. */
#define REDA_STRING_FNMATCH_UTF8 0x40

#define REDA_STRING_FNMATCH_MATCH 0
#define REDA_STRING_FNMATCH_NOMATCH 1

/* Results of REDAString_fnmatchRange. */
#define REDA_STRING_RANGE_NOMATCH 0
#define REDA_STRING_RANGE_MATCH 1
#define REDA_STRING_RANGE_ERROR (-1)

/* The flags record handed to the compare functions through their parameter. */
struct REDAStringPatternFlags {
    int32_t flags;
};

/* compare(element of A, element of B, parameter): 0 when they match. */
typedef int (*REDAStringCompareFunction)(const char *left, const char *right, const void *parameter);

/* The length in bytes of the UTF-8 character at text (1 for a byte that starts no well-formed character, which
 * is then its own code point), and its code point. */
int REDAString_utf8Character(const char *text, int32_t *code);
QELBool REDAString_isPattern(const char *text);
int REDAString_fnmatch(const char *pattern, const char *text, int32_t flags);
int REDAString_fnmatchRange(const char *bracket, char test, int32_t flags, const char **after);
int REDAString_compareWithPattern(const char *left, const char *right);
int REDAString_compareWithPatternAndFlags(const char *left, const char *right, const void *flagsRecord);
QELBool REDAString_hasPatternsOnly(const char *list, char separator);
QELBool REDAString_hasMatchingElementInternal(const char *listA, const char *listB, char separator,
                                              REDAStringCompareFunction compare, const void *parameter);
QELBool REDAString_hasMatchingElement(const char *listA, const char *listB, char separator);
QELBool REDAString_hasMatchingElementWithPattern(const char *listA, const char *listB, char separator);
/*
 * The same for lists of names, in which a quote is a character like any other: a name that begins or ends with
 * one is not the name without it.
 */
QELBool REDAString_hasMatchingNameWithPattern(const char *listA, const char *listB, char separator);
QELBool REDAString_hasMatchingElementWithFlags(const char *listA, const char *listB, char separator,
                                               const REDAStringPatternFlags *flagsRecord);
int REDAString_patternsIntersect(const char *p, const char *q, const void *flagsRecord);
QELBool REDAString_bracketsIntersect(const char *left, const char *right, int32_t flags);
int REDAString_matchPatternTails(const char *p, const char *pEnd, const char *q, const char *qEnd, int32_t flags);

/* ---------------------------------------------------------------------------
 * Closest name among candidates (array ended by an empty text).
 */
#define REDA_STRING_CASE_INSENSITIVE 0
#define REDA_STRING_CASE_SENSITIVE 1

QELBool REDAString_validateName(int32_t *bestIndex, int32_t *bestDistance, const char *name,
                                const char *const *candidates, int32_t caseMode);

/* ---------------------------------------------------------------------------
 * SQL-like filter expressions, parsed into an OR of AND-branches.
 */
enum REDAStringSQLOperator {
    REDA_STRING_SQL_EQUAL = 0,
    REDA_STRING_SQL_NOT_EQUAL = 1,
    REDA_STRING_SQL_GREATER = 2,
    REDA_STRING_SQL_LESS = 3,
    REDA_STRING_SQL_GREATER_EQUAL = 4,
    REDA_STRING_SQL_LESS_EQUAL = 5,
    REDA_STRING_SQL_BETWEEN = 6,
    REDA_STRING_SQL_MATCH = 7
};

struct REDAStringSQLTerm {
    REDAStringSQLTerm *nextTerm;       /* AND chain of the branch */
    REDAStringSQLTerm *nextBranch;     /* on a branch's first term: next branch of the OR list */
    REDAStringSQLTerm *branchTail;     /* on a branch's first term: its last term */
    REDAStringSQLTerm *branchPrefixEnd; /* on a branch's first term: last term added outside parentheses */
    char *name;
    char *value;
    char *secondValue; /* BETWEEN only, else null */
    int32_t op;
    QELBool sharesText;
};

/* Consecutive NUL-terminated strings; the count says how many. */
struct REDAStringParameterList {
    const char *buffer;
    int32_t count;
};

QELBool REDAString_parseSQLExpression(REDAStringSQLTerm **expression, const char *text, char separator,
                                      const REDAStringParameterList *parameters);
void REDAString_freeSQLExpression(REDAStringSQLTerm *expression);
int REDAString_comparisonsIntersect(const REDAStringSQLTerm *left, const REDAStringSQLTerm *right);
int REDAString_sqlExpressionsIntersect(const char *expressionA, const char *expressionB, char separator,
                                       const REDAStringParameterList *parametersB);

#endif
