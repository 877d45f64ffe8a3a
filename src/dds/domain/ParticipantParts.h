#ifndef QEL_DDS_DOMAIN_PARTICIPANTPARTS_H
#define QEL_DDS_DOMAIN_PARTICIPANTPARTS_H

#include "cdr/Guid.h"
#include "dds/domain/ParticipantChannels.h"
#include "dds/domain/ParticipantDiscoveryPart.h"
#include "dds/domain/StatusMask.h"
#include "dds/infrastructure/Types.h"
#include "dds/qos/DatabaseProperty.h"
#include "dds/qos/ParticipantResourcePolicies.h"

struct PRESParticipant;
struct QELOsapiThreadFactory;
struct REDAExclusiveArea;
struct REDAWorker;
struct REDAWorkerFactory;

/*
 * The participant's exclusive areas. Their levels decide the order in which
 * a thread may take them: the table area first (the QoS level, 10 by
 * default), then subscriber (20) and publisher (30) groups, the record,
 * remote-endpoint and blocking areas (40) and the database's last (50). With
 * a shared area one area plays every role.
 */
struct DDS_DomainParticipantConcurrency {
    REDAExclusiveArea *tableEA;
    REDAExclusiveArea *recordEA;
    REDAExclusiveArea *remoteEndpointEA;
    REDAExclusiveArea *blockingEA;
    REDAExclusiveArea *databaseEA;
    DDS_Long defaultPublisherLevel;
    DDS_Long defaultSubscriberLevel;
    DDS_Long qosLevel; /* as the QoS gave it, -1 included */
};

/* OK, or OUT_OF_RESOURCES with what was made destroyed again. */
DDS_ReturnCode_t DDS_DomainParticipantConcurrency_initialize(DDS_DomainParticipantConcurrency *self,
                                                             REDAWorkerFactory *workerFactory,
                                                             const DDS_ExclusiveAreaQosPolicy *policy);
/* Accepts a part its initialize never reached, or left half made. */
void DDS_DomainParticipantConcurrency_finalize(DDS_DomainParticipantConcurrency *self,
                                               REDAWorkerFactory *workerFactory);
void DDS_DomainParticipantConcurrency_get_qos(const DDS_DomainParticipantConcurrency *self,
                                              DDS_ExclusiveAreaQosPolicy *policy);

/* What the active database calls on its clean-up thread. */
struct DDS_DomainParticipantDatabaseListener {
    QELEventActiveDatabaseListener parent;
    PRESParticipant *participant; /* cleaned up on every period once set */
    DDS_DomainParticipantDatabaseThreadHook threadHook;
    QELOsapiSemaphore *shutdownSemaphore;
    int32_t threadBegan; /* 1 once the thread has begun its loop, or has ended without */
};

/*
 * The active database and its clean-up thread, named "qDtb%03dp%d" (domain,
 * explicit participant id) or "qDtb%03d%x". OK, or OUT_OF_RESOURCES with
 * what was made undone.
 */
DDS_ReturnCode_t DDS_DomainParticipantDatabase_initialize(DDS_DomainParticipantDatabase *self, DDS_Long domainId,
                                                          DDS_Long participantId, DDS_Boolean idExplicit,
                                                          const DDS_DatabaseQosPolicy *policy,
                                                          REDAExclusiveArea *databaseEA,
                                                          REDAWorkerFactory *workerFactory,
                                                          const DDS_DomainParticipantDatabaseThreadHook *threadHook,
                                                          QELOsapiThreadFactory *threadFactory, REDAWorker *worker);
void DDS_DomainParticipantDatabase_set_participant(DDS_DomainParticipantDatabase *self, PRESParticipant *participant);
/* Stops the clean-up thread and waits for it up to the shutdown time-out: OK, ERROR or TIMEOUT. */
DDS_ReturnCode_t DDS_DomainParticipantDatabase_prefinalize(DDS_DomainParticipantDatabase *self, REDAWorker *worker);
/* OK, or ERROR when the active database could not be deleted (the rest is freed all the same). */
DDS_ReturnCode_t DDS_DomainParticipantDatabase_finalize(DDS_DomainParticipantDatabase *self, REDAWorker *worker);
void DDS_DomainParticipantDatabase_onShutdown(QELEventActiveDatabase *activeDatabase, void *listener,
                                              REDAWorker *worker);
void DDS_DomainParticipantDatabase_cleanup(QELEventActiveDatabaseListener *listener, REDAWorker *worker);

