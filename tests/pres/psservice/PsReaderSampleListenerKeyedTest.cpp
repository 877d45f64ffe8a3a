#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pres/psservice/PsReaderSampleListenerFixture.h"
#include "pres/psservice/PsServiceMatch.h"
#include "pres/psservice/PsServiceTimers.h"
#include "pres/readerqueue/Collator.h"
#include "pres/readerqueue/CollatorQueue.h"
#include "pres/readerqueue/TwelveByteKeyCodec.h"
#include "support/ManualClock.h"

namespace {

/* A keyed type of 16-byte samples: a 4-byte encapsulation header, then 12 key octets that are the whole sample. */
struct PsKeyedTestType : TwelveByteKeyCodec {
    static int32_t keyKind() { return PRES_CST_READER_COLLATOR_KEY_KIND_SERIALIZED; }
    static void *create(PRESTypePluginEndpointData) { return new char[16](); }
    static QELBool destroy(PRESTypePluginEndpointData, void *sample)
    {
        delete[] static_cast<char *>(sample);
        return QEL_TRUE;
    }
    static void *get(PRESTypePluginEndpointData, void **handle)
    {
        *handle = nullptr;
        return new char[16]();
    }
    static void giveBack(PRESTypePluginEndpointData, void *sample, void *) { delete[] static_cast<char *>(sample); }
    static QELBool deserialize(PRESTypePluginEndpointData, void **sample, QELBool *, QELCdrStream *stream, QELBool,
                               QELBool, void *)
    {
        if (!QELCdrStream_checkSize(stream, 16)) {
            return QEL_FALSE;
        }
        char header[4];
        QELCdrStream_getBytes(stream, header, 4);
        QELCdrStream_getBytes(stream, *sample, 12);
        return QEL_TRUE;
    }
    static QELBool sampleToKeyHash(PRESTypePluginEndpointData, QELCdrStream *stream, MIGRtpsKeyHash *keyHash, QELBool,
                                   void *)
    {
        if (!QELCdrStream_checkSize(stream, 16)) {
            return QEL_FALSE;
        }
        char header[4];
        QELCdrStream_getBytes(stream, header, 4);
        memset(keyHash, 0, sizeof(*keyHash));
        QELCdrStream_getBytes(stream, keyHash->value, 12);
        keyHash->length = 16;
        return QEL_TRUE;
    }
    PRESTypePlugin plugin;
    PsKeyedTestType()
    {
        memset(&plugin, 0, sizeof(plugin));
        plugin.get_key_kind = keyKind;
        plugin.get_serialized_key_max_size = keyMaxSize;
        plugin.create_sample = create;
        plugin.destroy_sample = destroy;
        plugin.get_sample = get;
        plugin.return_sample = giveBack;
        plugin.serialize_key = serializeKey;
        plugin.deserialize_key = deserialize;
        plugin.deserialize = deserialize;
        plugin.instance_to_keyhash = toKeyHash;
        plugin.serialized_sample_to_keyhash = sampleToKeyHash;
    }
};

/* The fixture's service and records around a keyed reader whose collator keys samples by their first 12 octets. */
class PsReaderSampleListenerKeyedTest : public PsReaderSampleListenerTest {
protected:
    static constexpr uint32_t kKeyedReaderId = 0x00000507u;

