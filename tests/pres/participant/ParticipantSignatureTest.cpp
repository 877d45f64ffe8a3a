#include "ParticipantFixture.h"
#include "SecurityPeerTest.h"

namespace {

const MIGRtpsGuidPrefix kSignaturePeer = {0x44, 0x55, 0x66};

int64_t epochOf(uint32_t high, uint32_t low)
{
    return (int64_t)(((uint64_t)high << 32) | low);
}

/* A participant that authorized kSignaturePeer from a signed sample (epoch 1:5, nonce 77, hash 0xAB). */
class SignatureTest : public SecurityPeerTest {
protected:
    void SetUp() override
    {
        SecurityPeerTest::SetUp();
        memset(&recordedHash, 0, sizeof(recordedHash));
        recordedHash.value[0] = 0xAB;
        recordedHash.length = 16;
        recordedHash.kind = 1;
        otherHash = recordedHash;
        otherHash.value[0] = 0xCD;
    }
    void discoverPeer(bool signedSample, int32_t preAuthenticationResult)
    {
        PRESSampleSignature signature;
        memset(&signature, 0, sizeof(signature));
        signature.epoch = epochOf(1, 5);
        signature.nonce = 77;
        discover(kSignaturePeer, preAuthenticationResult, signedSample ? &signature : nullptr, &recordedHash);
    }
    QELBool verify(const PRESSampleSignature *signature, const MIGRtpsKeyHash *keyHash, uint32_t statusInfo = 0)
    {
        return PRESParticipant_verifyRemoteParticipantDiscoverySampleSignatureI(local->participant, &kSignaturePeer,
                                                                                signature, statusInfo, keyHash, worker);
    }

    MIGRtpsKeyHash recordedHash;
    MIGRtpsKeyHash otherHash;
};

} // namespace

TEST_F(SignatureTest, SignedUpdatesOfAnAuthorizedPeerMustKeepNonceAndEpoch)
{
    const struct {
        bool signature;
        uint32_t high, low, nonce;
        bool signatureValid;
        QELBool accepted;
        const char *line;
    } cases[] = {
        {true, 1, 5, 77, true, QEL_TRUE, nullptr}, /* a resent sample: the same epoch is allowed */
        {true, 2, 0, 77, true, QEL_TRUE, nullptr}, /* the high word decides */
        {true, 1, 4, 77, true, QEL_FALSE, "received participant discovery sample has an invalid epoch"},
        {true, 0, 9, 77, true, QEL_FALSE, "received participant discovery sample has an invalid epoch"},
        {true, 1, 6, 78, true, QEL_FALSE, "received participant discovery sample has an invalid nonce"},
        {true, 1, 6, 77, false, QEL_FALSE, "verify signed discovery sample failed"},
        {false, 0, 0, 0, true, QEL_FALSE, "received empty participant discovery sample signature"},
    };
    discoverPeer(true, PRES_SECURITY_VALIDATION_OK);
    ASSERT_EQ(7, local->stateOf(kSignaturePeer));
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.high << ":" << c.low << " nonce " << c.nonce);
        PRESSampleSignature signature;
        memset(&signature, 0, sizeof(signature));
        signature.epoch = epochOf(c.high, c.low);
        signature.nonce = c.nonce;
        signature.length = 4;
        local->suite.signatureValid = c.signatureValid;
        ParticipantLogCapture log;
        EXPECT_EQ(c.accepted, verify(c.signature ? &signature : nullptr, &otherHash));
        if (c.line != nullptr) {
            EXPECT_TRUE(log.contains(c.line));
        }
    }
    /* nothing recorded changed: the first case still passes */
    PRESSampleSignature same;
    memset(&same, 0, sizeof(same));
    same.epoch = epochOf(1, 5);
    same.nonce = 77;
    local->suite.signatureValid = true;
    EXPECT_TRUE(verify(&same, &otherHash));
}

TEST_F(SignatureTest, WhatNeedsNoSignature)
{
    /* an unknown peer: discovery will assert it */
    EXPECT_TRUE(verify(nullptr, nullptr));
    EXPECT_EQ(0, local->suite.count("verifyPrivateSignature"));

    /* the same sample again, with and without the stateless discovery reader */
    discoverPeer(true, PRES_SECURITY_VALIDATION_OK);
    EXPECT_TRUE(verify(nullptr, &recordedHash));
    EXPECT_FALSE(verify(nullptr, &recordedHash, 1)); /* a disposal is no repeat */
    local->participant->statelessDiscoveryReader = 1;
    PRESRemoteParticipantRW before;
    ASSERT_TRUE(local->readRW(kSignaturePeer, &before));
    clock.set(1010);
    EXPECT_FALSE(verify(nullptr, &recordedHash));
    PRESRemoteParticipantRW after;
    ASSERT_TRUE(local->readRW(kSignaturePeer, &after));
    EXPECT_EQ(1010, after.autoLivelinessTs.sec);
    EXPECT_NE(before.autoLivelinessTs.sec, after.autoLivelinessTs.sec);
}

TEST_F(SignatureTest, PeerWithoutNonceMayChangeUnsignedOnlyWhenAllowed)
{
    discoverPeer(false, PRES_SECURITY_VALIDATION_OK);
    ASSERT_EQ(7, local->stateOf(kSignaturePeer));
    clock.set(1020);
    EXPECT_FALSE(verify(nullptr, &otherHash));
    PRESRemoteParticipantRW rw;
    ASSERT_TRUE(local->readRW(kSignaturePeer, &rw));
    EXPECT_EQ(1020, rw.autoLivelinessTs.sec); /* only the last update time */
    local->participant->security.nonSecureDiscoveryMutable = QEL_TRUE;
    EXPECT_TRUE(verify(nullptr, &otherHash));
}

TEST_F(SignatureTest, StatesBeforeAuthentication)
{
    PRESSampleSignature signature;
    memset(&signature, 0, sizeof(signature));
    signature.nonce = 12345; /* not checked before authentication */
    discoverPeer(true, PRES_SECURITY_VALIDATION_PENDING_HANDSHAKE_MESSAGE);
    ASSERT_EQ(2, local->stateOf(kSignaturePeer));
    EXPECT_TRUE(verify(&signature, &otherHash));
    local->participant->statelessDiscoveryReader = 1;
    ParticipantLogCapture log;
    EXPECT_FALSE(verify(&signature, &otherHash));
    EXPECT_TRUE(log.contains("authentication is in progress, ignoring discovery update"));
}

TEST_F(SignatureTest, SignedDataNeedsTheIdentityOfThePeer)
{
    PRESRemoteParticipantSecurityState state = PRESRemoteParticipantSecurityState_g_released;
    char bytes[4] = {};
    const REDABuffer data = {4, bytes};
    ParticipantLogCapture log;
    EXPECT_FALSE(
        PRESParticipant_verifySignedDataWithRemoteSecurity(&state, local->participant, &kSignaturePeer, &data, &data));
    EXPECT_TRUE(log.contains("[Remote Participant: 44 55 66] !security function identity is not available for remote "
                             "participant"));
    state.identityHandle = (void *)0x99;
    EXPECT_TRUE(
        PRESParticipant_verifySignedDataWithRemoteSecurity(&state, local->participant, &kSignaturePeer, &data, &data));
    local->suite.signatureValid = false;
    EXPECT_FALSE(
        PRESParticipant_verifySignedDataWithRemoteSecurity(&state, local->participant, &kSignaturePeer, &data, &data));
    EXPECT_TRUE(log.contains("!security function verify_private_signature"));
}
