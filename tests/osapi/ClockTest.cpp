#include <gtest/gtest.h>

#include <string>

#include "log/LogCapture.h"
#include "osapi/ClockI.h"
#include "osapi/HighResolutionClock.h"
#include "osapi/MonotonicClock.h"
#include "osapi/OsapiLogMessages.h"
#include "osapi/SystemClock.h"
#include "osapi/Utility.h"

namespace {

TEST(HighResolutionClock, TenMegahertzCounterConversions)
{
    const uint32_t frequency = 10000000u;
    int32_t shift = QELHighResolutionClock_normalizationShift(frequency);
    EXPECT_EQ(shift, 8);
    /* The halving rule rounds the tick period up from the exact 429. */
    EXPECT_EQ(QELHighResolutionClock_fractionBits(1, frequency, shift), 432u);
    QELNtpTime half = QELHighResolutionClock_counterToTime(5000000u, frequency, shift, 0);
    EXPECT_EQ(half.sec, 0);
    EXPECT_EQ(half.frac, 0x80000000u);
    QELNtpTime later = QELHighResolutionClock_counterToTime(25000000u, frequency, shift, 0);
    EXPECT_EQ(later.sec, 2);
    EXPECT_EQ(later.frac, 0x80000000u);
}

TEST(HighResolutionClock, ReadsAdvancingTimeAndHasAPeriod)
{
    QELClock *clock = QELHighResolutionClock_new();
    ASSERT_NE(clock, nullptr);
    QELNtpTime first;
    QELNtpTime second;
    ASSERT_TRUE(clock->getTime(clock, &first));
    ASSERT_TRUE(clock->getTime(clock, &second));
    EXPECT_TRUE(first.sec < second.sec || (first.sec == second.sec && first.frac <= second.frac));
    QELNtpTime period = {9, 9};
    EXPECT_TRUE(clock->getPeriod(clock, &period));
    EXPECT_EQ(period.sec, 0);
    QELNtpTime maximum;
    EXPECT_TRUE(clock->getMaxTime(clock, &maximum));
    EXPECT_EQ(maximum.sec, 0x7FFFFFFE);
    EXPECT_EQ(maximum.frac, 0xFFFFFFFFu);
    EXPECT_TRUE(clock->reset(clock));

    QELNtpTime overhead;
    EXPECT_TRUE(QELClock_getTimeOverhead(clock, &overhead));
    EXPECT_EQ(overhead.sec, 0);
    uint64_t spin = 0;
    EXPECT_TRUE(QELClock_getSpinPerMicrosecond(clock, &spin));
    EXPECT_GT(spin, 0u);
    QELHighResolutionClock_delete(clock);
    QELHighResolutionClock_delete(nullptr);
}

TEST(SystemClock, MillisecondFractionAndNoPeriod)
{
    QELClock *clock = QELSystemClock_init();
    ASSERT_NE(clock, nullptr);
    EXPECT_EQ(clock->frequency, 1000u);
    QELNtpTime now;
    ASSERT_TRUE(clock->getTime(clock, &now));
    EXPECT_EQ(now.frac % 4294912u, 0u);
    EXPECT_LT(now.frac / 4294912u, 1000u);
    QELNtpTime untouched = {5, 6};
    EXPECT_FALSE(clock->getPeriod(clock, &untouched));
    EXPECT_EQ(untouched.sec, 5);
    EXPECT_EQ(untouched.frac, 6u);
    QELSystemClock_finalize(clock);
}

uint32_t g_fakeTicks = 0;
uint32_t fakeTickCount(void)
{
    return g_fakeTicks;
}

TEST(MonotonicClock, WrapOfTheTickCountKeepsTimeGrowing)
{
    LogCapture capture;
    QELLogModuleMasks savedClockMasks = QELClockLog_g_masks;
    QELClockLog_setMasks(0xFFFFu, QEL_LOG_VERBOSITY_STATUS_ALL);
    QELMonotonicClock_g_tickSource = fakeTickCount;
    QELClock *clock = QELMonotonicClock_new();
    ASSERT_NE(clock, nullptr);

    g_fakeTicks = 0xFFFFFFFFu;
    QELNtpTime before;
    ASSERT_TRUE(clock->getTime(clock, &before));
    EXPECT_EQ(before.sec, 4294967);
    EXPECT_EQ(before.frac, 295u * 4294912u);

    g_fakeTicks = 0;
    QELNtpTime after;
    ASSERT_TRUE(clock->getTime(clock, &after));
    QELNtpTime again;
    g_fakeTicks = 1500;
    ASSERT_TRUE(clock->getTime(clock, &again));

    EXPECT_TRUE(after.sec > before.sec || (after.sec == before.sec && after.frac > before.frac));
    EXPECT_EQ(after.sec, 4294967);
    EXPECT_EQ(after.frac, 0x4BC66800u);
    EXPECT_EQ(again.sec, 4294968);

    std::string all = LogCapture::joined();
    size_t first = all.find("rollover {");
    EXPECT_NE(first, std::string::npos) << all;
    EXPECT_EQ(all.find("rollover {", first + 1), std::string::npos) << all;

    EXPECT_TRUE(clock->reset(clock));
    g_fakeTicks = 2000;
    ASSERT_TRUE(clock->getTime(clock, &again));
    EXPECT_EQ(again.sec, 2);

    QELMonotonicClock_delete(clock);
    QELMonotonicClock_g_tickSource = QELMonotonicClock_readSystemTickCount;
    QELClockLog_g_masks = savedClockMasks;
}

/* The clocks share their set-up, yet each one's range is reported by the operation that made it. */
TEST(Clocks, CreationReportsTheRangeUnderTheCreatingOperation)
{
    static const struct {
        QELClock *(*create)(void);
        void (*destroy)(QELClock *);
        const char *operation;
    } cases[] = {
        {QELSystemClock_init, QELSystemClock_finalize, "QELSystemClock_init:"},
        {QELMonotonicClock_new, QELMonotonicClock_delete, "QELMonotonicClock_new:"},
        {QELHighResolutionClock_new, QELHighResolutionClock_delete, "QELHighResolutionClock_new:"},
    };
    QELLogModuleMasks savedClockMasks = QELClockLog_g_masks;
    QELClockLog_setMasks(0xFFFFu, QEL_LOG_VERBOSITY_STATUS_ALL);
    for (const auto &c : cases) {
        LogCapture capture;
        QELClock *clock = c.create();
        ASSERT_NE(clock, nullptr) << c.operation;
        int ranges = 0;
        for (const std::string &line : LogCapture::lines()) {
            if (line.find("epoch range {") != std::string::npos) {
                ++ranges;
                EXPECT_EQ(line.find(c.operation), 0u) << line;
            }
        }
        EXPECT_EQ(ranges, 1) << c.operation << "\n" << LogCapture::joined();
        c.destroy(clock);
    }
    QELClockLog_g_masks = savedClockMasks;
}

TEST(FormatTime, UtcWithMicroseconds)
{
    struct Case {
        QELNtpTime time;
        size_t size;
        QELBool ok;
        const char *text;
    };
    const Case cases[] = {
        {{86400, 0x80000000u}, 30, QEL_TRUE, "1970-01-02 00:00:00.500000"},
        {{0, 0u}, 29, QEL_TRUE, "1970-01-01 00:00:00.000000"},
        {{59, 0xFFFFFFFFu}, 40, QEL_TRUE, "1970-01-01 00:01:00.000000"},
        {{86400, 0x80000000u}, 28, QEL_FALSE, nullptr},
    };
    for (const Case &c : cases) {
        char buffer[64] = {0};
        EXPECT_EQ(QELOsapiUtility_formatTime(buffer, c.size, &c.time), c.ok);
        if (c.ok) {
            EXPECT_STREQ(buffer, c.text);
        }
    }
    char buffer[64];
    EXPECT_FALSE(QELOsapiUtility_formatTime(buffer, sizeof(buffer), nullptr));
}

TEST(TimeUtility, HrtimeHasMicrosecondResolution)
{
    uint64_t first = QELOsapiUtility_gethrtime();
    uint64_t second = QELOsapiUtility_gethrtime();
    EXPECT_GT(first, 0u);
    EXPECT_LE(first, second);
    EXPECT_EQ(first % 1000u, 0u);
    QELNtpTime now;
    EXPECT_TRUE(QELOsapiUtility_getTime(&now));
    EXPECT_GT(now.sec, 1600000000);
}

TEST(Log2, DoublingsFromOne)
{
    struct Case {
        uint32_t count;
        QELBool floor;
        int32_t result;
    };
    const Case cases[] = {
        {8, QEL_FALSE, 3}, {8, QEL_TRUE, 3}, {9, QEL_FALSE, 4}, {9, QEL_TRUE, 3},
        {1, QEL_FALSE, 0}, {2, QEL_TRUE, 1}, {0x80000000u, QEL_FALSE, 31}, {3, QEL_TRUE, 1},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(QELOsapiUtility_log2(c.count, c.floor), c.result) << c.count << " " << c.floor;
    }
}

TEST(Random, RangesAndDurations)
{
    QELOsapiUtility_seedRandom();
    for (int i = 0; i < 1000; ++i) {
        int32_t value = QELOsapiUtility_random();
        ASSERT_GE(value, 1);
        ASSERT_LE(value, 32767);
        int32_t ranged = QELOsapiUtility_randomInRange(-5, 5);
        ASSERT_GE(ranged, -5);
        ASSERT_LE(ranged, 5);
    }
    EXPECT_EQ(QELOsapiUtility_randomInRange(0, 0), 0);

    QELNtpTime duration;
    const QELNtpTime zero = {0, 0};
    QELOsapiUtility_getRandomDuration(&duration, &zero);
    EXPECT_EQ(duration.sec, 0);
    EXPECT_EQ(duration.frac, 0u);
    const QELNtpTime two = {2, 0};
    for (int i = 0; i < 200; ++i) {
        QELOsapiUtility_getRandomDuration(&duration, &two);
        ASSERT_GE(duration.sec, 0);
        ASSERT_LE(duration.sec, 2);
        if (duration.sec == 2) {
            ASSERT_EQ(duration.frac, 0u);
        }
    }
}

/* A clock that moves on by a fixed step at every reading, so that a calibration's arithmetic can be checked. */
struct SteppingClock {
    QELClock parent; /* first: the code under test calls parent.getTime(&parent, ...) */
    QELNtpTime next;
    int64_t step; /* in 2^-32 second, may be negative */

