#include <gtest/gtest.h>

#include "reda/String.h"

TEST(StringSQLIntersect, Expressions)
{
    struct Case {
        const char *a;
        const char *b;
        int result;
    };
    static const Case CASES[] = {
        {"x > 5", "x < 3", 0},
        {"x > 5", "x < 7", 1},
        {"x = 1 OR y = 2", "x = 3", 1},
        {"x = 1", "x = 3", 0},
        {"x MATCH 'a*'", "x MATCH 'b*'", 0},
        {"x MATCH 'a*'", "x MATCH 'b*,ab'", 1},
        {"x = 'a'", "x = 'b'", 1},
        {"x = 1", "y = 2", 1},
        {"X = 1", "x = 2", 0},
        {"x BETWEEN 1 AND 5", "x BETWEEN 6 AND 9", 0},
        {"x BETWEEN 1 AND 5", "x BETWEEN 5 AND 9", 1},
        {"x = 3", "x BETWEEN 1 AND 5", 1},
        {"x = 7", "x BETWEEN 1 AND 5", 0},
        {"x > 1.5", "x < 1.2", 0},
        {"x >= 010", "x < 9", 1}, /* 010 is octal 8 */
        {"x > 5 AND y = 1", "x < 3 OR y = 1", 1},
        {"x > 5 AND y = 1", "x < 3 OR y = 2", 0},
        {"x MATCH 'a*'", "x = 5", 1},
        {"broken", "x = 1", 1},
        {"x = 1", "broken", 1},
    };
    for (const Case &c : CASES) {
        EXPECT_EQ(c.result, REDAString_sqlExpressionsIntersect(c.a, c.b, ' ', nullptr)) << c.a << " / " << c.b;
    }
}

TEST(StringSQLIntersect, ParametersOfSecondExpression)
{
    static const char PARAMETERS[] = "3\0";
    REDAStringParameterList parameters = {PARAMETERS, 1};
    EXPECT_EQ(0, REDAString_sqlExpressionsIntersect("x > 5", "x < %0", ' ', &parameters));
    /* The first expression takes no parameters: it cannot be parsed, so the answer is "may intersect". */
    EXPECT_EQ(1, REDAString_sqlExpressionsIntersect("x > %0", "x < 3", ' ', &parameters));
}

TEST(StringSQLIntersect, ComparisonTable)
{
    struct Case {
        int32_t opY;
        const char *w1;
        const char *w2;
        int32_t opX;
        const char *v1;
        const char *v2;
        int result;
    };
    static const Case CASES[] = {
        {0, "5", nullptr, 1, "5", nullptr, 0},  {0, "5", nullptr, 1, "6", nullptr, 1},
        {2, "5", nullptr, 3, "5", nullptr, 0},  {2, "4", nullptr, 3, "5", nullptr, 1},
        {3, "5", nullptr, 4, "5", nullptr, 0},  {3, "5", nullptr, 4, "4", nullptr, 1},
        {4, "5", nullptr, 5, "5", nullptr, 1},  {4, "6", nullptr, 5, "5", nullptr, 0},
        {5, "5", nullptr, 6, "5", "9", 1},      {5, "4", nullptr, 6, "5", "9", 0},
        {2, "9", nullptr, 6, "5", "9", 0},      {4, "9", nullptr, 6, "5", "9", 1},
        {1, "5", nullptr, 6, "5", "5", 1},      {3, "5", nullptr, 6, "5", "9", 0},
    };
    for (const Case &c : CASES) {
        REDAStringSQLTerm y = {};
        REDAStringSQLTerm x = {};
        y.op = c.opY;
        y.value = const_cast<char *>(c.w1);
        y.secondValue = const_cast<char *>(c.w2);
        x.op = c.opX;
        x.value = const_cast<char *>(c.v1);
        x.secondValue = const_cast<char *>(c.v2);
        EXPECT_EQ(c.result, REDAString_comparisonsIntersect(&y, &x)) << c.opY << " " << c.opX;
        EXPECT_EQ(c.result, REDAString_comparisonsIntersect(&x, &y)) << "swapped " << c.opY << " " << c.opX;
    }
}

TEST(StringSQLIntersect, PatternsIntersect)
{
    struct Case {
        const char *p;
        const char *q;
        int32_t flags;
        int result;
    };
    static const Case CASES[] = {
        {"abc", "abc", 0x3, 0},   {"abc", "abd", 0x3, 1},     {"a?c", "abc", 0x3, 0},
        {"a*", "b*", 0x3, 1},     {"a*", "abc", 0x3, 0},      {"*c", "abd", 0x3, 1},
        {"*c", "abc", 0x3, 0},    {"a*/x", "ab/x", 0x3, 0},   {"a*/x", "ab/y", 0x3, 1},
        {"a/b", "a*", 0x3, 1},    {"a/b", "a*", 0x1, 0},      {"[a-c]x", "bx", 0x3, 0},
        {"[a-c]x", "dx", 0x3, 1}, {"[a-c]", "[c-f]", 0x3, 0}, {"[a-c]", "[d-f]", 0x3, 1},
        {"[abc]", "[xyc]", 0x3, 0}, {"[c-a]", "[a-z]", 0x3, 1}, {"[a-c]", "?", 0x3, 0},
        {"ab", "ab*", 0x3, 0},    {"ab", "ab?", 0x3, 0},      {"ab", "abc", 0x3, 1},
        {"abc", "ab", 0x3, 1},    {"ABC", "abc", 0x13, 0},    {"a*z", "a*y", 0x3, 1},
        {"a*z", "ab*z", 0x3, 0},  {"x*yz", "xz", 0x3, 1},
    };
    for (const Case &c : CASES) {
        REDAStringPatternFlags flags = {c.flags};
        EXPECT_EQ(c.result, REDAString_patternsIntersect(c.p, c.q, &flags)) << c.p << " / " << c.q;
    }
}
