/*
 * The service's new-data listener, as the best-effort reader service calls
 * it, then its lost-data, commit-data or free-count operation: the input
 * chooses the match's state, the writer's session count, the sample's
 * sequence number, flags and vendor, and splits the rest into the inline QoS
 * and the payload, each in an exact-size buffer the sanitizers watch. The
 * keyless reader's queue is emptied after every input, so no state but the
 * writer's numbers carries on.
 */

#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <vector>

#include "FuzzPsService.h"
#include "FuzzSupport.h"
#include "commend/BeReaderService.h"
#include "osapi/Clock.h"
#include "pres/psservice/PsReaderSampleListener.h"
#include "pres/psservice/PsServiceEndpoint.h"
#include "pres/psservice/PsServiceGroup.h"
#include "pres/psservice/PsServiceI.h"
#include "pres/psservice/PsServiceRemote.h"
#include "pres/readerqueue/PsReaderQueue.h"
#include "reda/Cursor.h"
#include "reda/Database.h"

namespace {

const uint32_t kReaderId = 0x00000404u;
const MIGRtpsGuid kWriter = {{0xA, 0xB, 0xC}, 0x102};

QELBool PsReaderNewDataFuzzer_getTime(QELClock *, QELNtpTime *time)
{
    time->sec = 1;
    time->frac = 0;
    return QEL_TRUE;
}

uint32_t g_samples[64][3];
int g_nextSample = 0;

void *PsReaderNewDataFuzzer_getSample(PRESTypePluginEndpointData, void **handle)
{
    *handle = nullptr;
    return g_nextSample < 64 ? g_samples[g_nextSample++] : nullptr;
}

void PsReaderNewDataFuzzer_returnSample(PRESTypePluginEndpointData, void *, void *) {}

void *PsReaderNewDataFuzzer_createSample(PRESTypePluginEndpointData)
{
    return new uint32_t[3]();
}

QELBool PsReaderNewDataFuzzer_destroySample(PRESTypePluginEndpointData, void *sample)
{
    delete[] static_cast<uint32_t *>(sample);
    return QEL_TRUE;
}

uint32_t PsReaderNewDataFuzzer_maxSize(PRESTypePluginEndpointData, QELBool, QELCdrEncapsulationId, uint32_t)
{
    return 4 + 12;
}

QELBool PsReaderNewDataFuzzer_deserialize(PRESTypePluginEndpointData, void **sample, QELBool *, QELCdrStream *stream,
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

/* One process-wide service with one keyless reader, its queue, one remote writer and their match. */
struct Stand {
    REDAWorkerFactory *factory;
    REDAWorker *worker;
    REDADatabase *database;
    REDAExclusiveArea *tableArea;
    QELClock clock;
    COMMENDFacade facade;
    PRESParticipant *participant;
    PRESPsService *service;
    PRESTypePlugin plugin;
    PRESPsReader *reader;
    PRESPsReaderQueue *queue;
    PRESPsReaderQueueRemoteWriterQueue *writerQueue;
    REDAWeakReference writerReference;
    REDAWeakReference matchReference;
    unsigned char remoteRO[16];

    static void trapUnless(bool made)
    {
        if (!made) {
            __builtin_trap();
        }
    }

    Stand()
    {
        FuzzSupport_quietLogs();
        factory = REDAWorkerFactory_new(128);
        worker = REDAWorkerFactory_createWorker(factory, "fuzz");
        REDAExclusiveArea *databaseArea = REDAWorkerFactory_createExclusiveArea(factory, 100);
        database = REDADatabase_new(factory, databaseArea, nullptr, worker);
        trapUnless(database != nullptr);
        tableArea = REDADatabase_createExclusiveArea(database, 10, worker);
        memset(&clock, 0, sizeof(clock));
        clock.getTime = PsReaderNewDataFuzzer_getTime;
        memset(&facade, 0, sizeof(facade));
        facade.clock = &clock;
        participant = (PRESParticipant *)calloc(1, sizeof(PRESParticipant));
        PRESParticipantProperty_getDefault(&participant->property);
        memset(&participant->property.qos.property, 0, sizeof(participant->property.qos.property));
        participant->facade = &facade;
        makeService();
        makeReader();
        makeRecords();
    }
    void makeService()
    {
        PRESPsServiceProperty p;
        FuzzPsService_fillLimits(&p);
        p.participant = participant;
        p.workerFactory = factory;
        p.database = database;
        p.internalClock = &clock;
        p.tableEA = tableArea;
        p.remoteEndpointEA = REDADatabase_createExclusiveArea(database, 20, worker);
        p.blockingEA = REDADatabase_createExclusiveArea(database, 30, worker);
        service = PRESPsService_new(&p, worker);
        trapUnless(service != nullptr);
    }
    void makeReader()
    {
        int32_t status = 0;
        PRESPsGroupEntity *subscriber =
            PRESPsService_createGroup(service, &status, 0, 0x09, nullptr, nullptr, 0, nullptr, worker);
        trapUnless(subscriber != nullptr);
        PRESPsReaderProperty p;
        memset(&p, 0, sizeof(p));
        p.qos.endpointKindFlags = PRES_ENDPOINT_KIND_FLAG_USER;
        p.qos.reliability.kind = 1;
        p.qos.history.depth = 4;
        p.qos.resource_limits = {2, 16, 0, 1, 4, 0, 16, 1};
        p.qos.representation.maximum = PRES_DATA_REPRESENTATION_MAX;
        p.qos.representation.length = 1;
        memset(&plugin, 0, sizeof(plugin));
        plugin.get_sample = PsReaderNewDataFuzzer_getSample;
        plugin.return_sample = PsReaderNewDataFuzzer_returnSample;
        plugin.create_sample = PsReaderNewDataFuzzer_createSample;
        plugin.destroy_sample = PsReaderNewDataFuzzer_destroySample;
        plugin.get_serialized_sample_max_size = PsReaderNewDataFuzzer_maxSize;
        plugin.deserialize = PsReaderNewDataFuzzer_deserialize;
        PRESPsServiceLocalEndpointArguments args = {REDA_WEAK_REFERENCE_INITIALIZER, &p, nullptr, 0, nullptr};
        PRESLocalEndpoint *made = PRESPsService_createLocalEndpoint(&service->table, &status, (int32_t)kReaderId,
                                                                    &subscriber->head, nullptr, &plugin, &args, worker);
        trapUnless(made != nullptr);
        reader = (PRESPsReader *)((char *)made - offsetof(PRESPsReader, endpointEntity));
        PRESPsReaderQueueProperty q;
        memset(&q, 0, sizeof(q));
        q.sampleAllocation = {1, 8, 1};
        q.maxSamplesPerRemoteWriter = -1;
        q.remoteWriterAllocation = {1, 2, 1};
        q.remoteVirtualWriterAllocation = {2, 8, 1};
        q.infoAllocation = {4, 16, 1};
        q.outstandingReadAllocation = {1, 2, 1};
        q.maxSamplesPerRead = 8;
        q.reliability.kind = PRES_READER_QUEUE_RELIABILITY_BEST_EFFORT;
        q.history.kind = 1;
        q.presentation.accessScope = PRES_READER_QUEUE_ACCESS_SCOPE_TOPIC;
        q.deadline = QEL_NTP_TIME_INFINITE_INITIALIZER;
        q.autopurgeNoWriterSamplesDelay = QEL_NTP_TIME_INFINITE_INITIALIZER;
        q.autopurgeDisposedSamplesDelay = QEL_NTP_TIME_INFINITE_INITIALIZER;
        q.autopurgeDisposedInstancesDelay = QEL_NTP_TIME_INFINITE_INITIALIZER;
        q.checkpointFrequency = 1;
        q.serviceAllocation.localReaderAllocation = {1, -1, -1};
        q.serviceAllocation.remoteWriterAllocation = {2, -1, -1};
        q.serializedSampleBufferSize = -1;
        q.dataRepresentationMask = 1;
        q.topicName = const_cast<char *>("Fuzz");
        queue = PRESPsReaderQueue_new(&q, nullptr, nullptr, nullptr, &plugin, nullptr, nullptr, nullptr, nullptr,
                                      nullptr, nullptr, nullptr, reader);
        trapUnless(queue != nullptr);
        PRESPsReaderQueueRemoteWriterSettings s;
        memset(&s, 0, sizeof(s));
        s.remoteWriterGuid = kWriter;
        s.lifespan = QEL_NTP_TIME_INFINITE_INITIALIZER;
        writerQueue = PRESPsReaderQueue_getRemoteWriterQueue(queue, nullptr, nullptr, &s, QEL_FALSE);
        trapUnless(writerQueue != nullptr);
        reader->enabled.queue = queue;
        reader->endpointEntity.state = 1;
    }
    void makeRecords()
    {
        REDACursor *cursor = PRESPsService_startLockedCursorI(service, PRES_PS_SERVICE_TABLE_REMOTE_WRITER, 0, worker);
        trapUnless(cursor != nullptr);
        PRESPsServiceRemoteWriterRO writerRO;
        memset(&writerRO, 0, sizeof(writerRO));
        PRESPsServiceRemoteWriterRW *writer = (PRESPsServiceRemoteWriterRW *)REDACursor_assertAndModifyReadWriteArea(
            cursor, nullptr, nullptr, &writerReference, &kWriter, &writerRO, tableArea);
        trapUnless(writer != nullptr);
        writer->sequenceNumbers = &writer->inlineSequenceNumbers[0];
        writer->secondSequenceNumbers = &writer->inlineSequenceNumbers[1];
        writer->sequenceNumberCount = 1;
        writer->asserted = 1;
        REDACursor_finishReadWriteArea(cursor);
        REDACursor_finish(cursor);

        cursor = PRESPsService_startLockedCursorI(service, PRES_PS_SERVICE_TABLE_READER_MATCHING, 0, worker);
        trapUnless(cursor != nullptr);
        PRESPsServiceMatchKey key;
        memset(&key, 0, sizeof(key));
        memcpy(key.remoteGuid, &kWriter, sizeof(key.remoteGuid));
        key.localObjectId = kReaderId;
        PRESPsServiceMatchRO ro;
        memset(&ro, 0, sizeof(ro));
        ro.localEndpoint = reader->endpointEntity.self;
        ro.remoteEndpoint = writerReference;
        PRESPsServiceMatchRW *match = (PRESPsServiceMatchRW *)REDACursor_assertAndModifyReadWriteArea(
            cursor, nullptr, nullptr, &matchReference, &key, &ro, tableArea);
        trapUnless(match != nullptr);
        match->state = PRES_PS_SERVICE_MATCH_STATE_ACTIVE;
        match->matched = 1;
        match->counted = 1;
        match->historicalSn = {-1, 0xFFFFFFFFu};
        match->committedSn = {0, 1};
        match->remoteWriterGuid = kWriter;
        match->keylessQueueState = writerQueue;
        REDAInlineList_addNodeToBackEA(&match->remoteWriterQueues, &writerQueue->matchingNode);
        REDACursor_finishReadWriteArea(cursor);
        REDACursor_finish(cursor);
        memset(remoteRO, 0, sizeof(remoteRO));
        memcpy(remoteRO, &matchReference, sizeof(matchReference));
    }
    /* The read-write area of a record, for the input to set up; the fuzzer is the only thread. */
    void *area(int32_t table, const REDAWeakReference &reference)
    {
        REDACursor *cursor = PRESPsService_startCursorI(service, table, 0, worker);
        trapUnless(cursor != nullptr && REDACursor_gotoWeakReference(cursor, nullptr, &reference));
        void *rw = REDACursor_modifyReadWriteArea(cursor, nullptr);
        REDACursor_finishReadWriteArea(cursor);
        REDACursor_finish(cursor);
        return rw;
    }
    /* Takes every sample out, so that the next input starts from an empty queue. */
    void empty()
    {
        void **dataArray = nullptr;
        PRESReaderQueueSampleInfo **infos = nullptr;
        int32_t dataCount = 0;
        int32_t infoCount = 0;
        int32_t status = 0;
        uint32_t mask = 0;
        PRESReaderQueueQueryConditionChanges changes;
        memset(&changes, 0, sizeof(changes));
        if (PRESPsReaderQueue_take(queue, nullptr, &dataArray, &dataCount, &infos, &infoCount, &status, 8, 0xFFFFu,
                                   0xFFFFu, 0xFFFFu, -1, &mask, &changes) &&
            dataCount > 0) {
            PRESPsReaderQueue_finish(queue, infos, infoCount, &mask, &changes);
            void **info = reinterpret_cast<void **>(infos);
            PRESPsReaderQueue_returnSampleArray(queue, &info, &dataArray);
        }
        g_nextSample = 0;
    }
};

const int32_t kStates[] = {PRES_PS_SERVICE_MATCH_STATE_ACTIVE, PRES_PS_SERVICE_MATCH_STATE_INACTIVE,
                           PRES_PS_SERVICE_MATCH_STATE_UNLINKED, PRES_PS_SERVICE_MATCH_STATE_REMOVING};

uint32_t PsReaderNewDataFuzzer_word(const uint8_t *at)
{
    return (uint32_t)at[0] | (uint32_t)at[1] << 8 | (uint32_t)at[2] << 16 | (uint32_t)at[3] << 24;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static Stand stand;
    const size_t kHeader = 16;
    if (size < kHeader) {
        return 0;
    }
    PRESPsServiceMatchRW *match =
        (PRESPsServiceMatchRW *)stand.area(PRES_PS_SERVICE_TABLE_READER_MATCHING, stand.matchReference);
    PRESPsServiceRemoteWriterRW *writer =
        (PRESPsServiceRemoteWriterRW *)stand.area(PRES_PS_SERVICE_TABLE_REMOTE_WRITER, stand.writerReference);
    match->state = kStates[data[0] & 3];
    match->newlyMatched = (data[0] >> 2) & 1;
    writer->sequenceNumberCount = (data[0] >> 3) & 1; /* 0: every session is out of range */
    writer->activeCount = 0;
    COMMENDReceivedSample received;
    memset(&received, 0, sizeof(received));
    received.sample.flags = data[1];
    received.sample.writerSn.high = (int32_t)PsReaderNewDataFuzzer_word(data + 2);
    received.sample.writerSn.low = PsReaderNewDataFuzzer_word(data + 6);
    received.writerGuid = kWriter;
    received.vendorId = (uint16_t)(data[13] | data[14] << 8);
    /* The rest, split at the cut byte into the inline QoS and the payload. */
    const size_t rest = size - kHeader;
    const size_t cut = rest == 0 ? 0 : data[15] % (rest + 1);
    std::vector<unsigned char> inlineQos(data + kHeader, data + kHeader + cut);
    std::vector<unsigned char> payload(data + kHeader + cut, data + size);
    received.sample.inlineQos.pointer = inlineQos.empty() ? nullptr : reinterpret_cast<char *>(inlineQos.data());
    received.sample.inlineQos.length = (int32_t)inlineQos.size();
    received.sample.data.pointer = payload.empty() ? nullptr : reinterpret_cast<char *>(payload.data());
    received.sample.data.length = (int32_t)payload.size();
    const QELNtpTime at = {2, 0};
    COMMENDReaderSampleListener *listener = &stand.service->readerSampleListener;
    /* Bits 4 and 5: a new sample, or the lost data, commit data or free count that follow it. */
    (void)listener->onNewData(listener, nullptr, nullptr, &received.sample, -1, &at, stand.remoteRO, stand.worker);
    switch ((data[0] >> 4) & 3) {
    case 1:
        listener->onLostData(listener, &received.sample.writerSn, -1, &at, data[10], stand.remoteRO, stand.worker);
        break;
    case 2:
        listener->onCommitData(listener, &received.sample.writerSn, -1, &at, stand.remoteRO, stand.worker);
        break;
    case 3:
        (void)listener->onGetFreeCount(listener, stand.remoteRO, stand.worker);
        break;
    default:
        break;
    }
    stand.empty();
    match->state = PRES_PS_SERVICE_MATCH_STATE_ACTIVE;
    writer->sequenceNumbers[0] = REDASequenceNumber{0, 0};
    return 0;
}
