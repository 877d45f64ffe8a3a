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
    int32_t submessagePrefix = 4; /* octets before the input's bytes: the marker, then zeros */
    int32_t messagePrefix = 4;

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
        int32_t length = localEntityId == 0 ? encoder->messagePrefix : encoder->submessagePrefix;
        memset(out->pointer, 0, (size_t)length);
        memcpy(out->pointer, marker, 4);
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

/*
 * Through protection the marked byte is inverted at its place in the protected output (52 octets past the payload
 * start into a protected submessage, 80 further into a protected message), and nowhere else.
 */
TEST_F(GeneratorProtection, CorruptedPayloadByteIsFoundInsideProtectedOutput)
{
    encoder.submessagePrefix = 28; /* the payload starts 52 octets in */
    encoder.messagePrefix = 80;
    const MIGRtpsGuid allReaders = {{0, 0, 0}, 0};
    const struct {
        const char *name;
        bool submessages;
        bool messages;
        size_t inverted; /* index in the sent bytes */
    } cases[] = {
        {"submessages", true, false, 20 + 28 + 24 + 5},
        {"messages", false, true, 80 + 20 + 24 + 5},
        {"both", true, true, 80 + 20 + 28 + 24 + 5},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        secure.submessageProtection = c.submessages;
        secure.messageProtection = c.messages;
        std::vector<unsigned char> plain;
        for (int corrupt : {0, 1}) {
            secure.corruptPayload = corrupt;
            ASSERT_TRUE(begin(MIG_GENERATOR_ENDIAN_LITTLE, &secure));
            ASSERT_TRUE(MIGGenerator_addData(generator, nullptr, &allReaders, 0x102, &sample, 0, worker));
            ASSERT_TRUE(finish());
            if (corrupt == 0) {
                plain = sender.last();
                continue;
            }
            const auto &sent = sender.last();
            ASSERT_EQ(plain.size(), sent.size());
            ASSERT_LT(c.inverted, sent.size());
            EXPECT_EQ(11, plain[c.inverted]);
            EXPECT_EQ((unsigned char)~11, sent[c.inverted]);
            size_t differing = 0;
            for (size_t i = 0; i < sent.size(); ++i) {
                differing += sent[i] != plain[i];
            }
            EXPECT_EQ(1u, differing);
        }
        EXPECT_EQ(11, payload[5]);
    }
}

/* Submessages of writers and readers (the kind taken modulo 64) are protected; those of other entities are not. */
TEST_F(GeneratorProtection, OnlyEndpointKindsAreOfferedForProtection)
{
    const struct {
        uint32_t localEntityId;
        bool protectedOut;
    } cases[] = {
        {0x102, true},   {0x103, true},  {0x104, true},  {0x107, true},  {0x13C, true},  {0x13D, true},  {0x3C2, true},
        {0x100C7, true}, {0x1C1, false}, {0x100, false}, {0x105, false}, {0x13E, false}, {0x108, false},
    };
    secure.submessageProtection = 1;
    const REDASequenceNumber first = {0, 1};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.localEntityId);
        const int before = encoder.submessageCalls;
        ASSERT_TRUE(begin(MIG_GENERATOR_ENDIAN_LITTLE, &secure));
        ASSERT_TRUE(MIGGenerator_addHeartbeat(generator, 0, &kOther, c.localEntityId, &first, &first, nullptr, nullptr,
                                              1, MIG_GENERATOR_HEARTBEAT_KIND_NORMAL, worker));
        ASSERT_TRUE(finish());
        EXPECT_EQ(c.protectedOut ? before + 1 : before, encoder.submessageCalls);
        auto bytes = body();
        ASSERT_GE(bytes.size(), (size_t)(16 + 4));
        EXPECT_EQ(MIG_RTPS_INFO_DST, bytes[0]); /* never offered */
        if (c.protectedOut) {
            EXPECT_EQ(0, memcmp(bytes.data() + 16, "SECS", 4));
        } else {
            EXPECT_EQ(MIG_RTPS_HEARTBEAT, bytes[16]);
        }
        sender.messages.clear();
    }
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
