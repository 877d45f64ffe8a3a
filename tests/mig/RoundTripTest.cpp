#include "GeneratorFixture.h"
#include "InterpreterFixture.h"
#include "WireSamples.h"

/* Messages the generator writes, parsed back: the listeners see the fields that went in. */
namespace {

const MIGRtpsGuidPrefix kReceiver = {0xC0A80001u, 0x1111u, 0x2222u};
const MIGRtpsGuid kRemoteReader = {kReceiver, 0x107};
const MIGRtpsGuid kRemoteWriter = {kReceiver, 0x102};

class RoundTrip : public GeneratorFixture {
protected:
    void SetUp() override
    {
        GeneratorFixture::SetUp();
        databaseArea = REDAWorkerFactory_createExclusiveArea(factory, 100);
        area = REDAWorkerFactory_createExclusiveArea(factory, 10);
        database = REDADatabase_new(factory, databaseArea, nullptr, worker);
        ASSERT_NE(nullptr, database);
        interpreter = MIGInterperter_new(database, area, kReceiver.hostId, kReceiver.appId, kReceiver.instanceId,
                                         nullptr, nullptr, &clock.parent, worker);
        ASSERT_NE(nullptr, interpreter);
        listener.base.onSubmessage = RecordingListener::onSubmessage;
        listener.calls = &calls;
        unsigned char data[MIG_INTERPRETER_REGISTRATION_DATA_SIZE] = {0};
        const MIGInterpreterListenerKey keys[] = {
            {0x01020304u, 0x05060708u, 0x090A0B0Cu, 0x102, 0x107}, /* writer to reader */
            {0x01020304u, 0x05060708u, 0x090A0B0Cu, 0x107, 0x102}, /* reader to writer */
        };
        for (const MIGInterpreterListenerKey &key : keys) {
            ASSERT_TRUE(MIGInterpreter_assertListener(interpreter, &key, &listener.base, data, worker));
        }
    }
    void TearDown() override
    {
        ASSERT_TRUE(MIGInterpreter_shutdown(interpreter, worker));
        QELBool empty = QEL_FALSE;
        REDADatabase_cleanup(database, &empty, worker);
        MIGInterpreter_delete(interpreter, worker);
        REDADatabase_delete(database, worker);
        REDAWorkerFactory_destroyExclusiveArea(factory, area);
        REDAWorkerFactory_destroyExclusiveArea(factory, databaseArea);
        GeneratorFixture::TearDown();
    }
    void parseAll()
    {
        for (const auto &bytes : sender.messages) {
            QELNetioReceivedMessage message = {};
            message.message.buffer.length = (int32_t)bytes.size();
            message.message.buffer.pointer = (char *)bytes.data();
            clock.parent.getTime(&clock.parent, &message.receptionTime);
            MIGInterpreterContext *context = MIGInterpreter_getContext(interpreter, worker);
            ASSERT_NE(nullptr, context);
            MIGInterpreter_parse(interpreter, context, &message, worker);
        }
        sender.messages.clear();
    }

    REDAExclusiveArea *databaseArea = nullptr;
    REDAExclusiveArea *area = nullptr;
    REDADatabase *database = nullptr;
    MIGInterpreter *interpreter = nullptr;
    RecordingListener listener = {};
    std::vector<Received> calls;
};

} // namespace

