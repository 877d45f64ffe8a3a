#ifndef QEL_EVENT_PASSIVEGENERATOR_H
#define QEL_EVENT_PASSIVEGENERATOR_H

#include "event/Generator.h"
#include "osapi/Clock.h"
#include "osapi/Semaphore.h"

/* A generator without a thread: it keeps posted events for its owner. */
struct QELEventPassiveGenerator {
    QELEventGenerator parent;
    REDAFastBufferPool *eventPool;
    REDAInlineList waitingList;
    REDAInlineList firingList;
    QELOsapiSemaphore *mutex;
    QELClock *clock;
    REDAFastBufferPoolGrowthProperty eventPoolGrowth;
};

QELEventPassiveGenerator *QELEventPassiveGenerator_new(QELClock *clock,
                                                       const REDAFastBufferPoolGrowthProperty *poolGrowth);
void QELEventPassiveGenerator_delete(QELEventPassiveGenerator *self);
QELBool QELEventPassiveGenerator_postEvent(QELEventGenerator *self, const QELNtpTime *time, const QELNtpTime *snooze,
                                           const QELEventListener *listener, const void *storage,
                                           int32_t compareSize);

#endif
