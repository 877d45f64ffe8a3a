#include "commend/SampleStatusI.h"
#include "commend/SrWriterServiceI.h"
#include "event/JobDispatcher.h"
#include "mig/Rtps.h"
#include "osapi/Heap.h"
#include "reda/Worker.h"

QEL_LOG_SITE(COMMENDLog_g_masks, COMMEND_SUBMODULE_MASK_SR_WRITER);

using namespace commendsrw;

namespace {

const MIGRtpsGuid kEveryReader = {{0, 0, 0}, 0};
const uint32_t kNoFilterBypass = 0x7FFFFFFFu;
/* Room for the sample's own inline QoS plus the content-filter parameter of four readers without the heap. */
const int32_t kFilteredInlineQosLocal = 512;
/* Unicast locators a write for listed readers remembers, to send to each once however many listed readers share it. */
const int32_t kListedLocatorsRemembered = 64;

bool isKnown(const REDASequenceNumber *sn)
{
    return sn->high != 0 || sn->low != 0;
}

bool hasPayload(const MIGGeneratorSample *sample)
{
    return (sample->flags & (MIG_RTPS_DATA_FLAG_D | MIG_RTPS_DATA_FLAG_K)) != 0;
}

int32_t payloadLength(const MIGGeneratorSample *sample, int32_t encapsulationIndex)
{
    if (sample->serializedData != nullptr && encapsulationIndex >= 0) {
        return sample->serializedData[encapsulationIndex].length;
    }
    return sample->data.length;
}

/* Where the sample's own parameters end: the start of its sentinel, or its whole length when it has none. */
int32_t ownParametersEnd(const MIGGeneratorSample *sample)
{
    if (!(sample->flags & MIG_RTPS_DATA_FLAG_Q) || sample->inlineQos.pointer == nullptr) {
        return 0;
    }
    const QELBool little = (sample->flags & MIG_RTPS_FLAG_E) != 0;
    const unsigned char *in = (const unsigned char *)sample->inlineQos.pointer;
    const int32_t length = sample->inlineQos.length;
    int32_t offset = 0;
    while (length - offset >= 4) {
        const uint16_t id = MIGRtps_read16(in + offset, little);
        const uint16_t size = MIGRtps_read16(in + offset + 2, little);
        if (id == MIG_RTPS_PID_SENTINEL || size > length - offset - 4) {
            break;
        }
        offset += 4 + size;
    }
    return offset;
}

/*
 * Writes a content-filter-info parameter (one bitmap: the result word, then the
 * signatures) and the sentinel at p. The sentinel's length field is 1, as every
 * inline QoS of this writer ends.
 */
void putFilterInfo(unsigned char *p, QELBool little, uint32_t result, int32_t count, const int32_t (*signatures)[4])
{
    p = COMMENDServiceSupport_putFilterInfo(p, little, result, count, signatures);
    MIGRtps_write16(p, MIG_RTPS_PID_SENTINEL, little);
    MIGRtps_write16(p + 2, 1, little);
}

/* The inline QoS a filtered locator's DATA carries: the sample's own, the content-filter info, the sentinel. */
struct FilteredInlineQos {
    unsigned char local[kFilteredInlineQosLocal];
    unsigned char *buffer = local;
    FilteredInlineQos() = default;
    FilteredInlineQos(const FilteredInlineQos &) = delete;
    FilteredInlineQos &operator=(const FilteredInlineQos &) = delete;
    ~FilteredInlineQos()
    {
        if (buffer != local) {
            QELOsapiHeap_freeArray(buffer);
        }
    }
    bool build(REDABuffer *out, const MIGGeneratorSample *sample, uint32_t result, int32_t count,
               const int32_t (*signatures)[4])
    {
        const int32_t own = ownParametersEnd(sample);
        const int32_t total = own + 16 + 16 * count + 4;
        if (total > (int32_t)sizeof(local)) {
            if (buffer != local) {
                QELOsapiHeap_freeArray(buffer);
            }
            buffer = nullptr;
            QELOsapiHeap_allocateArray(&buffer, total, unsigned char);
            if (buffer == nullptr) {
                buffer = local;
                return false;
            }
        }
        const QELBool little = (sample->flags & MIG_RTPS_FLAG_E) != 0;
        unsigned char *p = buffer;
        if (own > 0) {
            memcpy(p, sample->inlineQos.pointer, (size_t)own);
            p += own;
        }
        putFilterInfo(p, little, result, count, signatures);
        out->pointer = (char *)buffer;
        out->length = total;
        return true;
    }
};

/* What one write keeps from locator to locator. */
struct Write {
    COMMENDSrWriterService *self;
    REDAWorker *worker;
    uint32_t objectId;
    const COMMENDSrLocalWriterRO *ro;
    COMMENDSrLocalWriterRW *rw;
    MIGGeneratorSample *sample;
    const QELNtpTime *now;
    int32_t heartbeatKind;
    bool piggybackDue;
    bool virtualDue;
    bool epochRaised;
    bool virtualEpochRaised;
    REDAWeakReference *destinations;
    REDAWeakReference *locatorRefs;
    REDAWeakReference *readerRefs;
    int32_t destinationCount;
    int32_t readerCount;
    int32_t gatherEncapsulationIndex;
    uint16_t gatherEncapsulation;
    bool gatherVirtual;
    bool sendTag;
    REDACursor *locatorCursor;
    REDACursor *readerCursor;
    /* The statistics' own cursors, started at their first use: mostly after the message left. */
    TableCursor *statsLocators;
    TableCursor *statsReaders;
    int32_t unicastLocatorsTaking;
    uint64_t serializedOnDemand;
    const COMMENDSrWriterServiceWriteReaderLists *lists;
    QELEventJobDispatcherDefinedJob *job;
    const QELNtpTime *jobTimeout;
    /* A filtered locator's DATA carried content-filter info written into the sample's own inline QoS. */
    bool filterInfoInSample;
    int32_t filterInfoStart;
    int32_t keptSignature[4];
};

MIGGenerator *generatorOf(const Write *w)
{
    return w->self->facade->generator;
}

/* The statistics cursor of holder, started now if it was not yet; null (logged) when it cannot start. */
REDACursor *statsCursor(const Write *w, TableCursor *holder, REDACursorPerWorker *registration, const char *table)
{
    if (holder->cursor == nullptr && !holder->start(registration, table, w->worker)) {
        return nullptr;
    }
    return holder->cursor;
}

REDACursor *statsLocatorCursor(const Write *w)
{
    return statsCursor(w, w->statsLocators, w->self->writerLocatorCursor[1], COMMEND_SR_WRITER_LOCATOR_TABLE_NAME);
}

REDACursor *statsReaderCursor(const Write *w)
{
    return statsCursor(w, w->statsReaders, w->self->remoteReaderCursor[1], COMMEND_SR_REMOTE_READER_TABLE_NAME);
}

QELBool addSampleSubmessage(Write *w, int32_t *bytes, const MIGRtpsGuid *reader, int32_t encapsulationIndex)
{
    MIGGenerator *generator = generatorOf(w);
    QELBool ok;
    const char *kind;
    if (w->rw->batchingEnabled) {
        kind = "DATA_BATCH";
        ok = MIGGenerator_addDataBatch(generator, bytes, reader, w->objectId, w->sample, encapsulationIndex, w->worker);
    } else if (w->rw->multiChannel) {
        kind = "DATA_SESSION";
        ok = MIGGenerator_addDataSession(generator, bytes, reader, w->objectId, w->sample, encapsulationIndex,
                                         w->worker);
    } else {
        kind = "DATA";
        ok = MIGGenerator_addData(generator, bytes, reader, w->objectId, w->sample, encapsulationIndex, w->worker);
    }
    if (!ok) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_ADD_TO_MIG_s, kind);
    }
    return ok;
}

