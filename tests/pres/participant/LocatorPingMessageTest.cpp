#include <vector>

#include "RemoteParticipantFixture.h"
#include "cdr/Stream.h"
#include "pres/participant/LocatorParticipantTable.h"
#include "pres/participant/LocatorPingChannel.h"
#include "pres/participant/LocatorPingMessage.h"
#include "pres/participant/ParticipantEndpointServices.h"

namespace {

PRESLocatorPingMessage pingTo(uint32_t port)
{
    PRESLocatorPingMessage message;
    PRESLocatorPingMessage_initialize(&message);
    message.guid = {{0x0A0B0C0D, 0x01020304, 1}, 0x1C1};
    message.locator.kind = 1;
    message.locator.port = port;
    message.locator.address[12] = 127;
    message.locator.address[15] = 1;
    return message;
}

std::vector<unsigned char> serializePing(const PRESLocatorPingMessage &message, QELCdrEncapsulationId id)
{
    std::vector<unsigned char> bytes(64, 0xEE);
    QELCdrStream stream;
    QELCdrStream_init(&stream);
    QELCdrStream_setBuffer(&stream, (char *)bytes.data(), (int32_t)bytes.size());
    stream.zeroPadding = 1;
    if (!PRESLocatorPingMessageTypePlugin_serialize(nullptr, &message, &stream, QEL_TRUE, id, QEL_TRUE, nullptr)) {
        return {};
    }
    bytes.resize((size_t)QELCdrStream_getCurrentPositionOffset(&stream));
    return bytes;
}

bool deserializePing(std::vector<unsigned char> bytes, PRESLocatorPingMessage *message)
{
    QELCdrStream stream;
    QELCdrStream_init(&stream);
    QELCdrStream_setBuffer(&stream, (char *)bytes.data(), (int32_t)bytes.size());
    void *out = message;
    return PRESLocatorPingMessageTypePlugin_deserialize(nullptr, &out, nullptr, &stream, QEL_TRUE, QEL_TRUE, nullptr) !=
           QEL_FALSE;
}

} // namespace

TEST(LocatorPingMessage, LittleEndianPingOfUdpv4Loopback)
{
    const std::vector<unsigned char> expected = {
        0x00, 0x01, 0x00, 0x00,                                                                         /* header */
        0x0A, 0x0B, 0x0C, 0x0D, 0x01, 0x02, 0x03, 0x04, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x01, 0xC1, /* GUID */
        0x01, 0x00, 0x00, 0x00,                                                                         /* kind */
        0xF2, 0x1C, 0x00, 0x00,                                                                         /* port */
        0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0x7F, 0x00, 0x00, 0x01};
    const std::vector<unsigned char> bytes = serializePing(pingTo(7410), QEL_CDR_ENCAPSULATION_ID_CDR_LE);
    EXPECT_EQ(expected, bytes);
    EXPECT_EQ(44u, PRESLocatorPingMessageTypePlugin_getSerializedSampleMaxSize(nullptr, QEL_TRUE, 1, 0));
    EXPECT_EQ(40u, PRESLocatorPingMessageTypePlugin_getSerializedSampleMaxSize(nullptr, QEL_FALSE, 1, 0));
    EXPECT_EQ(20u, PRESLocatorPingMessageTypePlugin_getSerializedKeyMaxSize(nullptr, QEL_TRUE, 1, 0));

    PRESLocatorPingMessage read;
    ASSERT_TRUE(deserializePing(bytes, &read));
    const PRESLocatorPingMessage original = pingTo(7410);
    EXPECT_EQ(0, memcmp(&original.guid, &read.guid, sizeof(read.guid)));
    EXPECT_EQ(7410u, read.locator.port);
    EXPECT_EQ(1, read.locator.address[15]);

    /* big-endian: kind and port follow the body, the GUID does not change */
    const std::vector<unsigned char> big = serializePing(pingTo(7410), QEL_CDR_ENCAPSULATION_ID_CDR_BE);
    ASSERT_EQ(44u, big.size());
    EXPECT_EQ(0, memcmp(&bytes[4], &big[4], 16));
    const unsigned char bigKindPort[8] = {0, 0, 0, 1, 0, 0, 0x1C, 0xF2};
    EXPECT_EQ(0, memcmp(bigKindPort, &big[20], 8));

    for (QELCdrEncapsulationId id : {4, 5}) {
        EXPECT_TRUE(serializePing(pingTo(7410), id).empty());
        std::vector<unsigned char> changed = bytes;
        changed[1] = (unsigned char)id;
        EXPECT_FALSE(deserializePing(changed, &read));
    }
}