    void SetUp() override
    {
        PsReaderSampleListenerTest::SetUp();
        PRESPsReaderProperty p;
        memset(&p, 0, sizeof(p));
        p.qos.endpointKindFlags = PRES_ENDPOINT_KIND_FLAG_USER;
        p.qos.reliability.kind = 2;
        p.qos.history.depth = 4;
        p.qos.resource_limits = {2, 16, 0, 1, 4, 0, 16, 1};
        p.qos.representation.maximum = PRES_DATA_REPRESENTATION_MAX;
        p.qos.representation.length = 1;
        PRESPsServiceLocalEndpointArguments args = {REDA_WEAK_REFERENCE_INITIALIZER, &p, nullptr, 0, nullptr};
        int32_t status = 0;
        PRESLocalEndpoint *made = PRESPsService_createLocalEndpoint(&service->table, &status, (int32_t)kKeyedReaderId,
                                                                    &subscriber->head, nullptr, &plugin, &args, worker);
        ASSERT_NE(nullptr, made);
        reader = (PRESPsReader *)((char *)made - offsetof(PRESPsReader, endpointEntity));
        reader->head.reliable = 1;
        PRESCstReaderCollatorProperty property;
        PRESCstReaderCollatorProperty_initialize(&property);
        collator = PRESCstReaderCollator_new(&property, reader, &type.plugin, nullptr, nullptr, nullptr, reader);
        ASSERT_NE(nullptr, collator);
        const MIGRtpsGuid guid = writerGuid();
        MIGRtpsGuid virtualGuid;
        memset(&virtualGuid, 0, sizeof(virtualGuid));
        const QELNtpTime lifespan = QEL_NTP_TIME_INFINITE_INITIALIZER;
        const PRESCstReaderCollatorEntityName name = {"writer", nullptr};
        REDASequenceNumber first;
        int32_t reason = 0;
        collatorWriter = PRESCstReaderCollator_getRemoteWriterQueue(
            collator, &reason, &first, &guid, &virtualGuid, nullptr, &lifespan, 0, 0, &name,
            PRES_READER_QUEUE_RELIABILITY_RELIABLE, nullptr, QEL_FALSE, 0, QEL_FALSE);
        ASSERT_NE(nullptr, collatorWriter);
        reader->enabled.collator = collator;
        reader->endpointEntity.state = 1;
        addRemoteWriter();
        addKeyedMatch();
    }
    void TearDown() override
    {
        if (collatorWriter != nullptr) {
            REDAInlineList_removeNodeEA(&collatorWriter->matchingNode.node);
        }
        if (reader != nullptr) {
            reader->enabled.collator = nullptr;
            reader->endpointEntity.state = 0;
        }
        if (collator != nullptr) {
            PRESCstReaderCollator_returnAllRemoteWriterQueues(collator);
            PRESCstReaderCollator_delete(collator);
        }
        PsReaderSampleListenerTest::TearDown();
    }
    void addKeyedMatch()
    {
        REDACursor *cursor =
            PRESPsService_startLockedCursorI(service, PRES_PS_SERVICE_TABLE_READER_MATCHING, 0, worker);
        ASSERT_NE(nullptr, cursor);
        PRESPsServiceMatchKey key;
        memset(&key, 0, sizeof(key));
        const MIGRtpsGuid guid = writerGuid();
        memcpy(key.remoteGuid, &guid, sizeof(key.remoteGuid));
        key.localObjectId = kKeyedReaderId;
        PRESPsServiceMatchRO ro;
        memset(&ro, 0, sizeof(ro));
        ro.localEndpoint = reader->endpointEntity.self;
        ro.remoteEndpoint = writerReference;
        PRESPsServiceMatchRW *rw = (PRESPsServiceMatchRW *)REDACursor_assertAndModifyReadWriteArea(
            cursor, nullptr, nullptr, &matchReference, &key, &ro, tableArea);
        ASSERT_NE(nullptr, rw);
        rw->state = PRES_PS_SERVICE_MATCH_STATE_ACTIVE;
        rw->matched = 1;
        rw->historicalSn = {-1, 0xFFFFFFFFu};
        rw->committedSn = {0, 1};
        rw->remoteWriterGuid = guid;
        rw->collatorQueueState = collatorWriter;
        REDAInlineList_addNodeToBackEA(&rw->remoteWriterQueues, &collatorWriter->matchingNode.node);
        REDACursor_finishReadWriteArea(cursor);
        REDACursor_finish(cursor);
        memset(remoteRO, 0, sizeof(remoteRO));
        memcpy(remoteRO, &matchReference, sizeof(matchReference));
    }
    /* The key octet of each readable entry, in the order read and take give them. */
    std::vector<int> polledKeys() const
    {
        std::vector<int> keys;
        for (PRESCstReaderCollatorEntry *e = collator->entryListHead; e != nullptr; e = e->nextPolled) {
            keys.push_back(static_cast<const unsigned char *>(e->firstSample.userSample)[0]);
        }
        return keys;
    }
    QELBool keyedData(uint8_t key, int64_t sn)
    {
        payloads.push_back(std::vector<unsigned char>(16, 0));
        std::vector<unsigned char> &payload = payloads.back();
        payload[1] = 1; /* CDR_LE */
        payload[4] = key;
        COMMENDReceivedSample r;
        memset(&r, 0, sizeof(r));
        r.sample.writerSn = REDASequenceNumber_fromInt64(sn);
        r.sample.flags = 0x1 | PRES_CST_READER_COLLATOR_DATA_FLAG_DATA;
        r.sample.data.pointer = reinterpret_cast<char *>(payload.data());
        r.sample.data.length = (int32_t)payload.size();
        r.writerGuid = writerGuid();
        const REDASequenceNumber lead = REDASequenceNumber_fromInt64(sn);
        const REDASequenceNumber next = REDASequenceNumber_fromInt64(sn + 1);
        const QELNtpTime at = {200, 0};
        COMMENDReaderSampleListener *l = &service->readerSampleListener;
        return l->onNewData(l, (void *)&lead, (void *)&next, &r.sample, 0, &at, remoteRO, worker);
    }
    int32_t fireRetry(const uint32_t topicQuery[4] = nullptr)
    {
        struct {
            REDAWeakReference reader;
            uint32_t topicQuery[4];
        } data;
        memset(&data, 0, sizeof(data));
        data.reader = reader->endpointEntity.self;
        if (topicQuery != nullptr) {
            memcpy(data.topicQuery, topicQuery, sizeof(data.topicQuery));
        }
        const PRESPsServiceEventListener &record = service->eventListeners[PRES_PS_SERVICE_EVENT_READER_RETRY_COMMIT];
        QELNtpTime nextTime = {0, 0}, nextSnooze = {0, 0};
        const QELNtpTime now = {210, 0};
        return record.listener.onEvent(&record.listener, &nextTime, &nextSnooze, &now, &now, &now, &data, worker);
    }

