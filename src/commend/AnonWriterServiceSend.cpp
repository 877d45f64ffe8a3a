#include <string.h>

#include "commend/AnonWriterServiceI.h"
#include "commend/Statistics.h"
#include "mig/Rtps.h"
#include "netio/Sender.h"
#include "osapi/Heap.h"

QEL_LOG_SITE(COMMENDLog_g_masks, COMMEND_SUBMODULE_MASK_ANON_WRITER);

namespace {

const MIGRtpsGuid kZeroGuid = {{0, 0, 0}, 0};
const int32_t kDestinationsOnStack = 16;
const uint8_t kHeartbeatFinal = 0x02;
const uint8_t kHeartbeatLiveliness = 0x04;

COMMENDAnonWriterService *serviceOf(COMMENDWriterService *service)
{
    return reinterpret_cast<COMMENDAnonWriterService *>(service);
}

bool isZeroGuid(const MIGRtpsGuid *guid)
{
    return guid->prefix.hostId == 0 && guid->prefix.appId == 0 && guid->prefix.instanceId == 0 && guid->objectId == 0;
}

bool isNullReference(const REDAWeakReference *reference)
{
    return reference->manager == nullptr || reference->slot == REDA_WEAK_REFERENCE_SLOT_NONE;
}

void raise(REDASequenceNumber *target, const REDASequenceNumber *value)
{
    if (REDASequenceNumber_compare(value, target) > 0) {
        *target = *value;
    }
}

int32_t serializedLength(const MIGGeneratorSample *sample)
{
    return sample->serializedData != nullptr ? sample->serializedData[0].length : sample->data.length;
}

void logAddFailure(int32_t submessageId)
{
    const char *name = MIGRtps_getSubmessageName(submessageId);
    QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_ADD_TO_MIG_s, name != nullptr ? name : "submessage");
}

/* The destination array of a write: on the stack up to 16 entries, else from the heap. */
struct DestinationArray {
    REDAWeakReference local[kDestinationsOnStack];
    REDAWeakReference *entries = local;
    int32_t capacity = kDestinationsOnStack;
    int32_t count = 0;

    DestinationArray(const DestinationArray &) = delete;
    DestinationArray &operator=(const DestinationArray &) = delete;
    DestinationArray() = default;
    ~DestinationArray()
    {
        if (entries != local) {
            QELOsapiHeap_freeArray(entries);
        }
    }
    bool reserve(int32_t wanted)
    {
        if (wanted <= capacity) {
            return true;
        }
        REDAWeakReference *grown = nullptr;
        QELOsapiHeap_allocateArray(&grown, wanted, struct REDAWeakReference);
        if (grown == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_ANON_NO_SPACE_FOR_ARRAY_dd, (int)wanted,
                    (int)sizeof(REDAWeakReference));
            return false;
        }
        entries = grown;
        capacity = wanted;
        return true;
    }
};

/*
 * The sample as it goes out: with flag Q its parameter list must end in a
 * sentinel. A list that has none gets one in a copy that lives as long as the
 * message is built; the caller's sample is not touched.
 */
struct OutgoingSample {
    MIGGeneratorSample sample;
    unsigned char local[256];
    unsigned char *copy = nullptr;

    OutgoingSample(const OutgoingSample &) = delete;
    OutgoingSample &operator=(const OutgoingSample &) = delete;
    OutgoingSample() = default;
    ~OutgoingSample()
    {
        if (copy != nullptr && copy != local) {
            QELOsapiHeap_freeBufferNotAligned(copy);
        }
    }
    bool prepare(const MIGGeneratorSample *given)
    {
        sample = *given;
        if ((given->flags & MIG_RTPS_DATA_FLAG_Q) == 0) {
            return true;
        }
        const QELBool littleEndian = (given->flags & MIG_RTPS_FLAG_E) != 0;
        const int32_t length =
            given->inlineQos.pointer != nullptr && given->inlineQos.length > 0 ? given->inlineQos.length : 0;
        if (length > 0) {
            const unsigned char *cursor = (const unsigned char *)given->inlineQos.pointer;
            if (MIGRtpsInlineQos_skip(&cursor, !littleEndian, length)) {
                return true; /* closed already */
            }
        }
        const int32_t padded = (length + 1) & ~1;
        const int32_t total = padded + 4;
        if (total <= (int32_t)sizeof(local)) {
            copy = local;
        } else {
            QELOsapiHeap_allocateBufferNotAligned(&copy, total);
            if (copy == nullptr) {
                QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_FAILURE_s, "protocolBuffer NULL");
                return false;
            }
        }
        memset(copy, 0, (size_t)total);
        if (length > 0) {
            memcpy(copy, given->inlineQos.pointer, (size_t)length);
        }
        /* The sentinel's id, then its length field, which carries 1. */
        MIGRtps_write16(copy + padded, 1, littleEndian);
        MIGRtps_write16(copy + padded + 2, 1, littleEndian);
        sample.inlineQos.pointer = (char *)copy;
        sample.inlineQos.length = total;
        return true;
    }
};

