#ifndef QEL_TESTS_SUPPORT_EVENTUALLY_H
#define QEL_TESTS_SUPPORT_EVENTUALLY_H

#include <time.h>
#include <unistd.h>

#include <functional>

/* Seconds on the monotonic clock: what a test's bounded waits measure. */
inline double TestClock_seconds()
{
    timespec t = {};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (double)t.tv_sec + (double)t.tv_nsec / 1e9;
}

/*
 * Polls the condition until it holds or the bound (seconds) passed, pausing the given seconds between tries and
 * running the step, when there is one, before each pause (a peer polled between tries); whether it held. The
 * condition is not asked again once it held: it may take or write.
 */
inline bool Test_eventually(const std::function<bool()> &condition, double bound, double pause,
                            const std::function<void()> &step = nullptr)
{
    const double until = TestClock_seconds() + bound;
    for (;;) {
        if (condition())
            return true;
        if (TestClock_seconds() >= until)
            return false;
        if (step)
            step();
        usleep((useconds_t)(pause * 1e6));
    }
}

#endif
