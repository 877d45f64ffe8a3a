#include <vector>

#include "RemoteParticipantFixture.h"
#include "cdr/Stream.h"
#include "pres/participant/InterParticipant.h"
#include "pres/participant/InterParticipantData.h"
#include "pres/participant/ParticipantEndpointServices.h"

namespace {

/* Serializes with the header into a zero-padded window; the bytes written. */
std::vector<unsigned char> serializeLiveliness(const PRESInterParticipantData &sample, QELCdrEncapsulationId id)
{
    std::vector<unsigned char> bytes(64, 0xEE);
    QELCdrStream stream;
    QELCdrStream_init(&stream);
    QELCdrStream_setBuffer(&stream, (char *)bytes.data(), (int32_t)bytes.size());
    stream.zeroPadding = 1;
    if (!PRESInterParticipantDataTypePlugin_serialize(nullptr, &sample, &stream, QEL_TRUE, id, QEL_TRUE, nullptr)) {
        return {};
    }
    bytes.resize((size_t)QELCdrStream_getCurrentPositionOffset(&stream));
    return bytes;
}

bool deserializeLiveliness(std::vector<unsigned char> bytes, PRESInterParticipantData *sample,
                           PRESTypePluginEndpointData endpointData = nullptr)
{
    QELCdrStream stream;
    QELCdrStream_init(&stream);
    QELCdrStream_setBuffer(&stream, (char *)bytes.data(), (int32_t)bytes.size());
    void *out = sample;
    return PRESInterParticipantDataTypePlugin_deserialize(endpointData, &out, nullptr, &stream, QEL_TRUE, QEL_TRUE,
                                                          nullptr) != QEL_FALSE;
}

const PRESInterParticipantData kAutomatic = {0x0A0B0C0D, 0x01020304, 1, 1, {0, 0, nullptr}};

} // namespace

TEST(InterParticipantData, IdentityWordsAreBigEndianInEitherEncapsulation)
{
    const std::vector<unsigned char> little = {0x00, 0x01, 0x00, 0x00, 0x0A, 0x0B, 0x0C, 0x0D, 0x01, 0x02, 0x03, 0x04,
                                               0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00};
    EXPECT_EQ(little, serializeLiveliness(kAutomatic, QEL_CDR_ENCAPSULATION_ID_CDR_LE));

    /* only the data length follows the encapsulation */
    DDS_Octet octets[3] = {7, 8, 9};
    PRESInterParticipantData manual = kAutomatic;
    manual.kind = 2;
    manual.data = {3, 3, octets};
    const std::vector<unsigned char> big = serializeLiveliness(manual, QEL_CDR_ENCAPSULATION_ID_CDR_BE);
    const std::vector<unsigned char> bigExpected = {0x00, 0x00, 0x00, 0x00, 0x0A, 0x0B, 0x0C, 0x0D, 0x01,
                                                    0x02, 0x03, 0x04, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00,
                                                    0x00, 0x02, 0x00, 0x00, 0x00, 0x03, 0x07, 0x08, 0x09};
    EXPECT_EQ(bigExpected, big);

    PRESInterParticipantData read = {};
    DDS_Octet room[4];
    read.data = {4, 0, room};
    ASSERT_TRUE(deserializeLiveliness(big, &read));
    EXPECT_EQ(0x0A0B0C0Du, read.hostId);
    EXPECT_EQ(2u, read.kind);
    EXPECT_EQ(3, read.data.length);
    EXPECT_EQ(9, room[2]);

    /* a sequence longer than the maximum is not written */
    manual.data.maximum = 2;
    EXPECT_TRUE(serializeLiveliness(manual, QEL_CDR_ENCAPSULATION_ID_CDR_LE).empty());
}

