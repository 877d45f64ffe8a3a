#include <string>
#include <vector>

#include "RemoteParticipantFixture.h"
#include "TestChannelForwarder.h"
#include "pres/participant/SecurityChannel.h"

namespace {

/* The plug-in slots a state release uses; each records "<slot> <handle>" and fails for the handle named. */
std::vector<std::string> g_released;
void *g_refused = nullptr;

QELBool recordRelease(const char *slot, void *handle)
{
    g_released.push_back(std::string(slot) + " " + std::to_string((uintptr_t)handle));
    return handle != g_refused;
}
QELBool returnIdentity(PRESParticipant *, void *handle)
{
    return recordRelease("identity", handle);
}
QELBool returnPermissions(PRESParticipant *, void *handle)
{
    return recordRelease("permissions", handle);
}
QELBool returnSharedSecret(PRESParticipant *, void *handle)
{
    return recordRelease("sharedSecret", handle);
}
QELBool returnHandshake(PRESParticipant *, void *handle)
{
    return recordRelease("handshake", handle);
}
QELBool unregisterParticipant(PRESParticipant *, void *handle)
{
    return recordRelease("unregister", handle);
}

class RemoteParticipantSecurityFixture : public RemoteParticipantFixture {
protected:
    void SetUp() override
    {
        RemoteParticipantFixture::SetUp();
        g_released.clear();
        g_refused = nullptr;
        plugin.returnIdentityHandle = returnIdentity;
        plugin.returnPermissionsHandle = returnPermissions;
        plugin.returnSharedSecretHandle = returnSharedSecret;
        plugin.returnHandshakeHandle = returnHandshake;
        plugin.unregisterParticipant = unregisterParticipant;
        participant->security.plugin = &plugin;
        REDAInlineList_init(&participant->interceptorHandles);
        participant->interceptorHandlePool = newPool((int32_t)sizeof(PRESRemoteParticipantInterceptorHandleNode));
        channel.forwarder = &forwarder.parent;
        participant->securityChannel = &channel;
    }
    void TearDown() override
    {
        participant->security.plugin = nullptr;
        REDAFastBufferPool *pool = participant->interceptorHandlePool;
        RemoteParticipantFixture::TearDown();
        REDAFastBufferPool_delete(pool);
    }
    void *sample(int32_t kind) { return PRESSecurityChannel_getSample(&channel, kind, nullptr); }

    PRESSecurityPlugin plugin = {};
    TestChannelForwarder forwarder;
    PRESSecurityChannel channel = {};
};

void *handle(uintptr_t value)
{
    return (void *)value;
}

} // namespace

TEST_F(RemoteParticipantSecurityFixture, ReleaseGivesBackWhatTheSourceLacksInOrderAndTriesEveryOne)
{
    PRESRemoteParticipantInterceptorHandleNode *node =
        (PRESRemoteParticipantInterceptorHandleNode *)REDAFastBufferPool_getBuffer(participant->interceptorHandlePool,
                                                                                   -1);
    memset(node, 0, sizeof(*node));
    node->base.handle = handle(5);
    node->state = 2;
    REDAInlineList_addNodeToBackEA(&participant->interceptorHandles, &node->base.node);

    PRESRemoteParticipantSecurityState state = PRESRemoteParticipantSecurityState_g_released;
    state.cryptoTokenSample = sample(PRES_SECURITY_MESSAGE_PARTICIPANT_CRYPTO_TOKENS);
    state.interceptorNode = node;
    state.permissionsHandle = handle(1);
    state.sharedSecretHandle = handle(2);
    state.authRequestSample = sample(PRES_SECURITY_MESSAGE_AUTH_REQUEST);
    state.handshakeSample = sample(PRES_SECURITY_MESSAGE_AUTH);
    state.handshakeHandle = handle(3);
    state.identityHandle = handle(4);
    state.state = 7;
    forwarder.calls.clear();
    g_refused = handle(2);

    ParticipantLogCapture log;
    EXPECT_FALSE(PRESParticipant_finalizeRemoteParticipantSecurity(participant, &state));
    EXPECT_TRUE(log.contains("!security function return shared secret handle"));
    const std::vector<std::string> expected = {"unregister 5", "permissions 1", "sharedSecret 2", "handshake 3",
                                               "identity 4"};
    EXPECT_EQ(expected, g_released);
    const std::vector<std::string> deleted = {"delete [ParticipantGenericMessage] 3",
                                              "delete [ParticipantGenericMessage] 6",
                                              "delete [ParticipantGenericMessage] 1"};
    EXPECT_EQ(deleted, forwarder.calls);
    EXPECT_EQ(0, forwarder.liveSamples);
    EXPECT_EQ(0, inUse(participant->interceptorHandlePool));
    EXPECT_EQ(0, participant->interceptorHandles.size);
    /* overwritten with the released state whatever failed */
    EXPECT_EQ(0, state.state);
    EXPECT_EQ(1, state.validationResult);
    EXPECT_EQ(-1, state.self.slot);
    EXPECT_EQ(nullptr, state.identityHandle);
}

