#include "ParticipantFixture.h"
#include "SecurityPeerTest.h"

namespace {

const MIGRtpsGuidPrefix kDecodeLocal = {0x11, 0x22, 0x33};
const MIGRtpsGuidPrefix kDecodePeer = {0xC1, 0xC2, 0xC3};

class DecodeTest : public SecurityPeerTest {
protected:
    QELBool decode(QELBool whole, const MIGRtpsGuidPrefix &source)
    {
        char bytes[8] = {};
        const REDABuffer encoded = {8, bytes};
        decoded.length = 99;
        decoded.pointer = bytes;
        return PRESParticipant_decode(local->participant, &decoded, &encoded, whole, &source, worker);
    }

    REDABuffer decoded = {0, nullptr};
};

} // namespace

TEST_F(DecodeTest, AuthorizedPeersAreDecodedByTheirCategory)
{
    discover(kDecodePeer, PRES_SECURITY_VALIDATION_OK);
    PRESRemoteParticipantInterceptorHandleNode *node = nullptr;
    ASSERT_TRUE(
        PRESParticipant_getRemoteParticipantInterceptorHandleNodePt(local->participant, &node, &kDecodePeer, worker));
    ASSERT_NE(nullptr, node);
    const struct {
        QELBool whole;
        int32_t category;
        bool preprocesses;
        bool decodes;
        const char *slot;
        const char *line;
    } cases[] = {
        {QEL_TRUE, 0, true, true, "decodeRtpsMessage", nullptr},
        {QEL_TRUE, 0, true, false, "decodeRtpsMessage", "!security function decode_rtps_message. Dropping message..."},
        {QEL_FALSE, 1, true, true, "decodeDataReaderSubmessage", nullptr},
        {QEL_FALSE, 1, true, false, "decodeDataReaderSubmessage",
         "!security function decode_datareader_submessage. Dropping submessage..."},
        {QEL_FALSE, 2, true, true, "decodeDataWriterSubmessage", nullptr},
        {QEL_FALSE, 2, true, false, "decodeDataWriterSubmessage",
         "!security function decode_datawriter_submessage. Dropping submessage..."},
        {QEL_FALSE, 1, false, true, "preprocessSecureSubmessage",
         "!security function preprocess_secure_submsg. Dropping submessage..."},
        {QEL_FALSE, 3, true, true, "preprocessSecureSubmessage",
         "returned unknown secureSubmessageCategory. Dropping submessage..."},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.slot);
        local->suite.calls.clear();
        local->suite.category = c.category;
        local->suite.preprocesses = c.preprocesses;
        local->suite.decodes = c.decodes;
        ParticipantLogCapture log;
        const bool expected = c.line == nullptr;
        EXPECT_EQ(expected, decode(c.whole, kDecodePeer) != QEL_FALSE);
        EXPECT_EQ(expected ? 3 : 0, decoded.length);
        EXPECT_EQ(expected, decoded.pointer != nullptr);
        EXPECT_EQ(c.slot, local->suite.calls.back());
        EXPECT_EQ(node->base.handle, local->suite.lastRemote);
        EXPECT_EQ((void *)0x13, local->suite.lastLocal);
        if (c.line != nullptr) {
            EXPECT_TRUE(log.contains(c.line));
        }
    }
}

TEST_F(DecodeTest, OwnMessagesUseTheLocalHandleAndOthersNeedAuthorization)
{
    EXPECT_TRUE(decode(QEL_TRUE, kDecodeLocal));
    EXPECT_EQ((void *)0x13, local->suite.lastRemote);

    ParticipantLogCapture log;
    EXPECT_FALSE(decode(QEL_TRUE, kDecodePeer));
    EXPECT_TRUE(log.contains("!goto key remoteParticipant"));
    EXPECT_EQ(0, decoded.length);
    EXPECT_EQ(nullptr, decoded.pointer);

    discover(kDecodePeer, PRES_SECURITY_VALIDATION_PENDING_HANDSHAKE_MESSAGE);
    EXPECT_FALSE(decode(QEL_FALSE, kDecodePeer));
    EXPECT_TRUE(log.contains("[Remote Participant: c1 c2 c3] security: received encoded message from participant "
                             "that's not yet authorized. Dropping message..."));
    EXPECT_EQ(1, local->suite.count("decodeRtpsMessage")); /* only our own */
    EXPECT_EQ(0, local->suite.count("preprocessSecureSubmessage"));
}