TEST(InterParticipantData, UnknownEncapsulationsAndTooLongDataAreRefused)
{
    std::vector<unsigned char> bytes = serializeLiveliness(kAutomatic, QEL_CDR_ENCAPSULATION_ID_CDR_LE);
    for (unsigned char id : {4, 5, 12, 0xFF}) {
        std::vector<unsigned char> changed = bytes;
        changed[1] = id;
        PRESInterParticipantData read = {};
        EXPECT_FALSE(deserializeLiveliness(changed, &read)) << (int)id;
    }
    for (unsigned char id : {0, 1, 2, 3, 6, 7, 8, 9, 10, 11}) {
        std::vector<unsigned char> changed = bytes;
        changed[1] = id;
        PRESInterParticipantData read = {};
        EXPECT_TRUE(deserializeLiveliness(changed, &read)) << (int)id;
        EXPECT_EQ(0x01020304u, read.appId);
    }
    /* one octet of data and no room for it */
    std::vector<unsigned char> withData = bytes;
    withData[20] = 1;
    withData.push_back(0x42);
    PRESInterParticipantData read = {};
    EXPECT_FALSE(deserializeLiveliness(withData, &read));
}

TEST(InterParticipantData, KeyHashAndSizes)
{
    MIGRtpsKeyHash hash;
    ASSERT_TRUE(PRESInterParticipantDataTypePlugin_instanceToKeyHash(nullptr, &hash, &kAutomatic, 0));
    const unsigned char expected[16] = {0x0A, 0x0B, 0x0C, 0x0D, 1, 2, 3, 4, 0, 0, 0, 1, 0, 0, 0, 1};
    EXPECT_EQ(0, memcmp(expected, hash.value, 16));
    EXPECT_EQ(16, hash.length);

    std::vector<unsigned char> bytes = serializeLiveliness(kAutomatic, QEL_CDR_ENCAPSULATION_ID_CDR_BE);
    QELCdrStream stream;
    QELCdrStream_init(&stream);
    QELCdrStream_setBuffer(&stream, (char *)bytes.data(), (int32_t)bytes.size());
    MIGRtpsKeyHash fromBytes;
    ASSERT_TRUE(
        PRESInterParticipantDataTypePlugin_serializedSampleToKeyHash(nullptr, &stream, &fromBytes, QEL_TRUE, nullptr));
    EXPECT_EQ(0, memcmp(expected, fromBytes.value, 16));

    /* header 4, key 16, length 4, no data room without an endpoint */
    EXPECT_EQ(24u, PRESInterParticipantDataTypePlugin_getSerializedSampleMaxSize(nullptr, QEL_TRUE, 0, 0));
    EXPECT_EQ(20u, PRESInterParticipantDataTypePlugin_getSerializedKeyMaxSize(nullptr, QEL_TRUE, 0, 0));
    EXPECT_EQ(16u, PRESInterParticipantDataTypePlugin_getSerializedKeyMaxSize(nullptr, QEL_FALSE, 0, 0));
    /* from offset 1: the key starts at 4 */
    EXPECT_EQ(19u, PRESInterParticipantDataTypePlugin_getSerializedKeyMaxSize(nullptr, QEL_FALSE, 0, 1));
}

TEST(InterParticipantData, CopyNeedsRoomForTheData)
{
    DDS_Octet source[4] = {1, 2, 3, 4};
    PRESInterParticipantData from = kAutomatic;
    from.data = {4, 4, source};
    DDS_Octet small[2];
    PRESInterParticipantData to = {};
    to.data = {2, 0, small};
    EXPECT_FALSE(PRESInterParticipantDataTypePlugin_copySample(nullptr, &to, &from));
    DDS_Octet room[8];
    to.data = {8, 0, room};
    ASSERT_TRUE(PRESInterParticipantDataTypePlugin_copySample(nullptr, &to, &from));
    EXPECT_EQ(4, to.data.length);
    EXPECT_EQ(4, room[3]);
    EXPECT_EQ(0x0A0B0C0Du, to.hostId);
}