TEST_F(RoundTrip, DataKindsInBothOrders)
{
    WireSamples w;
    for (uint8_t e : {(uint8_t)MIG_RTPS_FLAG_E, (uint8_t)0}) {
        calls.clear();
        if (e == 0) {
            /* The caller prepares inline QoS in the sample's order. */
            const char bigEndianQos[12] = {0x00, 0x70, 0x00, 0x04, 1, 2, 3, 4, 0x00, 0x01, 0x00, 0x00};
            memcpy(w.inlineQos, bigEndianQos, sizeof(bigEndianQos));
        }
        ASSERT_TRUE(begin(e ? MIG_GENERATOR_ENDIAN_BIG : MIG_GENERATOR_ENDIAN_LITTLE));
        MIGGeneratorSample sample = w.sample((uint8_t)(e | MIG_RTPS_DATA_FLAG_Q | MIG_RTPS_DATA_FLAG_D), true, 42);
        sample.extraFlags = 0xABCD;
        ASSERT_TRUE(MIGGenerator_addData(generator, nullptr, &kRemoteReader, 0x102, &sample, 0, worker));
        ASSERT_TRUE(MIGGenerator_addDataSession(generator, nullptr, &kRemoteReader, 0x102, &sample, 0, worker));
        ASSERT_TRUE(finish());
        parseAll();
        ASSERT_EQ(2u, calls.size());
        const Received &data = calls[0];
        EXPECT_EQ(MIG_RTPS_DATA, data.id);
        EXPECT_EQ(0x107u, data.readerId);
        EXPECT_EQ(0x102u, data.writerId);
        EXPECT_EQ(0xABCD, data.extraFlags);
        EXPECT_TRUE(data.timestampValid);
        EXPECT_EQ(1700000000, data.timestamp.sec);
        ASSERT_EQ(8u + 12u + 16u, data.body.size());
        REDASequenceNumber sn;
        MIGRtps_readSequenceNumber(data.body.data(), &sn, e != 0);
        EXPECT_EQ(42, MIGRtps_snToInt64(&sn));
        EXPECT_EQ(8, data.octetsToInlineQos);
        const unsigned char *qos = data.body.data() + data.octetsToInlineQos;
        ASSERT_TRUE(MIGRtpsInlineQos_skip(&qos, e == 0, (int32_t)(data.body.size() - data.octetsToInlineQos)));
        EXPECT_EQ(0, memcmp(qos, w.payload, 16));
        const Received &session = calls[1];
        EXPECT_EQ(16, session.octetsToInlineQos);
        MIGRtps_readSequenceNumber(session.body.data() + 8, &sn, e != 0);
        EXPECT_EQ(142, MIGRtps_snToInt64(&sn));
    }
}

TEST_F(RoundTrip, SetsAndHeartbeats)
{
    ASSERT_TRUE(begin(MIG_GENERATOR_ENDIAN_BIG));
    MIGRtpsBitmap ackSet = WireSamples::set(5, 33, {5, 6, 37});
    ASSERT_TRUE(MIGGenerator_addAck(generator, nullptr, 0, 0x107, &kRemoteWriter, &ackSet, 4,
                                    MIG_GENERATOR_ACK_KIND_NORMAL, worker));
    MIGRtpsBitmap fragments = WireSamples::set(3, 10, {3, 12});
    REDASequenceNumber writerSn = WireSamples::sn(77);
    ASSERT_TRUE(MIGGenerator_addNackFrag(generator, 0, 0x107, &kRemoteWriter, &writerSn, &fragments, 5, worker));
    REDASequenceNumber first = WireSamples::sn(0x100000001LL);
    REDASequenceNumber last = WireSamples::sn(0x100000009LL);
    ASSERT_TRUE(MIGGenerator_addHeartbeat(generator, MIG_RTPS_HEARTBEAT_FLAG_F, &kRemoteReader, 0x102, &first, &last,
                                          &first, &last, 6, MIG_GENERATOR_HEARTBEAT_KIND_SESSION, worker));
    ASSERT_TRUE(finish());
    parseAll();
    ASSERT_EQ(3u, calls.size());

    const unsigned char *cursor = calls[0].body.data();
    MIGRtpsBitmap decoded;
    ASSERT_TRUE(MIGRtpsBitmap_deserialize(&decoded, &cursor, QEL_TRUE, (int32_t)calls[0].body.size()));
    EXPECT_EQ(0, memcmp(&ackSet.lead, &decoded.lead, sizeof(decoded.lead)));
    EXPECT_EQ(33, decoded.numBits);
    EXPECT_EQ(ackSet.bits[0], decoded.bits[0]);
    EXPECT_EQ(ackSet.bits[1], decoded.bits[1]);
    EXPECT_EQ(4u, MIGRtps_read32(cursor, QEL_FALSE));

    cursor = calls[1].body.data() + 8;
    ASSERT_TRUE(MIGRtpsBitmap_deserializeFragmentNumberSet(&decoded, &cursor, QEL_TRUE,
                                                           (int32_t)calls[1].body.size() - 8));
    EXPECT_EQ(3u, decoded.lead.low);
    EXPECT_EQ(2, MIGRtpsBitmap_countBits(&decoded, QEL_TRUE));

    EXPECT_EQ(MIG_RTPS_HEARTBEAT_SESSION, calls[2].id);
    EXPECT_EQ(MIG_RTPS_HEARTBEAT_FLAG_F, calls[2].flags);
    REDASequenceNumber sn;
    MIGRtps_readSequenceNumber(calls[2].body.data() + 8, &sn, QEL_FALSE);
    EXPECT_EQ(0x100000009LL, MIGRtps_snToInt64(&sn));
}

