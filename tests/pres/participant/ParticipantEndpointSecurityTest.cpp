#include "ParticipantFixture.h"
#include "SecurityPeerTest.h"

namespace {

const MIGRtpsGuidPrefix kEndpointLocal = {0x11, 0x22, 0x33};
const MIGRtpsGuidPrefix kEndpointPeer = {0x77, 0x88, 0x99};
const MIGRtpsGuid kPeerWriter = {kEndpointPeer, 0x00000102u};
const MIGRtpsGuid kPeerReader = {kEndpointPeer, 0x00000107u};

class EndpointSecurityTest : public SecurityPeerTest {
protected:
    void SetUp() override
    {
        SecurityPeerTest::SetUp();
        memset(&state, 0, sizeof(state));
    }
    void TearDown() override
    {
        PRESInterceptorHandleState_finalize(&state);
        SecurityPeerTest::TearDown();
    }
    QELBool match(const MIGRtpsGuid &remote, const PRESLocalEndpointSecurity &endpoint, QELBool remoteProtects,
                  int32_t nodes, int32_t *status)
    {
        return PRESParticipant_processMatchedRemoteEndpointSecurity(local->participant, status, &state, 0x00000203u,
                                                                    &remote, &endpoint, remoteProtects, nodes, worker);
    }
    void tokens(const MIGRtpsGuidPrefix &source, uint32_t reader)
    {
        PRESSecurityReceivedSample received;
        memset(&received, 0, sizeof(received));
        received.writerGuid = {source, 0xFF0202C3u};
        received.readerObjectId = reader;
        PRESSecurityMessageMetadata header;
        memset(&header, 0, sizeof(header));
        header.identity.guid[0] = source.hostId;
        header.identity.guid[1] = source.appId;
        header.identity.guid[2] = source.instanceId;
        int message = 0;
        PRESParticipant_processParticipantCryptoTokens(local->participant, &received, &header, &message, worker);
    }

    PRESInterceptorHandleState state;
};

} // namespace

TEST_F(EndpointSecurityTest, CryptoTokensOnlyFromAuthorizedPeers)
{
    discover(kEndpointPeer, PRES_SECURITY_VALIDATION_PENDING_HANDSHAKE_MESSAGE);
    ParticipantLogCapture log;
    tokens(kEndpointPeer, 0xFF0202C4u);
    EXPECT_TRUE(log.contains("!security function received crypto tokens from unregistered participant"));
    EXPECT_EQ(0, local->suite.count("setRemoteParticipantInterceptorState"));

    TearDown();
    SetUp();
    discover(kEndpointPeer, PRES_SECURITY_VALIDATION_OK);
    ASSERT_EQ(7, local->stateOf(kEndpointPeer));
    tokens(kEndpointPeer, 0xFF0202C4u);
    EXPECT_EQ(1, local->suite.count("setRemoteParticipantInterceptorState"));
    local->suite.acceptsTokens = false;
    ParticipantLogCapture refused;
    tokens(kEndpointPeer, 0xFF0202C4u);
    EXPECT_TRUE(refused.contains("set remote participant crypto tokens"));
    /* tokens of an unknown participant */
    tokens({5, 5, 5}, 0xFF0202C4u);
    EXPECT_EQ(2, local->suite.count("setRemoteParticipantInterceptorState"));
}

TEST_F(EndpointSecurityTest, NodeArraysUseTheInlineRoomUpToTwoNodes)
{
    for (int32_t count : {1, 2, 3, 5}) {
        SCOPED_TRACE(count);
        PRESInterceptorHandleNodeArray array;
        memset(&array, 0, sizeof(array));
        ASSERT_TRUE(PRESInterceptorHandleState_assertNodeArray(array.room, &array.nodes, count));
        EXPECT_EQ(count <= 2, array.nodes == array.room);
        for (int32_t i = 0; i < count; ++i) {
            array.nodes[i].handle = (void *)(uintptr_t)(i + 1); /* every node is usable */
        }
        MIGInterceptorHandleNode *kept = array.nodes;
        ASSERT_TRUE(PRESInterceptorHandleState_assertNodeArray(array.room, &array.nodes, count + 4));
        EXPECT_EQ(kept, array.nodes); /* an existing array stays */
        if (array.nodes != array.room) {
            QELOsapiHeap_freeArray(array.nodes);
        }
    }
}

TEST_F(EndpointSecurityTest, MatchRegistersTheEndpointPairAndFillsEveryNode)
{
    discover(kEndpointPeer, PRES_SECURITY_VALIDATION_OK);
    const PRESLocalEndpointSecurity protectedWriter = {0x2u | 0x1u, 0, (void *)0x5000};
    int32_t status = 0;
    ASSERT_TRUE(match(kPeerReader, protectedWriter, QEL_FALSE, 3, &status));
    EXPECT_EQ(0x20d1000, status);
    EXPECT_EQ(1, local->suite.count("checkMatchPermissions"));
    EXPECT_EQ(1, local->suite.count("registerMatchedRemoteEndpoint"));
    EXPECT_EQ(PRES_SECURITY_ENDPOINT_READER, local->suite.lastKind);
    ASSERT_NE(nullptr, state.endpointCryptoHandle);
    PRESRemoteParticipantInterceptorHandleNode *peer = nullptr;
    ASSERT_TRUE(
        PRESParticipant_getRemoteParticipantInterceptorHandleNodePt(local->participant, &peer, &kEndpointPeer, worker));
    ASSERT_NE(nullptr, peer);
    for (int32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(state.endpointCryptoHandle, state.matchedEndpoint.nodes[i].handle);
        EXPECT_EQ(state.endpointCryptoHandle, state.directedEndpoint.nodes[i].handle);
        EXPECT_EQ(peer->base.handle, state.matchedParticipant.nodes[i].handle);
        EXPECT_EQ(peer->base.handle, state.directedParticipant.nodes[i].handle);
    }
    /* a registered pair is not registered again */
    ASSERT_TRUE(match(kPeerReader, protectedWriter, QEL_FALSE, 3, &status));
    EXPECT_EQ(1, local->suite.count("registerMatchedRemoteEndpoint"));
}