TEST_F(RemoteParticipantSecurityFixture, ReplacingAStateKeepsWhatBothHold)
{
    PRESRemoteParticipantSecurityState current = PRESRemoteParticipantSecurityState_g_released;
    current.identityHandle = handle(4);
    current.handshakeHandle = handle(3);
    PRESRemoteParticipantSecurityState next = current;
    next.handshakeHandle = nullptr;
    next.state = 4;
    EXPECT_TRUE(PRESParticipant_copyRemoteParticipantSecurity(participant, &current, &next));
    const std::vector<std::string> expected = {"handshake 3"};
    EXPECT_EQ(expected, g_released);
    EXPECT_EQ(4, current.state);
    EXPECT_EQ(handle(4), current.identityHandle);
}

TEST_F(RemoteParticipantSecurityFixture, NeverRegisteredInterceptorNodeIsOnlyMarked)
{
    PRESRemoteParticipantInterceptorHandleNode node;
    memset(&node, 0, sizeof(node));
    node.base.handle = handle(9);
    EXPECT_TRUE(PRESParticipant_destroyRemoteParticipantInterceptorHandle(participant, &node));
    EXPECT_EQ(1, node.state);
    EXPECT_TRUE(g_released.empty());

    /* a marked node that is not linked is unregistered but stays the caller's */
    g_refused = handle(9);
    ParticipantLogCapture log;
    EXPECT_FALSE(PRESParticipant_destroyRemoteParticipantInterceptorHandle(participant, &node));
    EXPECT_TRUE(log.contains("!security function unregister participant"));
}

TEST_F(RemoteParticipantSecurityFixture, IdentityTokenIsKeptAsASecurityChannelSample)
{
    PRESRemoteParticipantProperty property;
    PRESRemoteParticipantProperty_initialize(&property);
    char classId[] = "DDS:Auth:PKI-DH:1.0";
    property.identityToken.class_id = classId;
    PRESRemoteParticipantRO ro;
    memset(&ro, 0, sizeof(ro));
    PRESParticipant_copyImmutableRemoteParticipantPropertyToRo(participant, &ro, &property);
    ASSERT_NE(nullptr, ro.identityTokenSample);
    EXPECT_EQ(&property.identityToken, ((TestChannelForwarder::Sample *)ro.identityTokenSample)->copiedFrom);

    PRESRemoteParticipantProperty copied;
    PRESRemoteParticipantProperty_initialize(&copied);
    PRESParticipant_copyRoToImmutableRemoteParticipantProperty(participant, &copied, &ro, QEL_FALSE);
    EXPECT_STREQ("", copied.identityToken.class_id);
    /* the sample is a token of the channel, not a handshake message: sharing the record hands on the token itself */
    PRESRemoteParticipantProperty shared;
    PRESRemoteParticipantProperty_initialize(&shared);
    PRESParticipant_copyRoToImmutableRemoteParticipantProperty(participant, &shared, &ro, QEL_TRUE);
    EXPECT_STREQ("DDS:Auth:PKI-DH:1.0", shared.identityToken.class_id);

    PRESParticipant_finalizeRemoteParticipantRO(participant, &ro);
    EXPECT_EQ(nullptr, ro.identityTokenSample);
    EXPECT_EQ(0, forwarder.liveSamples);
    EXPECT_EQ(
        (std::vector<std::string>{"create [ParticipantGenericMessage] -1", "delete [ParticipantGenericMessage] -1"}),
        forwarder.calls);

    /* without a token, or when the channel cannot make a sample, the record holds none */
    forwarder.failCreate = true;
    ParticipantLogCapture log;
    PRESParticipant_copyImmutableRemoteParticipantPropertyToRo(participant, &ro, &property);
    EXPECT_EQ(nullptr, ro.identityTokenSample);
    EXPECT_TRUE(log.contains("!copy identity token sample"));
}
