#ifndef QEL_EVENT_ACTIVEGENERATOR_H
#define QEL_EVENT_ACTIVEGENERATOR_H

#include <stdint.h>

#include "event/Generator.h"
#include "event/Timer.h"
#include "osapi/Clock.h"
#include "osapi/CpuBitmap.h"
#include "osapi/Semaphore.h"
#include "osapi/ThreadFactory.h"
#include "reda/FastBufferPool.h"
#include "reda/InlineList.h"
#include "reda/Worker.h"

/* A generator with its own event thread that fires due events and re-arms them by the listener's result. */
struct QELEventActiveGenerator;

#define QEL_EVENT_ACTIVE_GENERATOR_NAME_MAX 48

/* Repost mode: a re-post of a waiting event may only bring its due time earlier. */
#define QEL_EVENT_REPOST_MODE_ONLY_EARLIER 1

struct QELEventActiveGeneratorProperty {
    REDAFastBufferPoolGrowthProperty eventPoolGrowth;
    int32_t threadPriority;
    int32_t threadStackSize; /* -1: the platform's default */
    int32_t threadOptions;
    QELOsapiCpuBitmap threadCpuBitmap; /* all zero: no affinity */
    int32_t domainId;
    int32_t participantId;
    int32_t participantIdForm; /* 1: a participant index printed in decimal */
    int32_t repostMode;
};

#define QEL_EVENT_ACTIVE_GENERATOR_PROPERTY_DEFAULT {{100, -1, -1}, 0, -1, 0x12, {{0}, 0, 0}, 0, 0, 0, 0}

typedef void (*QELEventThreadListenerFunction)(QELEventActiveGenerator *generator, void *param, REDAWorker *worker);

struct QELEventThreadListener {
    QELEventThreadListenerFunction onStopped; /* after the thread left its loop; may be absent */
    void *onStoppedParam;
    QELEventThreadListenerFunction onStarted; /* before the first pass; may be absent */
    void *onStartedParam;
};

struct QELEventActiveGeneratorThread {
    QELEventActiveGenerator *generator;
    REDAWorker *worker;
    QELOsapiThread *thread;
};

#define QEL_EVENT_ACTIVE_GENERATOR_STATE_CREATED 0
#define QEL_EVENT_ACTIVE_GENERATOR_STATE_RUNNING 1
#define QEL_EVENT_ACTIVE_GENERATOR_STATE_SHUTTING_DOWN 4
#define QEL_EVENT_ACTIVE_GENERATOR_STATE_STOPPED 8

struct QELEventActiveGenerator {
    QELEventGenerator parent; /* set last during creation */
    REDAFastBufferPool *eventPool;
    REDAInlineList waitingList;
    REDAInlineList firingList;
    QELNtpTime nextWakeupTime;
    QELOsapiSemaphore *mutex; /* both lists, the next wake-up time and the firing flag */
    QELClock *clock;
    int32_t firing;
    QELEventTimer *timer;
    int32_t state;
    QELOsapiThreadFactory *threadFactory;
    QELBool ownsThreadFactory;
    QELEventActiveGeneratorThread *thread;
    REDAWorkerFactory *workerFactory;
    QELEventThreadListener *threadListener;
    QELEventActiveGeneratorProperty property;
    QELOsapiSemaphore *startupSemaphore;
};

QELEventActiveGenerator *QELEventActiveGenerator_new(const char *name, REDAWorkerFactory *workerFactory,
                                                     QELClock *clock, QELEventTimer *timer,
                                                     QELEventThreadListener *threadListener,
                                                     const QELEventActiveGeneratorProperty *property,
                                                     QELOsapiThreadFactory *threadFactory, REDAWorker *worker);
QELBool QELEventActiveGenerator_shutdown(QELEventActiveGenerator *self, REDAWorker *worker);
void QELEventActiveGenerator_delete(QELEventActiveGenerator *self, REDAWorker *worker);
QELBool QELEventActiveGenerator_postEvent(QELEventGenerator *self, const QELNtpTime *time, const QELNtpTime *snooze,
                                          const QELEventListener *listener, const void *storage,
                                          int32_t compareSize);
void *QELEventActiveGeneratorThread_loop(void *threadRecord);

#endif
