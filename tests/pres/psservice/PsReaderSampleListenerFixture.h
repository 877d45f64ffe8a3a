#ifndef QEL_TESTS_PRES_PSSERVICE_PSREADERSAMPLELISTENERFIXTURE_H
#define QEL_TESTS_PRES_PSSERVICE_PSREADERSAMPLELISTENERFIXTURE_H

#include <gtest/gtest.h>
#include <stddef.h>
#include <string.h>

#include <vector>

#include "commend/BeReaderService.h"
#include "pres/psservice/PsReaderMatchI.h"
#include "pres/psservice/PsServiceEndpoint.h"
#include "pres/psservice/PsServiceFixture.h"
#include "pres/readerqueue/PsReaderQueue.h"
#include "reda/Cursor.h"

/* The plug-in's samples: three 32-bit words after the encapsulation header. */
struct PsListenerTestType {
    uint32_t samples[64][3];
    int next = 0;
};
inline PsListenerTestType g_psListenerTestType;

inline void *PsListenerTest_getSample(PRESTypePluginEndpointData, void **handle)
{
    *handle = nullptr;
    PsListenerTestType &t = g_psListenerTestType;
    return t.next < 64 ? t.samples[t.next++] : nullptr;
}
inline void PsListenerTest_returnSample(PRESTypePluginEndpointData, void *, void *) {}
inline void *PsListenerTest_createSample(PRESTypePluginEndpointData)
{
    return new char[12]();
}
inline QELBool PsListenerTest_destroySample(PRESTypePluginEndpointData, void *sample)
{
    delete[] static_cast<char *>(sample);
    return QEL_TRUE;
}
inline uint32_t PsListenerTest_maxSize(PRESTypePluginEndpointData, QELBool, QELCdrEncapsulationId, uint32_t)
{
    return 4 + 12;
}
inline QELBool PsListenerTest_deserialize(PRESTypePluginEndpointData, void **sample, QELBool *, QELCdrStream *stream,
                                          QELBool deserializeEncapsulation, QELBool deserializeSample, void *)
{
    if (deserializeEncapsulation && !QELCdrStream_readEncapsulationHeader(stream)) {
        return QEL_FALSE;
    }
    if (!deserializeSample) {
        return QEL_TRUE;
    }
    uint32_t *words = static_cast<uint32_t *>(*sample);
    for (int i = 0; i < 3; ++i) {
        if (!QELCdrStream_deserializeUnsignedLong(stream, &words[i])) {
            return QEL_FALSE;
        }
    }
    return QEL_TRUE;
}

/*
 * A service with one keyless reader, enabled by hand, whose queue keeps one remote writer queue; the remote writer
 * and the reader-side match are records made by hand with the fields the read path uses. remoteRO is what a reader
 * service hands back: the match's reference first.
 */
class PsReaderSampleListenerTest : public PsServiceFixture {
protected:
    static constexpr uint32_t kReaderId = 0x00000404u;
    static constexpr uint32_t kWriterHost = 0x0A0B0C0Du;
    static constexpr uint32_t kWriterId = 0x00000102u;

    void SetUp() override
    {
        PsServiceFixture::SetUp();
        g_psListenerTestType = PsListenerTestType();
        ASSERT_NE(nullptr, create());
        if (ownSubscriberArea) {
            subscriberArea = REDADatabase_createExclusiveArea(database, 20, worker);
            ASSERT_NE(nullptr, subscriberArea);
        }
        int32_t status = 0;
        subscriber = PRESPsService_createGroup(service, &status, 0, 0x09, nullptr, nullptr, 0, subscriberArea, worker);
        ASSERT_NE(nullptr, subscriber);
    }
    void TearDown() override
    {
        if (writerQueue != nullptr) {
            REDAInlineList_removeNodeEA(&writerQueue->matchingNode);
        }
        if (reader != nullptr) {
            reader->enabled.queue = nullptr;
            reader->endpointEntity.state = 0;
        }
        if (queue != nullptr) {
            PRESPsReaderQueue_returnAllRemoteWriterQueues(queue);
            PRESPsReaderQueue_delete(queue);
        }
        if (service != nullptr && subscriber != nullptr) {
            int32_t status = 0;
            EXPECT_TRUE(PRESPsService_destroyAllLocalEndpointsInGroup(service, &status, subscriber, worker));
            EXPECT_TRUE(PRESPsService_destroyGroup(service, &status, subscriber, worker));
        }
        if (subscriberArea != nullptr) {
            REDADatabase_releaseExclusiveArea(database, subscriberArea, worker);
        }
        PsServiceFixture::TearDown();
    }