TEST_F(RoundTrip, VirtualHeartbeatAndAppAckBodies)
{
    REDAInlineList writers = {};
    MIGRtpsWriterInfoList list;
    MIGRtpsWriterInfoList_initialize(&list, &writers);
    MIGRtpsWriterInfo writerA = {};
    MIGRtpsWriterInfo writerB = {};
    REDAInlineList entries = {};
    MIGRtpsVirtualWriterInfo virtualA = {};
    MIGRtpsVirtualWriterInfo virtualB = {};
    virtualA.virtualGuid = kRemoteWriter;
    virtualB.virtualGuid = kRemoteWriter;
    virtualB.virtualGuid.objectId = 0x202;
    virtualA.lastAvailableVirtualSn = WireSamples::sn(7);
    virtualB.lastAvailableVirtualSn = WireSamples::sn(8);
    virtualB.lastAvailableRtpsSn = WireSamples::sn(80);
    writerA.writerGuid.objectId = 0x102;
    writerA.virtualWriterList = &entries;
    writerB.writerGuid.objectId = 0x302;
    REDAInlineList_addNodeToBackEA(&entries, &virtualA.node);
    REDAInlineList_addNodeToBackEA(&entries, &virtualB.node);
    MIGRtpsWriterInfoList_addWriterInfo(&list, &writerA);
    MIGRtpsWriterInfoList_addWriterInfo(&list, &writerB);

    REDAInlineList virtualWriters = {};
    MIGRtpsAppAck appAck;
    MIGRtpsAppAck_initialize(&appAck, &virtualWriters);
    REDAInlineList intervals = {};
    MIGRtpsAppAckInterval withResponse = {};
    withResponse.firstSn = WireSamples::sn(1);
    withResponse.lastSn = WireSamples::sn(4);
    withResponse.hasResponse = 1;
    withResponse.responseLength = 5;
    withResponse.responseData = (const unsigned char *)"reply";
    MIGRtpsAppAckInterval plain = {};
    plain.firstSn = WireSamples::sn(6);
    plain.lastSn = WireSamples::sn(6);
    REDAInlineList_addNodeToBackEA(&intervals, &withResponse.node);
    REDAInlineList_addNodeToBackEA(&intervals, &plain.node);
    MIGRtpsAppAckPerVirtualWriter perWriter;
    MIGRtpsAppAckPerVirtualWriter_initialize(&perWriter, &kRemoteWriter, &intervals, nullptr, 9);
    MIGRtpsAppAck_addVirtualWriter(&appAck, &perWriter);

    for (int endianness : {MIG_GENERATOR_ENDIAN_LITTLE, MIG_GENERATOR_ENDIAN_BIG}) {
        calls.clear();
        ASSERT_TRUE(begin(endianness));
        ASSERT_TRUE(MIGGenerator_addHeartbeatVirtual(generator, 0, &kRemoteReader, 0x102, &list, 3, worker));
        ASSERT_TRUE(MIGGenerator_addAppAck(generator, 0, 0x107, &kRemoteWriter, &appAck, worker));
        ASSERT_TRUE(MIGGenerator_addAppAckConf(generator, 0, &kRemoteReader, 0x102, &appAck, worker));
        ASSERT_TRUE(finish());
        parseAll();
        ASSERT_EQ(3u, calls.size());

        const MIGRtpsGuid writerGuid = {{0x01020304u, 0x05060708u, 0x090A0B0Cu}, 0x102};
        MIGRtpsWriterInfoList received;
        MIGRtpsWriterInfoList_initializeSerialized(&received, calls[0].body.data(), (int32_t)calls[0].body.size() - 4,
                                                   calls[0].flags, &writerGuid);
        MIGRtpsWriterInfo *writer = MIGRtpsWriterInfoList_getFirstWriterInfo(&received);
        ASSERT_NE(nullptr, writer);
        EXPECT_EQ(0x102u, writer->writerGuid.objectId);
        /* The writer's second entry without reading the first. */
        ASSERT_NE(nullptr, MIGRtpsWriterInfo_getFirstVirtualWriterInfo(writer));
        MIGRtpsVirtualWriterInfo *entry = MIGRtpsWriterInfo_getNextVirtualWriterInfo(writer);
        ASSERT_NE(nullptr, entry);
        EXPECT_EQ(0x202u, entry->virtualGuid.objectId);
        EXPECT_EQ(80, MIGRtps_snToInt64(&entry->lastAvailableRtpsSn));
        writer = MIGRtpsWriterInfoList_getNextWriterInfo(&received);
        ASSERT_NE(nullptr, writer);
        EXPECT_EQ(0x302u, writer->writerGuid.objectId);
        EXPECT_EQ(nullptr, MIGRtpsWriterInfo_getFirstVirtualWriterInfo(writer));
        EXPECT_EQ(nullptr, MIGRtpsWriterInfoList_getNextWriterInfo(&received));
        REDASequenceNumber lastVirtual;
        ASSERT_TRUE(MIGRtpsWriterInfoList_getLastAvailableVirtualSn(&received, &lastVirtual, &virtualB.virtualGuid));
        EXPECT_EQ(8, MIGRtps_snToInt64(&lastVirtual));

        MIGRtpsAppAck ack;
        const unsigned char *cursor = calls[1].body.data();
        ASSERT_TRUE(MIGRtpsAppAck_initializeFromBuffer(&ack, &cursor, (int32_t)calls[1].body.size(), calls[1].flags));
        MIGRtpsAppAckPerVirtualWriter *vw = MIGRtpsAppAck_getFirstVirtualWriter(&ack);
        ASSERT_NE(nullptr, vw);
        EXPECT_EQ(9u, vw->ackCount);
        MIGRtpsAppAckInterval *interval = MIGRtpsAppAckPerVirtualWriter_getFirstInterval(vw);
        ASSERT_NE(nullptr, interval);
        ASSERT_EQ(5, interval->responseLength);
        EXPECT_EQ(0, memcmp("reply", interval->responseData, 5));
        interval = MIGRtpsAppAckPerVirtualWriter_getNextInterval(vw);
        ASSERT_NE(nullptr, interval);
        EXPECT_EQ(0, interval->hasResponse);
        EXPECT_EQ(6, MIGRtps_snToInt64(&interval->lastSn));
        EXPECT_EQ(nullptr, MIGRtpsAppAckPerVirtualWriter_getNextInterval(vw));
        EXPECT_EQ(nullptr, MIGRtpsAppAck_getNextVirtualWriter(&ack));

        MIGRtpsAppAck conf;
        cursor = calls[2].body.data();
        ASSERT_TRUE(MIGRtpsAppAckConf_initializeFromBuffer(&conf, &cursor, (int32_t)calls[2].body.size(),
                                                           calls[2].flags));
        vw = MIGRtpsAppAck_getFirstVirtualWriter(&conf);
        ASSERT_NE(nullptr, vw);
        EXPECT_EQ(9u, vw->ackCount);
        EXPECT_TRUE(MIGRtpsGuid_equals(&kRemoteWriter, &vw->virtualGuid));
    }
}

