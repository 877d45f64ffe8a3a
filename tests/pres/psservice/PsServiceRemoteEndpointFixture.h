#ifndef QEL_TESTS_PRES_PSSERVICE_PSSERVICEREMOTEENDPOINTFIXTURE_H
#define QEL_TESTS_PRES_PSSERVICE_PSSERVICEREMOTEENDPOINTFIXTURE_H

#include <stdlib.h>
#include <string.h>

#include <array>
#include <vector>

#include "osapi/Semaphore.h"
#include "pres/participant/RemoteParticipant.h"
#include "pres/psservice/PsServiceFixture.h"
#include "pres/psservice/PsServiceRemoteEndpoint.h"

/* An event generator that keeps what was posted instead of running it. */
struct RecordingGenerator {
    QELEventGenerator base;
    struct Post {
        const QELEventListener *listener;
        std::array<uint32_t, 8> storage;
    };
    std::vector<Post> posts;
    bool refuse = false;

    static QELBool post(QELEventGenerator *self, const QELNtpTime *, const QELNtpTime *,
                        const QELEventListener *listener, const void *storage, int32_t)
    {
        RecordingGenerator *generator = (RecordingGenerator *)self;
        if (generator->refuse) {
            return QEL_FALSE;
        }
        Post p = {listener, {}};
        memcpy(p.storage.data(), storage, sizeof(uint32_t) * 8);
        generator->posts.push_back(p);
        return QEL_TRUE;
    }
};

/* Remembers what the remote-endpoint configuration listener heard. */
struct RecordingConfigListener {
    PRESPsServiceRemoteEndpointConfigListener base;
    std::vector<char> calls; /* 'a' asserted, 'm' modified, 'r' removed */
    std::vector<MIGRtpsGuid> guids;
    PRESLocatorQosPolicy previous;

    static void asserted(const PRESPsServiceRemoteEndpointConfigListener *l, const MIGRtpsGuid *guid, const void *,
                         REDAWorker *)
    {
        record(l, 'a', guid);
    }
    static void modified(const PRESPsServiceRemoteEndpointConfigListener *l, const MIGRtpsGuid *guid,
                         const PRESLocatorQosPolicy *previous, const void *, REDAWorker *)
    {
        record(l, 'm', guid);
        ((RecordingConfigListener *)l)->previous = *previous;
    }
    static void removed(const PRESPsServiceRemoteEndpointConfigListener *l, const MIGRtpsGuid *guid, REDAWorker *)
    {
        record(l, 'r', guid);
    }
    static void record(const PRESPsServiceRemoteEndpointConfigListener *l, char what, const MIGRtpsGuid *guid)
    {
        RecordingConfigListener *self = (RecordingConfigListener *)l;
        self->calls.push_back(what);
        self->guids.push_back(*guid);
    }
};

inline int32_t noEvent(const QELEventListener *, QELNtpTime *, QELNtpTime *, const QELNtpTime *, const QELNtpTime *,
                       const QELNtpTime *, void *, REDAWorker *)
{
    return 0;
}

/*
 * The service over a participant with its own tables (topic types, TypeObjects, the ignore table), a generator
 * that records the matching events, and announcements of remote writers and readers of the participant itself.
 */
class PsServiceRemoteEndpointFixture : public PsServiceFixture {
protected:
    void SetUp() override
    {
        PsServiceFixture::SetUp();
        ASSERT_NO_FATAL_FAILURE(makeParticipantTables());
        tablesMade = true;
        adjust(&property);
        ASSERT_NE(nullptr, create());
        generator.base.postEvent = RecordingGenerator::post;
        savedGenerator = facade->base.eventGenerator;
        facade->base.eventGenerator = &generator.base;
        for (int32_t record :
             {PRES_PS_SERVICE_EVENT_LINK_TO_LOCAL_ENDPOINT, PRES_PS_SERVICE_EVENT_MODIFY_REMOTE_ENDPOINT,
              PRES_PS_SERVICE_EVENT_REMOVE_REMOTE_ENDPOINT, PRES_PS_SERVICE_EVENT_REMOVE_MATCHING_REMOTE_ENDPOINTS}) {
            service->eventListeners[record].listener.onEvent = noEvent;
        }
        configListener.base = {RecordingConfigListener::asserted, RecordingConfigListener::modified,
                               RecordingConfigListener::removed};
        service->remoteEndpointConfigListener = &configListener.base;
    }
    void TearDown() override
    {
        if (service != nullptr) {
            facade->base.eventGenerator = savedGenerator;
            EXPECT_TRUE(PRESPsService_shutdown(service, nullptr, worker));
            PRESPsService_delete(service, worker);
            service = nullptr;
        }
        for (void *p : allocated) {
            free(p);
        }
        if (tablesMade) {
            /* Removed records are finalized by the clean-up, and their finalizers use the participant's cursors. */
            PRESParticipant_removeTables(participant, worker);
            REDADatabase_cleanup(database, nullptr, worker);
            PRESParticipant_destroyCursorSlots(participant, worker);
        }
        REDADatabase_releaseExclusiveArea(database, participant->tableEA, worker);
        REDADatabase_releaseExclusiveArea(database, participant->recordEA, worker);
        QELOsapiSemaphore_delete(participant->mutex);
        PsServiceFixture::TearDown();
    }
    virtual void adjust(PRESPsServiceProperty *) {}