    /* The reader, its queue and one remote writer queue; reliable readers hold samples until committed. */
    void open(bool reliable)
    {
        PRESPsReaderProperty p;
        memset(&p, 0, sizeof(p));
        p.qos.endpointKindFlags = PRES_ENDPOINT_KIND_FLAG_USER;
        p.qos.reliability.kind = reliable ? 2 : 1;
        p.qos.liveliness.lease_duration = {0x7FFFFFFF, 0xFFFFFFFFu};
        p.qos.history.depth = 4;
        p.qos.resource_limits = {2, 16, 0, 1, 4, 0, 16, 1};
        PRESReaderResourceLimits &limits = p.qos.reader_resource_limits;
        limits.max_samples_per_read = 8;
        limits.initial_infos = 1;
        limits.max_infos = -1;
        limits.initial_outstanding_reads = 1;
        limits.max_outstanding_reads = -1;
        limits.initial_remote_writers = 1;
        limits.max_remote_writers = -1;
        limits.initial_remote_virtual_writers = 1;
        limits.max_remote_virtual_writers = -1;
        limits.initial_remote_writers_per_instance = 1;
        limits.max_remote_writers_per_instance = -1;
        limits.initial_remote_virtual_writers_per_instance = 1;
        limits.max_remote_virtual_writers_per_instance = -1;
        limits.max_samples_per_remote_writer = 16;
        p.qos.reader_data_lifecycle = {{0x7FFFFFFF, 0xFFFFFFFFu}, {0x7FFFFFFF, 0xFFFFFFFFu}, {0x7FFFFFFF, 0xFFFFFFFFu}};
        p.qos.liveliness.assertions_per_lease_duration = 1;
        p.qos.deadline = {5, 0};
        p.qos.availability.max_data_availability_waiting_time = {-1, 0};
        p.qos.availability.max_endpoint_availability_waiting_time = {-1, 0};
        p.qos.representation.maximum = PRES_DATA_REPRESENTATION_MAX;
        p.qos.representation.length = 1;
        PRESPsServiceLocalEndpointArguments args = {REDA_WEAK_REFERENCE_INITIALIZER, &p, nullptr, 0, nullptr};
        int32_t status = 0;
        PRESLocalEndpoint *made = PRESPsService_createLocalEndpoint(&service->table, &status, (int32_t)kReaderId,
                                                                    &subscriber->head, nullptr, &plugin, &args, worker);
        ASSERT_NE(nullptr, made);
        reader = (PRESPsReader *)((char *)made - offsetof(PRESPsReader, endpointEntity));
        reader->head.reliable = reliable ? 1 : 0;

        memset(&plugin, 0, sizeof(plugin));
        plugin.get_sample = PsListenerTest_getSample;
        plugin.return_sample = PsListenerTest_returnSample;
        plugin.create_sample = PsListenerTest_createSample;
        plugin.destroy_sample = PsListenerTest_destroySample;
        plugin.get_serialized_sample_max_size = PsListenerTest_maxSize;
        plugin.deserialize = PsListenerTest_deserialize;
        queue = makeQueue(reliable, maxSamples, &writerQueue);
        ASSERT_NE(nullptr, queue);
        ASSERT_NE(nullptr, writerQueue);
        reader->enabled.queue = queue;
        reader->endpointEntity.state = 1;

        addRemoteWriter();
        addMatch(PRES_PS_SERVICE_MATCH_STATE_ACTIVE);
    }
    /* A keyless queue of the reader with one remote writer queue for the writer. */
    PRESPsReaderQueue *makeQueue(bool reliable, int32_t limit, PRESPsReaderQueueRemoteWriterQueue **writer)
    {
        PRESPsReaderQueueProperty q;
        memset(&q, 0, sizeof(q));
        q.sampleAllocation = {1, limit, 0};
        q.maxSamplesPerRemoteWriter = -1;
        q.remoteWriterAllocation = {2, 8, 0};
        q.remoteVirtualWriterAllocation = {2, -1, -1};
        q.infoAllocation = {4, -1, -1};
        q.outstandingReadAllocation = {1, 4, 1};
        q.maxSamplesPerRead = 10;
        q.reliability.kind =
            reliable ? PRES_READER_QUEUE_RELIABILITY_RELIABLE : PRES_READER_QUEUE_RELIABILITY_BEST_EFFORT;
        q.history.kind = 1;
        q.presentation.accessScope = PRES_READER_QUEUE_ACCESS_SCOPE_TOPIC;
        q.presentation.coherentAccess = coherentAccess ? QEL_TRUE : QEL_FALSE;
        q.deadline = QEL_NTP_TIME_INFINITE_INITIALIZER;
        q.autopurgeNoWriterSamplesDelay = QEL_NTP_TIME_INFINITE_INITIALIZER;
        q.autopurgeDisposedSamplesDelay = QEL_NTP_TIME_INFINITE_INITIALIZER;
        q.autopurgeDisposedInstancesDelay = QEL_NTP_TIME_INFINITE_INITIALIZER;
        q.checkpointFrequency = 1;
        q.serviceAllocation.localReaderAllocation = {1, -1, -1};
        q.serviceAllocation.remoteWriterAllocation = {2, -1, -1};
        q.serializedSampleBufferSize = -1;
        q.dataRepresentationMask = 1;
        q.topicName = const_cast<char *>("Square");
        q.readerGuid.objectId = kReaderId;
        PRESPsReaderQueue *made = PRESPsReaderQueue_new(&q, nullptr, nullptr, nullptr, &plugin, nullptr, nullptr,
                                                        nullptr, nullptr, nullptr, nullptr, nullptr, reader);
        if (made == nullptr) {
            return nullptr;
        }
        PRESPsReaderQueueRemoteWriterSettings s;
        memset(&s, 0, sizeof(s));
        s.remoteWriterGuid = writerGuid();
        s.lifespan = QEL_NTP_TIME_INFINITE_INITIALIZER;
        *writer = PRESPsReaderQueue_getRemoteWriterQueue(made, nullptr, nullptr, &s, QEL_FALSE);
        return made;
    }
    static MIGRtpsGuid writerGuid()
    {
        MIGRtpsGuid guid;
        memset(&guid, 0, sizeof(guid));
        guid.prefix.hostId = kWriterHost;
        guid.objectId = kWriterId;
        return guid;
    }
    void addRemoteWriter()
    {
        REDACursor *cursor = PRESPsService_startLockedCursorI(service, PRES_PS_SERVICE_TABLE_REMOTE_WRITER, 0, worker);
        ASSERT_NE(nullptr, cursor);
        const MIGRtpsGuid guid = writerGuid();
        PRESPsServiceRemoteWriterRO ro;
        memset(&ro, 0, sizeof(ro));
        PRESPsServiceRemoteWriterRW *rw = (PRESPsServiceRemoteWriterRW *)REDACursor_assertAndModifyReadWriteArea(
            cursor, nullptr, nullptr, &writerReference, &guid, &ro, tableArea);
        ASSERT_NE(nullptr, rw);
        rw->sequenceNumbers = &rw->inlineSequenceNumbers[0];
        rw->secondSequenceNumbers = &rw->inlineSequenceNumbers[1];
        rw->sequenceNumberCount = 1;
        rw->asserted = 1;
        rw->ownershipStrength = 7;
        rw->previousOwnershipStrength = 3;
        REDACursor_finishReadWriteArea(cursor);
        REDACursor_finish(cursor);
    }
    void addMatch(int32_t state)
    {
        PRESPsServiceMatchRW *rw = assertMatch(0, &matchReference);
        ASSERT_NE(nullptr, rw);
        rw->state = state;
        rw->counted = 1;
        rw->keylessQueueState = writerQueue;
        REDAInlineList_addNodeToBackEA(&rw->remoteWriterQueues, &writerQueue->matchingNode);
        REDACursor_finishReadWriteArea(matchCursor);
        REDACursor_finish(matchCursor);
        memset(remoteRO, 0, sizeof(remoteRO));
        memcpy(remoteRO, &matchReference, sizeof(matchReference));
    }
    /*
     * Another channel of the writer matched to the reader, without a queue of its own: the writer gets that many
     * channels (their sequence numbers are never read: the samples come on channel 0).
     */
    void addChannelMatch(int32_t channel, int32_t state)
    {
        REDAWeakReference reference = REDA_WEAK_REFERENCE_INITIALIZER;
        PRESPsServiceMatchRW *rw = assertMatch(channel, &reference);
        ASSERT_NE(nullptr, rw);
        rw->state = state;
        rw->serviceFlags = PRES_PS_SERVICE_MATCH_BEST_EFFORT;
        rw->counted = 0; /* the pair counts once, through channel 0 */
        rw->newlyMatched = 0;
        rw->waitsForHistoricalData = 0;
        REDACursor_finishReadWriteArea(matchCursor);
        REDACursor_finish(matchCursor);
        if (remoteWriter()->sequenceNumberCount < channel + 1) {
            remoteWriter()->sequenceNumberCount = channel + 1;
        }
    }
    /*
     * The reader's matched record of the writer's channel, its area left open under matchCursor: matched, with
     * unknown historical and the first committed sequence numbers.
     */
    PRESPsServiceMatchRW *assertMatch(int32_t channel, REDAWeakReference *reference)
    {
        matchCursor = PRESPsService_startLockedCursorI(service, PRES_PS_SERVICE_TABLE_READER_MATCHING, 0, worker);
        if (matchCursor == nullptr) {
            return nullptr;
        }
        PRESPsServiceMatchKey key;
        memset(&key, 0, sizeof(key));
        const MIGRtpsGuid guid = writerGuid();
        memcpy(key.remoteGuid, &guid, sizeof(key.remoteGuid));
        key.remoteGuid[3] += 256u * (uint32_t)channel;
        key.localObjectId = kReaderId;
        PRESPsServiceMatchRO ro;
        memset(&ro, 0, sizeof(ro));
        ro.localEndpoint = reader->endpointEntity.self;
        ro.remoteEndpoint = writerReference;
        PRESPsServiceMatchRW *rw = (PRESPsServiceMatchRW *)REDACursor_assertAndModifyReadWriteArea(
            matchCursor, nullptr, nullptr, reference, &key, &ro,
            subscriberArea != nullptr ? subscriberArea : tableArea);
        if (rw == nullptr) {
            REDACursor_finish(matchCursor);
            return nullptr;
        }
        rw->matched = 1;
        rw->historicalSn = {-1, 0xFFFFFFFFu};
        rw->committedSn = {0, 1};
        rw->remoteWriterGuid = guid;
        return rw;
    }
    REDACursor *matchCursor = nullptr;
    /* The records' read-write areas, outside any hold: the test thread is the only one. */
    PRESPsServiceMatchRW *match()
    {
        return (PRESPsServiceMatchRW *)area(PRES_PS_SERVICE_TABLE_READER_MATCHING, matchReference);
    }
    PRESPsServiceRemoteWriterRW *remoteWriter()
    {
        return (PRESPsServiceRemoteWriterRW *)area(PRES_PS_SERVICE_TABLE_REMOTE_WRITER, writerReference);
    }
    void *area(int32_t table, const REDAWeakReference &reference)
    {
        REDACursor *cursor = PRESPsService_startCursorI(service, table, 0, worker);
        EXPECT_TRUE(REDACursor_gotoWeakReference(cursor, nullptr, &reference));
        void *rw = REDACursor_modifyReadWriteArea(cursor, nullptr);
        REDACursor_finishReadWriteArea(cursor);
        REDACursor_finish(cursor);
        return rw;
    }
    /* A little-endian DATA of three words from the writer. */
    COMMENDReceivedSample data(uint32_t sn, uint32_t coherentSet = 0)
    {
        COMMENDReceivedSample r;
        memset(&r, 0, sizeof(r));
        r.sample.writerSn = {0, sn};
        r.sample.flags = 0x1 | 0x4;
        if (coherentSet != 0) {
            /* COHERENT_SET (0x0056) with the set's number, then the sentinel. */
            payloads.push_back(
                {0x56, 0x00, 0x08, 0x00, 0, 0, 0, 0, (unsigned char)coherentSet, 0, 0, 0, 0x01, 0x00, 0x00, 0x00});
            r.sample.flags |= 0x2;
            r.sample.inlineQos.pointer = reinterpret_cast<char *>(payloads.back().data());
            r.sample.inlineQos.length = (int32_t)payloads.back().size();
        }
        payloads.push_back({0x00, 0x01, 0x00, 0x00, (unsigned char)sn, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0});
        std::vector<unsigned char> &bytes = payloads.back();
        r.sample.data.pointer = reinterpret_cast<char *>(bytes.data());
        r.sample.data.length = (int32_t)bytes.size();
        r.writerGuid = writerGuid();
        r.vendorId = 0x0101;
        return r;
    }
    QELBool newData(uint32_t sn, const QELNtpTime &time, const REDASequenceNumber *lead = nullptr,
                    const REDASequenceNumber *next = nullptr, int32_t reserved = -1, uint32_t coherentSet = 0)
    {
        COMMENDReceivedSample r = data(sn, coherentSet);
        COMMENDReaderSampleListener *l = &service->readerSampleListener;
        return l->onNewData(l, (void *)lead, (void *)next, &r.sample, reserved, &time, remoteRO, worker);
    }
    int32_t takeAll()
    {
        void **dataArray = nullptr;
        PRESReaderQueueSampleInfo **infos = nullptr;
        int32_t dataCount = 0;
        int32_t infoCount = 0;
        int32_t status = 0;
        uint32_t mask = 0;
        PRESReaderQueueQueryConditionChanges changes;
        memset(&changes, 0, sizeof(changes));
        if (!PRESPsReaderQueue_take(queue, nullptr, &dataArray, &dataCount, &infos, &infoCount, &status, 10, 0xFFFFu,
                                    0xFFFFu, 0xFFFFu, -1, &mask, &changes)) {
            return -1;
        }
        for (int32_t i = 0; i < dataCount; ++i) {
            taken.push_back(((const uint32_t *)dataArray[i])[0]);
        }
        if (dataCount > 0) {
            PRESPsReaderQueue_finish(queue, infos, infoCount, &mask, &changes);
            void **info = reinterpret_cast<void **>(infos);
            PRESPsReaderQueue_returnSampleArray(queue, &info, &dataArray);
        }
        return dataCount;
    }

    int32_t maxSamples = 100; /* of the queue, set before open() */
    /* Set in a constructor: the subscriber and the matches get an area above the tables', as a DDS subscriber's. */
    bool ownSubscriberArea = false;
    REDAExclusiveArea *subscriberArea = nullptr;
    bool coherentAccess = false;
    PRESTypePlugin plugin = {};
    PRESPsGroupEntity *subscriber = nullptr;
    PRESPsReader *reader = nullptr;
    PRESPsReaderQueue *queue = nullptr;
    PRESPsReaderQueueRemoteWriterQueue *writerQueue = nullptr;
    REDAWeakReference writerReference = REDA_WEAK_REFERENCE_INITIALIZER;
    REDAWeakReference matchReference = REDA_WEAK_REFERENCE_INITIALIZER;
    unsigned char remoteRO[16];
    std::vector<std::vector<unsigned char>> payloads;
    std::vector<uint32_t> taken; /* the first word of each sample taken */
};

#endif
