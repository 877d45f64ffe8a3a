#include <math.h>

#include "CdrBytes.h"
#include "SqlFilterFixture.h"

/*
 * Two members of different kinds compared with each other take the general
 * comparison (no constant to read directly): each pair of kinds has its own
 * rule of widening and signedness, and a sample gives the same answer in
 * memory and deserialized from the wire.
 */
namespace sql_filter_member_comparison_test {
namespace {

struct MixedSample {
    int16_t sh;
    int32_t l;
    uint16_t us;
    uint32_t u;
    uint8_t o;
    float f;
    double d;
    int64_t ll;
    uint64_t ull;
    char c;
    const char *s;
    const char *t;
};

class SqlFilterMemberComparison : public SqlFilterFixture {
protected:
    void SetUp() override
    {
        SqlFilterFixture::SetUp();
        mixed_ = types_.structure("Mixed", {{"sh", &DDS_g_tc_short},
                                            {"l", &DDS_g_tc_long},
                                            {"us", &DDS_g_tc_ushort},
                                            {"u", &DDS_g_tc_ulong},
                                            {"o", &DDS_g_tc_octet},
                                            {"f", &DDS_g_tc_float},
                                            {"d", &DDS_g_tc_double},
                                            {"ll", &DDS_g_tc_longlong},
                                            {"ull", &DDS_g_tc_ulonglong},
                                            {"c", &DDS_g_tc_char},
                                            {"s", types_.string(16)},
                                            {"t", types_.string(16)}});
        ASSERT_NE(mixed_, nullptr);
    }

    static CdrBytes serialize(const MixedSample &m)
    {
        CdrBytes bytes;
        bytes.int16(m.sh).int32(m.l).int16((int16_t)m.us).int32((int32_t)m.u).octet(m.o).float32(m.f).float64(m.d);
        bytes.int64(m.ll).int64((int64_t)m.ull).octet((uint8_t)m.c).text(m.s).text(m.t);
        return bytes;
    }

    DDS_TypeCode *mixed_ = nullptr;
};

struct MixedCase {
    const char *expression;
    void (*set)(MixedSample &);
    bool passes;
};

TEST_F(SqlFilterMemberComparison, EachPairOfKindsFollowsItsRule)
{
    const MixedCase cases[] = {
        /* long against unsigned: both unsigned 32-bit, so -1 is the greatest */
        {"l > u", [](MixedSample &m) { m.l = -1, m.u = 5; }, true},
        {"l < u", [](MixedSample &m) { m.l = 4, m.u = 5; }, true},
        {"u = sh", [](MixedSample &m) { m.u = 0xFFFFFFFFu, m.sh = -1; }, true},
        {"us < l", [](MixedSample &m) { m.us = 65535, m.l = -1; }, true},
        {"o > sh", [](MixedSample &m) { m.o = 200, m.sh = 100; }, true},
        /* long against float and double */
        {"l < f", [](MixedSample &m) { m.l = 2, m.f = 2.5f; }, true},
        {"l = f", [](MixedSample &m) { m.l = 3, m.f = 3.0f; }, true},
        {"sh < d", [](MixedSample &m) { m.sh = -3, m.d = -2.5; }, true},
        {"d > l", [](MixedSample &m) { m.d = 2.5, m.l = 2; }, true},
        {"d < sh", [](MixedSample &m) { m.d = -7.5, m.sh = -7; }, true},
        {"f >= l", [](MixedSample &m) { m.f = -1.0f, m.l = -1; }, true},
        /* float against double: both as float, so 0.1 equals its float */
        {"f = d", [](MixedSample &m) { m.f = 0.1f, m.d = 0.1; }, true},
        {"d = f", [](MixedSample &m) { m.d = 0.1, m.f = 0.1f; }, true},
        {"f < d", [](MixedSample &m) { m.f = 1.5f, m.d = 2.5; }, true},
        {"d <> f", [](MixedSample &m) { m.d = NAN, m.f = 1.0f; }, true},
        {"d = f", [](MixedSample &m) { m.d = NAN, m.f = 1.0f; }, false},
        /* long against 64-bit kinds: sign-extended, then signed or unsigned */
        {"l < ll", [](MixedSample &m) { m.l = -1, m.ll = 5000000000LL; }, true},
        {"l = ll", [](MixedSample &m) { m.l = -7, m.ll = -7; }, true},
        {"l > ull", [](MixedSample &m) { m.l = -1, m.ull = 5; }, true},
        {"ll < sh", [](MixedSample &m) { m.ll = -5000000000LL, m.sh = -1; }, true},
        /* unsigned against unsigned long long: zero-extended, unsigned 64-bit */
        {"u < ull", [](MixedSample &m) { m.u = 0xFFFFFFFFu, m.ull = 0x100000000ull; }, true},
        {"us = ull", [](MixedSample &m) { m.us = 65535, m.ull = 65535; }, true},
        {"o < ull", [](MixedSample &m) { m.o = 255, m.ull = 0xFFFFFFFFFFFFFFFFull; }, true},
        {"ll = ull", [](MixedSample &m) { m.ll = -1, m.ull = 0xFFFFFFFFFFFFFFFFull; }, true},
        {"ull > sh", [](MixedSample &m) { m.ull = 5, m.sh = 7; }, false},
        {"ull = l", [](MixedSample &m) { m.ull = 0xFFFFFFFFFFFFFFFFull, m.l = -1; }, true},
        {"ull > u", [](MixedSample &m) { m.ull = 0x100000000ull, m.u = 0xFFFFFFFFu; }, true},
        /* texts: a character is a one-character text */
        {"s = t", [](MixedSample &m) { m.s = "same", m.t = "same"; }, true},
        {"s < t", [](MixedSample &m) { m.s = "ab", m.t = "abc"; }, true},
        {"s > t", [](MixedSample &m) { m.s = "b", m.t = "abc"; }, true},
        {"c = s", [](MixedSample &m) { m.c = 'x', m.s = "x"; }, true},
        {"c < s", [](MixedSample &m) { m.c = 'x', m.s = "xy"; }, true},
    };
    for (const MixedCase &c : cases) {
        void *program = nullptr;
        ASSERT_EQ(compile(c.expression, {}, mixed_, &program), DDS_RETCODE_OK) << c.expression;
        MixedSample sample = {};
        sample.s = "";
        sample.t = "";
        c.set(sample);
        EXPECT_EQ(DDS_SqlFilter_evaluate(&qos_, program, &sample, &info_) != 0, c.passes) << c.expression;
        CdrBytes bytes = serialize(sample);
        QELCdrStream stream = bytes.stream();
        EXPECT_EQ(DDS_SqlFilter_evaluateOnSerialized(&qos_, program, &stream, &info_) != 0, c.passes)
            << c.expression << " serialized";
    }
}

/* A null string member has no value: no comparison with it passes, in either order. */
TEST_F(SqlFilterMemberComparison, NullTextOnEitherSideHasNoValue)
{
    const char *const EXPRESSIONS[] = {"s = t", "s <> t", "t = s", "t <> s", "c = s"};
    for (const char *expression : EXPRESSIONS) {
        void *program = nullptr;
        ASSERT_EQ(compile(expression, {}, mixed_, &program), DDS_RETCODE_OK) << expression;
        MixedSample sample = {};
        sample.c = 'x';
        sample.t = "x";
        EXPECT_FALSE(DDS_SqlFilter_evaluate(&qos_, program, &sample, &info_)) << expression;
    }
}

} // namespace
} // namespace sql_filter_member_comparison_test
