#include <math.h>

#include "SqlFilterFixture.h"

namespace {

using Setup = void (*)(TopicSample &);

struct Case {
    const char *expression;
    Setup setup;
    bool expected;
};

int32_t g_present = 5;
int32_t g_buffer[4] = {7, 8, 9, 1};

void none(TopicSample &) {}

class SqlFilterEvaluate : public SqlFilterFixture {
protected:
    void run(const Case *cases, size_t count)
    {
        for (size_t i = 0; i < count; ++i) {
            const Case &c = cases[i];
            resetSample();
            c.setup(sample_);
            ASSERT_EQ(compile(c.expression), DDS_RETCODE_OK) << c.expression;
            EXPECT_EQ(passes(), c.expected) << c.expression;
            releaseSample();
        }
    }
};

TEST_F(SqlFilterEvaluate, LogicalOperatorsShortCircuitWithPrecedence)
{
    const Case cases[] = {
        {"a = 1 AND b = 2 OR c = 3", [](TopicSample &s) { s.c = 3; }, true},
        {"a = 1 AND b = 2 OR c = 3", [](TopicSample &s) { s.a = 1; }, false},
        {"a = 1 AND b = 2 OR c = 3", [](TopicSample &s) { s.a = 1, s.b = 2; }, true},
        {"a = 1 OR b = 2 AND c = 3", [](TopicSample &s) { s.a = 1; }, true},
        {"a = 1 OR b = 2 AND c = 3", [](TopicSample &s) { s.b = 2; }, false},
        {"(a = 1 OR b = 2) AND c = 3", [](TopicSample &s) { s.b = 2, s.c = 3; }, true},
        {"(a = 1 OR b = 2) AND c = 3", [](TopicSample &s) { s.b = 2; }, false},
        {"NOT x BETWEEN 1 AND 5", [](TopicSample &s) { s.x = 0; }, true},
        {"NOT x BETWEEN 1 AND 5", [](TopicSample &s) { s.x = 6; }, true},
        {"NOT x BETWEEN 1 AND 5", [](TopicSample &s) { s.x = 3; }, false},
        {"x BETWEEN 1 AND 5", [](TopicSample &s) { s.x = 5; }, true},
        {"x BETWEEN 1 AND 5", [](TopicSample &s) { s.x = 6; }, false},
        {"NOT (a = 1 AND b = 2)", [](TopicSample &s) { s.a = 1; }, true},
        {"NOT (a = 1 AND b = 2)", [](TopicSample &s) { s.a = 1, s.b = 2; }, false},
        {"NOT (NOT a = 1)", [](TopicSample &s) { s.a = 1; }, true},
        {"a <> 0 AND b < 3 AND c >= 2 AND x <= 9", [](TopicSample &s) { s.a = 1, s.b = 2, s.c = 2, s.x = 9; }, true},
        {"a > 0 OR b > 0 OR c > 0 OR x > 0", [](TopicSample &s) { s.x = 1; }, true},
        {"a > 0 OR b > 0 OR c > 0 OR x > 0", none, false},
    };
    run(cases, sizeof(cases) / sizeof(cases[0]));
}

TEST_F(SqlFilterEvaluate, ComparesByTheTypeRules)
{
    const Case cases[] = {
        {"u = -1", [](TopicSample &s) { s.u = 0xFFFFFFFFu; }, true},
        {"u > 5", [](TopicSample &s) { s.u = 0x80000000u; }, true},
        {"a < 2.5", [](TopicSample &s) { s.a = 2; }, true},
        {"d > 2.5", [](TopicSample &s) { s.d = 2.75; }, true},
        {"d = 0.1", [](TopicSample &s) { s.d = 0.1; }, true},
        {"f = 0.1", [](TopicSample &s) { s.f = 0.1f; }, true},
        {"ll > 4294967296L", [](TopicSample &s) { s.ll = 4294967297LL; }, true},
        {"ll < -1", [](TopicSample &s) { s.ll = -2; }, true},
        {"ull > 5", [](TopicSample &s) { s.ull = 0xFFFFFFFFFFFFFFFFull; }, true},
        {"sh = -3", [](TopicSample &s) { s.sh = -3; }, true},
        {"flag = TRUE", [](TopicSample &s) { s.flag = 1; }, true},
        {"flag <> TRUE", [](TopicSample &s) { s.flag = 1; }, false},
        {"color = 'GREEN'", [](TopicSample &s) { s.color = 1; }, true},
        {"color = 'GREEN'", [](TopicSample &s) { s.color = 2; }, false},
        {"name = 'Temp'", [](TopicSample &s) { s.name = "Temp"; }, true},
        {"name < 'Tz'", [](TopicSample &s) { s.name = "Temp"; }, true},
        {"name > 'Temp'", [](TopicSample &s) { s.name = "Temperature"; }, true},
        {"5 < a", [](TopicSample &s) { s.a = 6; }, true},
        {"d > 2", [](TopicSample &s) { s.d = 2.5; }, true},
        {"a = 2.0", [](TopicSample &s) { s.a = 2; }, true},
        {"ll >= -3", [](TopicSample &s) { s.ll = -3; }, true},
        {"d < 1.5", [](TopicSample &s) { s.d = NAN; }, false},
        {"d <> 1.5", [](TopicSample &s) { s.d = NAN; }, true},
    };
    run(cases, sizeof(cases) / sizeof(cases[0]));
}

TEST_F(SqlFilterEvaluate, LikeAndMatchUseShellWildcardsOverCommaLists)
{
    const Case cases[] = {
        {"name LIKE 'Temp*'", [](TopicSample &s) { s.name = "Temperature"; }, true},
        {"name LIKE 'Temp*'", [](TopicSample &s) { s.name = "Pressure"; }, false},
        {"name LIKE 'A*,B*'", [](TopicSample &s) { s.name = "Bravo"; }, true},
        {"name LIKE 'Temp%'", [](TopicSample &s) { s.name = "Temp%"; }, true},
        {"name LIKE 'Temp%'", [](TopicSample &s) { s.name = "Temperature"; }, false},
        {"name LIKE 'T_mp'", [](TopicSample &s) { s.name = "Temp"; }, false},
        {"name MATCH 'Blue'", [](TopicSample &s) { s.name = "Red,Blue"; }, true},
        {"name MATCH 'T?mp'", [](TopicSample &s) { s.name = "Temp"; }, true},
        {"name MATCH 'a/*'", [](TopicSample &s) { s.name = "a/b/c"; }, false},
        {"name MATCH 'a/*/c'", [](TopicSample &s) { s.name = "a/b/c"; }, true},
        {"NOT name LIKE 'Temp*'", [](TopicSample &s) { s.name = "Pressure"; }, true},
        /* A text with a separator or a quote is a list: its elements are matched, without the quotes. */
        {"name LIKE 'ga*'", [](TopicSample &s) { s.name = "alpha,gamma"; }, true},
        {"name LIKE 'ga*'", [](TopicSample &s) { s.name = "'gamma'"; }, true},
        {"name LIKE 'x*,ga*'", [](TopicSample &s) { s.name = "gamma"; }, true},
        {"name LIKE 'x*,ga*'", [](TopicSample &s) { s.name = "beta"; }, false},
        {"name LIKE 'ga*'", [](TopicSample &s) { s.name = ""; }, false},
        {"name LIKE '*'", [](TopicSample &s) { s.name = ""; }, true},
    };
    run(cases, sizeof(cases) / sizeof(cases[0]));
}

TEST_F(SqlFilterEvaluate, AbsentMembersGiveComparisonsWithoutValue)
{
    const Case cases[] = {
        {"opt = NULL", none, true},
        {"opt <> NULL", none, false},
        {"opt = 5", none, false},
        {"NOT opt = 5", none, false},
        {"NULL = opt", none, true},
        {"opt = 5", [](TopicSample &s) { s.opt = &g_present; }, true},
        {"opt <> NULL", [](TopicSample &s) { s.opt = &g_present; }, true},
        {"(a = 1 OR opt = 2) AND c = 3", [](TopicSample &s) { s.c = 3; }, false},
        {"opt = 5 OR a = 0", none, true},
        {"s = NULL", none, true},
        {"s = 'a'", none, false},
        {"s = 'a'", [](TopicSample &s) { s.s = "a"; }, true},
        {"seq[3] = 1", [](TopicSample &s) { DDS_LongSeq_loan_contiguous(&s.seq, g_buffer, 3, 4); }, false},
        {"seq[3] = 1", [](TopicSample &s) { DDS_LongSeq_loan_contiguous(&s.seq, g_buffer, 4, 4); }, true},
        {"seq[0] = 7 AND useq[2] = 9",
         [](TopicSample &s) {
             DDS_LongSeq_loan_contiguous(&s.seq, g_buffer, 1, 4);
             DDS_LongSeq_loan_contiguous(&s.useq, g_buffer, 3, 4);
         },
         true},
        {"useq[100] = 0", none, false},
        {"matrix[1][0] = 42", [](TopicSample &s) { s.matrix[1][0] = 42; }, true},
        {"matrix[0x1][2 ] = 43", [](TopicSample &s) { s.matrix[1][2] = 43; }, true},
        {"matrix[ 0x1][0] = 44", [](TopicSample &s) { s.matrix[1][0] = 44; }, true},
    };
    run(cases, sizeof(cases) / sizeof(cases[0]));
}

TEST_F(SqlFilterEvaluate, ParametersTakeTheKindOfTheirLiteral)
{
    sample_.a = 5;
    sample_.name = "abc";
    sample_.flag = 1;
    ASSERT_EQ(compile("a = %0 AND name = %1 AND flag = %2", {"5", "'abc'", "TRUE"}), DDS_RETCODE_OK);
    EXPECT_TRUE(passes());
    sample_.flag = 0;
    EXPECT_FALSE(passes());
    /* An enum compared with a string parameter takes its enumerator's ordinal. */
    sample_.color = 2;
    ASSERT_EQ(compile("color = %0", {"'BLUE'"}), DDS_RETCODE_OK);
    EXPECT_TRUE(passes());
    /* An empty parameter list compiles like none. */
    ASSERT_EQ(compile("a = 5", {}), DDS_RETCODE_OK);
    EXPECT_TRUE(passes());
}

TEST_F(SqlFilterEvaluate, SampleInformationMembersStartWithAt)
{
    memset(info_.related_reader_guid, 0xAB, 16);
    info_.related_sample_sequence_low = 77;
    ASSERT_EQ(compile("@related_reader_guid.value = &hex(ABABABABABABABABABABABABABABABAB)"), DDS_RETCODE_OK);
    EXPECT_TRUE(passes());
    info_.related_reader_guid[15] = 0xAC;
    EXPECT_FALSE(passes());
    ASSERT_EQ(compile("@related_sample_identity.sequence_number.low = 77"), DDS_RETCODE_OK);
    EXPECT_TRUE(passes());
}

/* Without a sample (only its information was sent), its members have no value and the information still counts. */
TEST_F(SqlFilterEvaluate, MembersOfAMissingSampleHaveNoValue)
{
    info_.related_sample_sequence_low = 77;
    const struct {
        const char *expression;
        bool expected;
    } cases[] = {
        {"a = 0", false},
        {"NOT a = 0", false},
        {"opt = NULL", true},
        {"s = NULL", true},
        {"a = 0 OR @related_sample_identity.sequence_number.low = 77", true},
    };
    for (const auto &c : cases) {
        ASSERT_EQ(compile(c.expression), DDS_RETCODE_OK) << c.expression;
        EXPECT_EQ(DDS_SqlFilter_evaluate(&qos_, program_, nullptr, &info_) != 0, c.expected) << c.expression;
    }
}

TEST_F(SqlFilterEvaluate, NullProgramNeverPasses)
{
    EXPECT_FALSE(DDS_SqlFilter_evaluate(&qos_, nullptr, &sample_, &info_));
}

/*
 * An index no 32-bit element count reaches, on a sequence without a bound:
 * it must not wrap into an index or offset that reaches memory.
 */
TEST_F(SqlFilterEvaluate, HugeIndexOnAnUnboundedSequenceReachesNoElement)
{
    DDS_TypeCode *bytes = types_.structure("Bytes", {{"q", types_.sequence(&DDS_g_tc_octet, 0)}});
    ASSERT_NE(bytes, nullptr);
    struct {
        DDS_OctetSeq q;
    } sample;
    DDS_OctetSeq_initialize(&sample.q);
    unsigned char buffer[2] = {1, 1};
    DDS_OctetSeq_loan_contiguous(&sample.q, buffer, 2, 2);
    ASSERT_EQ(compile("q[1] = 1", {}, bytes), DDS_RETCODE_OK);
    EXPECT_TRUE(passes(&sample));
    /* Either refused or without a value; never a read. */
    const char *expressions[] = {"q[2147483648] = 1", "q[4294967295] = 1", "q[4294967297] = 1",
                                 "q[4611686018427387905] = 1", "q[0x80000001] = 1"};
    for (const char *expression : expressions) {
        if (compile(expression, {}, bytes) == DDS_RETCODE_OK) {
            EXPECT_FALSE(passes(&sample)) << expression;
        }
    }
    DDS_OctetSeq_unloan(&sample.q);
    DDS_OctetSeq_finalize(&sample.q);
}

} // namespace
