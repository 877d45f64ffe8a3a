#include <gtest/gtest.h>

#include "pres/readerqueue/TimeBasedFilter.h"
#include "support/CalendarSeconds.h"

namespace {

/* A calendar clock in January 2027; the separation is any finite duration. */

/*
 * A separation that takes the end of the wait past the last representable second: the wrapped sum lay in the past,
 * and the filter let the next sample through at once.
 */
TEST(TimeBasedFilter, ASeparationPastTheLastRepresentableSecondHoldsTheNextSampleBack)
{
    const MIGRtpsGuid writer = {{1, 2, 3}, 0x102};
    const struct {
        const char *name;
        QELNtpTime separation;
        QELBool waited; /* judged by the writer's stamps as well */
        QELNtpTime lastSource;
        QELNtpTime stamp;
    } cases[] = {
        {"by the reader's time", {kTestTwentyYearsSeconds, 0}, QEL_FALSE, {0, 0}, {0, 0}},
        {"the largest finite separation", {0x7FFFFFFE, 0xFFFFFFFFu}, QEL_FALSE, {0, 0}, {0, 0}},
        /* the reader's wait ends before the last second; the writer's clock, a day ahead, passes it */
        {"by the writer's stamps",
         {0x7FFFFFFF - kTestJanuary2027Seconds - 1, 0},
         QEL_TRUE,
         {kTestJanuary2027Seconds + 86400, 0},
         {kTestJanuary2027Seconds + 86400 + 3600, 0}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QELNtpTime admittedAt = {kTestJanuary2027Seconds, 0};
        const QELNtpTime now = {kTestJanuary2027Seconds + 3600, 0};
        QELNtpTime lastTime = {0, 0};
        PRESReaderQueueAdmittedSample last;
        PRESReaderQueue_noteAdmitted(&lastTime, &last, &writer, c.waited ? &c.lastSource : nullptr, c.waited,
                                     &admittedAt);
        EXPECT_TRUE(PRESReaderQueue_isTooSoon(c.separation, lastTime, last, &writer, c.waited ? &c.stamp : nullptr,
                                              c.waited, &now));
    }
}

/*
 * A reader's clock set back after an admission: the next sample is judged from the new time, not filtered until the
 * clock has caught up with the old one; forward of the admission the separation still holds.
 */
TEST(TimeBasedFilter, AClockSetBackLetsTheNextSampleThroughAndStillFiltersForward)
{
    const MIGRtpsGuid writer = {{1, 2, 3}, 0x102};
    const QELNtpTime separation = {1, 0};
    const QELNtpTime admittedAt = {kTestJanuary2027Seconds, 0};
    const struct {
        const char *name;
        QELNtpTime now;
        QELBool waited;
        QELBool tooSoon;
    } cases[] = {
        {"an hour back", {kTestJanuary2027Seconds - 3600, 0}, QEL_FALSE, QEL_FALSE},
        {"a fraction back", {kTestJanuary2027Seconds - 1, 0xF0000000u}, QEL_FALSE, QEL_FALSE},
        {"an hour back, after a wait", {kTestJanuary2027Seconds - 3600, 0}, QEL_TRUE, QEL_FALSE},
        {"at the admission", admittedAt, QEL_FALSE, QEL_TRUE},
        {"half the separation on", {kTestJanuary2027Seconds, 0x80000000u}, QEL_FALSE, QEL_TRUE},
        {"the separation on", {kTestJanuary2027Seconds + 1, 0}, QEL_FALSE, QEL_FALSE},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QELNtpTime stamp = {kTestJanuary2027Seconds, 0};
        QELNtpTime lastTime = {0, 0};
        PRESReaderQueueAdmittedSample last;
        PRESReaderQueue_noteAdmitted(&lastTime, &last, &writer, &stamp, c.waited, &admittedAt);
        EXPECT_EQ(c.tooSoon, PRESReaderQueue_isTooSoon(separation, lastTime, last, &writer, &stamp, c.waited, &c.now));
    }
}

} // namespace
