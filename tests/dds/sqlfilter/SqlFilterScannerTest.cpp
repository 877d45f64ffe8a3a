#include <gtest/gtest.h>

#include <string>

#include "dds/sqlfilter/RecordingGenerator.h"
#include "dds/sqlfilter/SqlFilterGrammarI.h"
#include "dds/sqlfilter/SqlFilterScannerI.h"

namespace {

struct Literal {
    const char *text;
    const char *operand; /* how the generator was asked for it */
};

class SqlFilterScannerLiterals : public testing::TestWithParam<Literal> {};

TEST_P(SqlFilterScannerLiterals, BecomeTheirOperand)
{
    std::string expression = std::string("x = ") + GetParam().text;
    RecordingGenerator generator;
    generator.parameterCount = 8;
    ASSERT_EQ(0, DDS_SqlFilterGrammar_parse(generator.context(), expression.data(), expression.size())) << expression;
    EXPECT_EQ(std::string("(x = ") + GetParam().operand + ")", generator.tree()) << expression;
}

const Literal LITERALS[] = {
    {"5", "i5"},
    {"-5", "i-5"},
    {"+5", "i5"},
    {"2147483647", "i2147483647"},
    {"2147483648", "ll2147483648"},
    {"4294967295", "ll4294967295"},
    {"-2147483648", "i-2147483648"},
    /* Past 32 bits a number keeps its value: a long integer, then a double */
    {"4294967296", "ll4294967296"},
    {"-4294967296", "ll-4294967296"},
    {"-4294967295", "ll-4294967295"},
    {"-2147483649", "ll-2147483649"},
    {"5000000000", "ll5000000000"},
    {"9223372036854775807", "ll9223372036854775807"},
    {"-9223372036854775808", "ll-9223372036854775808"},
    {"18446744073709551615", "ll-1"}, // all 64 bits, as an unsigned long long holds them
    {"18446744073709551616", "d1.84467e+19"},
    {"-9223372036854775809", "d-9.22337e+18"},
    {"99999999999999999999999", "d1e+23"},
    {"0x1E", "i30"},
    {"0X1f", "i31"},
    {"0xFFFFFFFF", "i-1"},
    {"0x1FFFFFFFF", "ll8589934591"},
    {"-0x80000001", "ll-2147483649"},
    {"0x10000000000000000", "d1.84467e+19"},
    {"5L", "ll5"},
    {"5l", "ll5"},
    {"-5L", "ll-5"},
    {"9223372036854775808L", "ll-9223372036854775808"},
    {"18446744073709551617L", "ll1"}, // wraps modulo 2^64
    {"0x10L", "ll16"},
    {"-0xFFL", "ll-255"},
    {"5.0", "d5"},
    {".5", "d0.5"},
    {"5e3", "d5000"},
    {"5E-1", "d0.5"},
    {"5F", "d5"},
    {"2.5f", "d2.5"},
    {"1.5L", "d1.5"},
    {"-.25", "d-0.25"},
    {"0x1E+5", "d30"},
    {"0x1.8", "d1.5"},
    {"0x1.8p+0x1", "d1.5"}, // converted as far as the conversion reads
    {"TRUE", "TRUE"},
    {"false", "FALSE"},
    {"%7", "%7"},
    {"''", "''"},
    {"'%_*'", "'%_*'"},
};
INSTANTIATE_TEST_SUITE_P(Literals, SqlFilterScannerLiterals, testing::ValuesIn(LITERALS));

TEST(SqlFilterScanner, ParameterNumbersTakeAtMostTwoDigits)
{
    // %123 is parameter 12 followed by the integer 3, which the grammar rejects.
    RecordingGenerator generator;
    generator.parameterCount = 100;
    const std::string accepted = "x = %99";
    ASSERT_EQ(0, DDS_SqlFilterGrammar_parse(generator.context(), accepted.data(), accepted.size()));
    EXPECT_EQ("(x = %99)", generator.tree());
    SqlFilterLogCapture log;
    const std::string rejected = "x = %123";
    EXPECT_EQ(DDS_SQLFILTER_PARSE_FAILED,
              DDS_SqlFilterGrammar_parse(generator.context(), rejected.data(), rejected.size()));
    EXPECT_TRUE(log.contains("unexpected \"integer value\"")) << log.output();
}

TEST(SqlFilterScanner, SkippedCharactersNeverReachTheStandardOutput)
{
    // Newlines in strings and field names, and stray characters around hex digits.
    const char *const expressions[] = {"x = 'a\nb'", "a\n= 1", "x = &hex(01 zz)", "x = &hex(01)zz)", "x = &\n"};
    for (const char *expression : expressions) {
        RecordingGenerator generator;
        SqlFilterLogCapture log;
        testing::internal::CaptureStdout();
        DDS_SqlFilterGrammar_parse(generator.context(), expression, strlen(expression));
        EXPECT_EQ("", testing::internal::GetCapturedStdout()) << expression;
    }
}

TEST(SqlFilterScanner, EmbeddedNulBytesAreUndefinedTokens)
{
    const char text[] = "x = 1\0 OR y = 2";
    RecordingGenerator generator;
    SqlFilterLogCapture log;
    EXPECT_EQ(DDS_SQLFILTER_PARSE_FAILED, DDS_SqlFilterGrammar_parse(generator.context(), text, sizeof(text) - 1));
    EXPECT_TRUE(log.contains("unexpected $undefined")) << log.output();
}

TEST(SqlFilterScanner, OutOfMemoryFailsTheParseInsteadOfTheProcess)
{
    const std::string expression = "a = 1 AND s LIKE 'x*'";
    int32_t budget = 0;
    for (; budget < 16; ++budget) {
        RecordingGenerator generator;
        SqlFilterLogCapture log;
        int result =
            DDS_SqlFilterGrammar_parseWithBudget(generator.context(), expression.data(), expression.size(), budget);
        if (result == 0) {
            break;
        }
        EXPECT_EQ(DDS_SQLFILTER_PARSE_EXHAUSTED, result) << "budget " << budget;
        EXPECT_TRUE(log.contains("out of dynamic memory in DDS_SqlFilter")) << log.output();
    }
    EXPECT_GT(budget, 1) << "the scanner and its buffer both allocate";
    EXPECT_LT(budget, 16) << "the parse never succeeded";
}

} // namespace
