#ifndef QEL_TESTS_SUPPORT_MANUALCLOCK_H
#define QEL_TESTS_SUPPORT_MANUALCLOCK_H

#include <stdint.h>

#include <atomic>

#include "osapi/Clock.h"

/*
 * A clock the test sets and moves by hand, read safely from other threads.
 * While fail is set, getTime reports that it cannot tell the time.
 */
struct ManualClock {
    QELClock parent; /* first: the code under test calls parent.getTime(&parent, ...) */
    std::atomic<int64_t> value;
    std::atomic<bool> fail;

    explicit ManualClock(int32_t sec = 0, uint32_t frac = 0) : parent(), value(pack(sec, frac)), fail(false)
    {
        parent.getTime = &ManualClock::getTime;
    }
    ManualClock(const ManualClock &) = delete;
    ManualClock &operator=(const ManualClock &) = delete;

    void set(int32_t sec, uint32_t frac = 0) { value.store(pack(sec, frac)); }
    void set(const QELNtpTime &time) { set(time.sec, time.frac); }
    /* Moves the clock on by sec seconds and frac fractions, the fraction carrying into the seconds. */
    void advance(int32_t sec, uint32_t frac = 0) { value.fetch_add(pack(sec, 0) + (int64_t)frac); }
    QELNtpTime now() const
    {
        const int64_t packed = value.load();
        return QELNtpTime{(int32_t)(packed >> 32), (uint32_t)packed};
    }
    static QELBool getTime(QELClock *clock, QELNtpTime *time)
    {
        const ManualClock *self = (const ManualClock *)clock;
        if (self->fail.load()) {
            return QEL_FALSE;
        }
        *time = self->now();
        return QEL_TRUE;
    }

private:
    static int64_t pack(int32_t sec, uint32_t frac) { return (int64_t)((uint64_t)(uint32_t)sec << 32 | frac); }
};

#endif
