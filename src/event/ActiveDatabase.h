#ifndef QEL_EVENT_ACTIVEDATABASE_H
#define QEL_EVENT_ACTIVEDATABASE_H

#include <stdint.h>

#include "event/Timer.h"
#include "osapi/CpuBitmap.h"
#include "osapi/NtpTime.h"
#include "osapi/ThreadFactory.h"
#include "reda/Database.h"
#include "reda/ExclusiveArea.h"
#include "reda/Worker.h"

/* A database with a thread that purges its removed records at a fixed period. */
struct QELEventActiveDatabase;

struct QELEventActiveDatabaseProperty {
    REDADatabaseProperty database;
    int32_t threadPriority;
    int32_t threadStackSize; /* -1: the platform's default */
    int32_t threadOptions;
    QELOsapiCpuBitmap threadCpuBitmap; /* all zero: no affinity */
    QELNtpTime cleanupPeriod;
    int32_t domainId;          /* for the thread name */
    int32_t participantId;     /* for the thread name */
    int32_t participantIdForm; /* 1: a participant index printed in decimal; else a hexadecimal identifier */
};

#define QEL_EVENT_ACTIVE_DATABASE_PROPERTY_DEFAULT \
    {REDA_DATABASE_PROPERTY_DEFAULT, 0, -1, 0x12, {{0}, 0, 0}, {30, 0u}, 0, 0, 0}

typedef void (*QELEventActiveDatabaseThreadFunction)(QELEventActiveDatabase *activeDatabase, void *param,
                                                      REDAWorker *worker);
struct QELEventActiveDatabaseListener;
typedef void (*QELEventActiveDatabaseBeforeCleanupFunction)(QELEventActiveDatabaseListener *listener,
                                                             REDAWorker *worker);

struct QELEventActiveDatabaseListener {
    QELEventActiveDatabaseThreadFunction onStopped; /* optional, called by the thread as it ends */
    void *onStoppedParam;
    QELEventActiveDatabaseThreadFunction onStarted; /* optional, called when the thread begins its loop */
    void *onStartedParam;
    QELEventActiveDatabaseBeforeCleanupFunction beforeCleanup; /* optional */
};

struct QELEventActiveDatabaseThread {
    QELEventActiveDatabase *activeDatabase;
    REDAWorker *worker;
    QELOsapiThread *thread;
    int32_t finished; /* 1 once the thread touches nothing more, or when it was never made */
};

#define QEL_EVENT_ACTIVE_DATABASE_STATE_CREATED 0
#define QEL_EVENT_ACTIVE_DATABASE_STATE_RUNNING 1
#define QEL_EVENT_ACTIVE_DATABASE_STATE_SHUTTING_DOWN 4
#define QEL_EVENT_ACTIVE_DATABASE_STATE_STOPPED 8

struct QELEventActiveDatabase {
    REDADatabase *database;
    int32_t state;
    QELOsapiThreadFactory *threadFactory;
    QELBool ownsThreadFactory;
    QELEventActiveDatabaseThread *thread;
    QELEventTimer *timer;
    REDAWorkerFactory *workerFactory;
    REDAExclusiveArea *exclusiveArea; /* guards the state against the thread's last steps */
    QELEventActiveDatabaseListener *listener;
    int32_t threadPriority;
    int32_t threadStackSize;
    int32_t threadOptions;
    QELOsapiCpuBitmap threadCpuBitmap;
    QELNtpTime cleanupPeriod; /* read anew before every sleep */
};

QELEventActiveDatabase *QELEventActiveDatabase_new(REDAWorkerFactory *workerFactory, REDAExclusiveArea *exclusiveArea,
                                                   QELEventTimer *timer, QELEventActiveDatabaseListener *listener,
                                                   const QELEventActiveDatabaseProperty *property,
                                                   QELOsapiThreadFactory *threadFactory, REDAWorker *worker);
QELBool QELEventActiveDatabase_shutdown(QELEventActiveDatabase *self, REDAWorker *worker);
QELBool QELEventActiveDatabase_delete(QELEventActiveDatabase *self, REDAWorker *worker);
void QELEventActiveDatabase_getProperty(const QELEventActiveDatabase *self, QELEventActiveDatabaseProperty *property,
                                        REDAWorker *worker);
void *QELEventActiveDatabaseThread_loop(void *threadRecord);

#endif