/* Takes every destination of the remote reader the cursor stands on. */
bool collectReaderDestinations(COMMENDAnonWriterCursor *remotes, DestinationArray *array)
{
    COMMENDAnonRemoteReaderRW *reader =
        (COMMENDAnonRemoteReaderRW *)remotes->modify(COMMEND_ANON_REMOTE_READER_TABLE_NAME);
    if (reader == nullptr || !array->reserve(REDAInlineList_getSize(&reader->destinations))) {
        return false;
    }
    for (REDAInlineListNode *node = REDAInlineList_getFirst(&reader->destinations); node != nullptr;
         node = REDAInlineListNode_getNext(node)) {
        array->entries[array->count++] = reinterpret_cast<COMMENDAnonDestinationNode *>(node)->destination;
    }
    remotes->release();
    return true;
}

/* Takes the last remote reader's destinations whose locators the sample lists. */
bool collectListedDestinations(COMMENDAnonWriterService *self, COMMENDAnonWriterCursor *remotes,
                               const COMMENDAnonWriterSample *sample, DestinationArray *array, REDAWorker *worker)
{
    if (!array->reserve(sample->destinationLocatorCount)) {
        return false;
    }
    COMMENDAnonRemoteReaderRW *reader =
        (COMMENDAnonRemoteReaderRW *)remotes->modify(COMMEND_ANON_REMOTE_READER_TABLE_NAME);
    if (reader == nullptr) {
        return false;
    }
    for (REDAInlineListNode *node = REDAInlineList_getFirst(&reader->destinations);
         node != nullptr && array->count < sample->destinationLocatorCount; node = REDAInlineListNode_getNext(node)) {
        const REDAWeakReference *destination = &reinterpret_cast<COMMENDAnonDestinationNode *>(node)->destination;
        QELNetioLocator locator;
        if (!QELNetioSender_getLocatorFromWR(self->facade->sender, &locator, destination, worker)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_FAILURE_s, "getLocatorFromWR");
            return false;
        }
        if (QELNetioLocator_isInArray(sample->destinationLocators, sample->destinationLocatorCount, &locator)) {
            array->entries[array->count++] = *destination;
        }
    }
    remotes->release();
    return true;
}

/* One HEARTBEAT to the writer's destination group, counted. */
QELBool sendHeartbeat(COMMENDAnonWriterService *self, COMMENDAnonWriterRecord *writer, uint8_t flags,
                      REDAWorker *worker)
{
    MIGGenerator *generator = self->facade->generator;
    COMMENDAnonWriterRW *rw = writer->rw;
    if (!MIGGenerator_beginMessage(generator, MIG_GENERATOR_ENDIAN_PLATFORM, writer->ro->localWriter.destinationGroup,
                                   nullptr, 0, rw->transportPriority, &rw->secureDestination, worker)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_FAILURE_s, "beginMessage");
        return QEL_FALSE;
    }
    ++rw->heartbeatCount;
    if (!MIGGenerator_addHeartbeat(generator, flags, &kZeroGuid, writer->objectId, &rw->firstSn, &rw->lastSn,
                                   &rw->firstVirtualSn, &rw->lastVirtualSn, rw->heartbeatCount,
                                   MIG_GENERATOR_HEARTBEAT_KIND_NORMAL, worker)) {
        logAddFailure(MIG_RTPS_HEARTBEAT);
        return QEL_FALSE;
    }
    if (!MIGGenerator_finishMessage(generator, worker)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_FAILURE_s, "finishMessage");
        return QEL_FALSE;
    }
    return QEL_TRUE;
}

