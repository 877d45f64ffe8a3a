#include <gtest/gtest.h>

#include <time.h>

#include "osapi/OsapiTime.h"
#include "osapi/Semaphore.h"

namespace {

int64_t monotonicMilliseconds()
{
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (int64_t)now.tv_sec * 1000 + now.tv_nsec / 1000000;
}

/* A take on an empty semaphore neither returns before its time-out has gone by
 * nor waits for ever: the bound above is loose, only a lost deadline breaks it. */
TEST(SemaphoreTimeout, EmptyTakeWaitsItsTimeOutThenReportsIt)
{
    struct Case {
        uint32_t kind;
        QELNtpTime timeout;
        int64_t milliseconds;
    };
    const Case cases[] = {
        {QEL_OSAPI_SEMAPHORE_KIND_BINARY, {0, 0x40000000u}, 250},
        {QEL_OSAPI_SEMAPHORE_KIND_COUNTING, {0, 0x20000000u}, 125},
    };
    for (const Case &c : cases) {
        QELOsapiSemaphore *semaphore = QELOsapiSemaphore_new(c.kind, nullptr);
        ASSERT_NE(semaphore, nullptr);
        int64_t start = monotonicMilliseconds();
        EXPECT_EQ(QELOsapiSemaphore_take(semaphore, &c.timeout), QEL_OSAPI_SEMAPHORE_STATUS_TIMEOUT) << c.kind;
        int64_t waited = monotonicMilliseconds() - start;
        EXPECT_GE(waited, c.milliseconds - 1) << c.kind;
        EXPECT_LT(waited, c.milliseconds + 10000) << c.kind;
        QELOsapiSemaphore_delete(semaphore);
    }
}

}  // namespace
