#ifndef QEL_TESTS_PRES_PARTICIPANT_SECURITYPEER_H
#define QEL_TESTS_PRES_PARTICIPANT_SECURITYPEER_H

#include <stdlib.h>
#include <string.h>

#include <map>
#include <vector>

#include "KeepingGenerator.h"
#include "TestChannelForwarder.h"
#include "TestPresService.h"
#include "TestSecurityPlugin.h"
#include "commend/Commend.h"
#include "osapi/Semaphore.h"
#include "pres/common/SampleSignature.h"
#include "pres/participant/ParticipantI.h"
#include "pres/participant/ParticipantSecurity.h"
#include "reda/FastBufferPool.h"
#include "support/ManualClock.h"

/*
 * One participant with security: its own database and tables, the pools
 * remote records draw from, a test suite, a service that serves the
 * security channel and keeps what is written, and an event generator whose
 * events the test fires by the shared clock.
 */
struct SecurityPeer {
    static const int32_t kServiceId = 4;

    /* The service: keeps each message's metadata and every write. */
    struct Service;
    /* The forwarder first, so that the forwarder's pointer leads back to its service. */
    struct OwnedForwarder {
        TestChannelForwarder forwarder;
        Service *owner;
    };
    struct Service : TestPresService {
        OwnedForwarder owned;
        TestChannelForwarder &forwarder = owned.forwarder;
        std::map<const void *, PRESSecurityMessageMetadata> metadata;
        struct Written {
            MIGRtpsGuid destination;
            const void *sample;
            PRESSecurityMessageMetadata metadata;
            int32_t kind;
        };
        std::vector<Written> written;
        Service()
        {
            owned.owner = this;
            table.getBuiltinChannelForwarder = &forwarderOf;
            table.writeInternal = &write;
            forwarder.parent.transformSampleFromPres = &keepMetadata;
        }
        static Service *owner(PRESPsServiceBuiltinChannelForwarder *forwarder)
        {
            return ((OwnedForwarder *)forwarder)->owner;
        }
        static PRESPsServiceBuiltinChannelForwarder *forwarderOf(PRESService *self, REDAWorker *)
        {
            return &((Service *)self)->forwarder.parent;
        }
        static QELBool keepMetadata(PRESPsServiceBuiltinChannelForwarder *self, const char *, int32_t, int32_t,
                                    void *sample, const void *presentation)
        {
            owner(self)->metadata[sample] = *(const PRESSecurityMessageMetadata *)presentation;
            return QEL_TRUE;
        }
        static QELBool write(PRESService *self, int32_t *, PRESLocalEndpoint *, const void *sample,
                             const PRESServiceWriteParams *params, REDAWorker *)
        {
            Service *service = (Service *)self;
            const TestChannelForwarder::Sample *record = (const TestChannelForwarder::Sample *)sample;
            service->written.push_back({params->destinations[0], sample, service->metadata[sample], record->kind});
            return QEL_TRUE;
        }
    };

    using Generator = KeepingGenerator;

