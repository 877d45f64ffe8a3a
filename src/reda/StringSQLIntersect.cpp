#include "reda/String.h"

#include <stdlib.h>

/*
 * When can x satisfy both "x Y W" and "x X V", X being the operator with the
 * higher code? Rows are Y, columns X; only the upper triangle is used.
 */
enum REDAStringSQLCondition {
    REDA_SQL_ALWAYS,
    REDA_SQL_W1_EQ_V1,
    REDA_SQL_W1_NE_V1,
    REDA_SQL_W1_GT_V1,
    REDA_SQL_W1_LT_V1,
    REDA_SQL_W1_GE_V1,
    REDA_SQL_W1_LE_V1,
    REDA_SQL_W1_IN_V1_V2, /* V1 <= W1 <= V2 */
    REDA_SQL_V1_LT_W1,
    REDA_SQL_W1_LT_V2,
    REDA_SQL_W1_LE_V2,
    REDA_SQL_V1_LE_W1,
    REDA_SQL_RANGES_OVERLAP /* not (W2 < V1 or V2 < W1) */
};

static const REDAStringSQLCondition REDA_STRING_SQL_COMPATIBILITY[7][7] = {
    /* Y "=" */
    {REDA_SQL_W1_EQ_V1, REDA_SQL_W1_NE_V1, REDA_SQL_W1_GT_V1, REDA_SQL_W1_LT_V1, REDA_SQL_W1_GE_V1,
     REDA_SQL_W1_LE_V1, REDA_SQL_W1_IN_V1_V2},
    /* Y "<>" */
    {REDA_SQL_ALWAYS, REDA_SQL_ALWAYS, REDA_SQL_ALWAYS, REDA_SQL_ALWAYS, REDA_SQL_ALWAYS, REDA_SQL_ALWAYS,
     REDA_SQL_ALWAYS},
    /* Y ">" */
    {REDA_SQL_ALWAYS, REDA_SQL_ALWAYS, REDA_SQL_ALWAYS, REDA_SQL_W1_LT_V1, REDA_SQL_ALWAYS, REDA_SQL_W1_LT_V1,
     REDA_SQL_W1_LT_V2},
    /* Y "<" */
    {REDA_SQL_ALWAYS, REDA_SQL_ALWAYS, REDA_SQL_ALWAYS, REDA_SQL_ALWAYS, REDA_SQL_V1_LT_W1, REDA_SQL_ALWAYS,
     REDA_SQL_V1_LT_W1},
    /* Y ">=" */
    {REDA_SQL_ALWAYS, REDA_SQL_ALWAYS, REDA_SQL_ALWAYS, REDA_SQL_ALWAYS, REDA_SQL_ALWAYS, REDA_SQL_W1_LE_V1,
     REDA_SQL_W1_LE_V2},
    /* Y "<=" */
    {REDA_SQL_ALWAYS, REDA_SQL_ALWAYS, REDA_SQL_ALWAYS, REDA_SQL_ALWAYS, REDA_SQL_ALWAYS, REDA_SQL_ALWAYS,
     REDA_SQL_V1_LE_W1},
    /* Y BETWEEN */
    {REDA_SQL_ALWAYS, REDA_SQL_ALWAYS, REDA_SQL_ALWAYS, REDA_SQL_ALWAYS, REDA_SQL_ALWAYS, REDA_SQL_ALWAYS,
     REDA_SQL_RANGES_OVERLAP},
};

template <typename T>
static int REDAString_evaluateCondition(REDAStringSQLCondition condition, T v1, T v2, T w1, T w2)
{
    switch (condition) {
    case REDA_SQL_ALWAYS: return 1;
    case REDA_SQL_W1_EQ_V1: return w1 == v1;
    case REDA_SQL_W1_NE_V1: return w1 != v1;
    case REDA_SQL_W1_GT_V1: return w1 > v1;
    case REDA_SQL_W1_LT_V1: return w1 < v1;
    case REDA_SQL_W1_GE_V1: return w1 >= v1;
    case REDA_SQL_W1_LE_V1: return w1 <= v1;
    case REDA_SQL_W1_IN_V1_V2: return v1 <= w1 && w1 <= v2;
    case REDA_SQL_V1_LT_W1: return v1 < w1;
    case REDA_SQL_W1_LT_V2: return w1 < v2;
    case REDA_SQL_W1_LE_V2: return w1 <= v2;
    case REDA_SQL_V1_LE_W1: return v1 <= w1;
    case REDA_SQL_RANGES_OVERLAP: return !(w2 < v1 || v2 < w1);
    }
    return 1;
}

