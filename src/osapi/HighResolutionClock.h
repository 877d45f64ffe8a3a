#ifndef QEL_OSAPI_HIGHRESOLUTIONCLOCK_H
#define QEL_OSAPI_HIGHRESOLUTIONCLOCK_H

#include "osapi/Clock.h"

/* A clock over the system's nanosecond monotonic counter. */
struct QELHighResolutionClock {
    QELClock parent;
    int32_t normalizationShift; /* 32 minus the bit length of the frequency */
    int32_t precisionShift;     /* 0: the frequency fits 32 bits */
};

QELClock *QELHighResolutionClock_new(void);
void QELHighResolutionClock_delete(QELClock *self);

#endif
