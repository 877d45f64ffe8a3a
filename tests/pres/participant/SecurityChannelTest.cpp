#include <vector>

#include "KeepingGenerator.h"
#include "RemoteParticipantFixture.h"
#include "TestChannelForwarder.h"
#include "TestPresService.h"
#include "commend/Commend.h"
#include "pres/participant/SecurityChannel.h"

namespace {

const int32_t kSecurityServiceId = 4;

struct ForwardingService : TestPresService {
    TestChannelForwarder forwarder;
    std::vector<PRESSecurityMessageMetadata> metadata;
    struct Written {
        PRESLocalEndpoint *writer;
        MIGRtpsGuid destination;
        const void *sample;
        bool tableHeld;
    };
    std::vector<Written> written;
    REDAExclusiveArea *tableArea = nullptr;
    ForwardingService()
    {
        table.getBuiltinChannelForwarder = &forwarderOf;
        table.writeInternal = &write;
        forwarder.parent.transformSampleFromPres = &keepMetadata;
    }
    static PRESPsServiceBuiltinChannelForwarder *forwarderOf(PRESService *self, REDAWorker *)
    {
        return &((ForwardingService *)self)->forwarder.parent;
    }
    static QELBool write(PRESService *self, int32_t *, PRESLocalEndpoint *writer, const void *sample,
                         const PRESServiceWriteParams *params, REDAWorker *worker)
    {
        ForwardingService *service = (ForwardingService *)self;
        const bool held = service->tableArea != nullptr && REDAWorker_holdsExclusiveArea(worker, service->tableArea);
        service->written.push_back({writer, params->destinations[0], sample, held});
        return QEL_TRUE;
    }
    static ForwardingService *g_current;
    static QELBool keepMetadata(PRESPsServiceBuiltinChannelForwarder *, const char *, int32_t, int32_t, void *,
                                const void *presentation)
    {
        g_current->metadata.push_back(*(const PRESSecurityMessageMetadata *)presentation);
        return QEL_TRUE;
    }
};
ForwardingService *ForwardingService::g_current = nullptr;

class SecurityChannelTest : public RemoteParticipantFixture {
protected:
    void SetUp() override
    {
        RemoteParticipantFixture::SetUp();
        ForwardingService::g_current = &service;
        service.tableArea = participant->tableEA;
        participant->guid.prefix = {0x11, 0x22, 0x33};
        participant->authenticationRequestDelay = {5, 0u};
        ASSERT_TRUE(PRESParticipant_assertService(participant, kSecurityServiceId, &service.table, worker));
        memset(&facade, 0, sizeof(facade));
        facade.clock = &clock.parent;
        facade.eventGenerator = &generator.parent;
        participant->facade = &facade;
        const PRESSecurityChannelProperty property = {
            kSecurityServiceId, {&g_testChannelContext[0], &g_testChannelContext[1], &g_testChannelContext[2]}};
        channel = PRESSecurityChannel_new(participant, &property, worker);
        ASSERT_NE(nullptr, channel);
        service.entity = &endpoint;
        ASSERT_TRUE(PRESSecurityChannel_enable(channel, worker));
    }
    void TearDown() override
    {
        PRESSecurityChannel_delete(channel, worker);
        participant->securityChannel = nullptr;
        participant->facade = nullptr;
        int32_t status = 0;
        PRESParticipant_removeService(participant, &status, kSecurityServiceId, worker);
        RemoteParticipantFixture::TearDown();
    }
    /* A remote record whose current security state the test sets; its weak reference out. */
    REDAWeakReference peerWithState(const PRESRemoteParticipantSecurityState &state)
    {
        PRESRemoteParticipantProperty announced;
        PRESRemoteParticipantProperty_initialize(&announced);
        EXPECT_TRUE(assertRecord(kRemotePeer, announced));
        REDACursor *cursor =
            PRESParticipant_startCursorI(participant, PRES_PARTICIPANT_CURSOR_REMOTE_PARTICIPANT, worker);
        EXPECT_TRUE(REDACursor_gotoKeyEqual(cursor, nullptr, &kRemotePeer));
        REDAWeakReference reference;
        EXPECT_TRUE(REDACursor_getWeakReference(cursor, nullptr, &reference));
        PRESRemoteParticipantRW *rw = (PRESRemoteParticipantRW *)REDACursor_modifyReadWriteArea(cursor, nullptr);
        rw->security = state;
        REDACursor_finishReadWriteArea(cursor);
        REDACursor_finish(cursor);
        return reference;
    }
    int32_t fire(size_t index, QELNtpTime *next)
    {
        const KeepingGenerator::Posted &event = generator.posted[index];
        QELNtpTime snooze = {};
        const QELNtpTime now = clock.now();
        unsigned char storage[QEL_EVENT_LISTENER_STORAGE_SIZE];
        memcpy(storage, event.storage, sizeof(storage));
        return event.listener->onEvent(event.listener, next, &snooze, &now, &event.time, &snooze, storage, worker);
    }

