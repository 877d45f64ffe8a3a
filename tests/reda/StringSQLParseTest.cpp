#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "LogCapture.h"
#include "reda/String.h"

/* Branches as lists of "name op value[,second]" texts. */
static std::vector<std::vector<std::string>> branchesOf(const REDAStringSQLTerm *expression)
{
    std::vector<std::vector<std::string>> branches;
    for (const REDAStringSQLTerm *branch = expression; branch != nullptr; branch = branch->nextBranch) {
        std::vector<std::string> terms;
        for (const REDAStringSQLTerm *term = branch; term != nullptr; term = term->nextTerm) {
            std::string text = std::string(term->name) + " " + std::to_string(term->op) + " " + term->value;
            if (term->secondValue != nullptr) {
                text += std::string(",") + term->secondValue;
            }
            terms.push_back(text);
        }
        EXPECT_EQ(branch->branchTail, [&] {
            const REDAStringSQLTerm *last = branch;
            while (last->nextTerm != nullptr) last = last->nextTerm;
            return last;
        }());
        branches.push_back(terms);
    }
    return branches;
}

using Branches = std::vector<std::vector<std::string>>;

TEST(StringSQLParse, ShapesOfExpressions)
{
    struct Case {
        const char *text;
        Branches branches;
    };
    const Case CASES[] = {
        {"x BETWEEN 1 AND 5", {{"x 6 1,5"}}},
        {"x = 1", {{"x 0 1"}}},
        {"a = 1 AND b <> 2", {{"a 0 1", "b 1 2"}}},
        {"a > 1 OR b < 2", {{"a 2 1"}, {"b 3 2"}}},
        {"a >= 1 or b <= 2 and c MATCH 'x*'", {{"a 4 1"}, {"b 5 2", "c 7 'x*'"}}},
        {"a = 1 AND ( b = 2 OR c = 3 ) AND d = 4", {{"a 0 1", "b 0 2", "d 0 4"}, {"a 0 1", "c 0 3", "d 0 4"}}},
        {"a = 1 AND (b = 2 OR c = 3) AND d = 4", {{"a 0 1", "b 0 2", "d 0 4"}, {"a 0 1", "c 0 3", "d 0 4"}}},
        {"( a = 1 OR b = 2 ) AND c = 3", {{"a 0 1", "c 0 3"}, {"b 0 2", "c 0 3"}}},
        {"( a = 1 OR b = 2 ) AND ( c = 3 OR d = 4 )",
         {{"a 0 1", "c 0 3"}, {"b 0 2", "c 0 3"}, {"a 0 1", "d 0 4"}, {"b 0 2", "d 0 4"}}},
        {"z = 0 OR a = 1 AND ( b = 2 OR c = 3 )", {{"z 0 0"}, {"a 0 1", "b 0 2"}, {"a 0 1", "c 0 3"}}},
        {"x   =   1    AND   y = 2", {{"x 0 1", "y 0 2"}}},
        {"( a = 1 OR b = 2", {{"a 0 1"}, {"b 0 2"}}}, /* a group left open closes with the text */
        {"x BETWEEN 1 AND 5)", {}},                   /* unmatched: see failure test */
        /* terms joined by AND inside a group stay together in their alternative */
        {"( a = 1 AND b = 2 OR c = 3 ) AND d = 4", {{"a 0 1", "b 0 2", "d 0 4"}, {"c 0 3", "d 0 4"}}},
        {"x = 0 AND ( a = 1 AND b = 2 OR c = 3 AND e = 5 )",
         {{"x 0 0", "a 0 1", "b 0 2"}, {"x 0 0", "c 0 3", "e 0 5"}}},
        {"z = 0 OR ( a = 1 AND b = 2 )", {{"z 0 0"}, {"a 0 1", "b 0 2"}}},
        {"( x BETWEEN 1 AND 5 OR y = 2 )", {{"x 6 1,5"}, {"y 0 2"}}},
        {"a = 1 AND ( b = 2 OR c BETWEEN 3 AND 4)", {{"a 0 1", "b 0 2"}, {"a 0 1", "c 6 3,4"}}},
    };
    for (const Case &c : CASES) {
        if (c.branches.empty()) {
            continue;
        }
        REDAStringSQLTerm *expression = nullptr;
        ASSERT_TRUE(REDAString_parseSQLExpression(&expression, c.text, ' ', nullptr)) << c.text;
        EXPECT_EQ(c.branches, branchesOf(expression)) << c.text;
        REDAString_freeSQLExpression(expression);
    }
}

TEST(StringSQLParse, CopiesShareTheOriginalTexts)
{
    REDAStringSQLTerm *expression = nullptr;
    ASSERT_TRUE(REDAString_parseSQLExpression(&expression, "( a = 1 OR b = 2 ) AND c = 3", ' ', nullptr));
    const REDAStringSQLTerm *c1 = expression->nextTerm;
    const REDAStringSQLTerm *c2 = expression->nextBranch->nextTerm;
    EXPECT_EQ(c1->name, c2->name);
    EXPECT_NE(c1->sharesText, c2->sharesText);
    EXPECT_EQ(c2, expression->nextBranch->branchPrefixEnd);
    REDAString_freeSQLExpression(expression);
}