/*
 * Rearms a periodic event at now + period while its token is current: infinite when either is, or when the sum passes
 * the last representable second, where a wrapped time would have the event run again at once.
 */
int32_t reschedule(QELNtpTime *newTime, QELNtpTime *newSnooze, const QELNtpTime *now, const QELNtpTime *period,
                   uint32_t eventToken, uint32_t currentToken)
{
    newSnooze->sec = 0;
    newSnooze->frac = 0;
    if (eventToken != currentToken) {
        return 0;
    }
    *newTime = QELEvent_addTimeSaturated(now, period);
    return 1;
}

/*
 * The newest sample, re-sent to the writer's group (broadcast) or to its
 * domain-broadcast destination. False ends the event.
 */
QELBool sendNewestSample(COMMENDAnonWriterService *self, COMMENDAnonWriterRecord *writer, bool domainBroadcast,
                         REDAWorker *worker)
{
    COMMENDAnonWriterRW *rw = writer->rw;
    const COMMENDAnonWriterRO *ro = writer->ro;
    MIGGenerator *generator = self->facade->generator;
    COMMENDWriterSampleListener *listener = rw->writerListener;
    MIGGeneratorSample *sample = nullptr;
    QELBool found = QEL_FALSE;
    REDASequenceNumber requested = rw->lastSn;
    REDASequenceNumber next = rw->lastSn;
    REDASequenceNumber lastVirtualSn = rw->lastVirtualSn;
    if (!listener->onDataRequest(listener, &sample, &found, &rw->firstSn, &next, &rw->firstVirtualSn, &lastVirtualSn,
                                 nullptr, &ro->localWriter.presentationKey, &requested, COMMEND_FILTER_INDEX_NONE,
                                 nullptr, nullptr, nullptr, worker) ||
        !found || sample == nullptr) {
        return QEL_FALSE;
    }
    rw->lastSn = requested;
    rw->lastVirtualSn = lastVirtualSn;
    QELBool ok = QEL_TRUE;
    const int32_t bytes = serializedLength(sample);
    if (ro->localWriter.keyed) {
        char text[64];
        REDABuffer buffer = {(int32_t)sizeof(text), text};
        QEL_LOG(QEL_LOG_LEVEL_PERIODIC, COMMEND_LOG_ANON_PERIODIC_KEYED_DATA_XXsd, (unsigned)sample->writerSn.high,
                sample->writerSn.low, MIGRtpsKeyHash_toString(&sample->keyHash, &buffer), (int)bytes);
    } else {
        QEL_LOG(QEL_LOG_LEVEL_PERIODIC, COMMEND_LOG_ANON_PERIODIC_UNKEYED_DATA_XXd, (unsigned)sample->writerSn.high,
                sample->writerSn.low, (int)bytes);
    }
    QELBool needsFragmentation = QEL_FALSE, noDestinations = QEL_FALSE;
    if (!COMMENDAnonWriterService_checkFragmentationSupport(rw, ro, &needsFragmentation, &noDestinations, sample,
                                                            domainBroadcast ? QEL_TRUE : QEL_FALSE)) {
        if (!noDestinations) {
            MIGRtpsGuidPrefix prefix = {0, 0, 0};
            MIGGenerator_getGuidPrefix(generator, &prefix);
            QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_ANON_FRAGMENTATION_CHECK_FAILED_xxxx, prefix.hostId, prefix.appId,
                    prefix.instanceId, writer->objectId);
            ok = QEL_FALSE;
        }
    } else {
        OutgoingSample outgoing;
        const QELBool begun =
            domainBroadcast
                ? MIGGenerator_beginMessage(generator, MIG_GENERATOR_ENDIAN_PLATFORM, nullptr,
                                            &rw->domainBroadcastDestination, 1, rw->transportPriority,
                                            &rw->secureDestination, worker)
                : MIGGenerator_beginMessage(generator, MIG_GENERATOR_ENDIAN_PLATFORM, ro->localWriter.destinationGroup,
                                            nullptr, 0, rw->transportPriority, &rw->secureDestination, worker);
        if (!begun) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_FAILURE_s, "beginMessage");
            ok = QEL_FALSE;
        } else if (!outgoing.prepare(sample) || !COMMENDAnonWriterService_addDataOrDataFrag(
                                                    generator, &kZeroGuid, writer->objectId, needsFragmentation,
                                                    ro->localWriter.fragmentSize, worker, &outgoing.sample)) {
            ok = QEL_FALSE;
        } else if (!(domainBroadcast ? MIGGenerator_finishMessageRtpx(generator, worker)
                                     : MIGGenerator_finishMessage(generator, worker))) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_FAILURE_s, "finishMessage");
            ok = QEL_FALSE;
        }
    }
    listener->onDataLoanFinish(listener, sample, &ro->localWriter.presentationKey, worker);
    return ok;
}

} // namespace

