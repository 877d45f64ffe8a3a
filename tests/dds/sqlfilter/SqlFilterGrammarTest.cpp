#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "dds/sqlfilter/RecordingGenerator.h"
#include "dds/sqlfilter/SqlFilterGrammarI.h"

namespace {

int parse(RecordingGenerator &generator, const std::string &text)
{
    return DDS_SqlFilterGrammar_parse(generator.context(), text.data(), text.size());
}

struct Accepted {
    const char *expression;
    const char *tree;
};

class SqlFilterGrammarAccepts : public testing::TestWithParam<Accepted> {};

TEST_P(SqlFilterGrammarAccepts, BuildsTheTree)
{
    RecordingGenerator generator;
    generator.parameterCount = 2;
    ASSERT_EQ(0, parse(generator, GetParam().expression)) << GetParam().expression;
    EXPECT_EQ(GetParam().tree, generator.tree());
    EXPECT_EQ(0, generator.liveFields) << "a looked-up field was not released";
}

const Accepted ACCEPTED[] = {
    {"a = 1 AND b = 2 OR c = 3", "(((a = i1) AND (b = i2)) OR (c = i3))"},
    {"a = 1 OR b = 2 AND c = 3", "((a = i1) OR ((b = i2) AND (c = i3)))"},
    {"a = 1 OR b = 2 OR c = 3", "(((a = i1) OR (b = i2)) OR (c = i3))"},
    {"x BETWEEN 1 AND 5 AND y = 2", "((x in i1..i5) AND (y = i2))"},
    {"NOT x BETWEEN 1 AND 5", "!(x in i1..i5)"},
    {"x NOT BETWEEN 1 AND 5", "!(x in i1..i5)"},
    {"NOT (NOT a = 1)", "!!(a = i1)"},
    {"NOT (a = 1 AND b = 2)", "!((a = i1) AND (b = i2))"},
    {"(a = 1)", "(a = i1)"},
    {"5 = x", "(i5 = x)"},
    {"x = 5", "(x = i5)"},
    {"1 = 1", "(i1 = i1)"},
    {"a < b", "(a < b)"},
    {"a >= %1", "(a >= %1)"},
    {"a <= TRUE", "(a <= TRUE)"},
    {"a <> FALSE", "(a <> FALSE)"},
    {"a > 'text'", "(a > 'text')"},
    {"a = NULL", "(a? = NULL)"},
    {"NULL <> a", "(a? <> NULL)"},
    {"ANDROID = 1", "(ANDROID = i1)"},
    {"NOTE = 1 OR ORDER = 2", "((NOTE = i1) OR (ORDER = i2))"},
    {"a.b[3].c_d = 1", "(a.b[3].c_d = i1)"},
    {"items[0x1F].value = 1", "(items[0x1F].value = i1)"},
    {"m[ 1 ][0] = 1", "(m[ 1 ][0] = i1)"},
    {"m[ 0x1][0] = 1", "(m[ 0x1][0] = i1)"},
    {"m[  0X1F ][ 0x0] = 1", "(m[  0X1F ][ 0x0] = i1)"},
    {"@priority > 7", "(@priority > i7)"},
    {"x = -5L", "(x = ll-5)"},
    {"x = +5L", "(x = ll5)"},
    {"x = &hex(01 02)", "(x = hex(01 02))"},
    {"x = &HEX( 0a)", "(x = hex( 0a))"},
    {"s LIKE 'Temp*'", "(s ~= 'Temp*')"},
    {"s MATCH 'A*,B*'", "(s ~= 'A*,B*')"},
    {"n LIKE %0", "(n ~= %0)"},
    {"a = 1 and b = 2 Or NoT c = 3", "(((a = i1) AND (b = i2)) OR !(c = i3))"},
    {"s like 'x' AND t Between 1 and 2", "((s ~= 'x') AND (t in i1..i2))"},
    {"x = 'caf\xc3\xa9'", "(x = 'caf\xc3\xa9')"},
    {"x = 'a\nb'", "(x = 'a\nb')"},
    {"a =\t1\n", "(a = i1)"},
    // A newline inside a field name is skipped but stays part of the name.
    {"a\n= 1", "(a\n = i1)"},
};
INSTANTIATE_TEST_SUITE_P(Expressions, SqlFilterGrammarAccepts, testing::ValuesIn(ACCEPTED));

struct Rejected {
    const char *expression;
    const char *message; /* exact log text, or null when any syntax error will do */
};

class SqlFilterGrammarRejects : public testing::TestWithParam<Rejected> {};

TEST_P(SqlFilterGrammarRejects, WithASyntaxError)
{
    RecordingGenerator generator;
    SqlFilterLogCapture log;
    EXPECT_EQ(DDS_SQLFILTER_PARSE_FAILED, parse(generator, GetParam().expression)) << GetParam().expression;
    EXPECT_TRUE(log.contains("DDS_SqlFilterparse")) << log.output();
    if (GetParam().message != nullptr) {
        EXPECT_TRUE(log.contains(std::string(GetParam().message) + "\n")) << log.output();
    } else {
        EXPECT_TRUE(log.contains("syntax error")) << log.output();
    }
    EXPECT_EQ(0, generator.liveFields);
}

const Rejected REJECTED[] = {
    {"NOT a = NULL", "syntax error, unexpected \"NULL\""},
    {"NOT NOT a = 1", "syntax error, unexpected \"NOT\""},
    {"x = 1 ; y = 2", "syntax error, unexpected $undefined, expecting $end or \"OR\" or \"AND\""},
    {"", "syntax error, unexpected $end"},
    {"a = 1)", "syntax error, unexpected \")\", expecting $end or \"OR\" or \"AND\""},
    {"(a = 1", "syntax error, unexpected $end, expecting \")\" or \"OR\" or \"AND\""},
    {"x = 5.", "syntax error, unexpected $undefined, expecting $end or \"OR\" or \"AND\""},
    {"x = +", nullptr},
    {"x = E5", nullptr},
    {"x = +L", nullptr},
    {"x = -f", nullptr},
    {"x = & hex(01)", "syntax error, unexpected $undefined, expecting \"hex\""},
    {"NULLX = 1", nullptr},
    {"x = 'abc", nullptr},
    {"x = \xc3\xa9", nullptr},
    {"\xff = 1", nullptr},
    {"a = 1 b = 2", nullptr},
    {"a = NULL AND NULL = NULL", nullptr},
    {"s LIKE NULL", nullptr},
    {"x[a] = 1", nullptr},
    {"x = :", nullptr},
    {"x = &hex()", nullptr},
};
INSTANTIATE_TEST_SUITE_P(Expressions, SqlFilterGrammarRejects, testing::ValuesIn(REJECTED));

TEST(SqlFilterGrammar, FailedGeneratorOperationsEndTheParseWithoutLeaks)
{
    const char *const expressions[] = {
        "missing = 1",    // lookup fails
        "a = missing",    // second lookup fails after the first succeeded
        "x = %2",         // parameter not given (two parameters)
        "n LIKE 'Temp*'", // a string pattern on a field that is not a string
        "missing BETWEEN 1 AND 2",
        "missing = NULL",
        "a = 1 AND missing = 2",
    };
    for (const char *expression : expressions) {
        RecordingGenerator generator;
        generator.parameterCount = 2;
        EXPECT_EQ(DDS_SQLFILTER_PARSE_FAILED, parse(generator, expression)) << expression;
        EXPECT_EQ(0, generator.liveFields) << expression;
    }
}

TEST(SqlFilterGrammar, ParenthesesNestDeeperThanTheInitialStacks)
{
    std::string expression = std::string(1000, '(') + "a = 1" + std::string(1000, ')');
    RecordingGenerator generator;
    ASSERT_EQ(0, parse(generator, expression));
    EXPECT_EQ("(a = i1)", generator.tree());
}

TEST(SqlFilterGrammar, NestingBeyondTheStackLimitFails)
{
    std::string expression = std::string(20000, '(') + "a = 1" + std::string(20000, ')');
    RecordingGenerator generator;
    SqlFilterLogCapture log;
    EXPECT_EQ(DDS_SQLFILTER_PARSE_FAILED, parse(generator, expression));
    EXPECT_TRUE(log.contains("parser stack overflow\n")) << log.output();
}

TEST(SqlFilterGrammar, TheExpressionNeedNotBeTerminated)
{
    const char text[] = "a = 1 OR b = 2";
    RecordingGenerator generator;
    ASSERT_EQ(0, DDS_SqlFilterGrammar_parse(generator.context(), text, 5));
    EXPECT_EQ("(a = i1)", generator.tree());
}

TEST(SqlFilterGrammar, NullArgumentsFail)
{
    RecordingGenerator generator;
    EXPECT_EQ(DDS_SQLFILTER_PARSE_FAILED, DDS_SqlFilterGrammar_parse(nullptr, "a = 1", 5));
    EXPECT_EQ(DDS_SQLFILTER_PARSE_FAILED, DDS_SqlFilterGrammar_parse(generator.context(), nullptr, 0));
}

} // namespace
