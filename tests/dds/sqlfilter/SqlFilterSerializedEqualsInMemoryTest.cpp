#include "CdrBytes.h"
#include "SqlFilterFixture.h"
#include "dds/sqlfilter/SqlFilterTypeSupportSelectorsI.h"

/*
 * A sample of every member shape gives the same answer whether the filter
 * reads it in memory or deserializes it from the wire, on the interpreter
 * path and on the plug-in path (with and without its initialization).
 */
namespace {

struct Path {
    bool pluginDeserialization;
    bool pluginInitialization;
};

class SqlFilterSerializedEqualsInMemory : public SqlFilterFixture, public ::testing::WithParamInterface<Path> {
protected:
    void SetUp() override
    {
        savedDeserialization_ = DDS_SqlTypeSupport_g_pluginDeserialization;
        savedInitialization_ = DDS_SqlTypeSupport_g_pluginInitialization;
        DDS_SqlTypeSupport_g_pluginDeserialization = GetParam().pluginDeserialization;
        DDS_SqlTypeSupport_g_pluginInitialization = GetParam().pluginInitialization;
        SqlFilterFixture::SetUp();
    }
    void TearDown() override
    {
        SqlFilterFixture::TearDown();
        DDS_SqlTypeSupport_g_pluginDeserialization = savedDeserialization_;
        DDS_SqlTypeSupport_g_pluginInitialization = savedInitialization_;
    }

    /* The fixture's sample as a remote writer serializes it. */
    CdrBytes serialize(const TopicSample &s)
    {
        CdrBytes bytes;
        bytes.int32(s.a).int32(s.b).int32(s.c).int32(s.x).int32((int32_t)s.u).float64(s.d).text(s.name);
        bytes.octet(s.flag).int64(s.ll).int32(s.color).optionalInt32(10, s.opt).text(s.s != nullptr ? s.s : "");
        for (const auto &row : s.matrix) {
            for (int32_t value : row) {
                bytes.int32(value);
            }
        }
        for (const DDS_LongSeq *sequence : {&s.seq, &s.useq}) {
            bytes.int32((int32_t)sequence->length);
            for (DDS_UnsignedLong i = 0; i < sequence->length; ++i) {
                bytes.int32(sequence->contiguous_buffer[i]);
            }
        }
        bytes.int32(s.k).float32(s.f).int64((int64_t)s.ull).int16(s.sh);
        return bytes;
    }