/* The piggyback and virtual HEARTBEATs of a message, announcing what the locator was sent. */
QELBool addHeartbeats(Write *w, COMMENDSrWriterServiceLocatorRW *locator, bool virtualReaders)
{
    COMMENDSrLocalWriterRW *rw = w->rw;
    COMMENDWriterSampleListener *listener = rw->sampleListener;
    if (w->piggybackDue) {
        if (!w->epochRaised) {
            ++rw->heartbeatEpoch;
            w->epochRaised = true;
        }
        if (listener->onQueueUpdate != nullptr) {
            COMMENDWriterSampleListenerOnQueueUpdateFcn update = listener->onQueueUpdate;
            update(listener, &rw->firstSn, &rw->firstVirtualSn, &w->ro->base.presentationKey, w->worker);
            rw->statisticsBlock.firstAvailableSn = rw->firstSn;
            rw->statisticsBlock.firstAvailableVirtualSn = rw->firstVirtualSn;
        }
        locator->lastHeartbeatTime = *w->now;
        if (!MIGGenerator_addHeartbeat(generatorOf(w), 0, &kEveryReader, w->objectId, &rw->firstSn,
                                       &locator->lastSnSent, &rw->firstVirtualSn, &locator->lastVirtualSnSent,
                                       rw->heartbeatEpoch, w->heartbeatKind, w->worker)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_ADD_TO_MIG_s, "HEARTBEAT");
            return QEL_FALSE;
        }
    }
    if (w->virtualDue && virtualReaders) {
        if (!w->virtualEpochRaised) {
            ++rw->virtualHeartbeatEpoch;
            w->virtualEpochRaised = true;
        }
        locator->lastVirtualHeartbeatTime = *w->now;
        MIGRtpsWriterInfoList *list = nullptr;
        COMMENDWriterSampleListenerOnWriterInfoListRequestFcn request = listener->onWriterInfoListRequest;
        if (request == nullptr ||
            !request(listener, &w->ro->base.presentationKey, &list, w->ro->channelIndex, w->worker)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_FAILURE_s, "onWriterInfoListRequest");
            return QEL_FALSE;
        }
        if (!MIGGenerator_addHeartbeatVirtual(generatorOf(w), 0, &kEveryReader, w->objectId, list,
                                              rw->virtualHeartbeatEpoch, w->worker)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_ADD_TO_MIG_s, "HEARTBEAT_VIRTUAL");
            return QEL_FALSE;
        }
    }
    return QEL_TRUE;
}

void emptyGather(Write *w)
{
    for (int32_t i = 0; i < w->destinationCount; ++i) {
        w->destinations[i] = kEmptyReference;
        w->locatorRefs[i] = kEmptyReference;
    }
    for (int32_t i = 0; i < w->readerCount; ++i) {
        w->readerRefs[i] = kEmptyReference;
    }
    w->destinationCount = 0;
    w->readerCount = 0;
    w->gatherVirtual = false;
    w->sendTag = false;
}

/* Whether the message being gathered carries a heartbeat, which announces a locator's numbers. */
bool announcesLocator(const Write *w)
{
    return w->piggybackDue || (w->virtualDue && w->gatherVirtual);
}

/*
 * Sends the collected destinations one message; locator, whose area the caller holds under the locator cursor, is
 * the one whose numbers the heartbeats announce. Null when the message announces none (no area held then).
 */
QELBool flush(Write *w, COMMENDSrWriterServiceLocatorRW *locator)
{
    if (w->destinationCount == 0) {
        return QEL_TRUE;
    }
    MIGGenerator *generator = generatorOf(w);
    /* Whether a reader of this message's locators asked for send tags, for the presentation layer's callbacks. */
    w->sample->sendTag = w->sendTag ? 1 : 0;
    if (!MIGGenerator_beginMessage(generator, MIG_GENERATOR_ENDIAN_PLATFORM, nullptr, w->destinations,
                                   w->destinationCount, w->rw->transportPriority, &w->rw->interceptorHandleLists,
                                   w->worker)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_FAILURE_s, "beginMessage");
        emptyGather(w);
        return QEL_FALSE;
    }
    int32_t bytes = 0;
    QELBool ok = addSampleSubmessage(w, &bytes, &kEveryReader, w->gatherEncapsulationIndex);
    if (ok) {
        ++w->rw->samplesWrittenInPeriod;
        ok = addHeartbeats(w, locator, w->gatherVirtual);
    }
    if (!MIGGenerator_finishMessage(generator, w->worker)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_FAILURE_s, "finishMessage");
        ok = QEL_FALSE;
    }
    if (ok) {
        /* The statistics reach the locator in hand through a cursor of their own: let go of it meanwhile. */
        if (locator != nullptr) {
            REDACursor_finishReadWriteArea(w->locatorCursor);
        }
        REDACursor *statsLocators = statsLocatorCursor(w);
        REDACursor *statsReaders = statsReaderCursor(w);
        if (statsLocators == nullptr || statsReaders == nullptr) {
            ok = QEL_FALSE;
        } else {
            COMMENDSrWriterService_updateWriteStatistics(w->self, w->rw, bytes, statsLocators, w->destinationCount,
                                                         w->locatorRefs, statsReaders, w->readerCount, w->readerRefs,
                                                         w->piggybackDue ? QEL_TRUE : QEL_FALSE);
        }
        if (locator != nullptr && REDACursor_modifyReadWriteArea(w->locatorCursor, nullptr) != locator) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_MODIFY_s, COMMEND_SR_WRITER_LOCATOR_TABLE_NAME);
            ok = QEL_FALSE;
        }
    }
    emptyGather(w);
    return ok;
}

/* Moves the locator past the sample; a rewrite of the same number changes nothing but highestSnSent. */
void advanceLocator(const Write *w, COMMENDSrWriterServiceLocatorRW *locator)
{
    const MIGGeneratorSample *sample = w->sample;
    if (REDASequenceNumber_compare(&locator->lastSnSent, &sample->writerSn) < 0) {
        locator->lastSnSent = sample->writerSn;
        REDASequenceNumber virtualSn = isKnown(&sample->secondSn) ? sample->secondSn : sample->writerSn;
        if (w->rw->batchingEnabled) {
            virtualSn = REDASequenceNumber_fromInt64(REDASequenceNumber_toInt64(&virtualSn) +
                                                     (int64_t)(uint32_t)sample->batchOffsetToLastSn);
        }
        locator->lastVirtualSnSent = virtualSn;
    }
    if (REDASequenceNumber_compare(&locator->highestSnSent, &sample->writerSn) < 0) {
        locator->highestSnSent = sample->writerSn;
    }
}

QELBool addLocatorToPending(Write *w, COMMENDSrWriterServiceLocatorRW *locator,
                            const COMMENDSrWriterServiceLocatorKey *key, const REDASequenceNumber *previous)
{
    if (key->multicast) {
        return QEL_TRUE;
    }
    ++w->unicastLocatorsTaking;
    if (!COMMENDWriterService_addRRToUnicastPendingAckList(w->rw, locator, previous, w->readerCursor, nullptr,
                                                           w->piggybackDue ? 0u : 1u, w->virtualDue ? 0u : 1u)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_FAILURE_s, "add RR to pending ack list");
        return QEL_FALSE;
    }
    return QEL_TRUE;
}

bool sameReference(const REDAWeakReference *a, const REDAWeakReference *b)
{
    return a->manager == b->manager && a->slot == b->slot && a->epoch == b->epoch;
}

/* Collects an unfiltered locator into the message being built; flushes first when the encapsulation changes. */
QELBool gather(Write *w, COMMENDSrWriterServiceLocatorRW *locator, const COMMENDSrWriterServiceLocatorKey *key)
{
    if (w->ro->base.encapsulationCount > 1 && w->destinationCount > 0 &&
        locator->designatedEncapsulation != w->gatherEncapsulation) {
        if (!flush(w, locator)) {
            return QEL_FALSE;
        }
    }
    w->gatherEncapsulation = locator->designatedEncapsulation;
    w->gatherEncapsulationIndex = locator->designatedEncapsulationIndex;
    w->destinations[w->destinationCount] = key->destination;
    REDAWeakReference self = kEmptyReference;
    REDACursor_getWeakReference(w->locatorCursor, nullptr, &self);
    w->locatorRefs[w->destinationCount] = self;
    ++w->destinationCount;
    w->gatherVirtual = w->gatherVirtual || locator->virtualHeartbeatReaderCount > 0;
    w->sendTag = w->sendTag || locator->sendTagReaderCount != 0;
    for (int32_t i = 0; i < locator->remoteReaderCount && i < COMMEND_SR_WRITER_LOCATOR_READERS_MAX; ++i) {
        bool present = false;
        for (int32_t j = 0; j < w->readerCount && !present; ++j) {
            present = sameReference(&w->readerRefs[j], &locator->remoteReaderWR[i]);
        }
        if (!present && w->readerCount < w->self->largeDestinationsPerWorker) {
            w->readerRefs[w->readerCount++] = locator->remoteReaderWR[i];
        }
    }
    if (w->destinationCount >= w->self->destinationsPerWorker) {
        return flush(w, locator);
    }
    return QEL_TRUE;
}

