#ifndef QEL_OSAPI_SYSTEMCLOCK_H
#define QEL_OSAPI_SYSTEMCLOCK_H

#include "osapi/Clock.h"

/* The wall clock, in milliseconds since 1970. */
struct QELSystemClock {
    QELClock parent;
};

QELClock *QELSystemClock_init(void);
void QELSystemClock_finalize(QELClock *self);

#endif