/* Entries that share one virtual GUID carry it once, ahead of the writers; a writer without entries comes first. */
TEST_F(RoundTrip, VirtualHeartbeatWithASharedVirtualGuid)
{
    REDAInlineList writers = {};
    MIGRtpsWriterInfoList list;
    MIGRtpsWriterInfoList_initialize(&list, &writers);
    MIGRtpsWriterInfo empty = {};
    empty.writerGuid.objectId = 0x402;
    MIGRtpsWriterInfo writer = {};
    writer.writerGuid.objectId = 0x102;
    REDAInlineList entries = {};
    writer.virtualWriterList = &entries;
    MIGRtpsVirtualWriterInfo virtuals[2] = {};
    for (int i = 0; i < 2; ++i) {
        virtuals[i].virtualGuid = kRemoteWriter;
        virtuals[i].lastReceivedVirtualSn = WireSamples::sn(10 * i + 1);
        virtuals[i].lastAvailableVirtualSn = WireSamples::sn(10 * i + 2);
        virtuals[i].lastReceivedRtpsSn = WireSamples::sn(10 * i + 3);
        virtuals[i].lastAvailableRtpsSn = WireSamples::sn(0x100000000LL + 10 * i + 4);
        REDAInlineList_addNodeToBackEA(&entries, &virtuals[i].node);
    }
    MIGRtpsWriterInfoList_addWriterInfo(&list, &empty);
    MIGRtpsWriterInfoList_addWriterInfo(&list, &writer);

    for (int endianness : {MIG_GENERATOR_ENDIAN_LITTLE, MIG_GENERATOR_ENDIAN_BIG}) {
        SCOPED_TRACE(endianness);
        calls.clear();
        ASSERT_TRUE(begin(endianness));
        ASSERT_TRUE(MIGGenerator_addHeartbeatVirtual(generator, 0, &kRemoteReader, 0x102, &list, 3, worker));
        ASSERT_TRUE(finish());
        parseAll();
        ASSERT_EQ(1u, calls.size());
        const Received &hb = calls[0];
        EXPECT_EQ(MIG_RTPS_HEARTBEAT_VIRTUAL, hb.id);
        EXPECT_EQ(MIG_RTPS_HEARTBEAT_VIRTUAL_FLAG_W,
                  hb.flags & (MIG_RTPS_HEARTBEAT_VIRTUAL_FLAG_V | MIG_RTPS_HEARTBEAT_VIRTUAL_FLAG_W |
                              MIG_RTPS_HEARTBEAT_VIRTUAL_FLAG_N));
        /* shared GUID, numWriters, two writers' id and count, two entries, the count */
        ASSERT_EQ((size_t)(16 + 4 + 2 * 8 + 2 * 32 + 4), hb.body.size());
        const MIGRtpsGuid writerGuid = {{0x01020304u, 0x05060708u, 0x090A0B0Cu}, 0x102};
        MIGRtpsWriterInfoList received;
        MIGRtpsWriterInfoList_initializeSerialized(&received, hb.body.data(), (int32_t)hb.body.size() - 4, hb.flags,
                                                   &writerGuid);
        MIGRtpsWriterInfo *info = MIGRtpsWriterInfoList_getFirstWriterInfo(&received);
        ASSERT_NE(nullptr, info);
        EXPECT_EQ(0x402u, info->writerGuid.objectId);
        EXPECT_EQ(nullptr, MIGRtpsWriterInfo_getFirstVirtualWriterInfo(info));
        info = MIGRtpsWriterInfoList_getNextWriterInfo(&received);
        ASSERT_NE(nullptr, info);
        EXPECT_EQ(0x102u, info->writerGuid.objectId);
        int index = 0;
        for (MIGRtpsVirtualWriterInfo *entry = MIGRtpsWriterInfo_getFirstVirtualWriterInfo(info); entry != nullptr;
             entry = MIGRtpsWriterInfo_getNextVirtualWriterInfo(info), ++index) {
            ASSERT_LT(index, 2);
            EXPECT_TRUE(MIGRtpsGuid_equals(&kRemoteWriter, &entry->virtualGuid));
            EXPECT_EQ(10 * index + 1, MIGRtps_snToInt64(&entry->lastReceivedVirtualSn));
            EXPECT_EQ(10 * index + 2, MIGRtps_snToInt64(&entry->lastAvailableVirtualSn));
            EXPECT_EQ(10 * index + 3, MIGRtps_snToInt64(&entry->lastReceivedRtpsSn));
            EXPECT_EQ(0x100000000LL + 10 * index + 4, MIGRtps_snToInt64(&entry->lastAvailableRtpsSn));
        }
        EXPECT_EQ(2, index);
        EXPECT_EQ(nullptr, MIGRtpsWriterInfoList_getNextWriterInfo(&received));
        EXPECT_EQ(3u, MIGRtps_read32(hb.body.data() + hb.body.size() - 4, endianness == MIG_GENERATOR_ENDIAN_LITTLE));
    }
}

