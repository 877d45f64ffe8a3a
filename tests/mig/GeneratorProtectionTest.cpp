#include "../netio/NetioLogCapture.h"
#include "GeneratorFixture.h"
#include "mig/MigLog.h"

namespace {

/* Security stand-in: protected output is a 4-byte marker followed by the input's bytes. */
struct MarkingEncoder {
    MIGMessageEncoder base;
    int submessageCalls = 0;
    int messageCalls = 0;
    uint32_t lastEntity = 0;
    const REDAInlineList *lastReceivers = nullptr;
    bool fail = false;
    bool leaveUnprotected = false;

    static QELBool encode(MIGMessageEncoder *self, REDABuffer *out, const REDABuffer *in, int32_t count,
                          uint32_t localEntityId, MIGInterceptorHandle, const REDAInlineList *receivers, REDAWorker *)
    {
        MarkingEncoder *encoder = reinterpret_cast<MarkingEncoder *>(self);
        (localEntityId == 0 ? encoder->messageCalls : encoder->submessageCalls)++;
        encoder->lastEntity = localEntityId;
        encoder->lastReceivers = receivers;
        if (encoder->fail) {
            return QEL_FALSE;
        }
        if (encoder->leaveUnprotected) {
            return QEL_TRUE;
        }
        const char marker[4] = {'S', 'E', 'C', localEntityId == 0 ? 'M' : 'S'};
        memcpy(out->pointer, marker, 4);
        int32_t length = 4;
        for (int32_t i = 0; i < count; ++i) {
            memcpy(out->pointer + length, in[i].pointer, (size_t)in[i].length);
            length += in[i].length;
        }
        out->length = length;
        return QEL_TRUE;
    }
};

class GeneratorProtection : public GeneratorFixture {
protected:
    void SetUp() override
    {
        GeneratorFixture::SetUp();
        encoder.base.encode = MarkingEncoder::encode;
        MIGGeneratorProperty property = MIG_GENERATOR_PROPERTY_DEFAULT;
        property.messageEncoder = &encoder.base;
        property.submessageProtectionBuffers = 1;
        property.messageProtectionBuffers = 1;
        makeGenerator(&property);
        memset(&secure, 0, sizeof(secure));
        secure.localHandle = &secure;
        memset(&remote, 0, sizeof(remote));
        remote.allSubmessageReceivers.handle = &remote;
        remote.allMessageReceivers.handle = &remote;
        remote.submessageReceivers.handle = &remote;
        remote.messageReceivers.handle = &remote;
        MIGInterceptorHandleList_addRemoteReader(&secure, &remote);
        REDASequenceNumber writerSn = {0, 5};
        MIGGeneratorSample_set(&sample, &writerSn, nullptr, nullptr, 0, nullptr, nullptr, nullptr,
                               MIG_RTPS_FLAG_E | MIG_RTPS_DATA_FLAG_D, 0, nullptr, nullptr, nullptr, nullptr, nullptr,
                               &data);
    }

    MarkingEncoder encoder;
    MIGSecureDestination secure;
    MIGRemoteEndpointInterceptorHandles remote;
    char payload[8] = {0x00, 0x01, 0x00, 0x00, 10, 11, 12, 13};
    MIGGeneratorSerializedData data = {0, 8, payload};
    MIGGeneratorSample sample;
};

const MIGRtpsGuid kOther = {{7, 8, 9}, 0};

} // namespace