QELBool COMMENDAnonWriterService_checkFragmentationSupport(const COMMENDAnonWriterRW *writerRW,
                                                           const COMMENDAnonWriterRO *writerRO,
                                                           QELBool *needsFragmentation, QELBool *noDestinations,
                                                           const MIGGeneratorSample *sample, QELBool useDomainBroadcast)
{
    *needsFragmentation = QEL_FALSE;
    *noDestinations = QEL_FALSE;
    const int32_t size = useDomainBroadcast ? writerRW->maxDomainBroadcastMessageSize : writerRW->maxMessageSize;
    if (size <= 0) {
        *noDestinations = QEL_TRUE;
        QEL_LOG(QEL_LOG_LEVEL_PERIODIC, COMMEND_LOG_TEXT_s, "no remote readers asserted");
        return QEL_FALSE;
    }
    if ((int64_t)size >= (int64_t)serializedLength(sample) + writerRO->localWriter.rtpsOverhead) {
        return QEL_TRUE;
    }
    *needsFragmentation = QEL_TRUE;
    if (writerRO->localWriter.fragmentationEnabled && writerRO->localWriter.fragmentationThreshold > 0 &&
        writerRO->localWriter.fragmentSize > 0) {
        return QEL_TRUE;
    }
    QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_FAILURE_s,
            writerRO->localWriter.fragmentationEnabled ? "fragment data. Fragment size is zero."
                                                       : "fragment data. Not supported by this writer.");
    return QEL_FALSE;
}

QELBool COMMENDAnonWriterService_addDataOrDataFrag(MIGGenerator *generator, const MIGRtpsGuid *destination,
                                                   uint32_t writerObjectId, QELBool needsFragmentation,
                                                   int32_t fragmentSize, REDAWorker *worker,
                                                   const MIGGeneratorSample *sample)
{
    int32_t size = 0;
    if (!needsFragmentation) {
        if (!MIGGenerator_addData(generator, &size, destination, writerObjectId, sample, 0, worker)) {
            logAddFailure(MIG_RTPS_DATA);
            return QEL_FALSE;
        }
        return QEL_TRUE;
    }
    const int64_t length = serializedLength(sample);
    if (fragmentSize <= 0 || fragmentSize > 0xFFFF || length <= 0) {
        logAddFailure(MIG_RTPS_DATA_FRAG);
        return QEL_FALSE;
    }
    const int64_t fragments = (length + fragmentSize - 1) / fragmentSize;
    for (int64_t first = 1; first <= fragments;) {
        int32_t written = 0;
        if (!MIGGenerator_addDataFrag_new(generator, &size, destination, writerObjectId, sample,
                                          (int32_t)(fragments - first + 1), (uint32_t)first, (uint16_t)fragmentSize,
                                          &written, 0, 0, worker) ||
            written <= 0) {
            logAddFailure(MIG_RTPS_DATA_FRAG);
            return QEL_FALSE;
        }
        first += written;
    }
    return QEL_TRUE;
}

