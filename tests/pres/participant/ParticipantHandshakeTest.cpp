#include <memory>
#include <random>
#include <thread>

#include "ParticipantFixture.h"
#include "SecurityPeer.h"

namespace {

const MIGRtpsGuidPrefix kHandshakeA = {0x1, 0x1, 0x1};
const MIGRtpsGuidPrefix kHandshakeB = {0x2, 0x2, 0x2};
const MIGRtpsGuidPrefix kHandshakeC = {0x3, 0x3, 0x3};

/*
 * Two participants that discovered each other, their security channels
 * wired to each other's handlers by a pump that may drop messages.
 */
class HandshakeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        factory = REDAWorkerFactory_new(64);
        worker = REDAWorkerFactory_createWorker(factory, "handshakeTest");
        a.reset(new SecurityPeer(factory, worker, &clock, kHandshakeA));
        b.reset(new SecurityPeer(factory, worker, &clock, kHandshakeB));
        /* A's suite begins: its first validation gives a handshake handle */
        a->suite.preAuthenticationResult = PRES_SECURITY_VALIDATION_PENDING_HANDSHAKE_MESSAGE;
        a->suite.givesHandshakeHandle = true;
        a->suite.processResults = {PRES_SECURITY_VALIDATION_OK_FINAL_MESSAGE};
        b->suite.preAuthenticationResult = PRES_SECURITY_VALIDATION_PENDING_HANDSHAKE_MESSAGE;
    }
    void TearDown() override
    {
        a.reset();
        b.reset();
        REDAWorkerFactory_destroyWorker(factory, worker);
        REDAWorkerFactory_delete(factory);
    }
    static void discover(SecurityPeer &self, const MIGRtpsGuidPrefix &remote, REDAWorker *worker)
    {
        PRESRemoteParticipantProperty announced;
        initializeAnnouncement(&announced, true);
        PRESRemoteParticipantProperty out;
        const MIGRtpsGuid guid = {remote, 0x1C1u};
        int32_t status = 0;
        PRESParticipant_assertRemoteParticipant(self.participant, &status, &out, nullptr, nullptr, nullptr, nullptr,
                                                &announced, &guid, &announced, worker);
    }
    /* What the channel's reader reports of a written message; the hash names the message's identity. */
    static PRESSecurityReceivedSample receivedOf(const SecurityPeer::Service::Written &message)
    {
        PRESSecurityReceivedSample received;
        memset(&received, 0, sizeof(received));
        memcpy(received.sampleHash.value, message.metadata.identity.guid, 12);
        memcpy(received.sampleHash.value + 12, &message.metadata.identity.sequenceNumber.low, 4);
        received.sampleHash.length = 16;
        received.sampleHash.kind = 1;
        received.writerGuid.prefix = {message.metadata.identity.guid[0], message.metadata.identity.guid[1],
                                      message.metadata.identity.guid[2]};
        received.writerGuid.objectId = message.metadata.identity.guid[3];
        received.readerObjectId = message.destination.objectId;
        return received;
    }
    static void dispatch(SecurityPeer &to, const PRESSecurityReceivedSample &received,
                         const PRESSecurityMessageMetadata &header, int32_t kind, const void *message)
    {
        switch (kind) {
        case PRES_SECURITY_MESSAGE_AUTH:
            PRESParticipant_processHandshake(to.participant, &received, &header, message, to.worker);
            break;
        case PRES_SECURITY_MESSAGE_AUTH_REQUEST_LEGACY:
        case PRES_SECURITY_MESSAGE_AUTH_REQUEST:
            PRESParticipant_processAuthRequest(to.participant, &received, &header, message, to.worker);
            break;
        case PRES_SECURITY_MESSAGE_PARTICIPANT_CRYPTO_TOKENS:
            PRESParticipant_processParticipantCryptoTokens(to.participant, &received, &header, message, to.worker);
            break;
        default:
            break;
        }
    }
    /* Delivers what from wrote since the last call, dropping each message by the rule. */
    template <typename Drop>
    void deliver(SecurityPeer &from, SecurityPeer &to, size_t *next, Drop drop)
    {
        while (*next < from.service.written.size()) {
            const SecurityPeer::Service::Written message = from.service.written[(*next)++];
            if (!drop(message)) {
                dispatch(to, receivedOf(message), message.metadata, message.kind, message.sample);
            }
        }
    }

    ManualClock clock{1000};
    REDAWorkerFactory *factory = nullptr;
    REDAWorker *worker = nullptr;
    std::unique_ptr<SecurityPeer> a;
    std::unique_ptr<SecurityPeer> b;
};