TEST_F(GeneratorProtection, SubmessagesOfEndpointsAreProtectedOneByOne)
{
    secure.submessageProtection = 1;
    ASSERT_TRUE(begin(MIG_GENERATOR_ENDIAN_LITTLE, &secure));
    ASSERT_TRUE(MIGGenerator_addData(generator, nullptr, &kOther, 0x102, &sample, 0, worker));
    ASSERT_TRUE(finish());
    EXPECT_EQ(1, encoder.submessageCalls);
    EXPECT_EQ(0x102u, encoder.lastEntity);
    EXPECT_EQ(&secure.allSubmessageReceivers, encoder.lastReceivers); /* this message's list is empty */
    auto bytes = body();
    ASSERT_EQ((size_t)(16 + 4 + 24 + 8), bytes.size());
    EXPECT_EQ(MIG_RTPS_INFO_DST, bytes[0]); /* left in the clear */
    EXPECT_EQ(0, memcmp(bytes.data() + 16, "SECS", 4));
    EXPECT_EQ(MIG_RTPS_DATA, bytes[20]);

    /* This message's receivers, once listed, are the ones offered. */
    MIGInterceptorHandleList_addRemoteEndpoint(&secure, &remote);
    ASSERT_TRUE(begin(MIG_GENERATOR_ENDIAN_LITTLE, &secure));
    ASSERT_TRUE(MIGGenerator_addData(generator, nullptr, &kOther, 0x102, &sample, 0, worker));
    ASSERT_TRUE(finish());
    EXPECT_EQ(&secure.submessageReceivers, encoder.lastReceivers);

    encoder.fail = true;
    ASSERT_TRUE(begin(MIG_GENERATOR_ENDIAN_LITTLE, &secure));
    EXPECT_FALSE(MIGGenerator_addData(generator, nullptr, &kOther, 0x102, &sample, 0, worker));
}

TEST_F(GeneratorProtection, WholeMessageGoesOutAsOneProtectedBuffer)
{
    secure.messageProtection = 1;
    ASSERT_TRUE(begin(MIG_GENERATOR_ENDIAN_LITTLE, &secure));
    ASSERT_TRUE(MIGGenerator_addData(generator, nullptr, &kOther, 0x102, &sample, 0, worker));
    ASSERT_TRUE(finish());
    EXPECT_EQ(1, encoder.messageCalls);
    ASSERT_EQ(1u, sender.gatherLists.back().size());
    const auto &sent = sender.last();
    ASSERT_EQ((size_t)(4 + 20 + 16 + 24 + 8), sent.size());
    EXPECT_EQ(0, memcmp(sent.data(), "SECM", 4));
    EXPECT_EQ(0, memcmp(sent.data() + 4, "RTPS", 4));

    /* An encoder that leaves the message alone sends it as it was. */
    encoder.leaveUnprotected = true;
    ASSERT_TRUE(begin(MIG_GENERATOR_ENDIAN_LITTLE, &secure));
    ASSERT_TRUE(MIGGenerator_addData(generator, nullptr, &kOther, 0x102, &sample, 0, worker));
    ASSERT_TRUE(finish());
    EXPECT_EQ(0, memcmp(sender.last().data(), "RTPS", 4));
}

TEST_F(GeneratorProtection, ProtectedMessagesAreCappedAt65536)
{
    NetioLogCapture log;
    MIGLog_setMasks(0xFFFFFFFFu, QEL_LOG_VERBOSITY_WARNING);
    secure.messageProtection = 1;
    sender.messageSizeMax = 100000;
    ASSERT_TRUE(begin(MIG_GENERATOR_ENDIAN_LITTLE, &secure));
    EXPECT_TRUE(log.contains("changing message_size_max from 100000 to 65536")) << log.output();
    log.clear();
    sender.messageSizeMax = 65507;
    ASSERT_TRUE(begin(MIG_GENERATOR_ENDIAN_LITTLE, &secure));
    EXPECT_FALSE(log.contains("changing message_size_max")) << log.output();
    MIGLog_setMasks(0xFFFFu, QEL_LOG_VERBOSITY_ERROR);
}

TEST_F(GeneratorProtection, CorruptedPayloadByteIsInvertedOnlyWhileSending)
{
    secure.corruptPayload = 1;
    const MIGRtpsGuid allReaders = {{0, 0, 0}, 0};
    ASSERT_TRUE(begin(MIG_GENERATOR_ENDIAN_LITTLE, &secure));
    ASSERT_TRUE(MIGGenerator_addData(generator, nullptr, &allReaders, 0x102, &sample, 0, worker));
    ASSERT_TRUE(finish());
    auto bytes = body();
    /* writerSn low 5, payload length 8: byte 5 of the payload. */
    EXPECT_EQ((unsigned char)~11, bytes[24 + 5]);
    EXPECT_EQ(11, payload[5]);
    EXPECT_EQ(10, bytes[24 + 4]);
}

