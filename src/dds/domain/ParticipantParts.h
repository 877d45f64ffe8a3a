#ifndef QEL_DDS_DOMAIN_PARTICIPANTPARTS_H
#define QEL_DDS_DOMAIN_PARTICIPANTPARTS_H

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

#endif
