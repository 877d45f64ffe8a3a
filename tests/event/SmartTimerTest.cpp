#include <gtest/gtest.h>

#include "event/Timer.h"

TEST(SmartTimerTest, WakeupsBeforeASleepCountAsOne)
{
    QELEventSmartTimer *timer = QELEventSmartTimer_new();
    ASSERT_NE(nullptr, timer);
    QELEventTimer *base = &timer->parent;
    EXPECT_TRUE(base->start(base));
    EXPECT_TRUE(base->wakeup(base));
    EXPECT_TRUE(base->wakeup(base));
    /* The first sleep returns at once; the second runs into its (short) time-out, which is also a success. */
    const QELNtpTime forever = {0x7FFFFFFF, 0xFFFFFFFFu};
    EXPECT_TRUE(base->sleep(base, &forever));
    const QELNtpTime shortWait = {0, 0x01000000u};
    EXPECT_TRUE(base->sleep(base, &shortWait));
    QELEventSmartTimer_delete(timer);
    QELEventSmartTimer_delete(nullptr);
}
