#ifndef QEL_OSAPI_CLOCK_H
#define QEL_OSAPI_CLOCK_H

#include <stdint.h>

#include "osapi/NtpTime.h"
#include "osapi/Types.h"

struct QELClock;

typedef QELBool (*QELClockGetTimeFunction)(QELClock *self, QELNtpTime *time);
typedef QELBool (*QELClockGetPeriodFunction)(QELClock *self, QELNtpTime *period);
typedef QELBool (*QELClockGetMaxTimeFunction)(QELClock *self, QELNtpTime *time);
typedef QELBool (*QELClockResetFunction)(QELClock *self);

/* The first fields of every clock, so that any clock can be used through them. */
struct QELClock {
    QELClockGetTimeFunction getTime;
    QELClockGetPeriodFunction getPeriod; /* 0 and output untouched when the clock has no period */
    QELClockGetMaxTimeFunction getMaxTime;
    QELClockResetFunction reset;
    QELNtpTime maxTime;
    QELNtpTime tickPeriod;
    uint32_t frequency; /* ticks per second */
};

/* Average duration of one getTime call. */
QELBool QELClock_getTimeOverhead(QELClock *self, QELNtpTime *overhead);
/* Busy-spin iterations per microsecond. */
QELBool QELClock_getSpinPerMicrosecond(QELClock *self, uint64_t *spinPerMicrosecond);

#endif