TEST(StringSQLParse, Failures)
{
    struct Case {
        const char *text;
        const char *message;
    };
    static const Case CASES[] = {
        {"x BETWEEN 1 5", "syntax error missing AND from BETWEEN range"},
        {"x == 1", "syntax error no match for opcode"},
        {"x = 1 NOT y = 2", "NOT connector unsupported"},
        {"x = 1 XOR y = 2", "no match for connector verb"},
        {"( a = 1 OR ( b = 2 ) )", "parenthesis complexity exceeded for match"},
        {"x", "syntax error partial term"},
        {"x =", "syntax error missing operand"},
        {"x = 1 )", "unmatched parenthesis"},
        {"x = 1)", "unmatched parenthesis"},
        {"( x = 1) )", "unmatched parenthesis"}, /* a group closed twice */
        {"( x = 1 OR y = 2) ) AND z = 3", "unmatched parenthesis"},
        {"( a = 1 ) ) OR b = 2", "no match for connector verb"},
        {"x = %0", "publisher filter does not support parameters"},
        {"x BETWEEN 1 AND %0", "publisher filter does not support parameters"},
    };
    for (const Case &c : CASES) {
        LogCapture log;
        REDAStringSQLTerm *expression = reinterpret_cast<REDAStringSQLTerm *>(0x1);
        EXPECT_FALSE(REDAString_parseSQLExpression(&expression, c.text, ' ', nullptr)) << c.text;
        EXPECT_EQ(nullptr, expression) << c.text;
        EXPECT_TRUE(log.contains(c.message)) << c.text << ": " << log.output();
    }
}

TEST(StringSQLParse, ExpansionIsBounded)
{
    /* Eleven groups of two alternatives would expand into 2048 branches. */
    std::string text = "( a = 0 OR b = 0 )";
    for (int i = 1; i < 11; ++i) {
        text += " AND ( a = " + std::to_string(i) + " OR b = " + std::to_string(i) + " )";
    }
    LogCapture log;
    REDAStringSQLTerm *expression = nullptr;
    EXPECT_FALSE(REDAString_parseSQLExpression(&expression, text.c_str(), ' ', nullptr));
    EXPECT_TRUE(log.contains("parenthesis complexity exceeded for match"));
    /* Ten groups stay within the bound. */
    text = text.substr(0, text.rfind(" AND ("));
    ASSERT_TRUE(REDAString_parseSQLExpression(&expression, text.c_str(), ' ', nullptr));
    EXPECT_EQ(1024u, branchesOf(expression).size());
    REDAString_freeSQLExpression(expression);
    /* An expression that cannot be expanded is assumed to intersect anything. */
    EXPECT_EQ(1, REDAString_sqlExpressionsIntersect("a = 100", (text + " AND ( a = 11 OR b = 11 )").c_str(), ' ',
                                                    nullptr));
}

TEST(StringSQLParse, ParametersReplaceReferences)
{
    static const char PARAMETERS[] = "10\0'abc'\0";
    REDAStringParameterList parameters = {PARAMETERS, 2};
    REDAStringSQLTerm *expression = nullptr;
    ASSERT_TRUE(REDAString_parseSQLExpression(&expression, "x BETWEEN %0 AND 20 AND y MATCH %1", ' ', &parameters));
    EXPECT_EQ((Branches{{"x 6 10,20", "y 7 'abc'"}}), branchesOf(expression));
    REDAString_freeSQLExpression(expression);

    LogCapture log;
    REDAStringParameterList one = {PARAMETERS, 1};
    EXPECT_FALSE(REDAString_parseSQLExpression(&expression, "x = %1", ' ', &one));
    EXPECT_TRUE(log.contains("parameter index exceeds number of parameters"));
}

TEST(StringSQLParse, ParametersInEveryValuePosition)
{
    static const char PARAMETERS[] = "10\0'abc'\0";
    REDAStringParameterList parameters = {PARAMETERS, 2};
    struct Case {
        const char *text;
        Branches branches;
    };
    const Case CASES[] = {
        {"x BETWEEN %1 AND %0", {{"x 6 'abc',10"}}},
        {"( a = %0 OR b = %1)", {{"a 0 10"}, {"b 0 'abc'"}}},
        {"( c = 0 OR d BETWEEN 1 AND %1)", {{"c 0 0"}, {"d 6 1,'abc'"}}},
    };
    for (const Case &c : CASES) {
        REDAStringSQLTerm *expression = nullptr;
        ASSERT_TRUE(REDAString_parseSQLExpression(&expression, c.text, ' ', &parameters)) << c.text;
        EXPECT_EQ(c.branches, branchesOf(expression)) << c.text;
        REDAString_freeSQLExpression(expression);
    }
    /* A reference is '%' and a decimal index, nothing else. */
    const char *const BAD[] = {"x = %", "x = %1a", "x = %-1", "x BETWEEN %0 AND %2", "x = %99999999999"};
    for (const char *text : BAD) {
        LogCapture log;
        REDAStringSQLTerm *expression = reinterpret_cast<REDAStringSQLTerm *>(0x1);
        EXPECT_FALSE(REDAString_parseSQLExpression(&expression, text, ' ', &parameters)) << text;
        EXPECT_EQ(nullptr, expression) << text;
        EXPECT_TRUE(log.contains("parameter index exceeds number of parameters")) << text << ": " << log.output();
    }
}