QELBool COMMENDAnonWriterService_write(COMMENDWriterService *service, REDASequenceNumber *snOut,
                                       const REDAWeakReference *writer, const REDASequenceNumber *firstSn,
                                       const REDASequenceNumber *firstVirtualSn, MIGGeneratorSample *sample,
                                       int32_t unusedWord, void *asynchJobParameter, const void *filterResult,
                                       REDAWorker *worker)
{
    (void)snOut, (void)unusedWord, (void)asynchJobParameter, (void)filterResult;
    if (service == nullptr || writer == nullptr || sample == nullptr || worker == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_PRECONDITION);
        return QEL_FALSE;
    }
    COMMENDAnonWriterService *self = serviceOf(service);
    COMMENDAnonWriterRecord record;
    if (!record.find(self, writer, false, worker)) {
        return QEL_FALSE;
    }
    COMMENDAnonWriterRW *rw = record.rw;
    const COMMENDAnonWriterRO *ro = record.ro;
    if (rw->writerListener == nullptr) {
        return QEL_FALSE;
    }
    raise(&rw->lastSn, &sample->writerSn);
    rw->lastVirtualSn = rw->lastSn;
    if (firstSn != nullptr) {
        raise(&rw->firstSn, firstSn);
    }
    if (firstVirtualSn != nullptr) {
        raise(&rw->firstVirtualSn, firstVirtualSn);
    }
    MIGGenerator *generator = self->facade->generator;
    QELBool needsFragmentation = QEL_FALSE, noDestinations = QEL_FALSE;
    if (!COMMENDAnonWriterService_checkFragmentationSupport(rw, ro, &needsFragmentation, &noDestinations, sample,
                                                            QEL_FALSE)) {
        if (noDestinations) {
            return QEL_TRUE;
        }
        MIGRtpsGuidPrefix prefix = {0, 0, 0};
        MIGGenerator_getGuidPrefix(generator, &prefix);
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_ANON_FRAGMENTATION_CHECK_FAILED_xxxx, prefix.hostId, prefix.appId,
                prefix.instanceId, record.objectId);
        return QEL_FALSE;
    }

    const COMMENDAnonWriterSample *listed = (sample->flagWord & COMMEND_ANON_WRITER_SAMPLE_HAS_DESTINATIONS) != 0
                                                ? reinterpret_cast<const COMMENDAnonWriterSample *>(sample)
                                                : nullptr;
    const bool hasLocators =
        listed != nullptr && listed->destinationLocators != nullptr && listed->destinationLocatorCount > 0;
    const bool directed = !isZeroGuid(&sample->relatedGuid);
    DestinationArray array;
    if (directed || hasLocators) {
        COMMENDAnonWriterCursor remotes;
        if (!remotes.start(self->remoteReaderCursor, COMMEND_ANON_REMOTE_READER_TABLE_NAME, worker, false)) {
            return QEL_FALSE;
        }
        if (directed) {
            COMMENDRemoteEndpointKey key;
            key.localObjectId = record.objectId;
            key.remoteGuid[0] = sample->relatedGuid.prefix.hostId;
            key.remoteGuid[1] = sample->relatedGuid.prefix.appId;
            key.remoteGuid[2] = sample->relatedGuid.prefix.instanceId;
            key.remoteGuid[3] = sample->relatedGuid.objectId;
            if (!REDACursor_gotoKeyEqual(remotes.cursor, nullptr, &key)) {
                QEL_LOG(QEL_LOG_LEVEL_PERIODIC, COMMEND_LOG_GOTO_KEY_s, COMMEND_ANON_REMOTE_READER_TABLE_NAME);
                return QEL_TRUE;
            }
            if (!collectReaderDestinations(&remotes, &array)) {
                return QEL_FALSE;
            }
        } else {
            if (!REDACursor_gotoWeakReference(remotes.cursor, nullptr, &rw->lastRemoteReader)) {
                QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_GOTO_WR_s, COMMEND_ANON_REMOTE_READER_TABLE_NAME);
                return QEL_FALSE;
            }
            if (!collectListedDestinations(self, &remotes, listed, &array, worker)) {
                return QEL_FALSE;
            }
        }
    }
    bool domainBroadcast = false;
    if ((directed || hasLocators) && array.count == 0) {
        if (!hasLocators || isNullReference(&rw->domainBroadcastDestination) ||
            !QELNetioLocator_isInArray(listed->destinationLocators, listed->destinationLocatorCount,
                                       &rw->domainBroadcastLocator)) {
            return QEL_TRUE;
        }
        domainBroadcast = true;
        /* The domain-broadcast destination has its own size. */
        if (!COMMENDAnonWriterService_checkFragmentationSupport(rw, ro, &needsFragmentation, &noDestinations, sample,
                                                                QEL_TRUE)) {
            return noDestinations ? QEL_TRUE : QEL_FALSE;
        }
    }
    QELBool begun;
    if (domainBroadcast) {
        begun = MIGGenerator_beginMessage(generator, MIG_GENERATOR_ENDIAN_PLATFORM, nullptr,
                                          &rw->domainBroadcastDestination, 1, rw->transportPriority,
                                          &rw->secureDestination, worker);
    } else if (directed || hasLocators) {
        begun = MIGGenerator_beginMessage(generator, MIG_GENERATOR_ENDIAN_PLATFORM, nullptr, array.entries, array.count,
                                          rw->transportPriority, &rw->secureDestination, worker);
    } else {
        begun = MIGGenerator_beginMessage(generator, MIG_GENERATOR_ENDIAN_PLATFORM, ro->localWriter.destinationGroup,
                                          nullptr, 0, rw->transportPriority, &rw->secureDestination, worker);
    }
    if (!begun) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_FAILURE_s, "beginMessage");
        return QEL_FALSE;
    }
    OutgoingSample outgoing;
    if (!outgoing.prepare(sample)) {
        return QEL_FALSE;
    }
    if (!COMMENDAnonWriterService_addDataOrDataFrag(generator, &sample->relatedGuid, record.objectId,
                                                    needsFragmentation, ro->localWriter.fragmentSize, worker,
                                                    &outgoing.sample)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_FAILURE_s, "addDataOrDataFrag");
        return QEL_FALSE;
    }
    if (!(domainBroadcast ? MIGGenerator_finishMessageRtpx(generator, worker)
                          : MIGGenerator_finishMessage(generator, worker))) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_FAILURE_s, "finishMessage");
        return QEL_FALSE;
    }
    return QEL_TRUE;
}