    ForwardingService service;
    KeepingGenerator generator;
    COMMENDFacade facade;
    PRESLocalEndpoint endpoint = {nullptr};
    PRESSecurityChannel *channel = nullptr;
};

} // namespace

TEST_F(SecurityChannelTest, EachWriterNumbersItsMessagesFromOne)
{
    void *sample = PRESSecurityChannel_getSample(channel, PRES_SECURITY_MESSAGE_AUTH, nullptr);
    ASSERT_NE(nullptr, sample);
    for (int32_t kind : {1, 3, 1, 6, 5}) {
        ASSERT_TRUE(PRESSecurityChannel_generateSampleMetaData(channel, kind, sample, nullptr));
    }
    ASSERT_EQ(5u, service.metadata.size());
    const uint32_t expected[] = {1, 1, 2, 3, 2};
    const uint32_t writers[] = {0x000201C3u, 0xFF0202C3u, 0x000201C3u, 0x000201C3u, 0xFF0202C3u};
    for (size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(expected[i], service.metadata[i].identity.sequenceNumber.low) << i;
        EXPECT_EQ(writers[i], service.metadata[i].identity.guid[3]) << i;
        EXPECT_EQ(0x22u, service.metadata[i].identity.guid[1]);
    }
    /* the related identity is the received message's */
    const PRESSecurityMessageIdentity related = {{9, 8, 7, 6}, {0, 42}};
    ASSERT_TRUE(PRESSecurityChannel_generateSampleMetaData(channel, 1, sample, &related));
    EXPECT_EQ(42u, service.metadata.back().relatedIdentity.sequenceNumber.low);

    ParticipantLogCapture log;
    EXPECT_FALSE(PRESSecurityChannel_generateSampleMetaData(channel, 7, sample, nullptr));
    EXPECT_TRUE(log.contains("not supported serviceId 7 (UNKNOWN)\n"));
    EXPECT_FALSE(PRESSecurityChannel_write(channel, 0, &kRemotePeer, sample, worker));
    EXPECT_TRUE(log.contains("not supported serviceId 0 (UNKNOWN)\n"));
    PRESSecurityChannel_returnSample(channel, sample, 1);
}

TEST_F(SecurityChannelTest, WritesGoToTheOneReaderOfTheKind)
{
    int marker = 0;
    ASSERT_TRUE(PRESParticipant_writeOrChangeWriteEvent(participant, 3, &kRemotePeer, nullptr, nullptr, &marker,
                                                        QEL_FALSE, QEL_FALSE, QEL_FALSE, worker));
    ASSERT_TRUE(PRESSecurityChannel_write(channel, 1, &kRemotePeer, &marker, worker));
    ASSERT_EQ(2u, service.written.size());
    EXPECT_EQ(0xFF0202C4u, service.written[0].destination.objectId);
    EXPECT_EQ(0x000201C4u, service.written[1].destination.objectId);
    EXPECT_EQ(0, memcmp(&kRemotePeer, &service.written[1].destination.prefix, sizeof(kRemotePeer)));
}

TEST_F(SecurityChannelTest, WriteEventWritesWhileTheTableIsLocked)
{
    /* a handshake step on another thread gives the former sample back under the table: not while it is written */
    PRESRemoteParticipantSecurityState state = PRESRemoteParticipantSecurityState_g_released;
    int handshake = 0;
    int request = 0;
    int tokens = 0;
    state.handshakeSample = &handshake;
    state.handshakeResend = 1;
    state.authRequestSample = &request;
    state.cryptoTokenSample = &tokens;
    state.state = 2;
    const REDAWeakReference peer = peerWithState(state);
    for (int32_t kind : {1, 6, 3}) {
        ASSERT_TRUE(PRESParticipant_writeOrChangeWriteEvent(participant, kind, &kRemotePeer, &peer, nullptr, nullptr,
                                                            QEL_FALSE, QEL_FALSE, QEL_FALSE, worker));
    }
    ASSERT_EQ(3u, generator.posted.size());
    QELNtpTime next = {};
    for (size_t i = 0; i < 3; ++i) {
        fire(i, &next);
    }
    ASSERT_EQ(3u, service.written.size());
    for (const auto &written : service.written) {
        EXPECT_TRUE(written.tableHeld) << written.sample;
    }
    EXPECT_FALSE(REDAWorker_holdsExclusiveArea(worker, participant->tableEA));
}