bool wholeLocator(const Write *w, const COMMENDSrWriterServiceLocatorRW *locator)
{
    return locator->refcount < 0 || w->rw->filterBypassWord[0] != kNoFilterBypass ||
           locator->remoteReaderCount < locator->refcount || locator->filteredReaderCount == 0 ||
           (w->ro->base.keyed &&
            (!(w->sample->flags & MIG_RTPS_DATA_FLAG_D) || COMMENDSample_statusBits(w->sample) != 0));
}

/* 1 the reader takes the sample, 0 it filtered it out, -1 it is not evaluated. */
int verdictOf(const COMMENDSrWriterServiceWriteReaderLists *lists, int32_t index)
{
    if (lists == nullptr || index == COMMEND_FILTER_INDEX_NONE || index < 0) {
        return -1;
    }
    uint32_t filtered = lists->filteredBits;
    uint32_t excluded = lists->excludedBits;
    if (index >= 32) {
        if (lists->wordPairs == nullptr) {
            return -1;
        }
        filtered = lists->wordPairs[2 * (index / 32)];
        excluded = lists->wordPairs[2 * (index / 32) + 1];
    }
    const uint32_t bit = 1u << (index % 32);
    return (excluded & bit) != 0 || (filtered & bit) != 0 ? 0 : 1;
}

QELBool scheduleLocatorJob(Write *w, COMMENDSrWriterServiceLocatorRW *locator, QELBool fragment, int32_t priority)
{
    COMMENDSrWriterServiceJobSchedule schedule;
    memset(&schedule, 0, sizeof(schedule));
    schedule.remoteReaderWR = kEmptyReference;
    schedule.remoteReaderWR.slot = 0;
    schedule.nextFragmentNumber = fragment ? 1u : 0u;
    unsigned char storage[QEL_EVENT_JOB_DISPATCHER_STORAGE_SIZE];
    memset(storage, 0, sizeof(storage));
    memcpy(storage, &schedule, sizeof(schedule));
    unsigned char priorityStorage[QEL_EVENT_JOB_DISPATCHER_PRIORITY_SIZE];
    memset(priorityStorage, 0, sizeof(priorityStorage));
    memcpy(priorityStorage, &priority, sizeof(priority));
    const int32_t length = payloadLength(w->sample, locator->designatedEncapsulationIndex);
    int32_t result = QEL_EVENT_JOB_DISPATCHER_RESULT_FAILURE;
    QELEventJobDispatcher_scheduleJob(w->self->facade->jobDispatcher, &result, locator->jobAgent, w->job,
                                      priorityStorage, 0, length > 0 ? length : 1, storage, w->worker);
    if (result == QEL_EVENT_JOB_DISPATCHER_RESULT_FAILURE) {
        QEL_LOG(QEL_LOG_LEVEL_WARNING, COMMEND_LOG_FAILURE_s,
                "schedule job. Increase outstanding_asynchronous_sample_allocation.");
        return QEL_FALSE;
    }
    return QEL_TRUE;
}

/*
 * The sample's inline QoS as a filtered send found it, to be put back after
 * the send so that unfiltered destinations never see other readers' filter
 * information.
 */
struct InlineQosInPlace {
    MIGGeneratorSample *sample = nullptr;
    int32_t length = 0;
    uint8_t flags = 0;
    int32_t trailingParameterEnd = 0;
    int32_t start = 0;
    unsigned char overwritten[4] = {0, 0, 0, 0};
    int32_t overwrittenLength = 0;

    void restore()
    {
        if (sample == nullptr) {
            return;
        }
        memcpy((unsigned char *)sample->inlineQos.pointer + start, overwritten, (size_t)overwrittenLength);
        sample->inlineQos.length = length;
        sample->flags = flags;
        sample->trailingParameterEnd = trailingParameterEnd;
        sample = nullptr;
    }
};

/* Writes the content-filter-info parameter and the sentinel at `start` of the sample's inline QoS. */
void writeFilterInfo(MIGGeneratorSample *sample, int32_t start, uint32_t result, int32_t count,
                     const int32_t (*signatures)[4])
{
    const QELBool little = (sample->flags & MIG_RTPS_FLAG_E) != 0;
    putFilterInfo((unsigned char *)sample->inlineQos.pointer + start, little, result, count, signatures);
    sample->inlineQos.length = start + 20 + 16 * count;
    sample->flags |= MIG_RTPS_DATA_FLAG_Q;
    sample->trailingParameterEnd = start + 16;
}

/*
 * Builds the filtered DATA's inline QoS inside the sample when its buffer has
 * room for it and for the one-signature parameter the write leaves behind.
 */
bool extendInPlace(Write *w, InlineQosInPlace *saved, uint32_t result, int32_t count, const int32_t (*signatures)[4])
{
    MIGGeneratorSample *sample = w->sample;
    if (sample->inlineQos.pointer == nullptr || sample->inlineQosCapacity <= 0) {
        return false;
    }
    const int32_t start = w->filterInfoInSample ? w->filterInfoStart : ownParametersEnd(sample);
    const int32_t needed = start + 20 + 16 * (count > 1 ? count : 1);
    if (needed > sample->inlineQosCapacity) {
        return false;
    }
    saved->sample = sample;
    saved->length = sample->inlineQos.length;
    saved->flags = sample->flags;
    saved->trailingParameterEnd = sample->trailingParameterEnd;
    saved->start = start;
    const int32_t tail = sample->inlineQos.length - start;
    saved->overwrittenLength = tail <= 0 ? 0 : tail < 4 ? tail : 4;
    memcpy(saved->overwritten, (const unsigned char *)sample->inlineQos.pointer + start,
           (size_t)saved->overwrittenLength);
    writeFilterInfo(sample, start, result, count, signatures);
    if (count > 0) {
        w->filterInfoInSample = true;
        w->filterInfoStart = start;
        memcpy(w->keptSignature, signatures[0], sizeof(w->keptSignature));
    }
    return true;
}