QELBool COMMENDAnonWriterService_firstLastSequenceNumberChanged(
    COMMENDWriterService *service, const REDAWeakReference *writer, const REDASequenceNumber *firstSn,
    const REDASequenceNumber *lastSn, const REDASequenceNumber *firstVirtualSn, const REDASequenceNumber *lastVirtualSn,
    REDAWorker *worker)
{
    if (service == nullptr || writer == nullptr || firstSn == nullptr || lastSn == nullptr ||
        firstVirtualSn == nullptr || lastVirtualSn == nullptr || worker == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_PRECONDITION);
        return QEL_FALSE;
    }
    COMMENDAnonWriterRecord record;
    if (!record.find(serviceOf(service), writer, false, worker) || record.rw->writerListener == nullptr) {
        return QEL_FALSE;
    }
    record.rw->firstSn = *firstSn;
    record.rw->lastSn = *lastSn;
    record.rw->firstVirtualSn = *firstVirtualSn;
    record.rw->lastVirtualSn = *lastVirtualSn;
    return QEL_TRUE;
}

QELBool COMMENDAnonWriterService_assertLiveliness(COMMENDWriterService *service, const REDAWeakReference *writer,
                                                  REDAWorker *worker)
{
    if (service == nullptr || writer == nullptr || worker == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_PRECONDITION);
        return QEL_FALSE;
    }
    COMMENDAnonWriterService *self = serviceOf(service);
    COMMENDAnonWriterRecord record;
    if (!record.find(self, writer, false, worker)) {
        return QEL_FALSE;
    }
    if (record.ro->onDemand || record.ro->periodicOff) {
        return QEL_TRUE;
    }
    if (record.rw->writerListener == nullptr) {
        return QEL_FALSE;
    }
    return sendHeartbeat(self, &record, kHeartbeatFinal | kHeartbeatLiveliness, worker);
}

