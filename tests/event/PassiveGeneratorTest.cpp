#include <gtest/gtest.h>

#include <string.h>

#include "EventTestSupport.h"
#include "event/PassiveGenerator.h"

namespace {

int32_t neverCalled(const QELEventListener *, QELNtpTime *, QELNtpTime *, const QELNtpTime *, const QELNtpTime *,
                    const QELNtpTime *, void *, REDAWorker *)
{
    return 0;
}

} // namespace

TEST(PassiveGeneratorTest, KeepsEventsAndReplacesMatchingOnes)
{
    ManualClock clock;
    QELEventPassiveGenerator *generator = QELEventPassiveGenerator_new(&clock.parent, nullptr);
    ASSERT_NE(nullptr, generator);
    QELEventListener listener = {neverCalled};
    unsigned char storage[32] = {1, 2, 3, 4};
    const QELNtpTime early = {5, 0}, late = {9, 0}, snooze = {1, 0};
    QELEventGenerator *base = &generator->parent;

    /* compareSize 0: every post is a new event. */
    ASSERT_TRUE(base->postEvent(base, &early, &snooze, &listener, storage, 0));
    ASSERT_TRUE(base->postEvent(base, &early, &snooze, &listener, storage, 0));
    EXPECT_EQ(2, REDAInlineList_getSize(&generator->waitingList));

    /* A matching prefix replaces time and storage, whatever the new time. */
    unsigned char replacement[32] = {1, 2, 3, 4, 9};
    ASSERT_TRUE(base->postEvent(base, &late, &snooze, &listener, replacement, 4));
    EXPECT_EQ(2, REDAInlineList_getSize(&generator->waitingList));
    QELEventGeneratorEvent *first = (QELEventGeneratorEvent *)REDAInlineList_getFirst(&generator->waitingList);
    EXPECT_EQ(9, first->time.sec);
    EXPECT_EQ(10, first->latestTime.sec);
    EXPECT_EQ(9, first->storage[4]);

    /* Another prefix makes another event. */
    unsigned char other[32] = {7};
    ASSERT_TRUE(base->postEvent(base, &late, &snooze, &listener, other, 4));
    EXPECT_EQ(3, REDAInlineList_getSize(&generator->waitingList));
    QELEventPassiveGenerator_delete(generator);

    EventLogCapture log;
    EXPECT_EQ(nullptr, QELEventPassiveGenerator_new(nullptr, nullptr));
    EXPECT_TRUE(log.contains("!precondition"));
}

TEST(PassiveGeneratorTest, TimeRulesOfTheEvents)
{
    struct Row {
        QELNtpTime a;
        QELNtpTime b;
        QELNtpTime sum;
    };
    const Row rows[] = {
        {{1, 0x80000000u}, {2, 0x80000000u}, {4, 0}},
        {{1, 5}, {0, 7}, {1, 12}},
        {{0x7FFFFFFF, 0}, {1, 0}, {0x7FFFFFFF, 0xFFFFFFFFu}},
        {{1, 0}, {0x7FFFFFFF, 0}, {0x7FFFFFFF, 0xFFFFFFFFu}},
    };
    for (const Row &row : rows) {
        const QELNtpTime sum = QELEvent_addTime(&row.a, &row.b);
        EXPECT_EQ(row.sum.sec, sum.sec);
        EXPECT_EQ(row.sum.frac, sum.frac);
    }
    /* The deadlines' sum: what would wrap past the last second is infinite instead; below it the sum is exact. */
    const Row saturated[] = {
        {{1, 0x80000000u}, {2, 0x80000000u}, {4, 0}},
        {{-5, 3}, {2, 4}, {-3, 7}},
        {{0x7FFFFFF0, 0}, {0xE, 0xFFFFFFFFu}, {0x7FFFFFFE, 0xFFFFFFFFu}},
        {{0x7FFFFFF0, 0}, {0xF, 0}, {0x7FFFFFFF, 0xFFFFFFFFu}},
        {{0x7FFFFFF0, 0x80000000u}, {0xE, 0x80000000u}, {0x7FFFFFFF, 0xFFFFFFFFu}},
        {{0x70000000, 0}, {0x70000000, 0}, {0x7FFFFFFF, 0xFFFFFFFFu}},
        {{5, 0}, {0x7FFFFFFF, 0}, {0x7FFFFFFF, 0xFFFFFFFFu}},
    };
    for (const Row &row : saturated) {
        const QELNtpTime sum = QELEvent_addTimeSaturated(&row.a, &row.b);
        EXPECT_EQ(row.sum.sec, sum.sec) << row.a.sec << " + " << row.b.sec;
        EXPECT_EQ(row.sum.frac, sum.frac) << row.a.sec << " + " << row.b.sec;
    }
    const QELNtpTime a = {3, 1}, b = {1, 2};
    const QELNtpTime difference = QELEvent_subtractTime(&a, &b);
    EXPECT_EQ(1, difference.sec);
    EXPECT_EQ(0xFFFFFFFFu, difference.frac);
    const QELNtpTime negative = {-1, 0};
    EXPECT_LT(QELEvent_compareTime(&negative, &b), 0);
}