/* A locator whose readers filter: a DATA with their content-filter info, a GAP, or nothing. */
QELBool writeFiltered(Write *w, COMMENDSrWriterServiceLocatorRW *locator, const COMMENDSrWriterServiceLocatorKey *key,
                      QELBool fragment, int32_t priority)
{
    int32_t signatures[COMMEND_SR_WRITER_LOCATOR_READERS_MAX][4];
    int32_t evaluated = 0;
    int32_t filtered = 0;
    uint32_t result = 0;
    MIGRtpsGuid onlyReader = kEveryReader;
    MIGRemoteEndpointInterceptorHandles *onlyHandles = nullptr;
    for (int32_t i = 0; i < locator->remoteReaderCount && i < COMMEND_SR_WRITER_LOCATOR_READERS_MAX; ++i) {
        if (!REDACursor_gotoWeakReference(w->readerCursor, nullptr, &locator->remoteReaderWR[i])) {
            QEL_LOG(QEL_LOG_LEVEL_WARNING, COMMEND_LOG_GOTO_WR_s, COMMEND_SR_REMOTE_READER_TABLE_NAME);
            continue;
        }
        const COMMENDSrWriterServiceRemoteReaderKey *readerKey =
            (const COMMENDSrWriterServiceRemoteReaderKey *)REDACursor_getKey(w->readerCursor);
        COMMENDSrWriterServiceRemoteReaderRW *reader =
            (COMMENDSrWriterServiceRemoteReaderRW *)REDACursor_modifyReadWriteArea(w->readerCursor, nullptr);
        if (reader == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_MODIFY_s, COMMEND_SR_REMOTE_READER_TABLE_NAME);
            return QEL_FALSE;
        }
        if (locator->remoteReaderCount < 2 && readerKey != nullptr) {
            onlyReader = COMMENDRemoteEndpointKey_getGuid(readerKey);
            onlyHandles = &reader->interceptorHandles;
        }
        const int verdict = verdictOf(w->lists, reader->filterIndex);
        if (verdict >= 0) {
            if (verdict == 0) {
                ++filtered;
            } else {
                result |= 0x80000000u >> (evaluated % 32);
            }
            memcpy(signatures[evaluated], reader->readerParameters, sizeof(signatures[evaluated]));
            ++evaluated;
        }
        REDACursor_finishReadWriteArea(w->readerCursor);
    }
    const int32_t length = payloadLength(w->sample, locator->designatedEncapsulationIndex);
    for (int32_t i = 0; i < filtered; ++i) {
        COMMENDStatisticsCounter_add(&w->rw->statisticsBlock.filteredSample, 1);
        COMMENDStatisticsCounter_add(&w->rw->statisticsBlock.filteredSampleBytes, (uint64_t)length);
    }
    const bool virtualConfigured =
        !isInfinite(&w->rw->virtualHeartbeatPeriod) || w->rw->samplesPerVirtualHeartbeat >= 0;
    if (filtered >= locator->remoteReaderCount) {
        if (virtualConfigured && !w->ro->asynchronousPublisher) {
            const REDASequenceNumber previous = locator->lastSnSent;
            /* The GAP closes the sample's own number: it ends just after it. */
            MIGGeneratorSample end = *w->sample;
            end.writerSn = REDASequenceNumber_fromInt64(REDASequenceNumber_toInt64(&w->sample->writerSn) + 1);
            if (!COMMENDSrWriterService_sendGapToLocator(w->self, &w->objectId, w->rw, key, locator, w->readerCursor,
                                                         QEL_FALSE, &w->sample->writerSn, &end, w->worker)) {
                QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_FAILURE_s, "send GAP");
                return QEL_FALSE;
            }
            advanceLocator(w, locator);
            return addLocatorToPending(w, locator, key, &previous);
        }
        return QEL_TRUE;
    }
    if (w->ro->asynchronousPublisher) {
        locator->highestSnSent = w->sample->writerSn;
        if (!addLocatorToPending(w, locator, key, nullptr)) {
            return QEL_FALSE;
        }
        return scheduleLocatorJob(w, locator, fragment, priority);
    }
    if (!COMMENDSrWriterService_sendLazyGapIfNeeded(w->self, &w->objectId, w->rw, key, locator, w->readerCursor,
                                                    w->sample, QEL_FALSE, w->worker)) {
        return QEL_FALSE;
    }
    const REDASequenceNumber previous = locator->lastSnSent;
    advanceLocator(w, locator);
    if (!addLocatorToPending(w, locator, key, &previous)) {
        return QEL_FALSE;
    }
    FilteredInlineQos scratch;
    REDABuffer withFilter = {0, nullptr};
    InlineQosInPlace inPlace;
    const bool inSample = extendInPlace(w, &inPlace, result, evaluated, signatures);
    if (!inSample && !scratch.build(&withFilter, w->sample, result, evaluated, signatures)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_FAILURE_s, "sample cannot be sent");
        return QEL_FALSE;
    }
    MIGGenerator *generator = generatorOf(w);
    if (onlyHandles != nullptr) {
        MIGInterceptorHandleList_addRemoteEndpoint(&w->rw->interceptorHandleLists, onlyHandles);
    }
    if (!MIGGenerator_beginMessage(generator, MIG_GENERATOR_ENDIAN_PLATFORM, nullptr, &key->destination, 1,
                                   w->rw->transportPriority, &w->rw->interceptorHandleLists, w->worker)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_FAILURE_s, "beginMessage");
        inPlace.restore();
        return QEL_FALSE;
    }
    const REDABuffer own = w->sample->inlineQos;
    const uint8_t ownFlags = w->sample->flags;
    if (!inSample) {
        w->sample->inlineQos = withFilter;
        w->sample->flags |= MIG_RTPS_DATA_FLAG_Q;
    }
    int32_t bytes = 0;
    QELBool ok = addSampleSubmessage(w, &bytes, &onlyReader, locator->designatedEncapsulationIndex);
    if (!inSample) {
        w->sample->inlineQos = own;
        w->sample->flags = ownFlags;
    }
    if (ok) {
        ++w->rw->samplesWrittenInPeriod;
        COMMENDStatisticsCounter_add(&w->rw->statisticsBlock.pushedSample, 1);
        COMMENDStatisticsCounter_add(&w->rw->statisticsBlock.pushedSampleBytes, (uint64_t)length);
        COMMENDStatisticsCounter_add(&locator->statisticsBlock.pushedSample, 1);
        COMMENDStatisticsCounter_add(&locator->statisticsBlock.pushedSampleBytes, (uint64_t)length);
        REDACursor *statsReaders = statsReaderCursor(w);
        if (statsReaders == nullptr || !COMMENDSrWriterServiceMatchedStats_updateRemoteReaderFromLocator(
                                           (uint32_t)length, locator, COMMEND_SR_STATS_PUSHED, statsReaders)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_FAILURE_s, "updateRemoteReaderFromLocator");
            ok = QEL_FALSE;
        }
    }
    if (ok) {
        ok = addHeartbeats(w, locator, locator->virtualHeartbeatReaderCount > 0);
    }
    if (!MIGGenerator_finishMessage(generator, w->worker)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_FAILURE_s, "finishMessage");
        ok = QEL_FALSE;
    }
    /* The message may point into the sample's buffer until it is finished. */
    inPlace.restore();
    return ok;
}

/* Serializes the sample for the locator's encapsulation when the history has not. */
bool serializeFor(Write *w, const COMMENDSrWriterServiceLocatorRW *locator)
{
    const int32_t index = locator->designatedEncapsulationIndex;
    if (!hasPayload(w->sample) || w->sample->serializedData == nullptr || index < 0 ||
        w->sample->serializedData[index].pointer != nullptr) {
        return true;
    }
    COMMENDWriterSampleListener *listener = w->rw->sampleListener;
    if (listener->onSerializeSample == nullptr ||
        !listener->onSerializeSample(listener, &w->ro->base.presentationKey, w->sample,
                                     locator->designatedEncapsulation, w->worker)) {
        QEL_LOG(QEL_LOG_LEVEL_WARNING, COMMEND_LOG_FAILURE_s, "serialize sample");
        return false;
    }
    if (index < 64) {
        w->serializedOnDemand |= 1ull << index;
    }
    return true;
}

/* Gives back what this write serialized. */
void returnSerialized(Write *w)
{
    COMMENDWriterSampleListener *listener = w->rw->sampleListener;
    for (int32_t index = 0; index < 64 && w->serializedOnDemand != 0; ++index) {
        if (!(w->serializedOnDemand & (1ull << index))) {
            continue;
        }
        w->serializedOnDemand &= ~(1ull << index);
        if (w->sample->serializedData[index].pointer == nullptr) {
            continue;
        }
        const int32_t id =
            w->ro->base.encapsulations != nullptr ? w->ro->base.encapsulations[index].encapsulationId : index;
        if (!COMMENDServiceSupport_returnSerializationBuffer(listener, &w->ro->base.presentationKey, w->sample, index,
                                                             id, w->worker)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_FAILURE_s, "return serialization buffer");
        }
    }
}