/* A handshake message as the channel's reader would report it, from the named writer to the named reader. */
struct ForgedMessage {
    PRESSecurityReceivedSample received;
    PRESSecurityMessageMetadata header;
    ForgedMessage(const MIGRtpsGuidPrefix &source, const MIGRtpsGuidPrefix &writer, uint32_t reader, uint32_t sn)
    {
        memset(this, 0, sizeof(*this));
        header.identity.guid[0] = source.hostId;
        header.identity.guid[1] = source.appId;
        header.identity.guid[2] = source.instanceId;
        header.identity.guid[3] = 0x000201C3u;
        header.identity.sequenceNumber.low = sn;
        received.writerGuid = {writer, 0x000201C3u};
        received.readerObjectId = reader;
        received.sampleHash.value[0] = (unsigned char)sn;
        received.sampleHash.value[1] = (unsigned char)writer.hostId;
        received.sampleHash.length = 16;
        received.sampleHash.kind = 1;
    }
};

} // namespace

TEST_F(HandshakeTest, BothSidesAuthorizeEachOtherUnderLoss)
{
    for (uint32_t seed : {1u, 7u, 42u, 1234u}) {
        SCOPED_TRACE(seed);
        TearDown();
        SetUp();
        clock.set(1000);
        discover(*a, kHandshakeB, worker);
        discover(*b, kHandshakeA, worker);
        std::mt19937 random(seed);
        auto lossy = [&random](const SecurityPeer::Service::Written &) { return random() % 100 < 5; };
        size_t fromA = 0;
        size_t fromB = 0;
        for (int second = 0; second < 50; ++second) {
            a->fireDueEvents();
            b->fireDueEvents();
            deliver(*a, *b, &fromA, lossy);
            deliver(*b, *a, &fromB, lossy);
            if (a->stateOf(kHandshakeB) == 7 && b->stateOf(kHandshakeA) == 7) {
                break;
            }
            clock.advance(1);
        }
        EXPECT_EQ(7, a->stateOf(kHandshakeB));
        EXPECT_EQ(7, b->stateOf(kHandshakeA));
        EXPECT_EQ(1, a->participant->interceptorHandles.size);
        EXPECT_EQ(1, b->participant->interceptorHandles.size);
    }
}

TEST_F(HandshakeTest, LostFinalMessageIsWrittenAgainOnTheRepeatedReply)
{
    discover(*a, kHandshakeB, worker);
    discover(*b, kHandshakeA, worker);
    size_t fromA = 0;
    size_t fromB = 0;
    auto none = [](const SecurityPeer::Service::Written &) { return false; };
    a->fireDueEvents(); /* the request */
    deliver(*a, *b, &fromA, none);
    b->fireDueEvents(); /* the reply */
    deliver(*b, *a, &fromB, none);
    ASSERT_EQ(7, a->stateOf(kHandshakeB));
    ASSERT_EQ(2, b->stateOf(kHandshakeA));
    const size_t finals = a->service.written.size();
    fromA = finals; /* the final message is lost */

    clock.advance(1);
    b->fireDueEvents(); /* the reply again */
    deliver(*b, *a, &fromB, none);
    ASSERT_EQ(finals + 1, a->service.written.size());
    EXPECT_EQ(a->service.written[finals - 1].sample, a->service.written[finals].sample);
    EXPECT_EQ(1, a->suite.count("processHandshake")); /* the repeat is not processed again */
    deliver(*a, *b, &fromA, none);
    EXPECT_EQ(7, b->stateOf(kHandshakeA));
    /* leaving the handshake stops both sides' resends */
    const size_t writtenByB = b->service.written.size();
    clock.advance(1);
    a->fireDueEvents();
    b->fireDueEvents();
    EXPECT_EQ(finals + 1, a->service.written.size());
    EXPECT_EQ(writtenByB, b->service.written.size());
}

TEST_F(HandshakeTest, MessagesThatCannotBeTrustedChangeNothing)
{
    discover(*b, kHandshakeA, worker);
    discover(*b, kHandshakeC, worker);
    ASSERT_EQ(2, b->stateOf(kHandshakeA));
    const struct {
        MIGRtpsGuidPrefix source;
        MIGRtpsGuidPrefix writer;
        uint32_t reader;
        int32_t kind;
        const char *line;
    } cases[] = {
        /* C's writer naming A in the header */
        {kHandshakeA, kHandshakeC, 0x000201C4u, 1, "ignoring message whose source does not match its sender"},
        {kHandshakeA, kHandshakeC, 0x000201C4u, 6, "ignoring message whose source does not match its sender"},
        {kHandshakeA, kHandshakeC, 0xFF0202C4u, 3, "ignoring message whose source does not match its sender"},
        /* kinds tied to their channel */
        {kHandshakeA, kHandshakeA, 0xFF0202C4u, 1, "ignoring message received through another channel"},
        {kHandshakeA, kHandshakeA, 0x000201C4u, 3, "ignoring message received through another channel"},
        /* an undiscovered sender */
        {{9, 9, 9}, {9, 9, 9}, 0x000201C4u, 1, "ignoring received handshake (no discovery information available yet)"},
    };
    uint32_t sn = 1;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.line);
        ForgedMessage message(c.source, c.writer, c.reader, sn++);
        ParticipantLogCapture log;
        int token = 0;
        dispatch(*b, message.received, message.header, c.kind, &token);
        EXPECT_TRUE(log.contains(c.line));
        EXPECT_EQ(2, b->stateOf(kHandshakeA));
        EXPECT_EQ(0, b->suite.count("beginHandshakeReply"));
        EXPECT_EQ(0, b->suite.count("setRemoteParticipantInterceptorState"));
    }
}

