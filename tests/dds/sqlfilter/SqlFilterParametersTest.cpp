#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dds/sqlfilter/RecordingGenerator.h"
#include "dds/sqlfilter/SqlFilterParametersI.h"

namespace {

struct Parameter {
    const char *text;
    const char *stored; /* null: rejected with -13 */
};

class SqlFilterParameterValues : public testing::TestWithParam<Parameter> {};

TEST_P(SqlFilterParameterValues, ScanAsOneLiteral)
{
    RecordingGenerator generator;
    int result = DDS_SqlFilterParameters_scanOne(generator.context(), 0, GetParam().text);
    if (GetParam().stored == nullptr) {
        EXPECT_EQ(DDS_SQLFILTER_PARAMETER_INVALID, result) << GetParam().text;
        EXPECT_TRUE(generator.parameters.empty()) << GetParam().text;
    } else {
        ASSERT_EQ(0, result) << GetParam().text;
        ASSERT_EQ(1u, generator.parameters.size());
        EXPECT_EQ(GetParam().stored, generator.parameters[0]);
    }
}

const Parameter PARAMETERS[] = {
    {"5", "long 5"},
    {" -7 ", "long -7"},
    {"4294967295", "longlong 4294967295"},
    {"0xFFFFFFFF", "long -1"},
    {"4294967296", "longlong 4294967296"},
    {"-5000000000", "longlong -5000000000"},
    {"5L", "longlong 5"},
    {"2.5", "double 2.5"},
    {"1e3", "double 1000"},
    {"TRUE", "boolean 1"},
    {"false", "boolean 0"},
    {"NULL", "null"},
    {"'abc'", "string abc"},
    {"''", "string "},
    {"'a:b'", "string a:b"},
    {"'caf\xc3\xa9'", "string caf\xc3\xa9"},
    {"abc", nullptr},
    {"1:2", nullptr},
    {":", nullptr},
    {"5 6", nullptr},
    {"'abc", nullptr},
    {"'a''b'", nullptr},
    {" ", nullptr},
    {"&hex(01)", nullptr},
    {"%0", nullptr},
    {"(5)", nullptr},
    {"E5", nullptr},
    {"+", nullptr},
    {"\xc3\xa9", nullptr},
};
INSTANTIATE_TEST_SUITE_P(Values, SqlFilterParameterValues, testing::ValuesIn(PARAMETERS));

TEST(SqlFilterParameters, EachParameterKeepsItsIndex)
{
    RecordingGenerator generator;
    const char *const values[] = {"5", "'abc'", "TRUE"};
    int32_t failed = -1;
    ASSERT_EQ(0, DDS_SqlFilterParameters_scan(generator.context(), 3, values, &failed));
    EXPECT_EQ((std::vector<std::string>{"long 5", "string abc", "boolean 1"}), generator.parameters);
    EXPECT_EQ(-1, failed);
}

TEST(SqlFilterParameters, AnEmptyParameterLeavesItsIndexUndefined)
{
    RecordingGenerator generator;
    const char *const values[] = {"1", "", "3"};
    ASSERT_EQ(0, DDS_SqlFilterParameters_scan(generator.context(), 3, values, nullptr));
    EXPECT_EQ((std::vector<std::string>{"long 1", "", "long 3"}), generator.parameters);
    EXPECT_EQ(0, DDS_SqlFilterParameters_scan(generator.context(), 0, nullptr, nullptr));
}

TEST(SqlFilterParameters, AnInvalidParameterIsNamed)
{
    const char *const cases[][3] = {{"5", "abc", "TRUE"}, {"1:2", "3", "4"}};
    const int32_t failing[] = {1, 0};
    for (int i = 0; i < 2; ++i) {
        RecordingGenerator generator;
        SqlFilterLogCapture log;
        int32_t failed = -1;
        EXPECT_EQ(DDS_SQLFILTER_PARAMETER_INVALID,
                  DDS_SqlFilterParameters_scan(generator.context(), 3, cases[i], &failed));
        EXPECT_EQ(failing[i], failed);
        EXPECT_TRUE(
            log.contains(std::string("SQL compiler failed to parse parameter string '") + cases[i][failing[i]] + "'\n"))
            << log.output();
    }
}

TEST(SqlFilterParameters, ANullParameterFails)
{
    RecordingGenerator generator;
    const char *const values[] = {"1", nullptr};
    int32_t failed = -1;
    EXPECT_EQ(DDS_SQLFILTER_PARAMETER_INVALID, DDS_SqlFilterParameters_scan(generator.context(), 2, values, &failed));
    EXPECT_EQ(1, failed);
}

TEST(SqlFilterParameters, OutOfMemoryIsReportedAsExhausted)
{
    RecordingGenerator generator;
    SqlFilterLogCapture log;
    EXPECT_EQ(DDS_SQLFILTER_PARSE_EXHAUSTED, DDS_SqlFilterParameters_scanOneWithBudget(generator.context(), 0, "5", 0));
    EXPECT_EQ(DDS_SQLFILTER_PARSE_EXHAUSTED, DDS_SqlFilterParameters_scanOneWithBudget(generator.context(), 0, "5", 1));
    EXPECT_TRUE(generator.parameters.empty());
}

} // namespace
