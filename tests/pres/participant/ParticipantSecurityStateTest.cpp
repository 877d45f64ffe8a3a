#include "ParticipantFixture.h"
#include "SecurityPeerTest.h"

namespace {

const MIGRtpsGuidPrefix kStatePeer = {0xA1, 0xB2, 0xC3};
const MIGRtpsGuid kStatePeerGuid = {kStatePeer, 0x1C1u};

/* A participant with the test suite that discovers kStatePeer through assertion. */
class SecurityStateTest : public SecurityPeerTest {
protected:
    void SetUp() override
    {
        SecurityPeerTest::SetUp();
        initializeAnnouncement(&announced, true);
        listener.onAfterRemoteParticipantAuthenticated = &onAuthenticated;
        listener.param = this;
    }
    static QELBool onAuthenticated(void *param, const MIGRtpsGuid *, const void *, REDAWorker *)
    {
        SecurityStateTest *self = (SecurityStateTest *)param;
        ++self->authenticatedCount;
        return self->discoveryAccepts ? QEL_TRUE : QEL_FALSE;
    }
    QELBool assertPeer(int32_t *status)
    {
        PRESRemoteParticipantProperty out;
        return PRESParticipant_assertRemoteParticipant(local->participant, status, &out, nullptr, nullptr, nullptr,
                                                       nullptr, &announced, &kStatePeerGuid, &announced, worker);
    }
    size_t timeoutEvents()
    {
        return local->generator.countOf(PRESParticipant_onCheckAuthenticationInProgressListenerEvent);
    }
    PRESParticipant *participant() { return local->participant; }

    PRESRemoteParticipantProperty announced;
    PRESParticipantConfigListener listener = {};
    int authenticatedCount = 0;
    bool discoveryAccepts = true;
};

} // namespace