TEST_F(HandshakeTest, DuplicatesAndAuthenticatedPeers)
{
    b->suite.preAuthenticationResult = PRES_SECURITY_VALIDATION_PENDING_HANDSHAKE_MESSAGE;
    discover(*b, kHandshakeA, worker);
    ForgedMessage request(kHandshakeA, kHandshakeA, 0x000201C4u, 1);
    int token = 0;
    dispatch(*b, request.received, request.header, 1, &token);
    dispatch(*b, request.received, request.header, 1, &token);
    EXPECT_EQ(1, b->suite.count("beginHandshakeReply"));
    EXPECT_EQ(2, b->stateOf(kHandshakeA));

    /* an auth request while the handshake goes on changes nothing */
    ForgedMessage authRequest(kHandshakeA, kHandshakeA, 0x000201C4u, 2);
    dispatch(*b, authRequest.received, authRequest.header, 6, &token);
    EXPECT_EQ(1, b->suite.count("getPreAuthenticatedRemoteParticipantSecurityState"));

    ForgedMessage final(kHandshakeA, kHandshakeA, 0x000201C4u, 3);
    dispatch(*b, final.received, final.header, 1, &token);
    ASSERT_EQ(7, b->stateOf(kHandshakeA));

    ParticipantLogCapture log;
    ForgedMessage late(kHandshakeA, kHandshakeA, 0x000201C4u, 4);
    dispatch(*b, late.received, late.header, 1, &token);
    EXPECT_TRUE(log.contains("ignoring received handshake (already authenticated, no secondary authentication in "
                             "progress)"));
    EXPECT_EQ(1, b->suite.count("processHandshake"));

    /* an auth request from the authorized peer starts a re-authentication beside the current state */
    ForgedMessage again(kHandshakeA, kHandshakeA, 0x000201C4u, 5);
    dispatch(*b, again.received, again.header, 6, &token);
    PRESRemoteParticipantRW rw;
    ASSERT_TRUE(b->readRW(kHandshakeA, &rw));
    EXPECT_EQ(7, rw.security.state);
    EXPECT_EQ(2, rw.pendingSecurity.state);
    EXPECT_EQ(2, b->suite.count("getPreAuthenticatedRemoteParticipantSecurityState"));

    /* the re-authentication's handshake runs in the pending state and then replaces the current one */
    ForgedMessage reply(kHandshakeA, kHandshakeA, 0x000201C4u, 6);
    dispatch(*b, reply.received, reply.header, 1, &token);
    ASSERT_TRUE(b->readRW(kHandshakeA, &rw));
    EXPECT_EQ(7, rw.security.state);
    EXPECT_EQ(2, rw.pendingSecurity.state);
    ForgedMessage done(kHandshakeA, kHandshakeA, 0x000201C4u, 7);
    dispatch(*b, done.received, done.header, 1, &token);
    ASSERT_TRUE(b->readRW(kHandshakeA, &rw));
    EXPECT_EQ(7, rw.security.state);
    EXPECT_EQ(0, rw.pendingSecurity.state);
    /* the former authorization's handles went back */
    EXPECT_EQ(1, b->suite.count("returnPermissionsHandle"));
    EXPECT_EQ(1, b->suite.count("returnSharedSecretHandle"));
    EXPECT_EQ(1, b->suite.count("returnIdentityHandle"));
}

TEST_F(HandshakeTest, TimeoutRacingAHandshakeStepLeavesTheRecordConsistent)
{
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        TearDown();
        SetUp();
        REDAWorker *eventWorker = REDAWorkerFactory_createWorker(factory, "eventThread");
        discover(*b, kHandshakeA, worker);
        ASSERT_EQ(1u, b->generator.countOf(PRESParticipant_onCheckAuthenticationInProgressListenerEvent));
        SecurityPeer::Generator::Posted timeout;
        for (const SecurityPeer::Generator::Posted &event : b->generator.posted) {
            if (event.listener->onEvent == PRESParticipant_onCheckAuthenticationInProgressListenerEvent) {
                timeout = event;
            }
        }
        ForgedMessage request(kHandshakeA, kHandshakeA, 0x000201C4u, 1);
        ForgedMessage final(kHandshakeA, kHandshakeA, 0x000201C4u, 2);
        int token = 0;
        std::thread eventThread([&]() {
            QELNtpTime next = {};
            QELNtpTime snooze = {};
            const QELNtpTime now = {1060, 0u};
            timeout.listener->onEvent(timeout.listener, &next, &snooze, &now, &timeout.time, &snooze, timeout.storage,
                                      eventWorker);
        });
        dispatch(*b, request.received, request.header, 1, &token);
        dispatch(*b, final.received, final.header, 1, &token);
        eventThread.join();
        const int32_t state = b->stateOf(kHandshakeA);
        EXPECT_TRUE(state == -1 || state == 7) << state;
        REDAWorkerFactory_destroyWorker(factory, eventWorker);
    }
}