int REDAString_comparisonsIntersect(const REDAStringSQLTerm *left, const REDAStringSQLTerm *right)
{
    const REDAStringSQLTerm *x = (left->op >= right->op) ? left : right;
    const REDAStringSQLTerm *y = (x == left) ? right : left;
    if (x->op < REDA_STRING_SQL_EQUAL || x->op > REDA_STRING_SQL_BETWEEN || y->op < REDA_STRING_SQL_EQUAL) {
        return 1;
    }
    const char *values[4] = {x->value, x->secondValue, y->value, y->secondValue};
    int32_t floating = 0;
    for (const char *value : values) {
        if (value != nullptr && !REDAString_isNumber(value, &floating)) {
            return 1;
        }
    }
    REDAStringSQLCondition condition = REDA_STRING_SQL_COMPATIBILITY[y->op][x->op];
    if (floating) {
        double numbers[4] = {0, 0, 0, 0};
        for (int i = 0; i < 4; ++i) {
            numbers[i] = (values[i] != nullptr) ? strtod(values[i], nullptr) : 0.0;
        }
        return REDAString_evaluateCondition<double>(condition, numbers[0], numbers[1], numbers[2], numbers[3]);
    }
    long long numbers[4] = {0, 0, 0, 0};
    for (int i = 0; i < 4; ++i) {
        numbers[i] = (values[i] != nullptr) ? strtoll(values[i], nullptr, 0) : 0;
    }
    return REDAString_evaluateCondition<long long>(condition, numbers[0], numbers[1], numbers[2], numbers[3]);
}

static int REDAString_termsIntersect(const REDAStringSQLTerm *a, const REDAStringSQLTerm *b)
{
    if (REDAString_compareIgnoreCase(a->name, b->name) != 0) {
        return 1;
    }
    if (a->op == REDA_STRING_SQL_MATCH && b->op == REDA_STRING_SQL_MATCH) {
        REDAStringPatternFlags flags = {REDA_STRING_FNMATCH_NOESCAPE | REDA_STRING_FNMATCH_PATHNAME};
        return REDAString_hasMatchingElementInternal(a->value, b->value, ',', REDAString_patternsIntersect, &flags)
                   ? 1
                   : 0;
    }
    if (a->op == REDA_STRING_SQL_MATCH || b->op == REDA_STRING_SQL_MATCH) {
        /* A pattern against a comparison: assume a common sample may exist. */
        return 1;
    }
    return REDAString_comparisonsIntersect(a, b);
}

static int REDAString_branchesIntersect(const REDAStringSQLTerm *branchA, const REDAStringSQLTerm *branchB)
{
    for (const REDAStringSQLTerm *a = branchA; a != nullptr; a = a->nextTerm) {
        for (const REDAStringSQLTerm *b = branchB; b != nullptr; b = b->nextTerm) {
            if (!REDAString_termsIntersect(a, b)) {
                return 0;
            }
        }
    }
    return 1;
}

int REDAString_sqlExpressionsIntersect(const char *expressionA, const char *expressionB, char separator,
                                       const REDAStringParameterList *parametersB)
{
    REDAStringSQLTerm *a = nullptr;
    REDAStringSQLTerm *b = nullptr;
    if (!REDAString_parseSQLExpression(&a, expressionA, separator, nullptr)) {
        return 1;
    }
    if (!REDAString_parseSQLExpression(&b, expressionB, separator, parametersB)) {
        REDAString_freeSQLExpression(a);
        return 1;
    }
    int result = 0;
    for (const REDAStringSQLTerm *branchA = a; branchA != nullptr && !result; branchA = branchA->nextBranch) {
        for (const REDAStringSQLTerm *branchB = b; branchB != nullptr; branchB = branchB->nextBranch) {
            if (REDAString_branchesIntersect(branchA, branchB)) {
                result = 1;
                break;
            }
        }
    }
    REDAString_freeSQLExpression(a);
    REDAString_freeSQLExpression(b);
    return result;
}
