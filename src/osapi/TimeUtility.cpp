#include <stdio.h>
#include <time.h>

#include "osapi/ClockI.h"
#include "osapi/OsapiLogMessages.h"
#include "osapi/Utility.h"

/* Kept from the first call: counter ticks per microsecond. */
static uint64_t QELOsapiUtility_g_ticksPerMicrosecond = 0;

uint64_t QELOsapiUtility_gethrtime(void)
{
    uint64_t ticksPerMicrosecond = __atomic_load_n(&QELOsapiUtility_g_ticksPerMicrosecond, __ATOMIC_RELAXED);
    if (ticksPerMicrosecond == 0) {
        struct timespec resolution;
        if (clock_getres(CLOCK_MONOTONIC, &resolution) != 0) {
            QELLog_log(QELOsapiLog_g_masks, QEL_OSAPI_SUBMODULE_MASK_UTILITY, QEL_LOG_LEVEL_ERROR,
                       QEL_OSAPI_LOG_CLOCK_CALIBRATION_FAILURE);
            return 0;
        }
        ticksPerMicrosecond = QEL_HIGH_RESOLUTION_CLOCK_FREQUENCY / 1000000u;
        __atomic_store_n(&QELOsapiUtility_g_ticksPerMicrosecond, ticksPerMicrosecond, __ATOMIC_RELAXED);
    }
    uint64_t counter;
    if (!QELHighResolutionClock_readCounter(&counter)) {
        QELLog_log(QELOsapiLog_g_masks, QEL_OSAPI_SUBMODULE_MASK_UTILITY, QEL_LOG_LEVEL_ERROR,
                   QEL_OSAPI_LOG_HARDWARE_TIME_FAILURE);
        return 0;
    }
    return (counter / ticksPerMicrosecond) * 1000u;
}

QELBool QELOsapiUtility_getTimeAdv(QELNtpTime *time, QELBool report)
{
    if (time == nullptr) {
        return QEL_FALSE;
    }
    struct timespec now;
    if (clock_gettime(CLOCK_REALTIME, &now) != 0) {
        return QEL_FALSE;
    }
    time->sec = (int32_t)(uint32_t)now.tv_sec;
    time->frac = (uint32_t)(now.tv_nsec / 1000000L) * QEL_NTP_TIME_FRAC_PER_MILLISECOND;
    if (time->sec < 0) {
        if (report) {
            QELLog_log(QELOsapiLog_g_masks, QEL_OSAPI_SUBMODULE_MASK_UTILITY, QEL_LOG_LEVEL_ERROR,
                       QEL_OSAPI_LOG_NEGATIVE_TIME_xX, (unsigned int)time->sec, time->frac);
        }
        return QEL_FALSE;
    }
    return QEL_TRUE;
}

QELBool QELOsapiUtility_getTime(QELNtpTime *time)
{
    return QELOsapiUtility_getTimeAdv(time, QEL_TRUE);
}

#define QEL_OSAPI_FORMAT_TIME_MIN_SIZE 29

QELBool QELOsapiUtility_formatTime(char *buffer, size_t size, const QELNtpTime *time)
{
    if (buffer == nullptr || size < QEL_OSAPI_FORMAT_TIME_MIN_SIZE || time == nullptr) {
        return QEL_FALSE;
    }
    uint64_t f = time->frac;
    uint64_t microseconds =
        (f - f / 16384 - f / 8192 - f / 4096 - f / 1024 - f / 512 - f / 256 - f / 128 - f / 32 + 2048) / 4096;
    int64_t seconds = time->sec;
    if (microseconds >= 1000000u && time->sec != QEL_NTP_TIME_SEC_MAX) {
        seconds += 1;
        microseconds -= 1000000u;
    }
    time_t calendar = (time_t)seconds;
    struct tm utc;
    if (gmtime_r(&calendar, &utc) == nullptr) {
        return QEL_FALSE;
    }
    size_t length = strftime(buffer, size, "%Y-%m-%d %H:%M:%S", &utc);
    if (length == 0) {
        return QEL_FALSE;
    }
    if (length < size - 1) {
        /* Cutting is acceptable here: the fraction is only appended when it fits. */
        snprintf(buffer + length, size - length, ".%06u", (unsigned int)microseconds);
    }
    return QEL_TRUE;
}