    PsKeyedTestType type;
    PRESCstReaderCollator *collator = nullptr;
    PRESCstReaderCollatorRemoteWriterQueue *collatorWriter = nullptr;
};

TEST_F(PsReaderSampleListenerKeyedTest, KeyedSamplesReachTheCollatorInOrder)
{
    EXPECT_TRUE(keyedData(4, 1));
    EXPECT_TRUE(keyedData(2, 2));
    EXPECT_EQ((std::vector<int>{4, 2}), polledKeys());
    EXPECT_EQ(1, reader->endpointEntity.dataAvailable);
    EXPECT_EQ(collator->readStateMask, reader->readConditionStateMask);
    EXPECT_EQ(2u, remoteWriter()->sequenceNumbers[0].low);
}

TEST_F(PsReaderSampleListenerKeyedTest, TheRetryCommitEventRetriesFlaggedWritersAndClearsTheQueuesFlag)
{
    /* Nothing pending on the queue: the writer's flag stays as it is. */
    collatorWriter->commitRetryPending = QEL_TRUE;
    EXPECT_EQ(0, fireRetry());
    EXPECT_TRUE(PRESCstReaderCollator_isRemoteWriterQueueCommitRetryPending(collatorWriter));

    collator->commitRetryPending = QEL_TRUE;
    EXPECT_EQ(0, fireRetry());
    EXPECT_FALSE(PRESCstReaderCollator_isRemoteWriterQueueCommitRetryPending(collatorWriter));
    EXPECT_FALSE(PRESCstReaderCollator_isCommitRetryPending(collator));
}

TEST_F(PsReaderSampleListenerKeyedTest, AnInactiveMatchIsNotRetriedButTheWalkStillEnds)
{
    match()->state = PRES_PS_SERVICE_MATCH_STATE_INACTIVE;
    collatorWriter->commitRetryPending = QEL_TRUE;
    collator->commitRetryPending = QEL_TRUE;
    EXPECT_EQ(0, fireRetry());
    EXPECT_TRUE(PRESCstReaderCollator_isRemoteWriterQueueCommitRetryPending(collatorWriter));
    EXPECT_FALSE(PRESCstReaderCollator_isCommitRetryPending(collator));
}

/*
 * A removed writer leaves its instance NOT_ALIVE_NO_WRITERS: the marker's reception timestamp is on the clock of the
 * samples' reception timestamps (the timestamp clock), not the service's internal one.
 */
TEST_F(PsReaderSampleListenerKeyedTest, TheNoWritersMarkerOfARemovedWriterIsStampedOnTheSamplesClock)
{
    ManualClock wall{5000, 0};
    QELClock *savedExternal = facade->base.externalClock;
    facade->base.externalClock = &wall.parent;
    const auto takeOne = [&](PRESReaderQueueSampleInfo *out) {
        void **samples = nullptr;
        PRESReaderQueueSampleInfo **infos = nullptr;
        int32_t sampleCount = 0, infoCount = 0;
        ASSERT_TRUE(PRESPsReader_take(&reader->endpointEntity.head, nullptr, &samples, &sampleCount, &infos, &infoCount,
                                      8, -1, -1, -1, worker));
        ASSERT_EQ(1, infoCount);
        *out = *infos[0];
        PRESPsReader_finish(&reader->endpointEntity.head, samples, sampleCount, infos, infoCount, QEL_TRUE, worker);
    };
    ASSERT_TRUE(keyedData(4, 1));
    PRESReaderQueueSampleInfo sample;
    takeOne(&sample);
    ASSERT_EQ(5000, sample.receptionTimestamp.sec) << "the data's stamp";
    const QELNtpTime now = {13, 0};
    const MIGRtpsGuid guid = writerGuid();
    ASSERT_TRUE(PRESPsService_removeRemoteWriterInRrwTable(service, &guid, &now, 1, worker));
    collatorWriter = nullptr; /* gone with the match */
    PRESReaderQueueSampleInfo marker;
    takeOne(&marker);
    EXPECT_EQ(PRES_CST_READER_COLLATOR_INSTANCE_STATE_NO_WRITERS, marker.instanceState);
    EXPECT_EQ(sample.receptionTimestamp.sec, marker.receptionTimestamp.sec);
    facade->base.externalClock = savedExternal;
}

/* The same marker when the writer goes silent instead: the reader liveliness check finds it lost. */
TEST_F(PsReaderSampleListenerKeyedTest, TheNoWritersMarkerOfASilentWriterIsStampedOnTheSamplesClock)
{
    ManualClock wall{5000, 0};
    ManualClock internal{100, 0};
    ManualClock participantClock{0, 0};
    QELClock *savedExternal = facade->base.externalClock;
    facade->base.externalClock = &wall.parent;
    service->internalClock = &internal.parent;
    service->livelinessLossDetectionPeriod = {60, 0};
    PRESPsService_installTimerListeners(service);
    /* The writer belongs to this participant: its participant's stamps are the participant's own. */
    participant->guid.prefix = writerGuid().prefix;
    participant->clock = &participantClock.parent;
    service->enabled = 1;
    ASSERT_TRUE(keyedData(4, 1));
    void **samples = nullptr;
    PRESReaderQueueSampleInfo **infos = nullptr;
    int32_t sampleCount = 0, infoCount = 0;
    ASSERT_TRUE(PRESPsReader_take(&reader->endpointEntity.head, nullptr, &samples, &sampleCount, &infos, &infoCount, 8,
                                  -1, -1, -1, worker));
    ASSERT_EQ(1, infoCount);
    const int32_t sampleStamp = infos[0]->receptionTimestamp.sec;
    PRESPsReader_finish(&reader->endpointEntity.head, samples, sampleCount, infos, infoCount, QEL_TRUE, worker);
    ASSERT_EQ(5000, sampleStamp);

    /* Alive by a manual-by-topic lease of 2 s asserted at 10 s, then checked at 13 s. */
    match()->serviceFlags = PRES_PS_SERVICE_MATCH_RELIABLE;
    remoteWriter()->activeCount = 1;
    remoteWriter()->firstAssertionTime = {10, 0};
    REDACursor *cursor = PRESPsService_startCursorI(service, PRES_PS_SERVICE_TABLE_REMOTE_WRITER, 0, worker);
    ASSERT_TRUE(REDACursor_gotoWeakReference(cursor, nullptr, &writerReference));
    PRESPsServiceRemoteWriterRO *ro = (PRESPsServiceRemoteWriterRO *)REDACursor_getReadOnlyArea(cursor);
    REDACursor_finish(cursor);
    ro->liveliness.kind = 2;
    ro->liveliness.lease_duration = {2, 0};
    unsigned char storage[QEL_EVENT_LISTENER_STORAGE_SIZE] = {};
    const PRESPsServiceReaderLivelinessEventData data = {service->changeEpochs[PRES_PS_SERVICE_EPOCH_READERS]};
    memcpy(storage, &data, sizeof(data));
    const QELEventListener *listener = &service->eventListeners[PRES_PS_SERVICE_EVENT_READER_LIVELINESS].listener;
    QELNtpTime newTime = {0, 0}, newSnooze = {0, 0}, time = {0, 0}, snooze = {0, 3};
    const QELNtpTime now = {13, 0};
    EXPECT_EQ(1, listener->onEvent(listener, &newTime, &newSnooze, &now, &time, &snooze, storage, worker));
    ASSERT_EQ(PRES_PS_SERVICE_MATCH_STATE_INACTIVE, match()->state);

    samples = nullptr;
    infos = nullptr;
    ASSERT_TRUE(PRESPsReader_take(&reader->endpointEntity.head, nullptr, &samples, &sampleCount, &infos, &infoCount, 8,
                                  -1, -1, -1, worker));
    ASSERT_EQ(1, infoCount);
    EXPECT_EQ(PRES_CST_READER_COLLATOR_INSTANCE_STATE_NO_WRITERS, infos[0]->instanceState);
    EXPECT_EQ(sampleStamp, infos[0]->receptionTimestamp.sec);
    PRESPsReader_finish(&reader->endpointEntity.head, samples, sampleCount, infos, infoCount, QEL_TRUE, worker);
    service->enabled = 0;
    participant->clock = nullptr;
    facade->base.externalClock = savedExternal;
}

} // namespace