int32_t COMMENDAnonWriterService_onHeartbeatEvent(const QELEventListener *listener, QELNtpTime *newTime,
                                                  QELNtpTime *newSnooze, const QELNtpTime *now, const QELNtpTime *time,
                                                  const QELNtpTime *snooze, void *storage, REDAWorker *worker)
{
    (void)time, (void)snooze;
    COMMENDAnonWriterService *self = reinterpret_cast<const COMMENDAnonWriterServiceEventListener *>(listener)->service;
    const COMMENDAnonWriterEventData *data = static_cast<const COMMENDAnonWriterEventData *>(storage);
    COMMENDAnonWriterRecord record;
    if (!record.find(self, &data->writer, true, worker)) {
        return 0;
    }
    if (!sendHeartbeat(self, &record, kHeartbeatFinal | kHeartbeatLiveliness, worker)) {
        return 0;
    }
    /*
     * Later heartbeats follow the broadcasts. A broadcast period changed to zero stops the broadcasts, and would have
     * the heartbeat due again at once, for ever: it ends with them.
     */
    const QELNtpTime *period = &record.rw->broadcastPeriod;
    if (period->sec == 0 && period->frac == 0) {
        newSnooze->sec = 0;
        newSnooze->frac = 0;
        return 0;
    }
    return reschedule(newTime, newSnooze, now, period, data->token, record.rw->heartbeatToken);
}

int32_t COMMENDAnonWriterService_onBroadcastEvent(const QELEventListener *listener, QELNtpTime *newTime,
                                                  QELNtpTime *newSnooze, const QELNtpTime *now, const QELNtpTime *time,
                                                  const QELNtpTime *snooze, void *storage, REDAWorker *worker)
{
    (void)time, (void)snooze;
    COMMENDAnonWriterService *self = reinterpret_cast<const COMMENDAnonWriterServiceEventListener *>(listener)->service;
    const COMMENDAnonWriterEventData *data = static_cast<const COMMENDAnonWriterEventData *>(storage);
    COMMENDAnonWriterRecord record;
    if (!record.find(self, &data->writer, true, worker) || record.rw->writerListener == nullptr) {
        return 0;
    }
    COMMENDAnonWriterRW *rw = record.rw;
    if (!record.ro->broadcastData) {
        QEL_LOG(QEL_LOG_LEVEL_PERIODIC, COMMEND_LOG_ANON_PERIODIC_HEARTBEAT);
        if (!sendHeartbeat(self, &record, kHeartbeatFinal, worker)) {
            return 0;
        }
    } else if (REDASequenceNumber_compare(&rw->lastSn, &rw->firstSn) >= 0) {
        if (!sendNewestSample(self, &record, false, worker)) {
            return 0;
        }
    }
    return reschedule(newTime, newSnooze, now, &rw->broadcastPeriod, data->token, rw->broadcastToken);
}

int32_t COMMENDAnonWriterService_onDomainBroadcastEvent(const QELEventListener *listener, QELNtpTime *newTime,
                                                        QELNtpTime *newSnooze, const QELNtpTime *now,
                                                        const QELNtpTime *time, const QELNtpTime *snooze, void *storage,
                                                        REDAWorker *worker)
{
    (void)time, (void)snooze;
    COMMENDAnonWriterService *self = reinterpret_cast<const COMMENDAnonWriterServiceEventListener *>(listener)->service;
    const COMMENDAnonWriterEventData *data = static_cast<const COMMENDAnonWriterEventData *>(storage);
    COMMENDAnonWriterRecord record;
    if (!record.find(self, &data->writer, true, worker) || record.rw->writerListener == nullptr) {
        return 0;
    }
    COMMENDAnonWriterRW *rw = record.rw;
    if (!isNullReference(&rw->domainBroadcastDestination) &&
        REDASequenceNumber_compare(&rw->lastSn, &rw->firstSn) >= 0 && !sendNewestSample(self, &record, true, worker)) {
        return 0;
    }
    return reschedule(newTime, newSnooze, now, &rw->domainBroadcastPeriod, data->token, rw->domainBroadcastToken);
}