TEST_F(SecurityStateTest, FirstValidationDecidesTheInitialState)
{
    const struct {
        bool token;
        bool allow;
        int32_t result;
        bool handshakeHandle;
        int32_t state;
        QELBool asserted; /* else pending: 0x20d1018 */
        size_t timeouts;
        const char *suiteLine;
        const char *participantLine;
    } cases[] = {
        {false, false, 0, false, 1, QEL_FALSE, 0, "4 Authentication unauthenticated remote participant a1.b2.c3 denied",
         nullptr},
        {false, true, 0, false, 5, QEL_TRUE, 0, "4 Authentication allowing unauthenticated participant a1.b2.c3",
         nullptr},
        {true, false, PRES_SECURITY_VALIDATION_OK, false, 7, QEL_TRUE, 1, nullptr, nullptr},
        {true, false, PRES_SECURITY_VALIDATION_PENDING_HANDSHAKE_MESSAGE, false, 2, QEL_FALSE, 1, nullptr, nullptr},
        {true, false, PRES_SECURITY_VALIDATION_FAILED, false, 1, QEL_FALSE, 1, nullptr,
         "!get pre-authenticated remote participant security state\n"},
        {true, true, PRES_SECURITY_VALIDATION_FAILED, false, 5, QEL_TRUE, 1, "allowing unauthenticated participant",
         nullptr},
        {true, false, PRES_SECURITY_VALIDATION_OK_FINAL_MESSAGE, true, 7, QEL_TRUE, 1, nullptr,
         "posted auth_handshake periodic event\n"},
        {true, false, 9, false, 1, QEL_FALSE, 1, nullptr, "unexpected validation result\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "token " << c.token << " allow " << c.allow << " result " << c.result);
        TearDown();
        SetUp();
        initializeAnnouncement(&announced, c.token);
        participant()->security.allowUnauthenticatedParticipants = c.allow ? QEL_TRUE : QEL_FALSE;
        local->suite.preAuthenticationResult = c.result;
        local->suite.givesHandshakeHandle = c.handshakeHandle;
        ParticipantLogCapture log;
        int32_t status = 0;
        EXPECT_EQ(c.asserted, assertPeer(&status));
        if (!c.asserted) {
            EXPECT_EQ(0x20d1018, status);
        }
        EXPECT_EQ(c.state, local->stateOf(kStatePeer));
        EXPECT_EQ(c.timeouts, timeoutEvents());
        if (c.suiteLine != nullptr) {
            EXPECT_TRUE(local->suite.logged(c.suiteLine));
        }
        if (c.participantLine != nullptr) {
            EXPECT_TRUE(log.contains(c.participantLine));
        }
        /* an authorized peer's crypto handle is linked for the wire layer */
        EXPECT_EQ(c.state == 7 ? 1 : 0, participant()->interceptorHandles.size);
    }
}

TEST_F(SecurityStateTest, PendingHandshakeSendsTheAuthRequestAfterTheDelayAndTheTimeoutRemovesThePeer)
{
    local->suite.preAuthenticationResult = PRES_SECURITY_VALIDATION_PENDING_HANDSHAKE_MESSAGE;
    local->suite.givesAuthRequest = true;
    int32_t status = 0;
    EXPECT_FALSE(assertPeer(&status));
    EXPECT_EQ(0x20d1018, status);
    EXPECT_EQ(2, local->stateOf(kStatePeer));
    /* only the authentication endpoints while pending */
    ASSERT_EQ(2u, local->service.asserted.size());
    EXPECT_EQ(0x000201C3u, local->service.asserted[0].objectId);
    EXPECT_EQ(0x000201C4u, local->service.asserted[1].objectId);

    clock.set(1004);
    local->fireDueEvents();
    EXPECT_TRUE(local->service.written.empty());
    clock.set(1005);
    local->fireDueEvents();
    ASSERT_EQ(1u, local->service.written.size());
    EXPECT_EQ(PRES_SECURITY_MESSAGE_AUTH_REQUEST, local->service.written[0].kind);
    EXPECT_EQ(0x000201C4u, local->service.written[0].destination.objectId);
    clock.set(1006);
    local->fireDueEvents();
    EXPECT_EQ(2u, local->service.written.size()); /* resent every second */

    clock.set(1059);
    local->fireDueEvents();
    PRESRemoteParticipantRW rw;
    EXPECT_TRUE(local->readRW(kStatePeer, &rw));
    ParticipantLogCapture log;
    clock.set(1060);
    local->fireDueEvents();
    EXPECT_FALSE(local->readRW(kStatePeer, &rw));
    EXPECT_TRUE(log.contains("authentication has timed out"));
    EXPECT_EQ(0u, timeoutEvents());
}

TEST_F(SecurityStateTest, TimeoutWithAllowUnauthenticatedSwitchesOverToState5)
{
    participant()->security.allowUnauthenticatedParticipants = QEL_TRUE;
    PRESParticipant_setLocalParticipantConfigListener(participant(), &listener, worker);
    local->suite.preAuthenticationResult = PRES_SECURITY_VALIDATION_PENDING_HANDSHAKE_MESSAGE;
    int32_t status = 0;
    EXPECT_FALSE(assertPeer(&status));
    clock.set(1060);
    local->fireDueEvents();
    EXPECT_EQ(5, local->stateOf(kStatePeer));
    EXPECT_EQ(1, authenticatedCount);
    /* the key-exchange pair that waited for authentication follows; no service-request pair was announced */
    ASSERT_EQ(6u, local->service.asserted.size());
    EXPECT_EQ(0xFF0202C3u, local->service.asserted[4].objectId);
    EXPECT_EQ(0xFF0202C4u, local->service.asserted[5].objectId);

    /* discovery refusing the peer removes it */
    TearDown();
    SetUp();
    participant()->security.allowUnauthenticatedParticipants = QEL_TRUE;
    discoveryAccepts = false;
    PRESParticipant_setLocalParticipantConfigListener(participant(), &listener, worker);
    local->suite.preAuthenticationResult = PRES_SECURITY_VALIDATION_PENDING_HANDSHAKE_MESSAGE;
    EXPECT_FALSE(assertPeer(&status));
    clock.set(1060);
    local->fireDueEvents();
    EXPECT_EQ(-1, local->stateOf(kStatePeer));
}

TEST_F(SecurityStateTest, CompatibilityVersionReplacesTheProductVersionBytes)
{
    const struct {
        const char *value;
        uint8_t major, minor, release;
        const char *line;
    } cases[] = {
        {"6.1.0", 6, 1, 0, nullptr},
        {"6-1-0", 6, 1, 0, "!unexpected format for compatibility_mode version\n"},
        {"6.1", 4, 3, 2, nullptr},
        {"x.1.0", 4, 1, 0, "!get major version\n"},
        {"6.1.99999", 6, 1, 2, "!get release version\n"},
        {"6.1.300", 6, 1, 44, nullptr}, /* the low byte is kept */
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.value);
        TearDown();
        SetUp();
        TestPropertyPolicyArea list;
        list.attach(&announced.property);
        ASSERT_TRUE(PRESPropertyQosPolicy_addStringProperty(
            &announced.property, "dds.participant.trust_plugins.compatibility_mode.version_id", c.value));
        announced.vendorId = 0x0101;
        announced.productVersion = {4, 3, 2, 1};
        ParticipantLogCapture log;
        int32_t status = 0;
        assertPeer(&status);
        const uint8_t expected[6] = {1, 1, c.major, c.minor, c.release, 1};
        EXPECT_EQ(0, memcmp(expected, local->suite.lastVersion, 6));
        if (c.line != nullptr) {
            EXPECT_TRUE(log.contains(c.line));
        }
    }
}

