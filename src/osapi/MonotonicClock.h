#ifndef QEL_OSAPI_MONOTONICCLOCK_H
#define QEL_OSAPI_MONOTONICCLOCK_H

#include "osapi/Clock.h"

struct QELOsapiSemaphore;

/*
 * A clock over a 32-bit millisecond tick count that keeps growing across the
 * count's wrap-around: each wrap adds one rollover period to the offset.
 */
struct QELMonotonicClock {
    QELClock parent;
    QELOsapiSemaphore *mutex;
    QELNtpTime offset;
    int32_t lastSeconds;
    int32_t generation; /* wraps applied; -1 while one is being applied */
};

QELClock *QELMonotonicClock_new(void);
void QELMonotonicClock_delete(QELClock *self);

#endif