    MIGRtpsGuid guidOf(uint32_t objectId) const { return {participant->guid.prefix, objectId}; }
    /* An endpoint of another participant: only those can be ignored. */
    MIGRtpsGuid peerGuidOf(uint32_t objectId) const
    {
        return {
            {participant->guid.prefix.hostId, participant->guid.prefix.appId + 1u, participant->guid.prefix.instanceId},
            objectId};
    }
    /* The record of that other participant, as its discovery leaves it: what its endpoints' assertion looks up. */
    bool holdPeerParticipant()
    {
        const MIGRtpsGuidPrefix prefix = peerGuidOf(0).prefix;
        REDACursor *cursor =
            PRESParticipant_startCursorI(participant, PRES_PARTICIPANT_CURSOR_REMOTE_PARTICIPANT, worker);
        if (cursor == nullptr) {
            return false;
        }
        PRESRemoteParticipantRO ro;
        memset(&ro, 0, sizeof(ro));
        PRESRemoteParticipantRW *rw = nullptr;
        if (REDACursor_lockTable(cursor, nullptr)) {
            rw = (PRESRemoteParticipantRW *)REDACursor_assertAndModifyReadWriteArea(
                cursor, nullptr, nullptr, nullptr, &prefix, &ro, participant->recordEA);
        }
        if (rw != nullptr) {
            memset(rw, 0, sizeof(*rw));
            REDAInlineList_init(&rw->sampleHashes);
            rw->security = PRESRemoteParticipantSecurityState_g_released;
            rw->pendingSecurity = PRESRemoteParticipantSecurityState_g_released;
            REDACursor_finishReadWriteArea(cursor);
        }
        REDACursor_finish(cursor);
        return rw != nullptr;
    }

    static QELNetioLocator udp(uint32_t port)
    {
        QELNetioLocator locator;
        memset(&locator, 0, sizeof(locator));
        locator.kind = 1;
        locator.address[12] = 127;
        locator.address[15] = 1;
        locator.port = port;
        return locator;
    }
    template <typename P>
    void fillCommon(P &p, const char *topic)
    {
        p.topic_name = (char *)topic;
        p.type_name = (char *)"Type";
        p.reliability.kind = PRES_RELIABILITY_RELIABLE;
        p.unicast_locators.count = 1;
        p.unicast_locators.locator[0] = udp(7400);
        p.deadline = {5, 0};
        p.product_version = {6, 1, 0, 0};
    }
    PRESPsRemoteWriterProperty *writerProperty(const char *topic = "Topic")
    {
        PRESPsRemoteWriterProperty *w = (PRESPsRemoteWriterProperty *)calloc(1, sizeof(PRESPsRemoteWriterProperty));
        allocated.push_back(w);
        fillCommon(w->parameters, topic);
        w->parameters.durability.kind = 1;
        w->parameters.ownership_strength = 3;
        w->parameters.lifespan = {100, 0};
        return w;
    }
    PRESPsRemoteReaderProperty *readerProperty(const char *topic = "Topic")
    {
        PRESPsRemoteReaderProperty *r = (PRESPsRemoteReaderProperty *)calloc(1, sizeof(PRESPsRemoteReaderProperty));
        allocated.push_back(r);
        fillCommon(r->parameters, topic);
        return r;
    }
    QELBool assertEndpoint(const MIGRtpsGuid &guid, const void *p, int32_t *reason = nullptr, QELBool byEvent = 1)
    {
        int32_t ignoredReason = 0;
        return PRESPsService_assertRemoteEndpoint(service, reason != nullptr ? reason : &ignoredReason, &guid, p,
                                                  byEvent, worker);
    }
    /* Reads one remote record's areas into the copies given; false when the table has no such record. */
    template <typename RO, typename RW>
    bool readRecord(int32_t table, const MIGRtpsGuid &guid, RO *ro, RW *rw)
    {
        REDACursor *cursor = PRESPsService_startCursorI(service, table, 0, worker);
        bool found = cursor != nullptr && REDACursor_gotoKeyEqual(cursor, nullptr, &guid);
        if (found) {
            memcpy((void *)ro, REDACursor_getReadOnlyArea(cursor), sizeof(RO));
            found = REDACursor_copyReadWriteArea(cursor, nullptr, rw, (int32_t)sizeof(RW), 0, QEL_FALSE) != 0;
        }
        if (cursor != nullptr) {
            REDACursor_finish(cursor);
        }
        return found;
    }
    int32_t postsTo(int32_t record) const
    {
        int32_t count = 0;
        for (const RecordingGenerator::Post &p : generator.posts) {
            count += p.listener == &service->eventListeners[record].listener ? 1 : 0;
        }
        return count;
    }

    RecordingGenerator generator;
    QELEventGenerator *savedGenerator = nullptr;
    RecordingConfigListener configListener;
    std::vector<void *> allocated;
    bool tablesMade = false;
};

#endif