/* A key-only message (a dispose of the sender's ping instance) carries the GUID alone, and the key is the GUID. */
TEST(LocatorPingMessage, TheKeyIsTheSendersGuidAloneOnTheWireAndInMemory)
{
    PRESTypePlugin plugin;
    memset(&plugin, 0, sizeof(plugin));
    ASSERT_TRUE(PRESLocatorPingMessageTypePlugin_new(&plugin));
    const PRESLocatorPingMessage original = pingTo(7410);
    std::vector<unsigned char> bytes(64, 0xEE);
    QELCdrStream out;
    QELCdrStream_init(&out);
    QELCdrStream_setBuffer(&out, (char *)bytes.data(), (int32_t)bytes.size());
    ASSERT_TRUE(
        plugin.serialize_key(nullptr, &original, &out, QEL_TRUE, QEL_CDR_ENCAPSULATION_ID_CDR_LE, QEL_TRUE, nullptr));
    ASSERT_EQ(20, QELCdrStream_getCurrentPositionOffset(&out));
    EXPECT_EQ(0, memcmp(serializePing(original, QEL_CDR_ENCAPSULATION_ID_CDR_LE).data(), bytes.data(), 20));
    bytes.resize(20);

    for (bool asSample : {false, true}) {
        SCOPED_TRACE(asSample);
        PRESLocatorPingMessage read = pingTo(9999);
        QELCdrStream in;
        QELCdrStream_init(&in);
        QELCdrStream_setBuffer(&in, (char *)bytes.data(), (int32_t)bytes.size());
        void *target = &read;
        ASSERT_TRUE(asSample ? plugin.deserialize_key_sample(nullptr, &read, &in, QEL_TRUE, QEL_TRUE, nullptr)
                             : plugin.deserialize_key(nullptr, &target, nullptr, &in, QEL_TRUE, QEL_TRUE, nullptr));
        EXPECT_EQ(0, memcmp(&original.guid, &read.guid, sizeof(read.guid)));
        EXPECT_EQ(9999u, read.locator.port) << "a key leaves the locator alone";
    }

    PRESLocatorPingMessage key = pingTo(1);
    memset(&key.guid, 0, sizeof(key.guid));
    ASSERT_TRUE(plugin.instance_to_key(nullptr, &key, &original));
    EXPECT_EQ(0, memcmp(&original.guid, &key.guid, sizeof(key.guid)));
    EXPECT_EQ(1u, key.locator.port);
    PRESLocatorPingMessage copy = pingTo(2);
    ASSERT_TRUE(plugin.copy_sample(nullptr, &copy, &original));
    EXPECT_EQ(0, memcmp(&original, &copy, sizeof(copy)));
    EXPECT_EQ(44u, plugin.get_serialized_sample_size(nullptr, QEL_TRUE, QEL_CDR_ENCAPSULATION_ID_CDR_LE, 0, &original));
    EXPECT_EQ(2, plugin.get_key_kind());
}

TEST(LocatorPingMessage, TruncatedPayloadKeepsWhatWasReadAndAnInvalidLocator)
{
    std::vector<unsigned char> bytes = serializePing(pingTo(7410), QEL_CDR_ENCAPSULATION_ID_CDR_LE);
    bytes.resize(4 + 16 + 2); /* ends inside the locator kind */
    PRESLocatorPingMessage read;
    ASSERT_TRUE(deserializePing(bytes, &read));
    EXPECT_EQ(0x0A0B0C0Du, read.guid.prefix.hostId);
    EXPECT_EQ(-1, read.locator.kind);
    EXPECT_EQ(0u, read.locator.port);

    MIGRtpsKeyHash hash;
    QELCdrStream stream;
    QELCdrStream_init(&stream);
    QELCdrStream_setBuffer(&stream, (char *)bytes.data(), (int32_t)bytes.size());
    ASSERT_TRUE(PRESLocatorPingMessageTypePlugin_serializedSampleToKeyHash(nullptr, &stream, &hash, QEL_TRUE, nullptr));
    EXPECT_EQ(0xC1, hash.value[15]);
    EXPECT_EQ(0x0A, hash.value[0]);
    EXPECT_EQ(16, hash.length);
}

class LocatorPingReceiveTest : public RemoteParticipantFixture {
protected:
    void SetUp() override
    {
        RemoteParticipantFixture::SetUp();
        participant->guid = {{0x11, 0x22, 0x33}, 0x1C1};
        PRESLocatorQosPolicy &unicast = participant->property.metatrafficUnicastLocators;
        unicast.count = 1;
        unicast.locator[0] = pingTo(7410).locator;
        const MIGRtpsGuid remote = {kRemotePeer, 0};
        const QELNtpTime lease = {10, 0u};
        ASSERT_TRUE(PRESLocatorParticipantTable_assertLocator(participant, &remote, &unicast.locator[0], &lease,
                                                              QEL_FALSE, QEL_TRUE, worker));
    }
    /* The records as {port, last ping seconds}. */
    std::vector<std::pair<uint32_t, int32_t>> records()
    {
        std::vector<std::pair<uint32_t, int32_t>> out;
        PRESLocatorParticipantIterator iterator;
        EXPECT_TRUE(PRESLocatorParticipantTable_getIterator(participant, &iterator, worker));
        while (PRESLocatorParticipantTable_getNextLocatorPing(participant, &iterator)) {
            out.emplace_back(iterator.key->locator.port, iterator.rw->lastPingTime.sec);
        }
        PRESLocatorParticipantTable_finishIterator(participant, &iterator);
        return out;
    }
};