/*
 * The publication/subscription service of the participant, installed in its
 * presentation participant under class id 1, with the status listener the
 * monitoring glue sets.
 */
struct PRESPsService;
struct PRESPsServiceEntityFinalizeListener;
struct PRESPsServiceStatusListener;
struct DDS_DomainParticipantService {
    PRESPsService *service;
    DDS_Long serviceClassId;
    PRESPsServiceStatusListener *statusListener;
    /* Releases the DDS records of the service's groups; the service keeps its address, so it lives as long. */
    PRESPsServiceEntityFinalizeListener *entityFinalizeListener;
};

/* The service's class id in its presentation participant. */
#define DDS_DOMAIN_PARTICIPANT_SERVICE_CLASS_ID 1

/*
 * How remote endpoints get their configuration: three entries of the
 * factory's participant shared record, then the participant's GUID and a
 * word kept zero. The service installs it only when all three entries are set.
 */
struct DDS_DomainParticipantRemoteEndpointConfigListener {
    void *entries[3];
    MIGRtpsGuid guid;
    DDS_Long reserved;
};

struct DDS_DomainParticipant;
struct DDS_DomainParticipantFactory;
struct DDS_DomainParticipantQos;
struct QELClock;
struct QELEventActiveDatabase;

/*
 * Creates the publish/subscribe service from the participant QoS's resource
 * limits, with room in each group's user area for the publisher's or
 * subscriber's record ahead of the application's bytes and the release of
 * those records when groups go, and installs it in the presentation
 * participant under class id 1,
 * with the remote-endpoint configuration listener when one is given. OK, the
 * conversion's code, OUT_OF_RESOURCES when the service cannot be made, or
 * ERROR when it cannot be installed (nothing is left behind).
 */
DDS_ReturnCode_t DDS_DomainParticipantService_initialize(
    DDS_DomainParticipantService *self, DDS_DomainParticipantFactory *factory, const DDS_DomainParticipantQos *qos,
    PRESParticipant *presentationParticipant, DDS_DomainParticipant *participant,
    const void *participantListenerForwarders, DDS_StatusMask statusMask,
    const DDS_DomainParticipantRemoteEndpointConfigListener *remoteEndpointConfigListener,
    const void *builtinChannelForwarder, QELEventActiveDatabase *activeDatabase, REDAExclusiveArea *tableEA,
    REDAExclusiveArea *remoteEndpointEA, REDAExclusiveArea *blockingEA, QELClock *internalClock,
    REDAWorkerFactory *workerFactory, REDAWorker *worker);
/* OK, or the code mapped from the service's failure reason. */
DDS_ReturnCode_t DDS_DomainParticipantService_enable(DDS_DomainParticipantService *self, REDAWorker *worker);
/* Takes the listener and the service out of the presentation participant and shuts the service down. */
DDS_ReturnCode_t DDS_DomainParticipantService_prefinalize(DDS_DomainParticipantService *self,
                                                          PRESParticipant *presentationParticipant, REDAWorker *worker);
void DDS_DomainParticipantService_finalize(DDS_DomainParticipantService *self, DDS_DomainParticipant *participant,
                                           REDAWorker *worker);
/* The service's resource limits, user objects and liveliness-loss period back into the QoS. */
void DDS_DomainParticipantService_get_qos(const DDS_DomainParticipantService *self, DDS_DomainParticipantQos *qos,
                                          REDAWorker *worker);

struct DDS_DomainParticipant;
/* PRECONDITION_NOT_MET (logged) while the service still has a publisher or subscriber; else OK. */
DDS_ReturnCode_t DDS_DomainParticipantService_checkShutdownPrecondition(DDS_DomainParticipantService *self,
                                                                        DDS_DomainParticipant *participant,
                                                                        REDAWorker *worker);
/*
 * The service's status listener, which reports locator pairs and matches to
 * the monitoring listener: created with the participant as its data; set
 * installs a new one in the service and keeps it (ERROR, logged, when none
 * can be made); unset uninstalls and frees the one kept, if any.
 */
PRESPsServiceStatusListener *DDS_DomainParticipantService_create_status_listener(DDS_DomainParticipant *participant);
DDS_ReturnCode_t DDS_DomainParticipantService_set_status_listener(DDS_DomainParticipantService *self,
                                                                  DDS_DomainParticipant *participant,
                                                                  REDAWorker *worker);
void DDS_DomainParticipantService_unset_status_listener(DDS_DomainParticipantService *self,
                                                        DDS_DomainParticipant *participant, REDAWorker *worker);

#endif