/* Each pending reader the messages of this write did not reach gets a HEARTBEAT of its own. */
QELBool heartbeatLeftOutReaders(Write *w)
{
    COMMENDSrLocalWriterRW *rw = w->rw;
    COMMENDSrWriterServicePendingReaderIterator iterator;
    COMMENDSrWriterServicePendingReaderIterator_init(&iterator, rw);
    for (COMMENDSrWriterServiceRemoteReaderRW *reader = COMMENDSrWriterServicePendingReaderIterator_next(&iterator);
         reader != nullptr; reader = COMMENDSrWriterServicePendingReaderIterator_next(&iterator)) {
        if (!reader->pendingAckMark || REDASequenceNumber_compare(&reader->pendingAckSn, &w->sample->writerSn) == 0) {
            continue;
        }
        const COMMENDSrWriterServiceRemoteReaderRO *readerRO =
            (const COMMENDSrWriterServiceRemoteReaderRO *)reader->roPtr;
        const COMMENDSrWriterServiceRemoteReaderKey *readerKey =
            (const COMMENDSrWriterServiceRemoteReaderKey *)reader->keyPtr;
        REDASequenceNumber lastSn = rw->lastSn;
        REDASequenceNumber lastVirtualSn = rw->lastVirtualSn;
        REDACursor *statsLocators = statsLocatorCursor(w);
        if (statsLocators == nullptr ||
            !COMMENDSrWriterService_getHighestSnAnnounced(&lastSn, &lastVirtualSn, w->ro->pushOnWrite, rw,
                                                          statsLocators, readerRO, reader)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_FAILURE_s, "getHighestSnAnnounced");
            return QEL_FALSE;
        }
        MIGGenerator *generator = generatorOf(w);
        if (!MIGGenerator_beginMessage(generator, MIG_GENERATOR_ENDIAN_PLATFORM, nullptr, reader->unicastDestinationWR,
                                       reader->unicastLocatorCount, rw->transportPriority, &rw->interceptorHandleLists,
                                       w->worker)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_FAILURE_s, "beginMessage");
            return QEL_FALSE;
        }
        reader->lastHeartbeatTime = *w->now;
        if (!w->epochRaised) {
            ++rw->heartbeatEpoch;
            w->epochRaised = true;
        }
        const MIGRtpsGuid guid = readerKey != nullptr ? COMMENDRemoteEndpointKey_getGuid(readerKey) : kEveryReader;
        QELBool ok =
            readerKey == nullptr || COMMENDSrWriterService_addUnsentGapToRR(w->self, nullptr, readerKey, rw, &guid,
                                                                            reader, statsLocators, w->now, w->worker);
        ok = ok &&
             MIGGenerator_addHeartbeat(generator, 0, &guid, w->objectId, &rw->firstSn, &lastSn, &rw->firstVirtualSn,
                                       &lastVirtualSn, rw->heartbeatEpoch, w->heartbeatKind, w->worker);
        if (!ok) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_ADD_TO_MIG_s, "HEARTBEAT");
        } else {
            COMMENDStatisticsCounter_add(&rw->statisticsBlock.sentHeartbeat, 1);
            COMMENDStatisticsCounter_add(&rw->statisticsBlock.sentHeartbeatBytes, 32);
            COMMENDStatisticsCounter_add(&reader->statisticsBlock.counters[4], 1);
            COMMENDStatisticsCounter_add(&reader->statisticsBlock.counters[5], 32);
            COMMENDSrWriterServiceMatchedStats_updateLocatorFromRemoteReader(
                32, w->self, reader, COMMEND_SR_STATS_HEARTBEAT, statsLocators, w->worker);
            reader->pendingAckMark = 0;
        }
        if (!MIGGenerator_finishMessage(generator, w->worker)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_FAILURE_s, "finishMessage");
            ok = QEL_FALSE;
        }
        if (!ok) {
            return QEL_FALSE;
        }
    }
    return QEL_TRUE;
}

/* Every reader of the writer reached only by unicast owes an acknowledgement of this sample. */
QELBool pendAllUnicastReaders(Write *w)
{
    for (QELBool on = COMMENDServiceSupport_gotoFirstOf(w->readerCursor, w->objectId); on;
         on = COMMENDServiceSupport_gotoNextOf(w->readerCursor, w->objectId)) {
        COMMENDSrWriterServiceRemoteReaderRW *reader =
            (COMMENDSrWriterServiceRemoteReaderRW *)REDACursor_modifyReadWriteArea(w->readerCursor, nullptr);
        if (reader == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_MODIFY_s, COMMEND_SR_REMOTE_READER_TABLE_NAME);
            return QEL_FALSE;
        }
        QELBool ok = QEL_TRUE;
        if (reader->multicastLocatorCount == 0) {
            ok = COMMENDWriterService_addRRToUnicastPendingAckList(w->rw, nullptr, nullptr, nullptr, reader,
                                                                   w->piggybackDue ? 0u : 1u, w->virtualDue ? 0u : 1u);
        }
        REDACursor_finishReadWriteArea(w->readerCursor);
        if (!ok) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_FAILURE_s, "add RR to pending ack list");
            return QEL_FALSE;
        }
    }
    return QEL_TRUE;
}

/* The locators of the write, one by one; false ends the write as failed. */
QELBool visitLocators(Write *w, int32_t mode)
{
    COMMENDSrLocalWriterRW *rw = w->rw;
    const COMMENDSrLocalWriterRO *ro = w->ro;
    MIGGeneratorSample *sample = w->sample;
    QELEventJobDispatcher *dispatcher = w->self->facade->jobDispatcher;
    COMMENDSrWriterServiceLocatorIterator iterator;
    if (!COMMENDSrWriterServiceLocatorIterator_initialize(&iterator, mode, &sample->relatedGuid, w->locatorCursor,
                                                          w->readerCursor, rw, w->objectId,
                                                          w->lists != nullptr ? w->lists->readerListA : nullptr,
                                                          w->lists != nullptr ? w->lists->readerListB : nullptr)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_FAILURE_s, "initialize group iterator");
        return QEL_FALSE;
    }
    if (ro->asynchronousPublisher) {
        COMMENDSrWriterServiceJobData data;
        memset(&data, 0, sizeof(data));
        data.sn = sample->writerSn;
        data.piggybackHeartbeat = w->piggybackDue ? 1 : 0;
        data.virtualHeartbeat = w->virtualDue ? 1 : 0;
        int32_t result = QEL_EVENT_JOB_DISPATCHER_RESULT_FAILURE;
        w->job =
            rw->jobGroup != nullptr && dispatcher != nullptr
                ? QELEventJobDispatcher_defineJob(dispatcher, &result, rw->jobGroup, 1, w->jobTimeout, &data, w->worker)
                : nullptr;
        if (w->job == nullptr || result == QEL_EVENT_JOB_DISPATCHER_RESULT_FAILURE) {
            QEL_LOG(QEL_LOG_LEVEL_WARNING, COMMEND_LOG_FAILURE_s,
                    "define new job. Increase outstanding_asynchronous_sample_allocation.");
            return QEL_FALSE;
        }
        /* The job carries the heartbeats now. */
        w->piggybackDue = false;
        w->virtualDue = false;
    }
    REDAWeakReference listedLocators[kListedLocatorsRemembered];
    int32_t listedLocatorCount = 0;
    COMMENDSrWriterServiceLocatorRW *last = nullptr;
    for (;;) {
        QELBool done = QEL_FALSE;
        if (last != nullptr) {
            REDACursor_finishReadWriteArea(w->locatorCursor);
            last = nullptr;
        }
        if (!COMMENDSrWriterServiceLocatorIterator_next(&iterator, &done, rw)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_FAILURE_s, "goto next group");
            return QEL_FALSE;
        }
        if (done) {
            break;
        }
        const COMMENDSrWriterServiceLocatorKey key =
            *(const COMMENDSrWriterServiceLocatorKey *)REDACursor_getKey(w->locatorCursor);
        if (mode == COMMEND_SR_LOCATOR_ITERATOR_READER_LISTS && key.multicast == 0) {
            /* A locator met again through another listed reader behind it already has the sample. */
            bool met = false;
            for (int32_t i = 0; i < listedLocatorCount && !met; ++i) {
                met = REDAWeakReference_compare(&listedLocators[i], &key.destination) == 0;
            }
            if (met) {
                continue;
            }
            if (listedLocatorCount < kListedLocatorsRemembered) {
                listedLocators[listedLocatorCount++] = key.destination;
            }
        }
        COMMENDSrWriterServiceLocatorRW *locator =
            (COMMENDSrWriterServiceLocatorRW *)REDACursor_modifyReadWriteArea(w->locatorCursor, nullptr);
        if (locator == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_MODIFY_s, COMMEND_SR_WRITER_LOCATOR_TABLE_NAME);
            return QEL_FALSE;
        }
        last = locator;
        if (locator->usagecount == 0) {
            continue;
        }
        int32_t priority = rw->jobPriority;
        if (ro->asynchronousPublisher && locator->jobAgent != nullptr) {
            void *given =
                QELEventJobDispatcher_invokeAgentBucketCallback(dispatcher, locator->jobAgent, &priority, w->worker);
            if (given != nullptr) {
                memcpy(&priority, given, sizeof(priority));
            }
            QEL_LOG(QEL_LOG_LEVEL_PERIODIC, COMMEND_LOG_SAMPLE_PRIORITY_d, priority);
        }
        if (locator->designatedEncapsulation == COMMEND_SR_NO_ENCAPSULATION) {
            QEL_LOG(QEL_LOG_LEVEL_LOCAL, COMMEND_LOG_TEXT_s, "invalid designated encapsulation");
            advanceLocator(w, locator);
            continue;
        }
        if (!serializeFor(w, locator)) {
            continue;
        }
        QELBool fragment = QEL_FALSE;
        if (!COMMENDSrWriterService_canSampleBeSent(locator->designatedEncapsulationIndex, ro, rw, sample, &fragment,
                                                    locator)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_TEXT_s, "sample cannot be sent");
            return QEL_FALSE;
        }
        if (!wholeLocator(w, locator)) {
            if (!writeFiltered(w, locator, &key, fragment, priority)) {
                return QEL_FALSE;
            }
            continue;
        }
        if (ro->asynchronousPublisher) {
            locator->highestSnSent = sample->writerSn;
            if (!addLocatorToPending(w, locator, &key, nullptr) ||
                !scheduleLocatorJob(w, locator, fragment, priority)) {
                return QEL_FALSE;
            }
            continue;
        }
        if (!COMMENDSrWriterService_sendLazyGapIfNeeded(w->self, &w->objectId, rw, &key, locator, w->readerCursor,
                                                        sample, QEL_FALSE, w->worker)) {
            return QEL_FALSE;
        }
        const REDASequenceNumber previous = locator->lastSnSent;
        advanceLocator(w, locator);
        if (!addLocatorToPending(w, locator, &key, &previous) || !gather(w, locator, &key)) {
            return QEL_FALSE;
        }
    }
    /*
     * The last locator visited still stands for the message that is left, when that message announces one: the walk
     * let go of its area to look for a next locator, so it is found again (most messages announce none).
     */
    if (w->destinationCount > 0) {
        COMMENDSrWriterServiceLocatorRW *announced = nullptr;
        if (announcesLocator(w)) {
            if (REDACursor_gotoWeakReference(w->locatorCursor, nullptr, &w->locatorRefs[w->destinationCount - 1])) {
                announced =
                    (COMMENDSrWriterServiceLocatorRW *)REDACursor_modifyReadWriteArea(w->locatorCursor, nullptr);
            }
            if (announced == nullptr) {
                QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_MODIFY_s, COMMEND_SR_WRITER_LOCATOR_TABLE_NAME);
                emptyGather(w);
                return QEL_FALSE;
            }
        }
        const QELBool flushed = flush(w, announced);
        if (announced != nullptr) {
            REDACursor_finishReadWriteArea(w->locatorCursor);
        }
        if (!flushed) {
            return QEL_FALSE;
        }
    }
    return QEL_TRUE;
}

} // namespace

