#include <algorithm>
#include <memory>
#include <random>
#include <thread>

#include "ParticipantFixture.h"
#include "SecurityPeer.h"
#include "pres/participant/LocatorPingChannel.h"

namespace {

const MIGRtpsGuidPrefix kHandshakeA = {0x1, 0x1, 0x1};
const MIGRtpsGuidPrefix kHandshakeB = {0x2, 0x2, 0x2};
const MIGRtpsGuidPrefix kHandshakeC = {0x3, 0x3, 0x3};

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
    /* B discovers A and answers its handshake to the end: A is then authorized. */
    void authorizeA(int *token)
    {
        discover(*b, kHandshakeA, worker);
        answerHandshakeOfA(token);
    }
    /* A's request and final message reach B, which answers A's handshake to the end. */
    void answerHandshakeOfA(int *token)
    {
        ForgedMessage request(kHandshakeA, kHandshakeA, 0x000201C4u, 1);
        dispatch(*b, request.received, request.header, 1, token);
        ForgedMessage final(kHandshakeA, kHandshakeA, 0x000201C4u, 2);
        dispatch(*b, final.received, final.header, 1, token);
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

TEST_F(HandshakeTest, AFailedAuthorizationIgnoresOrRemovesThePeer)
{
    /* after the peer's final message: refused permissions ignore the peer for good, a trusted state that does not
     * match what discovery announced removes it so that a later announcement starts over */
    const struct {
        bool authorizes;
        bool trustedStateMatches;
        int32_t rediscovered;
        const char *line;
    } cases[] = {
        {false, true, -1, "ignoring not authorized remote participant"},
        {true, false, 2, "removing remote participant"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.line);
        TearDown();
        SetUp();
        discover(*b, kHandshakeA, worker);
        int token = 0;
        ForgedMessage request(kHandshakeA, kHandshakeA, 0x000201C4u, 1);
        dispatch(*b, request.received, request.header, 1, &token);
        ASSERT_EQ(2, b->stateOf(kHandshakeA));
        b->suite.authorizes = c.authorizes;
        b->suite.trustedStateMatches = c.trustedStateMatches;
        ParticipantLogCapture log;
        ForgedMessage final(kHandshakeA, kHandshakeA, 0x000201C4u, 2);
        dispatch(*b, final.received, final.header, 1, &token);
        EXPECT_TRUE(log.contains(c.line));
        EXPECT_EQ(-1, b->stateOf(kHandshakeA));
        EXPECT_EQ(0, b->participant->interceptorHandles.size);
        EXPECT_EQ(0, b->suite.count("setRemoteParticipantInterceptorState"));
        b->suite.authorizes = true;
        b->suite.trustedStateMatches = true;
        discover(*b, kHandshakeA, worker);
        EXPECT_EQ(c.rediscovered, b->stateOf(kHandshakeA));
    }
}

TEST_F(HandshakeTest, AStepThePlugInRejectsIsIgnoredAndTheHandshakeGoesOn)
{
    discover(*b, kHandshakeA, worker);
    b->suite.replyResults = {PRES_SECURITY_VALIDATION_FAILED};
    const size_t written = b->service.written.size();
    int token = 0;
    ParticipantLogCapture log;
    ForgedMessage forged(kHandshakeA, kHandshakeA, 0x000201C4u, 1);
    dispatch(*b, forged.received, forged.header, 1, &token);
    EXPECT_TRUE(log.contains("begin_handshake_reply returned VALIDATION_FAILED"));
    EXPECT_EQ(2, b->stateOf(kHandshakeA));
    EXPECT_EQ(written, b->service.written.size()); /* nothing answers a rejected message */

    /* the same message again is not validated again; the peer's next one is */
    dispatch(*b, forged.received, forged.header, 1, &token);
    EXPECT_EQ(1, b->suite.count("beginHandshakeReply"));
    b->suite.processResults = {PRES_SECURITY_VALIDATION_OK};
    ForgedMessage next(kHandshakeA, kHandshakeA, 0x000201C4u, 2);
    dispatch(*b, next.received, next.header, 1, &token);
    EXPECT_EQ(7, b->stateOf(kHandshakeA));
}

TEST_F(HandshakeTest, AnAuthRequestThePlugInAnswersAtOnceReplacesOrKeepsTheAuthorization)
{
    /* a re-authentication that needs no handshake: one that validates replaces the authorization at once, one
     * that fails leaves the current one and gives back what the attempt took */
    const struct {
        int32_t preAuthentication;
        int permissionsReturned;
        int identitiesReturned;
    } cases[] = {
        {PRES_SECURITY_VALIDATION_OK, 1, 1},
        {PRES_SECURITY_VALIDATION_FAILED, 0, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.preAuthentication);
        TearDown();
        SetUp();
        int token = 0;
        authorizeA(&token);
        PRESRemoteParticipantRW before;
        ASSERT_TRUE(b->readRW(kHandshakeA, &before));
        ASSERT_EQ(7, before.security.state);

        b->suite.preAuthenticationResult = c.preAuthentication;
        ForgedMessage authRequest(kHandshakeA, kHandshakeA, 0x000201C4u, 3);
        dispatch(*b, authRequest.received, authRequest.header, 6, &token);
        PRESRemoteParticipantRW rw;
        ASSERT_TRUE(b->readRW(kHandshakeA, &rw));
        EXPECT_EQ(7, rw.security.state);
        EXPECT_EQ(0, rw.pendingSecurity.state);
        if (c.preAuthentication == PRES_SECURITY_VALIDATION_OK) {
            EXPECT_NE(before.security.permissionsHandle, rw.security.permissionsHandle);
            EXPECT_NE(before.security.identityHandle, rw.security.identityHandle);
            EXPECT_NE(before.security.interceptorNode, rw.security.interceptorNode);
        } else {
            EXPECT_EQ(before.security.permissionsHandle, rw.security.permissionsHandle);
            EXPECT_EQ(before.security.identityHandle, rw.security.identityHandle);
        }
        EXPECT_EQ(c.permissionsReturned, b->suite.count("returnPermissionsHandle"));
        EXPECT_EQ(c.identitiesReturned, b->suite.count("returnIdentityHandle"));
    }
}

TEST_F(HandshakeTest, AHandshakeFromAPeerWithoutIdentity)
{
    /* a peer announced without an identity token: let in unauthenticated, its handshake messages are ignored; refused,
     * its record starts no handshake, and a handshake message from it removes it */
    for (const bool allowed : {true, false}) {
        SCOPED_TRACE(allowed);
        TearDown();
        SetUp();
        b->participant->security.allowUnauthenticatedParticipants = allowed ? QEL_TRUE : QEL_FALSE;
        PRESRemoteParticipantProperty announced;
        initializeAnnouncement(&announced, false);
        PRESRemoteParticipantProperty out;
        const MIGRtpsGuid guid = {kHandshakeA, 0x1C1u};
        int32_t status = 0;
        PRESParticipant_assertRemoteParticipant(b->participant, &status, &out, nullptr, nullptr, nullptr, nullptr,
                                                &announced, &guid, &announced, worker);
        ASSERT_EQ(allowed ? PRES_REMOTE_SECURITY_UNAUTHENTICATED_ALLOWED : PRES_REMOTE_SECURITY_COMPUTING,
                  b->stateOf(kHandshakeA));
        int token = 0;
        ForgedMessage request(kHandshakeA, kHandshakeA, 0x000201C4u, 1);
        dispatch(*b, request.received, request.header, 1, &token);
        EXPECT_EQ(allowed ? PRES_REMOTE_SECURITY_UNAUTHENTICATED_ALLOWED : -1, b->stateOf(kHandshakeA));
        EXPECT_EQ(0, b->suite.count("beginHandshakeReply"));
    }
}

TEST_F(HandshakeTest, AReauthenticationThatTimesOutKeepsTheCurrentAuthorization)
{
    int token = 0;
    authorizeA(&token);
    ForgedMessage authRequest(kHandshakeA, kHandshakeA, 0x000201C4u, 3);
    dispatch(*b, authRequest.received, authRequest.header, 6, &token);
    PRESRemoteParticipantRW before;
    ASSERT_TRUE(b->readRW(kHandshakeA, &before));
    ASSERT_EQ(7, before.security.state);
    ASSERT_EQ(2, before.pendingSecurity.state);

    /* the pending state's own timeout: the current one's event is a separate one */
    const SecurityPeer::Generator::Posted *timeout = nullptr;
    for (const SecurityPeer::Generator::Posted &event : b->generator.posted) {
        PRESCheckAuthenticationEventData data;
        memcpy(&data, event.storage, sizeof(data));
        if (event.listener->onEvent == PRESParticipant_onCheckAuthenticationInProgressListenerEvent && data.existing) {
            timeout = &event;
        }
    }
    ASSERT_NE(nullptr, timeout);
    SecurityPeer::Generator::Posted fired = *timeout;
    QELNtpTime next = {};
    QELNtpTime snooze = {};
    const QELNtpTime now = fired.time;
    fired.listener->onEvent(fired.listener, &next, &snooze, &now, &fired.time, &snooze, fired.storage, worker);

    PRESRemoteParticipantRW rw;
    ASSERT_TRUE(b->readRW(kHandshakeA, &rw));
    EXPECT_EQ(7, rw.security.state);
    EXPECT_EQ(before.security.identityHandle, rw.security.identityHandle);
    EXPECT_EQ(before.security.permissionsHandle, rw.security.permissionsHandle);
    EXPECT_EQ(0, rw.pendingSecurity.state);
    /* only the attempt's handles went back */
    EXPECT_EQ(1, b->suite.count("returnIdentityHandle"));
    EXPECT_EQ(0, b->suite.count("returnPermissionsHandle"));
    EXPECT_EQ(1, b->participant->interceptorHandles.size);

    /* the peer may try again */
    ForgedMessage again(kHandshakeA, kHandshakeA, 0x000201C4u, 4);
    dispatch(*b, again.received, again.header, 6, &token);
    ASSERT_TRUE(b->readRW(kHandshakeA, &rw));
    EXPECT_EQ(7, rw.security.state);
    EXPECT_EQ(2, rw.pendingSecurity.state);
}

TEST_F(HandshakeTest, AReauthenticationRefusedAtItsAuthorizationGivesBackWhatItTook)
{
    /* the handshake of a re-authentication completes, then its authorization fails: the current authorization stays,
     * the attempt's handles go back at once and the peer may ask again */
    const struct {
        const char *name;
        bool authorizes;
        bool trustedStateMatches;
    } cases[] = {
        {"permissions refused", false, true},
        {"trusted state differs", true, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        int token = 0;
        authorizeA(&token);
        PRESRemoteParticipantRW before;
        ASSERT_TRUE(b->readRW(kHandshakeA, &before));
        ASSERT_EQ(7, before.security.state);
        ForgedMessage authRequest(kHandshakeA, kHandshakeA, 0x000201C4u, 3);
        dispatch(*b, authRequest.received, authRequest.header, 6, &token);
        ForgedMessage request(kHandshakeA, kHandshakeA, 0x000201C4u, 4);
        dispatch(*b, request.received, request.header, 1, &token);
        PRESRemoteParticipantRW rw;
        ASSERT_TRUE(b->readRW(kHandshakeA, &rw));
        ASSERT_EQ(2, rw.pendingSecurity.state);
        const int identitiesReturned = b->suite.count("returnIdentityHandle");
        const int handshakesReturned = b->suite.count("returnHandshakeHandle");

        b->suite.authorizes = c.authorizes;
        b->suite.trustedStateMatches = c.trustedStateMatches;
        ForgedMessage final(kHandshakeA, kHandshakeA, 0x000201C4u, 5);
        dispatch(*b, final.received, final.header, 1, &token);
        ASSERT_TRUE(b->readRW(kHandshakeA, &rw));
        EXPECT_EQ(7, rw.security.state);
        EXPECT_EQ(before.security.identityHandle, rw.security.identityHandle);
        EXPECT_EQ(0, rw.pendingSecurity.state);
        EXPECT_EQ(identitiesReturned + 1, b->suite.count("returnIdentityHandle"));
        EXPECT_EQ(handshakesReturned + 1, b->suite.count("returnHandshakeHandle"));
        EXPECT_EQ(1, b->participant->interceptorHandles.size);

        b->suite.authorizes = true;
        b->suite.trustedStateMatches = true;
        ForgedMessage again(kHandshakeA, kHandshakeA, 0x000201C4u, 6);
        dispatch(*b, again.received, again.header, 6, &token);
        ASSERT_TRUE(b->readRW(kHandshakeA, &rw));
        EXPECT_EQ(7, rw.security.state);
        EXPECT_EQ(2, rw.pendingSecurity.state);
    }
}

namespace {

using DestinationCounts = std::vector<std::pair<uint32_t, int32_t>>;

/* A locator-ping channel of B's participant, with one local locator, whose destination counts a test reads. */
struct PingChannelOf {
    PingChannelOf(SecurityPeer &peer, REDAWorker *worker) : peer(peer), worker(worker)
    {
        memset(&channel, 0, sizeof(channel));
        channel.participant = peer.participant;
        channel.guid = peer.participant->guid;
        channel.facade = &peer.facade;
        channel.property.serviceId = SecurityPeer::kServiceId;
        /* between the table area the assertion holds and the record areas */
        groupArea = REDADatabase_createExclusiveArea(peer.database, 25, worker);
        channel.groupExclusiveArea = groupArea;
        QELNetioDestinationList_init(&channel.destinationList, groupArea);
        peer.participant->locatorPingChannel = &channel;
        PRESLocatorQosPolicy &local = peer.participant->property.metatrafficUnicastLocators;
        local.count = 1;
        local.locator[0].kind = 1;
        local.locator[0].port = 7400u;
    }
    ~PingChannelOf()
    {
        peer.participant->locatorPingChannel = nullptr;
        QELNetioDestinationList_finalize(&channel.destinationList);
        REDADatabase_releaseExclusiveArea(peer.database, groupArea, worker);
    }
    /* {port, use count} of every destination, in port order */
    DestinationCounts useCounts() const
    {
        DestinationCounts counts;
        for (REDAInlineListNode *node = REDAInlineList_getFirst(&channel.destinationList.list.list); node != nullptr;
             node = REDAInlineListNode_getNext(node)) {
            const QELNetioLocatorInlineListNode *destination = (const QELNetioLocatorInlineListNode *)node;
            counts.push_back({destination->locator.port, destination->useCount});
        }
        std::sort(counts.begin(), counts.end());
        return counts;
    }

    SecurityPeer &peer;
    REDAWorker *worker;
    PRESLocatorPingChannel channel;
    REDAExclusiveArea *groupArea = nullptr;
};

/* A secured peer's announcement with one metatraffic and one default unicast locator and the domain's multicast one. */
void announceWithLocators(SecurityPeer &to, const MIGRtpsGuidPrefix &remote, uint32_t metatrafficPort,
                          uint32_t defaultPort, REDAWorker *worker)
{
    PRESRemoteParticipantProperty announced;
    initializeAnnouncement(&announced, true);
    const struct {
        PRESLocatorQosPolicy *list;
        uint32_t port;
    } lists[] = {{&announced.metatrafficUnicastLocators, metatrafficPort},
                 {&announced.defaultUnicastLocators, defaultPort}};
    for (const auto &entry : lists) {
        entry.list->count = 1;
        entry.list->locator[0].kind = 1;
        entry.list->locator[0].port = entry.port;
    }
    announced.metatrafficMulticastLocators.count = 1;
    announced.metatrafficMulticastLocators.locator[0].kind = 1;
    announced.metatrafficMulticastLocators.locator[0].address[0] = 239;
    announced.metatrafficMulticastLocators.locator[0].port = 7401u;
    PRESRemoteParticipantProperty out;
    const MIGRtpsGuid guid = {remote, 0x1C1u};
    int32_t status = 0;
    PRESParticipant_assertRemoteParticipant(to.participant, &status, &out, nullptr, nullptr, nullptr, nullptr,
                                            &announced, &guid, &announced, worker);
}

} // namespace

TEST_F(HandshakeTest, APeerIsCountedOnceAmongThePingDestinationsAndLeavesNoneBehind)
{
    /* B pings the peers it knows: each authorized peer's locators once, until it leaves */
    const struct {
        const char *name;
        bool movesWhileAuthenticating; /* announced again with another metatraffic locator before its handshake */
        bool reauthenticates;
    } cases[] = {
        {"reauthenticated", false, true},
        {"moved while authenticating", true, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        PingChannelOf pings(*b, worker);
        announceWithLocators(*b, kHandshakeA, 7410u, 7411u, worker);
        if (c.movesWhileAuthenticating) {
            announceWithLocators(*b, kHandshakeA, 7420u, 7411u, worker);
        }
        int token = 0;
        answerHandshakeOfA(&token);
        ASSERT_EQ(7, b->stateOf(kHandshakeA));
        DestinationCounts once = {{c.movesWhileAuthenticating ? 7420u : 7410u, 1}, {7401u, 1}, {7411u, 1}};
        std::sort(once.begin(), once.end());
        EXPECT_EQ(once, pings.useCounts());

        if (c.reauthenticates) {
            b->suite.preAuthenticationResult = PRES_SECURITY_VALIDATION_OK;
            ForgedMessage authRequest(kHandshakeA, kHandshakeA, 0x000201C4u, 3);
            dispatch(*b, authRequest.received, authRequest.header, 6, &token);
            ASSERT_EQ(7, b->stateOf(kHandshakeA));
            EXPECT_EQ(once, pings.useCounts());
        }

        int32_t status = 0;
        ASSERT_TRUE(PRESParticipant_removeRemoteParticipant(b->participant, &status, &kHandshakeA, worker));
        EXPECT_TRUE(pings.useCounts().empty());
    }
}

TEST_F(HandshakeTest, APeerRemovedWhileAuthenticatingLeavesTheDestinationsItSharesWithOthers)
{
    /* A is authorized and pinged; C, announcing the same multicast locator, never got that far */
    PingChannelOf pings(*b, worker);
    announceWithLocators(*b, kHandshakeA, 7410u, 7411u, worker);
    int token = 0;
    answerHandshakeOfA(&token);
    ASSERT_EQ(7, b->stateOf(kHandshakeA));
    const DestinationCounts ofA = {{7401u, 1}, {7410u, 1}, {7411u, 1}};
    ASSERT_EQ(ofA, pings.useCounts());

    announceWithLocators(*b, kHandshakeC, 7430u, 7431u, worker);
    ASSERT_EQ(PRES_REMOTE_SECURITY_HANDSHAKE, b->stateOf(kHandshakeC));
    EXPECT_EQ(ofA, pings.useCounts());
    int32_t status = 0;
    ASSERT_TRUE(PRESParticipant_removeRemoteParticipantWithEndpoints(b->participant, &status, &kHandshakeC, worker));
    EXPECT_EQ(ofA, pings.useCounts());
}
