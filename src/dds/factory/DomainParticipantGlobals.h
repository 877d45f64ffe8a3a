#ifndef QEL_DDS_FACTORY_DOMAINPARTICIPANTGLOBALS_H
#define QEL_DDS_FACTORY_DOMAINPARTICIPANTGLOBALS_H

#include <atomic>
#include <stdint.h>

#include "dds/infrastructure/Types.h"
#include "osapi/Clock.h"
#include "osapi/Semaphore.h"
#include "osapi/Thread.h"
#include "reda/ExclusiveArea.h"
#include "reda/Worker.h"

struct DDS_RtpsAppIdGenerator;
struct DDS_DomainParticipantFactoryQos;
struct DDS_DomainParticipantFactory;

/*
 * The one process-wide record every participant shares. The factory and
 * the TypeCode factory each hold a reference; the last holder tears it down.
 */
struct DDS_DomainParticipantGlobals {
    QELOsapiSemaphore *mutex;
    std::atomic<uint32_t> referenceCount;
    QELOsapiThreadTssKey workerKey;
    void *tssFactory;
    QELClock *monotonicClock;      /* may stay null */
    QELClock *systemClock;
    QELClock *highResolutionClock; /* may stay null */
    DDS_RtpsAppIdGenerator *rtpsAppIdGenerator;
    std::atomic<REDAWorkerFactory *> workerFactory; /* null until first requested */
    std::atomic<REDAObjectPerWorker *> callbackInfoPerWorker;
    DDS_Boolean workerKeyCreated;
    DDS_Boolean loggerStarted; /* the process logger runs over this record's worker factory */
};

/* What a thread's listener callback is running; one per worker, zeroed on first use. */
struct DDS_DomainParticipantGlobalsCallbackInfo {
    void *entity;
    REDAExclusiveArea *exclusiveArea;
    intptr_t statusKind;
    intptr_t forbidAll;
    intptr_t depth;
};

/* Created together with the factory; one per process. */
struct DDS_AsyncWaitSetGlobals {
    DDS_DomainParticipantFactory *factory;
    void *reserved[4];
};

DDS_DomainParticipantGlobals *DDS_DomainParticipantGlobals_get_instanceI(void);
/* 0 success, 1 failure, 5 out of resources. */
DDS_ReturnCode_t DDS_DomainParticipantGlobals_initializeI(DDS_DomainParticipantGlobals *self);
/* Drops one reference; with onlyIfLast set nothing happens while others hold the globals. */
DDS_ReturnCode_t DDS_DomainParticipantGlobals_finalizeI(DDS_DomainParticipantGlobals *self, DDS_Boolean onlyIfLast);
DDS_ReturnCode_t DDS_DomainParticipantGlobals_lock(DDS_DomainParticipantGlobals *self);
DDS_ReturnCode_t DDS_DomainParticipantGlobals_unlock(DDS_DomainParticipantGlobals *self);

/* Made once, under the factory mutex and then the globals mutex. */
REDAWorkerFactory *DDS_DomainParticipantGlobals_initializeWorkerFactoryI(DDS_DomainParticipantGlobals *self,
                                                                        const DDS_DomainParticipantFactoryQos *qos,
                                                                        QELOsapiSemaphore *factoryMutex,
                                                                        DDS_Boolean *existed);
REDAWorker *DDS_DomainParticipantGlobals_get_worker_per_threadI(DDS_DomainParticipantGlobals *self);
/* 0 success, 1 failure. */
DDS_ReturnCode_t DDS_DomainParticipantGlobals_set_worker_per_threadI(DDS_DomainParticipantGlobals *self,
                                                                    REDAWorker *worker);

/* 1 success, 0 failure. */
DDS_Boolean DDS_DomainParticipantGlobals_set_callback_infoI(DDS_DomainParticipantGlobals *self, void *entity,
                                                            REDAExclusiveArea *exclusiveArea, DDS_Long statusKind,
                                                            DDS_Boolean forbidAll, REDAWorker *worker);
DDS_Boolean DDS_DomainParticipantGlobals_clear_callback_infoI(DDS_DomainParticipantGlobals *self,
                                                              REDAWorker *worker);
/* The entity whose listener callback the worker is running, or null outside any callback. */
void *DDS_DomainParticipantGlobals_get_callback_entityI(DDS_DomainParticipantGlobals *self, REDAWorker *worker);
/* 1 legal, 0 illegal (logged): whether a thread inside a listener callback may run the operation. */
DDS_Boolean DDS_DomainParticipantGlobals_is_operation_legalI(DDS_DomainParticipantGlobals *self,
                                                             REDAExclusiveArea *exclusiveArea, void *entity,
                                                             REDAWorker *worker);

DDS_AsyncWaitSetGlobals *DDS_AsyncWaitSetGlobals_create_instance(DDS_DomainParticipantFactory *factory);
/* Frees the record create_instance kept; nothing when there is none. */
void DDS_AsyncWaitSetGlobals_delete_instance(void);

#endif