    SecurityPeer(REDAWorkerFactory *factory, REDAWorker *worker, ManualClock *clock, const MIGRtpsGuidPrefix &prefix)
        : factory(factory), worker(worker), clock(clock)
    {
        databaseArea = REDAWorkerFactory_createExclusiveArea(factory, 100);
        const REDADatabaseProperty databaseProperty = REDA_DATABASE_PROPERTY_DEFAULT;
        database = REDADatabase_new(factory, databaseArea, &databaseProperty, worker);
        participant = (PRESParticipant *)calloc(1, sizeof(PRESParticipant));
        PRESParticipantProperty_getDefault(&participant->property);
        participant->property.securityEnabled = 1;
        participant->guid.prefix = prefix;
        participant->guid.objectId = 0x1C1u;
        participant->database = database;
        participant->workerFactory = factory;
        participant->tableEA = REDADatabase_createExclusiveArea(database, 20, worker);
        participant->recordEA = REDADatabase_createExclusiveArea(database, 30, worker);
        participant->livelinessRate = QELNtpTime QEL_NTP_TIME_INFINITE_INITIALIZER;
        participant->secureLivelinessRate = QELNtpTime QEL_NTP_TIME_INFINITE_INITIALIZER;
        participant->purgeListener.period = QELNtpTime QEL_NTP_TIME_INFINITE_INITIALIZER;
        REDAInlineList_init(&participant->serviceList);
        REDAInlineList_init(&participant->interceptorHandles);
        participant->mutex = QELOsapiSemaphore_new(QEL_OSAPI_SEMAPHORE_KIND_MUTEX, nullptr);
        PRESParticipant_createTables(participant, worker);
        const PRESParticipantResourceLimits &limits = participant->property.resourceLimits;
        participant->userDataPool = newPool(limits.participantUserDataMaxLength + 1);
        participant->propertyListPool =
            newPool(limits.participantPropertyListMaxLength * (int32_t)(sizeof(PRESProperty) + 2) +
                    limits.participantPropertyStringMaxLength);
        participant->participantNamePool = newPool(256);
        participant->transportInfoPool =
            newPool(limits.transportInfoListMaxLength * (int32_t)sizeof(PRESTransportInfo));
        participant->sampleHashPool = newPool((int32_t)sizeof(PRESSampleHashEntry));
        participant->interceptorHandlePool = newPool((int32_t)sizeof(PRESRemoteParticipantInterceptorHandleNode));
        participant->clock = &clock->parent;
        participant->authenticationTimeout = {60, 0u};
        participant->authenticationRequestDelay = {5, 0u};
        suite.attach(participant);
        participant->security.plugin = &suite.table;
        participant->security.localIdentityHandle = (void *)0x11;
        participant->security.localPermissionsHandle = (void *)0x12;
        participant->security.localCryptoHandle = (void *)0x13;
        PRESParticipant_assertService(participant, kServiceId, &service.table, worker);
        memset(&facade, 0, sizeof(facade));
        facade.clock = &clock->parent;
        facade.eventGenerator = &generator.parent;
        participant->facade = &facade;
        const PRESSecurityChannelProperty channelProperty = {
            kServiceId, {&g_testChannelContext[0], &g_testChannelContext[1], &g_testChannelContext[2]}};
        channel = PRESSecurityChannel_new(participant, &channelProperty, worker);
        service.entity = &endpoint;
        PRESSecurityChannel_enable(channel, worker);
        suite.channel = channel;
    }
    ~SecurityPeer()
    {
        int32_t status = 0;
        PRESParticipant_removeService(participant, &status, kServiceId, worker);
        PRESParticipant_removeTables(participant, worker);
        PRESParticipant_destroyCursorSlots(participant, worker);
        REDADatabase_releaseExclusiveArea(database, participant->tableEA, worker);
        REDADatabase_releaseExclusiveArea(database, participant->recordEA, worker);
        QELOsapiSemaphore_delete(participant->mutex);
        /* records are finalized with the database: their security states go back to the suite and channel */
        REDADatabase_delete(database, worker);
        while (REDAInlineListNode *node = REDAInlineList_getFirst(&participant->interceptorHandles)) {
            REDAInlineList_removeNodeEA(node);
        }
        PRESSecurityChannel_delete(channel, worker);
        REDAFastBufferPool *pools[] = {participant->userDataPool,        participant->propertyListPool,
                                       participant->participantNamePool, participant->transportInfoPool,
                                       participant->sampleHashPool,      participant->interceptorHandlePool};
        for (REDAFastBufferPool *pool : pools) {
            REDAFastBufferPool_delete(pool);
        }
        TestSecuritySuite::detach(participant);
        free(participant);
        REDAWorkerFactory_destroyExclusiveArea(factory, databaseArea);
    }
    static REDAFastBufferPool *newPool(int32_t size)
    {
        const REDAFastBufferPoolProperty property = REDA_FAST_BUFFER_POOL_PROPERTY_DEFAULT;
        return REDAFastBufferPool_new(size, 8, &property);
    }

    /* Fires every event due by the clock once, as the event thread would, re-arming those that ask. */
    void fireDueEvents()
    {
        const QELNtpTime now = clock->now();
        std::vector<Generator::Posted> due;
        std::vector<Generator::Posted> kept;
        for (const Generator::Posted &event : generator.posted) {
            (QELEvent_compareTime(&event.time, &now) <= 0 ? due : kept).push_back(event);
        }
        generator.posted = kept;
        for (Generator::Posted &event : due) {
            QELNtpTime next = {};
            QELNtpTime snooze = {};
            if (event.listener->onEvent(event.listener, &next, &snooze, &now, &event.time, &snooze, event.storage,
                                        worker)) {
                Generator::post(&generator.parent, &next, &snooze, event.listener, event.storage, event.compareSize);
            }
        }
    }

    /* A copy of the record's read-write area; false without a record. */
    bool readRW(const MIGRtpsGuidPrefix &prefix, PRESRemoteParticipantRW *rw)
    {
        REDACursor *cursor =
            PRESParticipant_startCursorI(participant, PRES_PARTICIPANT_CURSOR_REMOTE_PARTICIPANT, worker);
        const bool found = REDACursor_gotoKeyEqual(cursor, nullptr, &prefix) &&
                           REDACursor_copyReadWriteArea(cursor, nullptr, rw, (int32_t)sizeof(*rw), 0, QEL_FALSE);
        REDACursor_finish(cursor);
        return found;
    }
    int32_t stateOf(const MIGRtpsGuidPrefix &prefix)
    {
        PRESRemoteParticipantRW rw;
        return readRW(prefix, &rw) ? rw.security.state : -1;
    }

    REDAWorkerFactory *factory;
    REDAWorker *worker;
    ManualClock *clock;
    REDAExclusiveArea *databaseArea = nullptr;
    REDADatabase *database = nullptr;
    PRESParticipant *participant = nullptr;
    TestSecuritySuite suite;
    Service service;
    Generator generator;
    COMMENDFacade facade;
    PRESLocalEndpoint endpoint = {nullptr};
    PRESSecurityChannel *channel = nullptr;
};

/* A remote participant's announcement; with a token it is a secured peer. */
inline void initializeAnnouncement(PRESRemoteParticipantProperty *property, bool withIdentityToken)
{
    PRESRemoteParticipantProperty_initialize(property);
    static char classId[] = "DDS:Auth:PKI-DH:1.0";
    property->identityToken.class_id = withIdentityToken ? classId : nullptr;
}

#endif