/* A confirmation names every virtual writer of the acknowledgement, in order, with its count. */
TEST_F(RoundTrip, AppAckConfOfSeveralVirtualWriters)
{
    REDAInlineList virtualWriters = {};
    MIGRtpsAppAck appAck;
    MIGRtpsAppAck_initialize(&appAck, &virtualWriters);
    MIGRtpsAppAckPerVirtualWriter perWriter[3];
    for (uint32_t i = 0; i < 3; ++i) {
        MIGRtpsGuid guid = kRemoteWriter;
        guid.objectId = 0x102 + 0x100 * i;
        MIGRtpsAppAckPerVirtualWriter_initialize(&perWriter[i], &guid, nullptr, nullptr, 20 + i);
        MIGRtpsAppAck_addVirtualWriter(&appAck, &perWriter[i]);
    }
    ASSERT_TRUE(begin(MIG_GENERATOR_ENDIAN_BIG));
    ASSERT_TRUE(MIGGenerator_addAppAckConf(generator, 0, &kRemoteReader, 0x102, &appAck, worker));
    ASSERT_TRUE(finish());
    parseAll();
    ASSERT_EQ(1u, calls.size());
    ASSERT_EQ((size_t)(4 + 3 * 20), calls[0].body.size());
    MIGRtpsAppAck conf;
    const unsigned char *cursor = calls[0].body.data();
    ASSERT_TRUE(MIGRtpsAppAckConf_initializeFromBuffer(&conf, &cursor, (int32_t)calls[0].body.size(), calls[0].flags));
    uint32_t i = 0;
    for (MIGRtpsAppAckPerVirtualWriter *vw = MIGRtpsAppAck_getFirstVirtualWriter(&conf); vw != nullptr;
         vw = MIGRtpsAppAck_getNextVirtualWriter(&conf), ++i) {
        ASSERT_LT(i, 3u);
        EXPECT_EQ(0x102u + 0x100 * i, vw->virtualGuid.objectId);
        EXPECT_EQ(20u + i, vw->ackCount);
    }
    EXPECT_EQ(3u, i);
}