TEST(InterParticipantData, PluginRecordNamesItsSlots)
{
    PRESTypePlugin plugin;
    ASSERT_TRUE(PRESInterParticipantDataTypePlugin_new(&plugin));
    EXPECT_STREQ("PRESInterParticipant", plugin.endpointTypeName);
    EXPECT_EQ(0x561234u, plugin.kind);
    EXPECT_EQ(2u, plugin.version);
    EXPECT_EQ(2, plugin.get_key_kind());
    EXPECT_EQ(nullptr, plugin.get_serialized_sample_min_size);
    EXPECT_EQ(nullptr, plugin.deserialize_key_sample);
}

class InterParticipantReceiveTest : public RemoteParticipantFixture {};

TEST_F(InterParticipantReceiveTest, ASampleRefreshesOnlyItsOwnSender)
{
    PRESRemoteParticipantProperty announced;
    PRESRemoteParticipantProperty_initialize(&announced);
    clock.set(100);
    ASSERT_TRUE(assertRecord(kRemotePeer, announced));
    const MIGRtpsGuid sender = {kRemotePeer, 0x000200C2u};
    const MIGRtpsGuid other = {{7, 7, 7}, 0x000200C2u};
    PRESInterParticipantData sample = kAutomatic;
    sample.kind = 2;
    struct Case {
        const MIGRtpsGuid *writer;
        QELBool validData;
        uint32_t kind;
        QELBool secure;
        int32_t manual;
        int32_t secureManual;
    };
    const Case cases[] = {
        {&other, QEL_TRUE, 2, QEL_FALSE, 0, 0},    /* somebody else speaking for the peer */
        {&sender, QEL_FALSE, 2, QEL_FALSE, 0, 0},  /* no data */
        {&sender, QEL_TRUE, 3, QEL_FALSE, 0, 0},   /* unknown kind: taken and ignored */
        {&sender, QEL_TRUE, 2, QEL_FALSE, 200, 0}, /* manual */
        {&sender, QEL_TRUE, 2, QEL_TRUE, 200, 200},
    };
    for (const Case &c : cases) {
        clock.set(200);
        sample.kind = c.kind;
        EXPECT_TRUE(
            PRESInterParticipantReader_processSample(participant, &sample, c.validData, c.writer, c.secure, worker));
        PRESRemoteParticipantRW rw;
        ASSERT_TRUE(readRW(kRemotePeer, &rw));
        EXPECT_EQ(c.manual, rw.manualLivelinessTs.sec);
        EXPECT_EQ(c.secureManual, rw.secureManualLivelinessTs.sec);
    }
}

namespace {

/* What the service's take hands the listener: one manual sample of the peer, from the peer's writer. */
PRESLocalEndpoint *g_livelinessTakenFrom = nullptr;
QELBool takeOneManualSample(PRESLocalEndpoint *reader, PRESParticipantTakenSampleOperation operation, void *param,
                            REDAWorker *worker)
{
    g_livelinessTakenFrom = reader;
    PRESInterParticipantData sample = kAutomatic;
    sample.hostId = kRemotePeer.hostId;
    sample.appId = kRemotePeer.appId;
    sample.instanceId = kRemotePeer.instanceId;
    sample.kind = 2;
    const MIGRtpsGuid writer = {kRemotePeer, 0x000200C2u};
    operation(param, &sample, QEL_TRUE, &writer, worker);
    return QEL_TRUE;
}

} // namespace