QELBool COMMENDSrWriterService_write(COMMENDWriterService *service, REDASequenceNumber *firstUnackedSnOut,
                                     const REDAWeakReference *writer, const REDASequenceNumber *firstSn,
                                     const REDASequenceNumber *firstVirtualSn, MIGGeneratorSample *sample, int32_t,
                                     void *jobTokens, const void *readerLists, REDAWorker *worker)
{
    if (service == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_PRECONDITION);
        return QEL_FALSE;
    }
    COMMENDSrWriterService *self = serviceOf(service);
    const QELNtpTime now = COMMENDServiceSupport_now(self->facade);
    return COMMENDSrWriterService_writeAt(service, firstUnackedSnOut, writer, firstSn, firstVirtualSn, sample, &now,
                                          jobTokens, readerLists, worker);
}

QELBool COMMENDSrWriterService_writeAt(COMMENDWriterService *service, REDASequenceNumber *firstUnackedSnOut,
                                       const REDAWeakReference *writer, const REDASequenceNumber *firstSn,
                                       const REDASequenceNumber *firstVirtualSn, MIGGeneratorSample *sample,
                                       const QELNtpTime *now, void *jobTokens, const void *readerLists,
                                       REDAWorker *worker)
{
    if (service == nullptr || writer == nullptr || sample == nullptr || now == nullptr || worker == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_PRECONDITION);
        return QEL_FALSE;
    }
    COMMENDSrWriterService *self = serviceOf(service);
    TableCursor writers;
    if (!writers.start(self->writerCursor[0], COMMEND_SR_WRITER_TABLE_NAME, worker)) {
        return QEL_FALSE;
    }
    if (!REDACursor_gotoWeakReference(writers.cursor, nullptr, writer)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_GOTO_WR_s, COMMEND_SR_WRITER_TABLE_NAME);
        return QEL_FALSE;
    }
    Write w;
    memset(&w, 0, sizeof(w));
    w.self = self;
    w.worker = worker;
    w.sample = sample;
    w.now = now;
    w.lists = (const COMMENDSrWriterServiceWriteReaderLists *)readerLists;
    w.jobTimeout = (const QELNtpTime *)jobTokens;
    w.objectId = *(const uint32_t *)REDACursor_getKey(writers.cursor);
    w.ro = (const COMMENDSrLocalWriterRO *)REDACursor_getReadOnlyArea(writers.cursor);
    w.rw = (COMMENDSrLocalWriterRW *)writers.modify(COMMEND_SR_WRITER_TABLE_NAME);
    if (w.ro == nullptr || w.rw == nullptr) {
        return QEL_FALSE;
    }
    COMMENDSrLocalWriterRW *rw = w.rw;
    const COMMENDSrLocalWriterRO *ro = w.ro;
    if (rw->sampleListener == nullptr || rw->activityListener == nullptr) {
        return QEL_FALSE;
    }

    /* Sequence numbers move forward whatever happens to the sending. */
    if (REDASequenceNumber_compare(&sample->writerSn, &rw->lastSn) > 0) {
        rw->lastSn = sample->writerSn;
    }
    REDASequenceNumber virtualSn = isKnown(&sample->secondSn) ? sample->secondSn : sample->writerSn;
    if (rw->batchingEnabled) {
        virtualSn = REDASequenceNumber_fromInt64(REDASequenceNumber_toInt64(&virtualSn) +
                                                 (int64_t)(uint32_t)sample->batchOffsetToLastSn);
    }
    if (REDASequenceNumber_compare(&virtualSn, &rw->lastVirtualSn) > 0) {
        rw->lastVirtualSn = virtualSn;
    }
    if (firstSn != nullptr && REDASequenceNumber_compare(firstSn, &rw->firstSn) > 0) {
        rw->firstSn = *firstSn;
    }
    if (firstVirtualSn != nullptr && REDASequenceNumber_compare(firstVirtualSn, &rw->firstVirtualSn) > 0) {
        rw->firstVirtualSn = *firstVirtualSn;
    }
    rw->statisticsBlock.lastAvailableSn = rw->lastSn;
    rw->statisticsBlock.lastAvailableVirtualSn = rw->lastVirtualSn;
    rw->statisticsBlock.firstAvailableSn = rw->firstSn;
    rw->statisticsBlock.firstAvailableVirtualSn = rw->firstVirtualSn;

    w.heartbeatKind = rw->batchingEnabled ? MIG_GENERATOR_HEARTBEAT_KIND_BATCH
                      : rw->multiChannel  ? MIG_GENERATOR_HEARTBEAT_KIND_SESSION
                                          : MIG_GENERATOR_HEARTBEAT_KIND_NORMAL;
    if (rw->samplesPerPiggybackHeartbeat != 0 &&
        ++rw->samplesSincePiggybackHeartbeat >= rw->samplesPerPiggybackHeartbeat) {
        rw->samplesSincePiggybackHeartbeat = 0;
        w.piggybackDue = true;
    }
    if (rw->samplesPerVirtualHeartbeat != -1 && ++rw->samplesSinceVirtualHeartbeat == rw->samplesPerVirtualHeartbeat) {
        rw->samplesSinceVirtualHeartbeat = 0;
        w.virtualDue = true;
    }
    const bool piggybackWasDue = w.piggybackDue;

    w.destinations = (REDAWeakReference *)REDAWorker_assertObject(worker, self->destinationArray);
    w.locatorRefs = (REDAWeakReference *)REDAWorker_assertObject(worker, self->secondDestinationArray);
    w.readerRefs = (REDAWeakReference *)REDAWorker_assertObject(worker, self->largeDestinationArray);
    if (w.destinations == nullptr || w.locatorRefs == nullptr || w.readerRefs == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_GET_WORKER_SPECIFIC_OBJECT);
        return QEL_FALSE;
    }

    TableCursor readers;
    TableCursor locators;
    TableCursor statsLocators;
    TableCursor statsReaders;
    QELBool ok = readers.start(self->remoteReaderCursor[0], COMMEND_SR_REMOTE_READER_TABLE_NAME, worker);
    int32_t mode = COMMEND_SR_LOCATOR_ITERATOR_ALL;
    if (ok && ro->pushOnWrite) {
        ok = locators.start(self->writerLocatorCursor[0], COMMEND_SR_WRITER_LOCATOR_TABLE_NAME, worker);
        w.readerCursor = readers.cursor;
        w.locatorCursor = locators.cursor;
        w.statsLocators = &statsLocators;
        w.statsReaders = &statsReaders;
        const MIGRtpsGuid *directed = &sample->relatedGuid;
        if (directed->prefix.hostId != 0 || directed->prefix.appId != 0 || directed->prefix.instanceId != 0 ||
            directed->objectId != 0) {
            mode = COMMEND_SR_LOCATOR_ITERATOR_DIRECTED;
        } else if (w.lists != nullptr && (w.lists->readerListA != nullptr || w.lists->readerListB != nullptr)) {
            mode = COMMEND_SR_LOCATOR_ITERATOR_READER_LISTS;
        }
        if (!isInfinite(&rw->virtualHeartbeatPeriod) || rw->samplesPerVirtualHeartbeat >= 0) {
            mode = COMMEND_SR_LOCATOR_ITERATOR_ALL;
        }
        if (ok) {
            ok = visitLocators(&w, mode);
        }
        if (ok && w.job != nullptr && !QELEventJobDispatcher_finalizeJob(self->facade->jobDispatcher, w.job, worker)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_FAILURE_s, "finalize job");
            ok = QEL_FALSE;
        }
        if (ok && piggybackWasDue && w.unicastLocatorsTaking < rw->unicastLocatorsInUse) {
            ok = heartbeatLeftOutReaders(&w);
        }
        rw->interceptorHandleLists.resetReceiversAtBegin = 1;
        if (ok && mode == COMMEND_SR_LOCATOR_ITERATOR_ALL) {
            ok = pendAllUnicastReaders(&w);
        }
    }

    /* A writer that does not push leaves its first unacknowledged number to the readers' acknowledgements. */
    if (ok && ro->pushOnWrite) {
        if (rw->activeRemoteReaderCount == 0) {
            if (firstUnackedSnOut != nullptr) {
                rw->firstUnackedSn = REDASequenceNumber_fromInt64(REDASequenceNumber_toInt64(&rw->lastSn) + 1);
                rw->firstUnackedVirtualSn =
                    REDASequenceNumber_fromInt64(REDASequenceNumber_toInt64(&rw->lastVirtualSn) + 1);
                rw->statisticsBlock.firstUnackedSn = rw->firstUnackedSn;
                rw->statisticsBlock.firstUnackedVirtualSn = rw->firstUnackedVirtualSn;
                memset(rw->statisticsBlock.firstUnackedReaderGuid, 0,
                       sizeof(rw->statisticsBlock.firstUnackedReaderGuid));
                *firstUnackedSnOut = rw->firstUnackedSn;
            } else if (rw->samplesSincePiggybackHeartbeat == 0 &&
                       !postHeartbeatEvent(self, now, &rw->selfReference, rw->eventEpoch)) {
                QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_SRW_ADD_s, "event");
                ok = QEL_FALSE;
            }
        } else if (REDAInlineList_getFirst(&rw->unicastPendingAckList) == nullptr &&
                   REDAInlineList_getFirst(&rw->multicastPendingAckList) == nullptr) {
            rw->firstUnackedSn = REDASequenceNumber_fromInt64(REDASequenceNumber_toInt64(&sample->writerSn) + 1);
            rw->statisticsBlock.firstUnackedSn = rw->firstUnackedSn;
            memset(rw->statisticsBlock.firstUnackedReaderGuid, 0, sizeof(rw->statisticsBlock.firstUnackedReaderGuid));
            if (firstUnackedSnOut != nullptr) {
                *firstUnackedSnOut = rw->firstUnackedSn;
            }
        }
    }

    if (ok && !rw->ackDelayEventScheduled && rw->positiveAcksDisabledReaderCount != 0) {
        const QELNtpTime clockNow = COMMENDServiceSupport_now(self->facade);
        /* Infinite past the last representable second too, where a long period would wrap into the past. */
        auto later = [&](const QELNtpTime *addend) { return QELEvent_addTimeSaturated(&clockNow, addend); };
        rw->nextAckDelayUpdateTime = later(&rw->ackDelayUpdatePeriod);
        rw->nextKeepDurationAdjustTime = later(&rw->keepDurationAdjustPeriod);
        rw->noKeepDurationDecreaseUntil = later(&rw->minSampleKeepDuration);
        if (!postWriterEvent(self, &rw->nextAckDelayUpdateTime, &self->ackDelayUpdateListener, &rw->selfReference)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_SRW_ADD_s, "ackStateUpdate event");
            ok = QEL_FALSE;
        } else {
            rw->ackDelayEventScheduled = QEL_TRUE;
        }
    }
    if (ok && w.filterInfoInSample) {
        /* Repairs rewrite this one signature per reader; finalization cuts the parameter off again. */
        const int32_t one[1][4] = {{w.keptSignature[0], w.keptSignature[1], w.keptSignature[2], w.keptSignature[3]}};
        writeFilterInfo(sample, w.filterInfoStart, 0x80000000u, 1, one);
    }
    returnSerialized(&w);
    return ok;
}

