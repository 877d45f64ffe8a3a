#ifndef QEL_PRES_PSSERVICE_EVENTTHREAD_H
#define QEL_PRES_PSSERVICE_EVENTTHREAD_H

#include <stdint.h>

#include "event/ActiveGenerator.h"
#include "osapi/NtpTime.h"
#include "osapi/Semaphore.h"
#include "osapi/Types.h"

/*
 * One of a writer group's two event threads (batch flushing, TopicQuery
 * dispatch): an active event generator with its own timer, and a binary
 * semaphore the generator gives when its thread has stopped, so the group's
 * destruction can wait for the stop with a timeout. All fields zero: cleared.
 */
struct PRESEventThread {
    int32_t useCount;
    QELEventSmartTimer *timer;
    QELEventThreadListener stopListener;
    QELEventListener handler; /* what the users post on the generator */
    QELEventActiveGenerator *generator;
    QELOsapiSemaphore *stopSemaphore;
    int32_t value;
};

/* Thread names of a writer group's event threads are at most this long (with the terminator). */
#define PRES_EVENT_THREAD_NAME_MAX 48
#define PRES_EVENT_THREAD_KIND_BATCH 0
#define PRES_EVENT_THREAD_KIND_TOPIC_QUERY 1

/*
 * "qBat%03dp%di%u" with a participant index, "qBat%03d%xi%u" without one
 * ("qTqd" for the TopicQuery thread); the system keeps the first 15
 * characters as the thread's name, the logs the whole.
 */
void PRESEventThread_formatName(char *name, int32_t kind, int32_t domainId, int32_t participantId,
                                QELBool hasParticipantIndex, uint32_t groupObjectId);

/* A thread that already has a generator is left as it is. */
QELBool PRESEventThread_initialize(PRESEventThread *self, const char *name,
                                   const QELEventActiveGeneratorProperty *property,
                                   QELOsapiThreadFactory *threadFactory, REDAWorkerFactory *workerFactory,
                                   QELClock *clock, QELEventListenerOnEventFunction handler, int32_t value,
                                   REDAWorker *worker);
QELBool PRESEventThread_shutdown(PRESEventThread *self, REDAWorker *worker);
/* Null timeout: no wait. */
QELBool PRESEventThread_waitForShutdown(PRESEventThread *self, const QELNtpTime *timeout);
QELBool PRESEventThread_finalize(PRESEventThread *self, REDAWorker *worker);
void PRESEventThread_onStoppedEvent(QELEventActiveGenerator *generator, void *thread, REDAWorker *worker);

#endif
