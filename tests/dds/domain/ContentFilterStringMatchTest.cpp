#include <gtest/gtest.h>

#include <string>

#include "dds/domain/BuiltinLogCapture.h"
#include "dds/domain/ContentFilter.h"
#include "dds/infrastructure/String.h"

namespace {

struct RewriteCase {
    const char *expression;
    const char *parameter; /* nullptr: no parameter at all */
    const char *expectedExpression;
    const char *expectedParameter;
};

TEST(StringMatchRewrite, MovesThePatternIntoParameterZero)
{
    const RewriteCase cases[] = {
        {"name MATCH 'A*'", nullptr, "name MATCH %0", "'A*'"}, {"name MATCH 'A*'", "'B*'", "name MATCH %0", "'A*,B*'"},
        {"name MATCH %0", "'B*'", "name MATCH %0", "'B*'"},    {"name MATCH   %0", "B*", "name MATCH %0", "'B*'"},
        {"name MATCH \"A?\"", "''", "name MATCH %0", "'A?'"},  {"name MATCH ''", "\"\"", "name MATCH %0", "''"},
        {"name MATCH ", nullptr, "name MATCH %0", "''"},
    };
    for (const RewriteCase &c : cases) {
        DDS_StringSeq parameters = DDS_SEQUENCE_INITIALIZER;
        if (c.parameter != nullptr) {
            ASSERT_TRUE(DDS_StringSeq_ensure_length(&parameters, 1, 1));
            *DDS_StringSeq_get_reference(&parameters, 0) = DDS_String_dup(c.parameter);
        }
        char *rewritten = nullptr;
        ASSERT_EQ(DDS_StringMatchFilter_adjust_parametersI(c.expression, &parameters, &rewritten), DDS_RETCODE_OK)
            << c.expression;
        EXPECT_STREQ(rewritten, c.expectedExpression);
        ASSERT_EQ(DDS_StringSeq_get_length(&parameters), 1);
        EXPECT_STREQ(*DDS_StringSeq_get_reference(&parameters, 0), c.expectedParameter) << c.expression;
        DDS_String_free(rewritten);
        DDS_StringSeq_finalize(&parameters);
    }
}

struct RefusalCase {
    const char *expression;
    int parameterCount;
    const char *message;
};

TEST(StringMatchRewrite, RefusesWhatItCannotRewrite)
{
    const RefusalCase cases[] = {
        {"name MATCH %1", 0, "ERROR: Bad parameter: parameter index out of range"},
        {"name match 'A*'", 0, "ERROR: Bad parameter: filter_expression"},
        {"name MATCH 'A*'", 2, "ERROR: Bad parameter: too many filter_parameters"},
        {nullptr, 0, "ERROR: Bad parameter: filter_expression"},
    };
    for (const RefusalCase &c : cases) {
        DdsLogCapture log;
        DDS_StringSeq parameters = DDS_SEQUENCE_INITIALIZER;
        ASSERT_TRUE(DDS_StringSeq_ensure_length(&parameters, c.parameterCount, c.parameterCount));
        for (int i = 0; i < c.parameterCount; ++i) {
            *DDS_StringSeq_get_reference(&parameters, i) = DDS_String_dup("'x'");
        }
        char *rewritten = nullptr;
        EXPECT_EQ(DDS_StringMatchFilter_adjust_parametersI(c.expression, &parameters, &rewritten), DDS_RETCODE_ERROR);
        EXPECT_EQ(rewritten, nullptr);
        EXPECT_TRUE(log.contains(c.message)) << log.output();
        /* A refusal leaves the caller's parameters as they were. */
        EXPECT_EQ(DDS_StringSeq_get_length(&parameters), c.parameterCount);
        DDS_StringSeq_finalize(&parameters);
    }
    DdsLogCapture log;
    char *rewritten = nullptr;
    EXPECT_EQ(DDS_StringMatchFilter_adjust_parametersI("name MATCH 'A'", nullptr, &rewritten), DDS_RETCODE_ERROR);
    EXPECT_TRUE(log.contains("ERROR: Bad parameter: filter_parameters"));
}

TEST(ContentFilterNames, BuiltinNamesAreExact)
{
    for (const char *name : {"DDSSQL", "DDSSTRINGMATCH", "DDSPRIFLTR", "QELSQLFILTER"}) {
        EXPECT_TRUE(DDS_ContentFilter_is_builtin_filter_nameI(name)) << name;
    }
    for (const char *name : {"ddssql", "DDSSQL ", "MYFILTER", ""}) {
        EXPECT_FALSE(DDS_ContentFilter_is_builtin_filter_nameI(name)) << name;
    }
    EXPECT_FALSE(DDS_ContentFilter_is_builtin_filter_nameI(nullptr));
}

} // namespace
