#include <errno.h>
#include <sched.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include "osapi/OsapiLogMessages.h"
#include "osapi/OsapiTime.h"
#include "osapi/Thread.h"

/* The shortest sleep of a positive duration. */
#define QEL_OSAPI_THREAD_MIN_SLEEP_MS 10

static void QELOsapiThread_sleepMilliseconds(int64_t milliseconds)
{
    struct timespec remaining;
    remaining.tv_sec = (time_t)(milliseconds / 1000);
    remaining.tv_nsec = (long)(milliseconds % 1000) * 1000000L;
    while (nanosleep(&remaining, &remaining) != 0 && errno == EINTR) {
    }
}

QELBool QELOsapiThread_sleep(const QELNtpTime *duration)
{
    bool forever = QELOsapiTime_isInfinite(duration);
    int64_t milliseconds = 0;
    if (!forever) {
        milliseconds = QELOsapiTime_toMilliseconds(duration);
        bool positive = duration->sec > 0 || (duration->sec == 0 && duration->frac != 0);
        if (positive && milliseconds <= QEL_OSAPI_THREAD_MIN_SLEEP_MS) {
            milliseconds = QEL_OSAPI_THREAD_MIN_SLEEP_MS;
        } else if (milliseconds < 0) {
            milliseconds = 0;
        }
    }
    if ((QELLogModuleMasks_getVerbosity(QELOsapiLog_g_masks) & QEL_LOG_LEVEL_PERIODIC) &&
        (QELLogModuleMasks_getSubmodules(QELOsapiLog_g_masks) & QEL_OSAPI_SUBMODULE_MASK_THREAD)) {
        QELLog_debugPrint("%s: Sleep(%d ms)\n", "QELOsapiThread_sleep", forever ? -1 : (int)milliseconds);
    }
    if (forever) {
        for (;;) {
            pause();
        }
    }
    if (milliseconds == 0) {
        sched_yield();
    } else {
        QELOsapiThread_sleepMilliseconds(milliseconds);
    }
    return QEL_TRUE;
}

QELOsapiThreadId QELOsapiThread_getCurrentId(void)
{
    return (QELOsapiThreadId)syscall(SYS_gettid);
}