TEST_F(SecurityChannelTest, TrackedSamplesAreGivenBackOnceAndUntrackedOnesToo)
{
    void *tracked = PRESSecurityChannel_getTrackedSample(channel, 4, nullptr);
    void *leftOver = PRESSecurityChannel_getTrackedSample(channel, 5, nullptr);
    void *untracked = PRESSecurityChannel_getSample(channel, 4, nullptr);
    ASSERT_NE(nullptr, tracked);
    EXPECT_EQ(3, service.forwarder.liveSamples);
    EXPECT_TRUE(PRESSecurityChannel_returnTrackedSample(channel, tracked, 4));
    EXPECT_TRUE(PRESSecurityChannel_returnTrackedSample(channel, untracked, 4));
    EXPECT_EQ(1, service.forwarder.liveSamples);
    EXPECT_EQ(1, channel->trackedSamples.size);
    (void)leftOver; /* deleting the channel gives it back */
    PRESSecurityChannel_delete(channel, worker);
    channel = nullptr;
    EXPECT_EQ(0, service.forwarder.liveSamples);
}

TEST_F(SecurityChannelTest, WriteEventResendsUntilTheStateSaysStopOrTheCancelFlag)
{
    PRESRemoteParticipantSecurityState state = PRESRemoteParticipantSecurityState_g_released;
    int handshake = 0;
    int request = 0;
    state.handshakeSample = &handshake;
    state.handshakeResend = 1;
    state.authRequestSample = &request;
    state.state = 2;
    const REDAWeakReference peer = peerWithState(state);

    ASSERT_TRUE(PRESParticipant_writeOrChangeWriteEvent(participant, 1, &kRemotePeer, &peer, nullptr, &handshake,
                                                        QEL_FALSE, QEL_FALSE, QEL_FALSE, worker));
    ASSERT_TRUE(PRESParticipant_writeOrChangeWriteEvent(participant, 6, &kRemotePeer, &peer, nullptr, &request,
                                                        QEL_FALSE, QEL_FALSE, QEL_FALSE, worker));
    /* a repost with the same identity replaces the event */
    ASSERT_TRUE(PRESParticipant_writeOrChangeWriteEvent(participant, 1, &kRemotePeer, &peer, nullptr, &handshake,
                                                        QEL_FALSE, QEL_FALSE, QEL_FALSE, worker));
    ASSERT_EQ(2u, generator.posted.size());
    EXPECT_EQ(24, generator.posted[0].compareSize);
    EXPECT_EQ(1000, generator.posted[0].time.sec);
    EXPECT_EQ(1005, generator.posted[1].time.sec); /* requests wait for the request delay */

    QELNtpTime next = {};
    clock.set(1010, 7);
    ASSERT_EQ(1, fire(0, &next));
    EXPECT_EQ(1011, next.sec);
    EXPECT_EQ(7u, next.frac);
    ASSERT_EQ(1, fire(1, &next));
    ASSERT_EQ(2u, service.written.size());
    EXPECT_EQ(&handshake, service.written[0].sample);
    EXPECT_EQ(&request, service.written[1].sample);

    /* the handshake stops resending when its flag goes; requests once the state leaves 2 */
    state.handshakeResend = 0;
    state.state = 4;
    peerWithState(state);
    EXPECT_EQ(0, fire(0, &next));
    EXPECT_EQ(0, fire(1, &next));
    EXPECT_EQ(2u, service.written.size());

    /* the cancel flag ends the resends too */
    state.handshakeResend = 1;
    peerWithState(state);
    ASSERT_TRUE(PRESParticipant_writeOrChangeWriteEvent(participant, 1, &kRemotePeer, &peer, nullptr, &handshake,
                                                        QEL_FALSE, QEL_FALSE, QEL_TRUE, worker));
    EXPECT_EQ(2u, generator.posted.size());
    EXPECT_EQ(0, fire(0, &next));
    EXPECT_EQ(2u, service.written.size());
}