    bool savedDeserialization_ = false;
    bool savedInitialization_ = false;
};

int32_t g_optional = 5;
int32_t g_elements[4] = {7, 8, 9, 10};

TEST_P(SqlFilterSerializedEqualsInMemory, SameAnswers)
{
    const char *const EXPRESSIONS[] = {"a = 1 AND b = 2 OR c = 3",
                                       "u > 4000000000",
                                       "d BETWEEN 1.0 AND 2.0",
                                       "name LIKE 'Temp*'",
                                       "flag = TRUE",
                                       "ll < -5",
                                       "color = 'GREEN'",
                                       "opt = NULL",
                                       "opt = 5",
                                       "NOT opt = 5",
                                       "s = 'text'",
                                       "matrix[1][0] = 42",
                                       "seq[2] = 9",
                                       "useq[0] = 7",
                                       "k = 11 AND f > 1.5",
                                       "ull = 18446744073709551615",
                                       "sh = -2",
                                       "x <> 0 OR name = 'Temperature'"};
    /* Two samples: one where most comparisons hold, one where most do not. */
    for (int variant = 0; variant < 2; ++variant) {
        releaseSample();
        resetSample();
        bool on = variant == 0;
        sample_.a = on ? 1 : 0;
        sample_.b = 2;
        sample_.c = on ? 0 : 3;
        sample_.x = on ? 0 : -1;
        sample_.u = on ? 4000000001u : 3u;
        sample_.d = on ? 1.5 : 2.5;
        sample_.name = on ? "Temperature" : "Pressure";
        sample_.flag = on ? 1 : 0;
        sample_.ll = on ? -6 : 6;
        sample_.color = on ? 1 : 2;
        sample_.opt = on ? &g_optional : nullptr;
        sample_.s = on ? "text" : "other";
        sample_.matrix[1][0] = on ? 42 : 41;
        DDS_LongSeq_loan_contiguous(&sample_.seq, g_elements, on ? 3 : 2, 4);
        DDS_LongSeq_loan_contiguous(&sample_.useq, g_elements, on ? 4 : 0, 4);
        sample_.k = 11;
        sample_.f = on ? 2.0f : 1.0f;
        sample_.ull = on ? 18446744073709551615ull : 1u;
        sample_.sh = on ? -2 : 2;
        CdrBytes bytes = serialize(sample_);
        for (const char *expression : EXPRESSIONS) {
            void *program = nullptr;
            ASSERT_EQ(compile(expression, {}, nullptr, &program), DDS_RETCODE_OK) << expression;
            bool inMemory = DDS_SqlFilter_evaluate(&qos_, program, &sample_, &info_) != 0;
            QELCdrStream stream = bytes.stream();
            bool serialized = DDS_SqlFilter_evaluateOnSerialized(&qos_, program, &stream, &info_) != 0;
            EXPECT_EQ(serialized, inMemory) << expression << " variant " << variant;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Paths, SqlFilterSerializedEqualsInMemory,
                         ::testing::Values(Path{false, false}, Path{true, false}, Path{true, true}));

} // namespace

namespace {

/* A union in the middle: the members after it are found whichever branch (or none) was sent. */
TEST_P(SqlFilterSerializedEqualsInMemory, UnionBranches)
{
    DDS_TypeCode *choice = types_.unionType(
        "Choice", &DDS_g_tc_long, {{"x", &DDS_g_tc_long, false, false, 1}, {"y", &DDS_g_tc_double, false, false, 2}});
    DDS_TypeCode *holder =
        types_.structure("WithChoice", {{"k", &DDS_g_tc_long}, {"u", choice}, {"z", &DDS_g_tc_long}});
    struct Case {
        const char *expression;
        int32_t discriminator;
        bool passes;
    };
    const Case cases[] = {{"k = 1 AND z = 5", 3, true}, {"k = 1 AND z = 5", 1, true}, {"k = 1 AND z = 5", 2, true},
                          {"u.x = 4", 1, true},         {"u.y = 2.5", 2, true},       {"u.y = 2.5", 1, false}};
    for (const Case &c : cases) {
        void *program = nullptr;
        ASSERT_EQ(compile(c.expression, {}, holder, &program), DDS_RETCODE_OK) << c.expression;
        CdrBytes bytes;
        bytes.int32(1).int32(c.discriminator);
        if (c.discriminator == 1) {
            bytes.int32(4);
        } else if (c.discriminator == 2) {
            bytes.float64(2.5);
        }
        bytes.int32(5);
        QELCdrStream stream = bytes.stream();
        EXPECT_EQ(DDS_SqlFilter_evaluateOnSerialized(&qos_, program, &stream, &info_) != 0, c.passes)
            << c.expression << " discriminator " << c.discriminator;
    }
}

} // namespace

namespace {

/*
 * Wide text on the wire (first encoding: 32-bit characters, terminator
 * counted) read or passed over on every path: the member after it is found.
 */
TEST_P(SqlFilterSerializedEqualsInMemory, WideText)
{
    DDS_TypeCode *type = types_.structure("Wide", {{"wide", types_.string(16, true)}, {"n", &DDS_g_tc_long}});
    const bool savedAll = DDS_SqlTypeSupport_g_deserializeAll;
    for (bool all : {false, true}) {
        DDS_SqlTypeSupport_g_deserializeAll = all;
        void *program = nullptr;
        ASSERT_EQ(compile("n = 3", {}, type, &program), DDS_RETCODE_OK);
        CdrBytes bytes;
        bytes.int32(4).int32('a').int32('b').int32('c').int32(0).int32(3);
        QELCdrStream stream = bytes.stream();
        EXPECT_TRUE(DDS_SqlFilter_evaluateOnSerialized(&qos_, program, &stream, &info_)) << all;
    }
    DDS_SqlTypeSupport_g_deserializeAll = savedAll;
}

} // namespace