TEST_F(EndpointSecurityTest, MatchFailuresLeaveNoEndpointHandle)
{
    const PRESLocalEndpointSecurity plain = {0, 0, nullptr};
    const PRESLocalEndpointSecurity readProtected = {0x1u, 0, (void *)0x5000};
    const struct {
        int32_t result; /* the peer's first validation */
        bool permitted;
        bool registers;
        MIGRtpsGuid remote;
        PRESLocalEndpointSecurity local;
        int32_t status;
        const char *line;
        const char *unregistered;
    } cases[] = {
        {PRES_SECURITY_VALIDATION_OK, false, true, kPeerReader, readProtected, 0x20d1001,
         "check local endpoint match failed", nullptr},
        {PRES_SECURITY_VALIDATION_PENDING_HANDSHAKE_MESSAGE, true, true, kPeerReader, readProtected, 0x20d1001,
         "missing remote participant permissions handle for check_local_endpoint_match", nullptr},
        {PRES_SECURITY_VALIDATION_PENDING_HANDSHAKE_MESSAGE, true, true, kPeerWriter, plain, 0x20d1001,
         "missing remote participant interceptor handle for register_matched_remote_endpoint", nullptr},
        {PRES_SECURITY_VALIDATION_OK, true, false, kPeerWriter, plain, 0x20d1001, "register matched remote endpoint",
         nullptr},
        {PRES_SECURITY_VALIDATION_OK, true, true, {{5, 5, 5}, 0x102u}, plain, 0x20d1008, nullptr, nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.line != nullptr ? c.line : "unknown peer");
        TearDown();
        SetUp();
        discover(kEndpointPeer, c.result);
        local->suite.matchPermitted = c.permitted;
        local->suite.registersEndpoint = c.registers;
        ParticipantLogCapture log;
        int32_t status = 0;
        EXPECT_FALSE(match(c.remote, c.local, QEL_TRUE, 1, &status));
        EXPECT_EQ(c.status, status);
        EXPECT_EQ(nullptr, state.endpointCryptoHandle);
        if (c.line != nullptr) {
            EXPECT_TRUE(log.contains(std::string("| Local Endpoint: 203] [Remote Participant: ") +
                                     (c.remote.prefix.hostId == 5 ? "5 5 5" : "77 88 99")));
            EXPECT_TRUE(log.contains(c.line));
        }
    }
}

TEST_F(EndpointSecurityTest, MatchInsideOneParticipantUsesTheLocalHandles)
{
    const MIGRtpsGuid ownReader = {kEndpointLocal, 0x00000207u};
    const PRESLocalEndpointSecurity protectedWriter = {0x1u, 0, (void *)0x5000};
    int32_t status = 0;
    ASSERT_TRUE(match(ownReader, protectedWriter, QEL_FALSE, 1, &status));
    EXPECT_EQ(1, local->suite.count("registerMatchedRemoteEndpoint without secret"));
    EXPECT_EQ((void *)0x13, state.matchedParticipant.nodes[0].handle); /* the local crypto handle */

    /* the local permissions stand for the peer's: without them a protected match fails before registering */
    PRESInterceptorHandleState_finalize(&state);
    memset(&state, 0, sizeof(state));
    local->participant->security.localPermissionsHandle = nullptr;
    EXPECT_FALSE(match(ownReader, protectedWriter, QEL_FALSE, 1, &status));
    EXPECT_EQ(1, local->suite.count("registerMatchedRemoteEndpoint without secret"));

    /* without security nothing is matched */
    local->participant->property.securityEnabled = 0;
    EXPECT_FALSE(match(ownReader, protectedWriter, QEL_FALSE, 1, &status));
    EXPECT_EQ(1, local->suite.count("registerMatchedRemoteEndpoint without secret"));
}

TEST_F(EndpointSecurityTest, RemoteEndpointCheckGoesByKind)
{
    discover(kEndpointPeer, PRES_SECURITY_VALIDATION_OK);
    int data = 0;
    EXPECT_TRUE(PRESParticipant_checkRemoteEndpoint(local->participant, &kPeerWriter, &data, QEL_TRUE, worker));
    EXPECT_TRUE(PRESParticipant_checkRemoteEndpoint(local->participant, &kPeerReader, &data, QEL_TRUE, worker));
    EXPECT_EQ(1, local->suite.count("checkRemoteDataWriter"));
    EXPECT_EQ(1, local->suite.count("checkRemoteDataReader"));
    local->suite.remoteEndpointAllowed = false;
    ParticipantLogCapture log;
    EXPECT_FALSE(PRESParticipant_checkRemoteEndpoint(local->participant, &kPeerWriter, &data, QEL_TRUE, worker));
    EXPECT_TRUE(log.contains("[Remote Participant: 77 88 99 | Remote Endpoint: 102] !security function check remote "
                             "datawriter"));
    const MIGRtpsGuid unknown = {{5, 5, 5}, 0x107u};
    EXPECT_FALSE(PRESParticipant_checkRemoteEndpoint(local->participant, &unknown, &data, QEL_TRUE, worker));
    EXPECT_EQ(2, local->suite.count("checkRemoteDataWriter"));
    EXPECT_EQ(1, local->suite.count("checkRemoteDataReader"));
}