QELBool COMMENDSrWriterService_firstLastSequenceNumberChanged(
    COMMENDWriterService *service, const REDAWeakReference *writer, const REDASequenceNumber *firstSn,
    const REDASequenceNumber *lastSn, const REDASequenceNumber *firstVirtualSn, const REDASequenceNumber *lastVirtualSn,
    REDAWorker *worker)
{
    if (service == nullptr || writer == nullptr || firstSn == nullptr || lastSn == nullptr ||
        firstVirtualSn == nullptr || lastVirtualSn == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_PRECONDITION);
        return QEL_FALSE;
    }
    COMMENDSrWriterService *self = serviceOf(service);
    TableCursor writers;
    if (!writers.start(self->writerCursor[0], COMMEND_SR_WRITER_TABLE_NAME, worker)) {
        return QEL_FALSE;
    }
    if (!REDACursor_gotoWeakReference(writers.cursor, nullptr, writer)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_GOTO_WR_s, COMMEND_SR_WRITER_TABLE_NAME);
        return QEL_FALSE;
    }
    COMMENDSrLocalWriterRW *rw = (COMMENDSrLocalWriterRW *)writers.modify(COMMEND_SR_WRITER_TABLE_NAME);
    if (rw == nullptr) {
        return QEL_FALSE;
    }
    if (rw->sampleListener == nullptr || rw->activityListener == nullptr) {
        return QEL_FALSE;
    }
    /* The history tells the truth here: its numbers replace ours, also downwards. */
    rw->firstSn = *firstSn;
    rw->lastSn = *lastSn;
    rw->firstVirtualSn = *firstVirtualSn;
    rw->lastVirtualSn = *lastVirtualSn;
    rw->statisticsBlock.firstAvailableSn = *firstSn;
    rw->statisticsBlock.lastAvailableSn = *lastSn;
    rw->statisticsBlock.firstAvailableVirtualSn = *firstVirtualSn;
    rw->statisticsBlock.lastAvailableVirtualSn = *lastVirtualSn;
    return QEL_TRUE;
}

namespace {

/* The writer sends a sample of size octets in fragments. */
bool fragments(const COMMENDSrLocalWriterRO *writerRO, const COMMENDSrLocalWriterRW *writerRW, int64_t size)
{
    const int32_t fragmentSize = writerRO->base.fragmentSize;
    return !(writerRW->multiChannel && !writerRW->allowMultichannelFragmentation) && fragmentSize != 0 &&
           fragmentSize < size;
}

const char *const kSynchronousFragments = "write. Reliable fragmented data requires asynchronous writer.";

/* The local writer's record for a query: its cursor started and on the writer, both areas had; false (logged). */
bool openWriterRecord(COMMENDSrWriterService *self, TableCursor &writers, const REDAWeakReference *writer,
                      REDAWorker *worker, const COMMENDSrLocalWriterRO **ro, const COMMENDSrLocalWriterRW **rw)
{
    if (!writers.start(self->writerCursor[0], COMMEND_SR_WRITER_TABLE_NAME, worker)) {
        return false;
    }
    if (!REDACursor_gotoWeakReference(writers.cursor, nullptr, writer)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_GOTO_WR_s, COMMEND_SR_WRITER_TABLE_NAME);
        return false;
    }
    *ro = (const COMMENDSrLocalWriterRO *)REDACursor_getReadOnlyArea(writers.cursor);
    *rw = (const COMMENDSrLocalWriterRW *)writers.modify(COMMEND_SR_WRITER_TABLE_NAME);
    return *ro != nullptr && *rw != nullptr;
}

} // namespace