/* An acknowledgement of several virtual writers, one of them holding a single interval in place of a list. */
TEST_F(RoundTrip, AppAckOfAListedAndASingleIntervalWriter)
{
    REDAInlineList virtualWriters = {};
    MIGRtpsAppAck appAck;
    MIGRtpsAppAck_initialize(&appAck, &virtualWriters);
    REDAInlineList intervals = {};
    MIGRtpsAppAckInterval listed[2] = {};
    for (int i = 0; i < 2; ++i) {
        listed[i].firstSn = WireSamples::sn(10 * i + 1);
        listed[i].lastSn = WireSamples::sn(10 * i + 3);
        REDAInlineList_addNodeToBackEA(&intervals, &listed[i].node);
    }
    MIGRtpsAppAckInterval single = {};
    single.firstSn = WireSamples::sn(0x100000000LL);
    single.lastSn = WireSamples::sn(0x100000007LL);
    single.hasResponse = 1;
    single.responseLength = 6;
    single.responseData = (const unsigned char *)"answer";
    MIGRtpsGuid guidA = kRemoteWriter;
    MIGRtpsGuid guidB = kRemoteWriter;
    guidB.objectId = 0x302;
    MIGRtpsAppAckPerVirtualWriter withList;
    MIGRtpsAppAckPerVirtualWriter withSingle;
    MIGRtpsAppAckPerVirtualWriter_initialize(&withList, &guidA, &intervals, nullptr, 4);
    MIGRtpsAppAckPerVirtualWriter_initialize(&withSingle, &guidB, nullptr, &single, 5);
    MIGRtpsAppAck_addVirtualWriter(&appAck, &withList);
    MIGRtpsAppAck_addVirtualWriter(&appAck, &withSingle);

    ASSERT_TRUE(begin(MIG_GENERATOR_ENDIAN_LITTLE));
    ASSERT_TRUE(MIGGenerator_addAppAck(generator, 0, 0x107, &kRemoteWriter, &appAck, worker));
    ASSERT_TRUE(finish());
    parseAll();
    ASSERT_EQ(1u, calls.size());
    /* count, then per writer GUID, counts and ack count: 2 listed intervals, 1 with 6 octets padded to 8 */
    ASSERT_EQ((size_t)(4 + (20 + 2 * 20 + 4) + (20 + 20 + 8 + 4)), calls[0].body.size());
    MIGRtpsAppAck received;
    const unsigned char *cursor = calls[0].body.data();
    ASSERT_TRUE(MIGRtpsAppAck_initializeFromBuffer(&received, &cursor, (int32_t)calls[0].body.size(), calls[0].flags));
    MIGRtpsAppAckPerVirtualWriter *vw = MIGRtpsAppAck_getFirstVirtualWriter(&received);
    ASSERT_NE(nullptr, vw);
    EXPECT_TRUE(MIGRtpsGuid_equals(&guidA, &vw->virtualGuid));
    EXPECT_EQ(4u, vw->ackCount);
    int count = 0;
    for (MIGRtpsAppAckInterval *interval = MIGRtpsAppAckPerVirtualWriter_getFirstInterval(vw); interval != nullptr;
         interval = MIGRtpsAppAckPerVirtualWriter_getNextInterval(vw), ++count) {
        ASSERT_LT(count, 2);
        EXPECT_EQ(10 * count + 1, MIGRtps_snToInt64(&interval->firstSn));
        EXPECT_EQ(10 * count + 3, MIGRtps_snToInt64(&interval->lastSn));
        EXPECT_EQ(0, interval->hasResponse);
    }
    EXPECT_EQ(2, count);
    vw = MIGRtpsAppAck_getNextVirtualWriter(&received);
    ASSERT_NE(nullptr, vw);
    EXPECT_TRUE(MIGRtpsGuid_equals(&guidB, &vw->virtualGuid));
    EXPECT_EQ(5u, vw->ackCount);
    MIGRtpsAppAckInterval *interval = MIGRtpsAppAckPerVirtualWriter_getFirstInterval(vw);
    ASSERT_NE(nullptr, interval);
    EXPECT_EQ(0x100000000LL, MIGRtps_snToInt64(&interval->firstSn));
    EXPECT_EQ(0x100000007LL, MIGRtps_snToInt64(&interval->lastSn));
    ASSERT_EQ(6, interval->responseLength);
    EXPECT_EQ(0, memcmp("answer", interval->responseData, 6));
    EXPECT_EQ(nullptr, MIGRtpsAppAckPerVirtualWriter_getNextInterval(vw));
    EXPECT_EQ(nullptr, MIGRtpsAppAck_getNextVirtualWriter(&received));
}