    SteppingClock(QELNtpTime start, int64_t stepFractions) : parent(), next(start), step(stepFractions)
    {
        parent.getTime = &SteppingClock::getTime;
    }
    static QELBool getTime(QELClock *clock, QELNtpTime *time)
    {
        SteppingClock *self = (SteppingClock *)clock;
        *time = self->next;
        const int64_t moved = (((int64_t)self->next.sec << 32) | self->next.frac) + self->step;
        self->next.sec = (int32_t)(moved >> 32);
        self->next.frac = (uint32_t)moved;
        return QEL_TRUE;
    }
};

/* The overhead is a hundred readings' span in 2^-16 second, divided by a hundred; a clock going back fails. */
TEST(ClockCalibration, OverheadOfAScriptedClock)
{
    const struct {
        const char *what;
        QELNtpTime start;
        int64_t step;
        bool ok;
        QELNtpTime overhead;
    } cases[] = {
        {"one unit a reading", {10, 0}, 0x10000, true, {0, 0x10000}},
        {"across a whole second", {10, 0xFFFF8000u}, 0x10000, true, {0, 0x10000}},
        {"half a second a reading", {10, 0x40000000u}, 0x80000000LL, true, {0, 0x80000000u}},
        {"a second and a half a reading", {10, 0}, 0x180000000LL, true, {1, 0x80000000u}},
        {"going back", {10, 0}, -0x10000, false, {0, 0}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        SteppingClock clock(c.start, c.step);
        QELNtpTime overhead = {7, 7};
        LogCapture capture;
        EXPECT_EQ(c.ok, QELClock_getTimeOverhead(&clock.parent, &overhead) != 0);
        EXPECT_EQ(c.overhead.sec, overhead.sec);
        EXPECT_EQ(c.overhead.frac, overhead.frac);
    }
}

/*
 * A hundred steps between the first and the last pass, less one step of overhead, leave 99 steps for the
 * 2,000,000 units of work: the rate is 20,000,000 over the hundreds of nanoseconds they took.
 */
TEST(ClockCalibration, SpinRateOfAScriptedClock)
{
    const struct {
        int64_t step;
        uint64_t spin;
    } cases[] = {
        {0x10000, 1323}, /* 99 steps: 1,510,621 ns */
        {0x1000000, 5},  /* 99 steps: 386,718,751 ns */
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.step);
        SteppingClock clock({10, 0}, c.step);
        uint64_t spin = 0;
        ASSERT_TRUE(QELClock_getSpinPerMicrosecond(&clock.parent, &spin));
        EXPECT_EQ(c.spin, spin);
    }
    SteppingClock still({10, 0}, 0);
    uint64_t spin = 0;
    LogCapture capture;
    EXPECT_FALSE(QELClock_getSpinPerMicrosecond(&still.parent, &spin));
}

} // namespace
