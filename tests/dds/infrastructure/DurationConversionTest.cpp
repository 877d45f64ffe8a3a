#include <gtest/gtest.h>

#include <random>

#include "dds/infrastructure/Duration.h"

namespace {

struct ToNtpCase {
    DDS_Duration_t duration;
    QELNtpTime expected;
};

TEST(DurationToNtpTime, ConvertsSpecialAndFiniteValues)
{
    const ToNtpCase cases[] = {
        {{0, 0}, {0, 0}},
        {{-1, 0}, {-1, 0}},                                  /* automatic stays automatic */
        {{0x7FFFFFFF, 0x7FFFFFFF}, {0x7FFFFFFF, 0xFFFFFFFFu}}, /* canonical infinite */
        {{5, 0x7FFFFFFF}, {0x7FFFFFFF, 0xFFFFFFFFu}},          /* infinite nanoseconds alone */
        {{0x7FFFFFFF, 3}, {0x7FFFFFFF, 0xFFFFFFFFu}},          /* infinite seconds alone */
        {{1, 1500000000u}, {2, 0x7FFFFFFFu}},                 /* carry; half a second rounds down */
        {{0x7FFFFFFE, 2000000000u}, {0x7FFFFFFF, 0}},          /* the carry saturates */
        {{3, 999999999u}, {3, 0xFFFFFFFBu}},
    };
    for (const ToNtpCase &c : cases) {
        QELNtpTime time = {123, 456};
        DDS_Duration_to_ntp_time(&c.duration, &time);
        EXPECT_EQ(time.sec, c.expected.sec) << c.duration.sec << "," << c.duration.nanosec;
        EXPECT_EQ(time.frac, c.expected.frac) << c.duration.sec << "," << c.duration.nanosec;
    }
}

struct FromNtpCase {
    QELNtpTime time;
    DDS_Duration_t expected;
};

TEST(DurationFromNtpTime, ConvertsSpecialAndFiniteValues)
{
    const FromNtpCase cases[] = {
        {{0, 0}, {0, 0}},
        {{-1, 0}, {-1, 0}},
        {{0x7FFFFFFF, 0}, {0x7FFFFFFF, 0x7FFFFFFF}},
        {{0x7FFFFFFF, 12345}, {0x7FFFFFFF, 0x7FFFFFFF}},
        {{2, 0x7FFFFFFFu}, {2, 500000000u}},
        {{3, 0xFFFFFFFFu}, {4, 0}},            /* rounded nanoseconds carry */
        {{0, 2305843009u}, {0, 536870912u}},   /* the exact divisor gets no extra 1 */
    };
    for (const FromNtpCase &c : cases) {
        DDS_Duration_t duration = {7, 7};
        DDS_Duration_from_ntp_time(&duration, &c.time);
        EXPECT_EQ(duration.sec, c.expected.sec) << c.time.sec << "," << c.time.frac;
        EXPECT_EQ(duration.nanosec, c.expected.nanosec) << c.time.sec << "," << c.time.frac;
    }
}

TEST(DurationFromNtpTime, NullTimeIsInfinite)
{
    DDS_Duration_t duration = {1, 1};
    DDS_Duration_from_ntp_time(&duration, nullptr);
    EXPECT_EQ(duration.sec, DDS_DURATION_INFINITE_SEC);
    EXPECT_EQ(duration.nanosec, DDS_DURATION_INFINITE_NSEC);
}

TEST(DurationRoundTrip, EveryCanonicalDurationComesBackUnchanged)
{
    const DDS_UnsignedLong nanoseconds[] = {0, 1, 2, 3, 499999999u, 500000000u, 500000001u, 999999998u, 999999999u,
                                            123456789u, 1000u, 1000000u};
    const DDS_Long seconds[] = {0, 1, 59, 0x7FFFFFFE, -5};
    for (DDS_Long sec : seconds) {
        for (DDS_UnsignedLong nsec : nanoseconds) {
            DDS_Duration_t duration = {sec, nsec};
            QELNtpTime time;
            DDS_Duration_to_ntp_time(&duration, &time);
            DDS_Duration_t back;
            DDS_Duration_from_ntp_time(&back, &time);
            EXPECT_EQ(back.sec, sec) << sec << "," << nsec;
            EXPECT_EQ(back.nanosec, nsec) << sec << "," << nsec;
        }
    }
    /* A sweep over the nanosecond range with a large odd stride. */
    for (uint64_t nsec = 0; nsec < 1000000000u; nsec += 7919 * 1013) {
        DDS_Duration_t duration = {10, (DDS_UnsignedLong)nsec};
        QELNtpTime time;
        DDS_Duration_to_ntp_time(&duration, &time);
        DDS_Duration_t back;
        DDS_Duration_from_ntp_time(&back, &time);
        ASSERT_EQ(back.nanosec, nsec);
        ASSERT_EQ(back.sec, 10);
    }
}

TEST(DurationRoundTrip, NonCanonicalFormsNormalise)
{
    DDS_Duration_t duration = {1, 1500000000u};
    QELNtpTime time;
    DDS_Duration_to_ntp_time(&duration, &time);
    DDS_Duration_t back;
    DDS_Duration_from_ntp_time(&back, &time);
    EXPECT_EQ(back.sec, 2);
    EXPECT_EQ(back.nanosec, 500000000u);

    DDS_Duration_t infinite = {5, 0x7FFFFFFF};
    DDS_Duration_to_ntp_time(&infinite, &time);
    DDS_Duration_from_ntp_time(&back, &time);
    EXPECT_EQ(back.sec, 0x7FFFFFFF);
    EXPECT_EQ(back.nanosec, 0x7FFFFFFFu);
}

struct CompareCase {
    DDS_Duration_t a;
    DDS_Duration_t b;
    int expected;
};

TEST(DurationCompare, OrdersBySecondsThenNanosecondsWithInfiniteLast)
{
    const CompareCase cases[] = {
        {{0x7FFFFFFF, 0}, {0, 0x7FFFFFFF}, 0}, /* both infinite */
        {{0x7FFFFFFF, 0x7FFFFFFF}, {100, 0}, 1},
        {{100, 0}, {3, 0x7FFFFFFF}, -1},
        {{-1, 0}, {0, 0}, -1},                 /* seconds compare signed */
        {{1, 2}, {1, 1}, 1},
        {{1, 1}, {1, 2}, -1},
        {{1, 0x80000000u}, {1, 1}, 1},         /* nanoseconds compare unsigned */
        {{4, 4}, {4, 4}, 0},
    };
    for (const CompareCase &c : cases) {
        EXPECT_EQ(DDS_Duration_compare(&c.a, &c.b), c.expected)
            << c.a.sec << "," << c.a.nanosec << " vs " << c.b.sec << "," << c.b.nanosec;
    }
}

/*
 * Random canonical durations keep their order in the core form and come back unchanged; a random core time
 * becomes the least duration that is not below it (within one nanosecond).
 */
TEST(DurationRoundTrip, RandomValuesKeepTheirOrderAndComeBack)
{
    std::mt19937 rng(9);
    auto wide = [](const QELNtpTime &time) { return (int64_t)((uint64_t)(uint32_t)time.sec << 32 | time.frac); };
    auto randomDuration = [&rng]() {
        static const DDS_Long seconds[] = {-1, 0, 1, 0x7FFFFFFE, INT32_MIN};
        const DDS_Long sec = rng() % 2 ? seconds[rng() % 5] : (DDS_Long)(rng() % 0x7FFFFFFFu) - (DDS_Long)(rng() % 2);
        static const DDS_UnsignedLong nanoseconds[] = {0, 1, 999999999u, 500000000u, 536870912u};
        const DDS_UnsignedLong nsec = rng() % 2 ? nanoseconds[rng() % 5] : (DDS_UnsignedLong)(rng() % 1000000000u);
        return DDS_Duration_t{sec, nsec};
    };
    for (int round = 0; round < 50000; ++round) {
        const DDS_Duration_t a = randomDuration(), b = randomDuration();
        SCOPED_TRACE(::testing::Message() << a.sec << "," << a.nanosec << " and " << b.sec << "," << b.nanosec);
        QELNtpTime ta, tb;
        DDS_Duration_to_ntp_time(&a, &ta);
        DDS_Duration_to_ntp_time(&b, &tb);
        const int order = (wide(ta) > wide(tb)) - (wide(ta) < wide(tb));
        ASSERT_EQ(DDS_Duration_compare(&a, &b), order);
        DDS_Duration_t back;
        DDS_Duration_from_ntp_time(&back, &ta);
        ASSERT_EQ(back.sec, a.sec);
        ASSERT_EQ(back.nanosec, a.nanosec);

        const QELNtpTime time = {(int32_t)(rng() % 0x7FFFFFFFu) - (int32_t)(rng() % 0x7FFFFFFFu), (uint32_t)rng()};
        DDS_Duration_t rounded;
        DDS_Duration_from_ntp_time(&rounded, &time);
        ASSERT_LT(rounded.nanosec, 1000000000u);
        QELNtpTime again;
        DDS_Duration_to_ntp_time(&rounded, &again);
        ASSERT_GE(wide(again), wide(time)) << time.sec << "," << time.frac;
        ASSERT_LE(wide(again) - wide(time), 5) << time.sec << "," << time.frac;
    }
}

} // namespace