/* The readers' listener takes what arrived and stamps the sender, as secure only on the secure reader. */
TEST_F(InterParticipantReceiveTest, DataAvailableTakesAndStampsTheSenderOnItsReader)
{
    PRESRemoteParticipantProperty announced;
    PRESRemoteParticipantProperty_initialize(&announced);
    clock.set(100);
    ASSERT_TRUE(assertRecord(kRemotePeer, announced));
    PRESLocalEndpoint nonSecure = {nullptr};
    PRESLocalEndpoint secure = {nullptr};
    PRESInterParticipantReader reader;
    memset(&reader, 0, sizeof(reader));
    reader.participant = participant;
    reader.nonSecureReader = &nonSecure;
    reader.secureReader = &secure;
    reader.readerListener.userData = &reader;

    /* no take lent by the service: logged, nothing stamped */
    PRESParticipantEndpointServices_register(nullptr);
    {
        ParticipantLogCapture log;
        PRESInterParticipantReaderListener_onDataAvailable(&reader.readerListener, &nonSecure, worker);
        EXPECT_TRUE(log.contains("Take failed")) << log.output();
    }
    static const PRESParticipantEndpointServices services = {takeOneManualSample, nullptr};
    PRESParticipantEndpointServices_register(&services);
    const struct {
        PRESLocalEndpoint *endpoint;
        int32_t time;
        int32_t manual;
        int32_t secureManual;
    } cases[] = {
        {&nonSecure, 200, 200, 0},
        {&secure, 300, 200, 300},
    };
    for (const auto &c : cases) {
        clock.set(c.time);
        PRESInterParticipantReaderListener_onDataAvailable(&reader.readerListener, c.endpoint, worker);
        EXPECT_EQ(c.endpoint, g_livelinessTakenFrom);
        PRESRemoteParticipantRW rw;
        ASSERT_TRUE(readRW(kRemotePeer, &rw));
        EXPECT_EQ(c.manual, rw.manualLivelinessTs.sec) << c.time;
        EXPECT_EQ(c.secureManual, rw.secureManualLivelinessTs.sec) << c.time;
    }
    PRESParticipantEndpointServices_register(nullptr);
}

TEST(InterParticipantData, ReceivedDataNeedsTheEndpointsConfiguredRoom)
{
    /* a peer's automatic liveliness with a one-octet data sequence, as other implementations send it */
    const std::vector<unsigned char> received = {0x00, 0x01, 0x00, 0x00, 0x0A, 0x0B, 0x0C, 0x0D, 0x01,
                                                 0x02, 0x03, 0x04, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00,
                                                 0x00, 0x01, 0x01, 0x00, 0x00, 0x00, 0x00};
    PRESTypePluginParticipantInfo participantInfo = {};
    PRESTypePluginParticipantData participantData = PRESTypePluginDefaultParticipantData_new(&participantInfo);
    ASSERT_NE(nullptr, participantData);
    for (const char *maxLength : {"1", "0"}) {
        const PRESTypePluginProperty properties[] = {{PRES_INTER_PARTICIPANT_DATA_MAX_LENGTH_PROPERTY, maxLength, 0}};
        PRESTypePluginEndpointInfo endpointInfo = {};
        endpointInfo.endpointKind = 1;
        endpointInfo.initialSampleCount = 1;
        endpointInfo.maxSampleCount = 2;
        endpointInfo.initialInstanceCount = 1;
        endpointInfo.maxInstanceCount = 2;
        endpointInfo.property = {1, properties};
        PRESTypePluginEndpointData endpoint =
            PRESInterParticipantDataTypePlugin_onEndpointAttached(participantData, &endpointInfo, QEL_TRUE, nullptr);
        ASSERT_NE(nullptr, endpoint);
        PRESInterParticipantData read = {};
        const bool accepted = deserializeLiveliness(received, &read, endpoint);
        EXPECT_EQ(maxLength[0] == '1', accepted) << maxLength;
        if (accepted) {
            EXPECT_EQ(1, read.data.length);
            EXPECT_EQ(1u, read.kind);
            PRESInterParticipantDataTypePlugin_returnSample(endpoint, &read, nullptr);
            EXPECT_EQ(nullptr, read.data.buffer);
        }
        PRESInterParticipantDataTypePlugin_onEndpointDetached(endpoint);
    }
    PRESTypePluginDefaultParticipantData_delete((PRESTypePluginDefaultParticipantData *)participantData);
}
