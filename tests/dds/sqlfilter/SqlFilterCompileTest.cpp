#include "SqlFilterFixture.h"
#include "dds/sqlfilter/SqlFilterCompileLogI.h"
#include "dds/sqlfilter/SqlFilterGeneratorI.h"

namespace {

class SqlFilterCompile : public SqlFilterFixture {};

std::string failure(int code, const char *text)
{
    return "SQL compiler failed with error-code: " + std::to_string(code) + " (" + text + ")\n";
}

TEST_F(SqlFilterCompile, RejectedExpressionsReportTheirErrorCode)
{
    struct Case {
        const char *expression;
        std::vector<const char *> parameters;
        const char *message;
    };
    const Case cases[] = {
        {"NOT a = NULL", {}, "(Syntax error)"},
        {"NOT NOT a = 1", {}, "(Syntax error)"},
        {"x = 1 ; y = 2", {}, "(Syntax error)"},
        {"flag < TRUE", {}, "error-code: -14 (Invalid expression)"},
        {"u = 2.5", {}, "error-code: -2 (Types not compatible)"},
        {"u = 1L", {}, "error-code: -2 (Types not compatible)"},
        {"name = 5", {}, "error-code: -2 (Types not compatible)"},
        {"color = 'PURPLE'", {}, "error-code: -14 (Invalid expression)"},
        {"color = name", {}, "error-code: -2 (Types not compatible)"},
        {"a = %2", {"1", "2"}, "error-code: -7 (Unknown param used)"},
        {"a = %0", {""}, "error-code: -7 (Unknown param used)"},
        {"a = %1", {"abc"}, "SQL compiler failed to parse parameter string 'abc'\n"},
        {"a = %1", {"1:2"}, "error-code: -13 (Invalid parameter string)"},
        {"matrix[2][0] = 1", {}, "index < 0 || index > 1\n"},
        {"matrix[1] = 1", {}, "incorrect number of array dimensions: 1 found, expected 2\n"},
        {"seq[10] = 1", {}, "sequence length out of range: 10 > 9\n"},
        {"a.b = 1", {}, "symbol starting with [a.b] is not a union or struct\n"},
        {"a = NULL", {}, "symbol starting with [a] cannot be compared to null\n"},
        {"missing = 1", {}, "member starting with [missing] not found\n"},
        {"seq = 1", {}, "symbol starting with [seq] is not a primitive\n"},
        {"a[0] = 1", {}, "internal error: Neither array or sequence being indexed\n"},
    };
    for (const Case &c : cases) {
        SqlFilterLogCapture capture;
        void *program = reinterpret_cast<void *>(0x1);
        EXPECT_EQ(compile(c.expression, c.parameters, nullptr, &program), DDS_RETCODE_ERROR) << c.expression;
        EXPECT_EQ(program, nullptr) << c.expression;
        EXPECT_TRUE(capture.contains(c.message)) << c.expression << "\n" << capture.output();
    }
}

TEST_F(SqlFilterCompile, AcceptedShapes)
{
    const char *const accepted[] = {
        "NOT (NOT a = 1)",
        "opt = NULL",
        "s = NULL",
        "color = 'GREEN'",
        "a = 1 AND (b = 2 OR NOT c BETWEEN 1 AND 2)",
        "u = -1",
        "a < 2.5",
        "name LIKE 'x*'",
        "5 = 5",
        "color = color",
    };
    for (const char *expression : accepted) {
        SqlFilterLogCapture capture;
        EXPECT_EQ(compile(expression), DDS_RETCODE_OK) << expression << capture.output();
    }
}

TEST_F(SqlFilterCompile, NullTypeCodeAndNullParameter)
{
    SqlFilterLogCapture capture;
    void *program = reinterpret_cast<void *>(0x1);
    DDS_StringSeq none = DDS_SEQUENCE_INITIALIZER;
    EXPECT_EQ(DDS_SqlFilter_compile(&qos_, &program, "a = 1", &none, nullptr, "", nullptr, 2),
              DDS_RETCODE_BAD_PARAMETER);
    EXPECT_EQ(program, nullptr);
    EXPECT_TRUE(capture.contains(failure(-18, "No typecode"))) << capture.output();

    SqlFilterLogCapture quiet;
    DDS_StringPtr values[] = {nullptr};
    DDS_StringSeq withNull = DDS_SEQUENCE_INITIALIZER;
    DDS_StringSeq_loan_contiguous(&withNull, values, 1, 1);
    EXPECT_EQ(DDS_SqlFilter_compile(&qos_, &program, "a = 1", &withNull, topic_, "", nullptr, 2), DDS_RETCODE_ERROR);
    DDS_StringSeq_unloan(&withNull);
    EXPECT_EQ(program, nullptr);
    EXPECT_FALSE(quiet.contains("SQL compiler failed")) << quiet.output();
}

TEST_F(SqlFilterCompile, ZeroAlignmentsTakeAndKeepTheirDefaults)
{
    for (int i = 0; i < 2; ++i) {
        ASSERT_EQ(compile("a = 1"), DDS_RETCODE_OK);
        const DDS_UnsignedShort expected[] = {1, 2, 4, 4, 8, 8, 1, 8};
        for (int j = 0; j < DDS_SQL_ALIGNMENT_COUNT; ++j) {
            EXPECT_EQ(qos_.alignments[j], expected[j]) << j;
        }
    }
}

TEST_F(SqlFilterCompile, InvalidSettingsFailEveryCompile)
{
    struct Case {
        void (*change)(DDS_SqlFilterGeneratorQos &);
        const char *message;
    };
    const Case cases[] = {
        {[](DDS_SqlFilterGeneratorQos &q) { q.nodeInitialCount = 7; }, "-11 (Invalid QoS)"},
        {[](DDS_SqlFilterGeneratorQos &q) { q.poolGrowth = 7; }, "-11 (Invalid QoS)"},
        {[](DDS_SqlFilterGeneratorQos &q) { q.labelInitialCount = 1; }, "-11 (Invalid QoS)"},
        {[](DDS_SqlFilterGeneratorQos &q) { q.symbolLookup = nullptr; }, "-9 (Invalid lookup)"},
        {[](DDS_SqlFilterGeneratorQos &q) { q.freeSymbol = nullptr; }, "-10 (Inalid free)"},
    };
    for (const Case &c : cases) {
        qos_ = DDS_SQLFILTER_GENERATOR_QOS_DEFAULT;
        c.change(qos_);
        SqlFilterLogCapture capture;
        EXPECT_EQ(compile("a = 1"), DDS_RETCODE_ERROR);
        EXPECT_TRUE(capture.contains(c.message)) << capture.output();
    }
}

TEST_F(SqlFilterCompile, KeyOnlyQueryTellsWhetherOnlyKeyMembersAreRead)
{
    struct Case {
        const char *expression;
        DDS_Boolean keyOnly;
    };
    const Case cases[] = {
        {"k = 1", 1}, {"k = 1 AND a = 2", 0}, {"a = 2", 0}, {"@related_reader_guid.value = &hex(00)", 0}, {"1 = 1", 1},
    };
    for (const Case &c : cases) {
        void *program = nullptr;
        ASSERT_EQ(compile(c.expression, {}, nullptr, &program), DDS_RETCODE_OK) << c.expression;
        EXPECT_EQ(DDS_SqlFilter_get_filter_info(&qos_, program), c.keyOnly) << c.expression;
    }
    EXPECT_EQ(DDS_SqlFilter_get_filter_info(&qos_, nullptr), 0);
}

TEST_F(SqlFilterCompile, GuidOnlyProgramsNameOneGuidMember)
{
    struct Case {
        const char *expression;
        uint8_t guidOnly;
        int32_t tag;
    };
    const Case cases[] = {
        {"@related_reader_guid.value = &hex(01)", 1, 3},
        {"@related_source_guid.value = &hex(01) OR @related_source_guid.value = &hex(02)", 1, 2},
        {"@related_sample_identity.writer_guid.value = &hex(01)", 1, 1},
        {"@related_reader_guid.value = &hex(01) AND @related_source_guid.value = &hex(01)", 0, 3},
        {"@related_reader_guid.value = &hex(01) AND a = 1", 0, 3},
        {"@related_sample_identity.sequence_number.low = 1", 0, 0},
    };
    for (const Case &c : cases) {
        void *compiled = nullptr;
        ASSERT_EQ(compile(c.expression, {}, nullptr, &compiled), DDS_RETCODE_OK) << c.expression;
        const DDS_SqlFilterProgram *program = static_cast<const DDS_SqlFilterProgram *>(compiled);
        EXPECT_EQ(program->guidOnly, c.guidOnly) << c.expression;
        EXPECT_EQ(program->guidTag, c.tag) << c.expression;
    }
}

TEST_F(SqlFilterCompile, ErrorTextsCoverEveryCode)
{
    EXPECT_STREQ(DDS_SqlFilter_getErrorText(-1), "Syntax error");
    EXPECT_STREQ(DDS_SqlFilter_getErrorText(-10), "Inalid free");
    EXPECT_STREQ(DDS_SqlFilter_getErrorText(-18), "No typecode");
    EXPECT_STREQ(DDS_SqlFilter_getErrorText(0), "Unknown error");
    EXPECT_STREQ(DDS_SqlFilter_getErrorText(-19), "Unknown error");
}

TEST_F(SqlFilterCompile, LogCodesAreUnique)
{
    std::vector<uint32_t> codes;
#define DDS_SQLFILTER_TEST_CODE(NAME, CODE, FORMAT) codes.push_back(CODE);
    DDS_SQLFILTER_COMPILE_LOG_LIST(DDS_SQLFILTER_TEST_CODE)
#undef DDS_SQLFILTER_TEST_CODE
    for (size_t i = 0; i < codes.size(); ++i) {
        EXPECT_GE(codes[i], 0x20f1700u);
        EXPECT_LE(codes[i], 0x20f17ffu);
        for (size_t j = i + 1; j < codes.size(); ++j) {
            EXPECT_NE(codes[i], codes[j]);
        }
    }
}

} // namespace
