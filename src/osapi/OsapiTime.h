#ifndef QEL_OSAPI_OSAPITIME_H
#define QEL_OSAPI_OSAPITIME_H

#include <stdint.h>

#include "osapi/NtpTime.h"

/*
 * Milliseconds of a time-out: seconds * 1000 plus the fraction rounded to the
 * nearest millisecond (f * 1000 / 2^32), carried into the seconds at 1000.
 */
static inline int64_t QELOsapiTime_toMilliseconds(const QELNtpTime *time)
{
    uint32_t f = time->frac;
    uint32_t milliseconds = (uint32_t)(((uint64_t)f - f / 128 - f / 64 + 0x200000u) >> 22);
    int64_t seconds = time->sec;
    if (milliseconds >= 1000) {
        milliseconds -= 1000;
        seconds += 1;
    }
    return seconds * 1000 + milliseconds;
}

static inline bool QELOsapiTime_isInfinite(const QELNtpTime *time)
{
    return time == nullptr || time->sec == QEL_NTP_TIME_SEC_MAX;
}

#endif