TEST_F(SecurityStateTest, AuthorizationOutcomes)
{
    const struct {
        bool trusted;
        bool infoMismatch;
        bool infoValidationDisabled;
        bool authorizes;
        int32_t state;
        const char *line;
    } cases[] = {
        {false, false, false, true, 3,
         "does not match the one received through discovery by local participant 11.22.33"},
        {true, true, false, true, 6,
         "security info for authenticated remote participant a1.b2.c3  does not match the one for local participant"},
        {true, true, true, true, 7, nullptr},
        {true, false, false, false, 6, "unauthorized remote participant a1.b2.c3 denied by local participant 11.22.33"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.state);
        TearDown();
        SetUp();
        local->suite.trustedStateMatches = c.trusted;
        local->suite.authorizes = c.authorizes;
        participant()->securityInfoValidationDisabled = c.infoValidationDisabled ? 1 : 0;
        participant()->security.participantSecurityAttributesMask = 0x80000001u;
        announced.securityInfo.bitmask = c.infoMismatch ? 0x80000002u : 0x80000001u;
        int32_t status = 0;
        assertPeer(&status);
        if (c.state == 6) {
            /* a peer not authorized is ignored with everything it has */
            EXPECT_EQ(-1, local->stateOf(kStatePeer));
            EXPECT_TRUE(PRESParticipant_isEndpointIgnored(participant(), &kStatePeerGuid, worker));
        } else {
            EXPECT_EQ(c.state, local->stateOf(kStatePeer));
        }
        if (c.line != nullptr) {
            EXPECT_TRUE(local->suite.logged(c.line));
        }
    }
}

TEST_F(SecurityStateTest, ACryptoHandleOfARefusedAuthorizationIsUnregistered)
{
    local->suite.registersThenRefuses = true;
    int32_t status = 0;
    assertPeer(&status);
    EXPECT_EQ(-1, local->stateOf(kStatePeer));
    EXPECT_TRUE(local->suite.logged("unauthorized remote participant a1.b2.c3 denied by local participant 11.22.33"));
    EXPECT_EQ(1, local->suite.count("unregisterParticipant"));
    EXPECT_EQ(0, participant()->interceptorHandles.size);
}

/*
 * Discovery removes a peer in the middle of its handshake and the peer comes back: the first timeout, due for
 * the removed record, must leave the new one alone; the new one times out on its own clock.
 */
TEST_F(SecurityStateTest, ATimeoutForARemovedPeerSparesItsNewRecord)
{
    local->suite.preAuthenticationResult = PRES_SECURITY_VALIDATION_PENDING_HANDSHAKE_MESSAGE;
    int32_t status = 0;
    EXPECT_FALSE(assertPeer(&status));
    ASSERT_EQ(2, local->stateOf(kStatePeer));
    clock.set(1030);
    ASSERT_TRUE(PRESParticipant_removeRemoteParticipant(participant(), &status, &kStatePeer, worker));
    EXPECT_EQ(-1, local->stateOf(kStatePeer));
    EXPECT_FALSE(assertPeer(&status));
    ASSERT_EQ(2, local->stateOf(kStatePeer));

    clock.set(1060);
    local->fireDueEvents();
    EXPECT_EQ(2, local->stateOf(kStatePeer)) << "the removed record's timeout took the new one";
    clock.set(1089);
    local->fireDueEvents();
    EXPECT_EQ(2, local->stateOf(kStatePeer));
    clock.set(1090);
    local->fireDueEvents();
    EXPECT_EQ(-1, local->stateOf(kStatePeer));
}