QELBool COMMENDSrWriterService_canSampleBeSent(int32_t encapsulationIndex, const COMMENDSrLocalWriterRO *writerRO,
                                               const COMMENDSrLocalWriterRW *writerRW, const MIGGeneratorSample *sample,
                                               QELBool *fragmentOut, const COMMENDSrWriterServiceLocatorRW *locatorRW)
{
    const int32_t size = payloadLength(sample, encapsulationIndex);
    if (!fragments(writerRO, writerRW, size)) {
        if ((int64_t)locatorRW->destinationMessageSizeMax >= (int64_t)size + writerRO->base.rtpsOverhead) {
            *fragmentOut = QEL_FALSE;
            return QEL_TRUE;
        }
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_TEXT_s, "fragment data. Not supported by this writer.");
        return QEL_FALSE;
    }
    *fragmentOut = QEL_TRUE;
    if (!writerRO->asynchronousPublisher) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_TEXT_s, kSynchronousFragments);
        return QEL_FALSE;
    }
    return QEL_TRUE;
}

QELBool COMMENDSrWriterService_getSynchronousFragmentLimit(COMMENDWriterService *service, int32_t *limitOut,
                                                           const REDAWeakReference *writer, REDAWorker *worker)
{
    if (service == nullptr || limitOut == nullptr || writer == nullptr || worker == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_PRECONDITION);
        return QEL_FALSE;
    }
    *limitOut = 0;
    TableCursor writers;
    const COMMENDSrLocalWriterRO *ro = nullptr;
    const COMMENDSrLocalWriterRW *rw = nullptr;
    if (!openWriterRecord(serviceOf(service), writers, writer, worker, &ro, &rw)) {
        return QEL_FALSE;
    }
    /*
     * Only a writer that publishes synchronously and fragments refuses a sample for its size: neither its writes nor
     * its repairs, which leave from the event thread, may send fragments. One that does not send on write is no
     * exception, or its readers would be sent a GAP in the sample's place.
     */
    if (!ro->asynchronousPublisher && fragments(ro, rw, (int64_t)ro->base.fragmentSize + 1)) {
        *limitOut = ro->base.fragmentSize;
    }
    return QEL_TRUE;
}

QELBool COMMENDSrWriterService_refusesSample(COMMENDWriterService *service, QELBool *refusedOut,
                                             const REDAWeakReference *writer, const int32_t *lengths,
                                             int32_t lengthCount, REDAWorker *worker)
{
    if (service == nullptr || refusedOut == nullptr || writer == nullptr || lengths == nullptr || worker == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_PRECONDITION);
        return QEL_FALSE;
    }
    *refusedOut = QEL_FALSE;
    COMMENDSrWriterService *self = serviceOf(service);
    TableCursor writers;
    const COMMENDSrLocalWriterRO *ro = nullptr;
    const COMMENDSrLocalWriterRW *rw = nullptr;
    if (!openWriterRecord(self, writers, writer, worker, &ro, &rw)) {
        return QEL_FALSE;
    }
    const uint32_t objectId = *(const uint32_t *)REDACursor_getKey(writers.cursor);
    if (ro->asynchronousPublisher || rw->sampleListener == nullptr || rw->activityListener == nullptr) {
        return QEL_TRUE;
    }
    /* The locators a write to every reader visits, as it visits them: those in use with an encapsulation. */
    return forEachLocatorRecordOf(
        self->writerLocatorCursor[0], objectId, worker,
        [&](TableCursor *locators, const COMMENDSrWriterServiceLocatorKey *) {
            const COMMENDSrWriterServiceLocatorRW *locator =
                (const COMMENDSrWriterServiceLocatorRW *)locators->modify(COMMEND_SR_WRITER_LOCATOR_TABLE_NAME);
            if (locator == nullptr) {
                return -1;
            }
            const int32_t index = locator->designatedEncapsulationIndex;
            const bool refused = locator->usagecount != 0 &&
                                 locator->designatedEncapsulation != COMMEND_SR_NO_ENCAPSULATION && index >= 0 &&
                                 index < lengthCount && fragments(ro, rw, lengths[index]);
            locators->release();
            if (refused) {
                QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_TEXT_s, kSynchronousFragments);
                *refusedOut = QEL_TRUE;
                return 0;
            }
            return 1;
        });
}

QELBool COMMENDSrWriterService_updateWriteStatistics(COMMENDSrWriterService *, COMMENDSrLocalWriterRW *writerRW,
                                                     int32_t bytes, REDACursor *locatorCursor, int32_t locatorCount,
                                                     const REDAWeakReference *locators, REDACursor *readerCursor,
                                                     int32_t readerCount, const REDAWeakReference *readers,
                                                     QELBool piggybackHeartbeat)
{
    const uint64_t amount = bytes > 0 ? (uint64_t)bytes : 0;
    COMMENDSrWriterServiceLocalWriterStats *stats = &writerRW->statisticsBlock;
    COMMENDStatisticsCounter_add(&stats->pushedSample, 1);
    COMMENDStatisticsCounter_add(&stats->pushedSampleBytes, amount);
    if (piggybackHeartbeat) {
        COMMENDStatisticsCounter_add(&stats->sentHeartbeat, 1);
        COMMENDStatisticsCounter_add(&stats->sentHeartbeatBytes, 32);
    }
    QELBool result = QEL_TRUE;
    for (int32_t i = 0; i < locatorCount && locatorCursor != nullptr; ++i) {
        if (!REDACursor_gotoWeakReference(locatorCursor, nullptr, &locators[i])) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_GOTO_WR_s, COMMEND_SR_WRITER_LOCATOR_TABLE_NAME);
            result = QEL_FALSE;
            continue;
        }
        COMMENDSrWriterServiceLocatorRW *locator =
            (COMMENDSrWriterServiceLocatorRW *)REDACursor_modifyReadWriteArea(locatorCursor, nullptr);
        if (locator == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_MODIFY_s, COMMEND_SR_WRITER_LOCATOR_TABLE_NAME);
            result = QEL_FALSE;
            continue;
        }
        COMMENDStatisticsCounter_add(&locator->statisticsBlock.pushedSample, 1);
        COMMENDStatisticsCounter_add(&locator->statisticsBlock.pushedSampleBytes, amount);
        if (piggybackHeartbeat) {
            COMMENDStatisticsCounter_add(&locator->statisticsBlock.sentHeartbeat, 1);
            COMMENDStatisticsCounter_add(&locator->statisticsBlock.sentHeartbeatBytes, 32);
        }
        REDACursor_finishReadWriteArea(locatorCursor);
    }
    for (int32_t i = 0; i < readerCount && readerCursor != nullptr; ++i) {
        if (!REDACursor_gotoWeakReference(readerCursor, nullptr, &readers[i])) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_GOTO_WR_s, COMMEND_SR_REMOTE_READER_TABLE_NAME);
            result = QEL_FALSE;
            continue;
        }
        const COMMENDSrWriterServiceRemoteReaderKey *key =
            (const COMMENDSrWriterServiceRemoteReaderKey *)REDACursor_getKey(readerCursor);
        if (key == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_GET_KEY_s, COMMEND_SR_REMOTE_READER_TABLE_NAME);
            result = QEL_FALSE;
            continue;
        }
        COMMENDSrWriterServiceRemoteReaderRW *reader =
            (COMMENDSrWriterServiceRemoteReaderRW *)REDACursor_modifyReadWriteArea(readerCursor, nullptr);
        if (reader == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_MODIFY_s, COMMEND_SR_REMOTE_READER_TABLE_NAME);
            result = QEL_FALSE;
            continue;
        }
        uint32_t *guid = stats->firstUnackedReaderGuid;
        if (i == 0 && guid[0] == 0 && guid[1] == 0 && guid[2] == 0 && guid[3] == 0) {
            memcpy(guid, key->remoteGuid, sizeof(key->remoteGuid));
        }
        COMMENDStatisticsCounter_add(&reader->statisticsBlock.counters[0], 1);
        COMMENDStatisticsCounter_add(&reader->statisticsBlock.counters[1], amount);
        if (piggybackHeartbeat) {
            COMMENDStatisticsCounter_add(&reader->statisticsBlock.counters[4], 1);
            COMMENDStatisticsCounter_add(&reader->statisticsBlock.counters[5], 32);
        }
        REDACursor_finishReadWriteArea(readerCursor);
    }
    return result;
}