TEST(InterceptorHandleList, ListsFollowTheirFlagsAndHandles)
{
    MIGSecureDestination secure;
    memset(&secure, 0, sizeof(secure));
    MIGRemoteEndpointInterceptorHandles reader;
    memset(&reader, 0, sizeof(reader));
    reader.allSubmessageReceivers.handle = &reader;
    reader.submessageReceivers.handle = &reader;
    reader.messageReceivers.handle = &reader; /* allMessageReceivers has no handle: skipped */
    MIGInterceptorHandleList_addRemoteReader(&secure, &reader);
    MIGInterceptorHandleList_addRemoteReader(&secure, &reader);
    EXPECT_EQ(1, REDAInlineList_getSize(&secure.allSubmessageReceivers));
    EXPECT_EQ(0, REDAInlineList_getSize(&secure.allMessageReceivers));
    MIGInterceptorHandleList_addRemoteEndpoint(&secure, &reader);
    EXPECT_EQ(1, REDAInlineList_getSize(&secure.submessageReceivers));
    EXPECT_EQ(1, REDAInlineList_getSize(&secure.messageReceivers));
    secure.submessageProtection = 1;
    MIGInterceptorHandleList_clear(&secure); /* only the list whose protection is on */
    EXPECT_EQ(0, REDAInlineList_getSize(&secure.submessageReceivers));
    EXPECT_EQ(1, REDAInlineList_getSize(&secure.messageReceivers));
    MIGInterceptorHandleList_removeRemoteReader(&secure, &reader);
    EXPECT_EQ(0, REDAInlineList_getSize(&secure.allSubmessageReceivers));
    EXPECT_EQ(0, REDAInlineList_getSize(&secure.messageReceivers));
}

/*
 * A destination that asks for protection never goes out in clear: without an encoder its message is refused;
 * contexts made before the encoder came get their protection buffers on their first protected message.
 */
TEST_F(GeneratorProtection, ProtectionIsGivenOrTheMessageIsRefused)
{
    const struct {
        const char *name;
        bool submessages;
        bool messages;
        const char *marker; /* what the sent bytes begin with after the header, or at the start */
    } cases[] = {
        {"submessages", true, false, "SECS"},
        {"messages", false, true, "SECM"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        secure.submessageProtection = c.submessages;
        secure.messageProtection = c.messages;
        /* This worker's context is made while the generator has no encoder. */
        MIGGeneratorProperty property = MIG_GENERATOR_PROPERTY_DEFAULT;
        makeGenerator(&property);
        NetioLogCapture log;
        EXPECT_FALSE(begin(MIG_GENERATOR_ENDIAN_LITTLE, &secure));
        EXPECT_TRUE(log.contains("protected destination without a message encoder")) << log.output();
        const size_t sent = sender.gatherLists.size();
        /* The encoder installed afterwards: the same context protects. */
        property.messageEncoder = &encoder.base;
        MIGGenerator_setProperty(generator, &property);
        ASSERT_TRUE(begin(MIG_GENERATOR_ENDIAN_LITTLE, &secure));
        ASSERT_TRUE(MIGGenerator_addData(generator, nullptr, &kOther, 0x102, &sample, 0, worker));
        ASSERT_TRUE(finish());
        ASSERT_EQ(sent + 1, sender.gatherLists.size());
        const auto &bytes = c.messages ? sender.last() : body();
        ASSERT_GE(bytes.size(), (size_t)20);
        EXPECT_EQ(0, memcmp(bytes.data() + (c.messages ? 0 : 16), c.marker, 4));
    }
}