TEST_F(LocatorPingReceiveTest, OnlyTheSendersOwnPingsOnOurLocatorsCount)
{
    const MIGRtpsGuid writer = {kRemotePeer, 0x00020182u};
    const MIGRtpsGuid impostor = {{7, 7, 7}, 0x00020182u};
    PRESLocatorPingMessage ping = pingTo(7410);
    ping.guid = {kRemotePeer, 0x1C1};
    clock.set(2000);

    struct Case {
        const char *what;
        PRESLocatorPingMessage message;
        const MIGRtpsGuid *writer;
        QELBool validData;
    };
    PRESLocatorPingMessage notOurs = ping;
    notOurs.locator.port = 9999;
    PRESLocatorPingMessage invalid = ping;
    invalid.locator.kind = -1;
    PRESLocatorPingMessage own = ping;
    own.guid = participant->guid;
    const MIGRtpsGuid ownWriter = {participant->guid.prefix, 0x00020182u};
    PRESLocatorPingMessage stranger = ping;
    stranger.guid.prefix = {5, 5, 5};
    const MIGRtpsGuid strangerWriter = {{5, 5, 5}, 0x00020182u};
    const Case ignored[] = {
        {"another writer speaking", ping, &impostor, QEL_TRUE},
        {"no data", ping, &writer, QEL_FALSE},
        {"a locator that is not ours", notOurs, &writer, QEL_TRUE},
        {"an invalid locator", invalid, &writer, QEL_TRUE},
        {"our own ping", own, &ownWriter, QEL_TRUE},
        {"an unknown participant", stranger, &strangerWriter, QEL_TRUE},
    };
    const std::vector<std::pair<uint32_t, int32_t>> before = records();
    ASSERT_EQ(1u, before.size());
    for (const Case &c : ignored) {
        EXPECT_TRUE(PRESLocatorPingReader_processSample(participant, &c.message, c.validData, c.writer, worker))
            << c.what;
        EXPECT_EQ(before, records()) << c.what;
    }
    ASSERT_TRUE(PRESLocatorPingReader_processSample(participant, &ping, QEL_TRUE, &writer, worker));
    const std::vector<std::pair<uint32_t, int32_t>> after = records();
    ASSERT_EQ(1u, after.size());
    EXPECT_EQ(2000, after[0].second);
}

namespace {

/* What the service's take hands the channel's listener: scripted samples, each with its writer. */
struct TakenPing {
    PRESLocatorPingMessage message;
    MIGRtpsGuid writer;
};
std::vector<TakenPing> g_taken;
PRESLocalEndpoint *g_takenFrom = nullptr;
bool g_takeFails = false;

QELBool takeScripted(PRESLocalEndpoint *reader, PRESParticipantTakenSampleOperation operation, void *param,
                     REDAWorker *worker)
{
    g_takenFrom = reader;
    if (g_takeFails) {
        return QEL_FALSE;
    }
    for (const TakenPing &each : g_taken) {
        operation(param, &each.message, QEL_TRUE, &each.writer, worker);
    }
    return QEL_TRUE;
}

} // namespace

TEST_F(LocatorPingReceiveTest, DataAvailableTakesEveryPingAndRefreshesItsSender)
{
    PRESLocatorPingMessage ping = pingTo(7410);
    ping.guid = {kRemotePeer, 0x1C1};
    PRESLocatorPingReader reader;
    memset(&reader, 0, sizeof(reader));
    reader.participant = participant;
    reader.readerListener.userData = &reader;
    PRESLocalEndpoint endpoint = {nullptr};
    static const PRESParticipantEndpointServices services = {takeScripted, nullptr};
    const std::vector<std::pair<uint32_t, int32_t>> before = records();
    ASSERT_EQ(1u, before.size());

    /* without the service's take, or when it fails, nothing changes and the failure is logged */
    for (const bool registered : {false, true}) {
        PRESParticipantEndpointServices_register(registered ? &services : nullptr);
        g_takeFails = registered;
        g_taken = {{ping, {kRemotePeer, 0x00020182u}}};
        clock.set(1500);
        ParticipantLogCapture log;
        PRESLocatorPingReaderGroupListener_onDataAvailable(&reader.readerListener, &endpoint, worker);
        EXPECT_TRUE(log.contains("Failed to take sample from reader")) << registered << log.output();
        EXPECT_EQ(before, records()) << registered;
    }

    /* an impostor's ping first: it is skipped, and the sender's own ping after it still counts */
    g_takeFails = false;
    g_taken = {{ping, {{7, 7, 7}, 0x00020182u}}, {ping, {kRemotePeer, 0x00020182u}}};
    g_takenFrom = nullptr;
    clock.set(3000);
    PRESLocatorPingReaderGroupListener_onDataAvailable(&reader.readerListener, &endpoint, worker);
    EXPECT_EQ(&endpoint, g_takenFrom);
    const std::vector<std::pair<uint32_t, int32_t>> after = records();
    ASSERT_EQ(1u, after.size());
    EXPECT_EQ(3000, after[0].second);
    PRESParticipantEndpointServices_register(nullptr);
}
