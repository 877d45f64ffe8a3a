#include <string.h>

#include "commend/SrWriterServiceReadersI.h"
#include "commend/SrWriterServiceRepairSampleI.h"
#include "event/JobDispatcher.h"
#include "mig/Rtps.h"
#include "reda/FastBufferPool.h"

QEL_LOG_SITE(COMMENDLog_g_masks, COMMEND_SUBMODULE_MASK_SR_WRITER);

using namespace commendsrw;

namespace {

const char kSyncRepair[] = "COMMENDSrWriterService_sendSyncRepairData";
const char kSendData[] = "COMMENDSrWriterService_onSendDataEvent";

/* At most this many samples are on loan while one repair message is built. */
const int32_t kLoansPerMessage = 32;

const uint8_t kNeedsSerialization = 0x04 | 0x08;

const MIGRtpsGuid kEveryReader = {{0, 0, 0}, 0};

bool needsSerialization(const MIGGeneratorSample *sample)
{
    return (sample->flags & kNeedsSerialization) != 0 && sample->serializedData != nullptr;
}

bool hasBuffer(const MIGGeneratorSample *sample, int32_t index)
{
    return sample->serializedData[index].pointer != nullptr;
}

int32_t serializedLength(const MIGGeneratorSample *sample, int32_t index)
{
    if (sample->serializedData != nullptr && index >= 0) {
        return sample->serializedData[index].length;
    }
    return sample->data.length;
}

uint16_t encapsulationIdAt(const COMMENDSrLocalWriterRO *writerRO, int32_t index)
{
    if (index < 0 || index >= writerRO->base.encapsulationCount || writerRO->base.encapsulations == nullptr) {
        return 0;
    }
    return writerRO->base.encapsulations[index].encapsulationId;
}

/* Gives back the buffer of one encapsulation when the sample holds one. */
void returnBuffer(MIGGeneratorSample *sample, int32_t index, const COMMENDSrLocalWriterRO *writerRO,
                  const COMMENDSrLocalWriterRW *writerRW, REDAWorker *worker)
{
    if (!needsSerialization(sample) || index < 0 || !hasBuffer(sample, index)) {
        return;
    }
    if (!COMMENDServiceSupport_returnSerializationBuffer(writerRW->sampleListener, &writerRO->base.presentationKey,
                                                         sample, index, encapsulationIdAt(writerRO, index), worker)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_FAILURE_s, "return serialization buffer");
    }
}

void finishLoan(MIGGeneratorSample *sample, const COMMENDSrLocalWriterRO *writerRO,
                const COMMENDSrLocalWriterRW *writerRW, REDAWorker *worker)
{
    COMMENDWriterSampleListener *listener = writerRW->sampleListener;
    if (listener->onDataLoanFinish != nullptr) {
        listener->onDataLoanFinish(listener, sample, &writerRO->base.presentationKey, worker);
    }
}

/* A data request for sn with the reader's filter; false when the request itself fails. */
bool requestSample(const COMMENDSrLocalWriterRW *writerRW, const COMMENDSrLocalWriterRO *writerRO,
                   const COMMENDSrWriterServiceRemoteReaderRW *readerRW, const REDASequenceNumber *sn,
                   REDASequenceNumber *next, MIGGeneratorSample **sampleOut, uint32_t *filterFlags, REDAWorker *worker)
{
    COMMENDWriterSampleListener *listener = writerRW->sampleListener;
    REDASequenceNumber firstSn = writerRW->firstSn;
    REDASequenceNumber firstVirtualSn = writerRW->firstVirtualSn;
    REDASequenceNumber scratch = {0, 0};
    REDASequenceNumber requested = *sn;
    QELBool found = QEL_FALSE;
    *sampleOut = nullptr;
    filterFlags[0] = 0;
    filterFlags[1] = 0;
    *next = *sn;
    if (listener->onDataRequest == nullptr ||
        !listener->onDataRequest(listener, sampleOut, &found, &firstSn, next, &firstVirtualSn, &scratch, nullptr,
                                 &writerRO->base.presentationKey, &requested, readerRW->filterIndex, filterFlags,
                                 nullptr, nullptr, worker)) {
        return false;
    }
    if (!found) {
        *sampleOut = nullptr;
    }
    return true;
}

/* What one synchronous repair message carries and has lent. */
struct SyncRepair {
    COMMENDSrWriterService *self;
    REDAWorker *worker;
    const QELNtpTime *now;
    const COMMENDSrLocalWriterRO *writerRO;
    COMMENDSrLocalWriterRW *writerRW;
    const COMMENDSrWriterServiceRemoteReaderKey *readerKey;
    COMMENDSrWriterServiceRemoteReaderRW *readerRW;
    MIGRtpsGuid to;
    bool unicast;
    int32_t readerWord; /* the reader's send tag, given with every sample sent to it */
    int32_t encapsulationIndex;
    int32_t messageSizeMax;
    COMMENDSrWriterServiceRepairLoan loans[kLoansPerMessage + 1];
    int32_t loaned;
    REDACursor *locatorCursor;
    bool heartbeatCounted; /* the response's heartbeat count, shared by all its messages, is taken */

    /* Gives back the last loan taken, untouched, before it was sent. */
    void dropLastLoan()
    {
        COMMENDSrWriterServiceRepairLoan *loan = &loans[--loaned];
        COMMENDSrWriterServiceRepairLoan_restore(loan);
        if (loan->serializedHere) {
            returnBuffer(loan->sample, encapsulationIndex, writerRO, writerRW, worker);
        }
        finishLoan(loan->sample, writerRO, writerRW, worker);
    }
    void returnLoans()
    {
        /* Last first, so that a sample lent twice ends as it was lent the first time. */
        for (int32_t i = loaned - 1; i >= 0; --i) {
            COMMENDSrWriterServiceRepairLoan_restore(&loans[i]);
        }
        for (int32_t i = 0; i < loaned; ++i) {
            if (loans[i].serializedHere) {
                returnBuffer(loans[i].sample, encapsulationIndex, writerRO, writerRW, worker);
            }
            finishLoan(loans[i].sample, writerRO, writerRW, worker);
        }
        loaned = 0;
    }
};

bool addRepairData(SyncRepair *s, const MIGGeneratorSample *sample)
{
    MIGGenerator *generator = s->self->facade->generator;
    int32_t size = 0;
    const char *name = "DATA";
    QELBool added;
    if (s->writerRW->batchingEnabled) {
        name = "DATA_BATCH";
        added = MIGGenerator_addDataBatch(generator, &size, &s->to, s->readerKey->localObjectId, sample,
                                          s->encapsulationIndex, s->worker);
    } else if (s->writerRW->multiChannel) {
        name = "DATA_SESSION";
        added = MIGGenerator_addDataSession(generator, &size, &s->to, s->readerKey->localObjectId, sample,
                                            s->encapsulationIndex, s->worker);
    } else {
        added = MIGGenerator_addData(generator, &size, &s->to, s->readerKey->localObjectId, sample,
                                     s->encapsulationIndex, s->worker);
    }
    if (!added) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_ADD_TO_MIG_s, name);
        return false;
    }
    const uint64_t bytes = (uint64_t)serializedLength(sample, s->encapsulationIndex);
    ++s->writerRW->repairsSentInPeriod;
    countPair(COMMENDStatistics_counters(&s->writerRW->statisticsBlock), kRepairedSample, bytes);
    countPair(s->readerRW->statisticsBlock.counters, kRepairedSample, bytes);
    COMMENDSrWriterServiceMatchedStats_updateLocatorFromRemoteReader(
        (uint32_t)bytes, s->self, s->readerRW, COMMEND_SR_STATS_REPAIRED, s->locatorCursor, s->worker);
    QEL_LOG(QEL_LOG_LEVEL_PERIODIC, COMMEND_LOG_SRW_RESENDS_sdusXXXXdu, kSyncRepair, s->now->sec, s->now->frac,
            s->readerKey->localObjectId, name, s->to.prefix.hostId, s->to.prefix.appId, s->to.prefix.instanceId,
            s->to.objectId, sample->writerSn.high, sample->writerSn.low);
    return true;
}

bool sendGap(SyncRepair *s, const REDASequenceNumber *start, const REDASequenceNumber *end, int64_t *bytes)
{
    int32_t size = 0;
    QELBool begun = QEL_TRUE;
    if (!COMMENDSrWriterService_sendGapToRR(s->self, &size, &begun, start, end, 0, nullptr, s->readerKey, s->writerRW,
                                            &s->to, s->readerRW, s->locatorCursor, s->now, s->worker)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_FAILURE_s, "send GAP");
        return false;
    }
    *bytes += size;
    return true;
}

/*
 * One message of the synchronous repair, to destinations sharing one
 * encapsulation: the repaired samples, GAPs for what the reader is not to
 * get, and the heartbeat when a response is pending.
 */
bool repairToDestinations(SyncRepair *s, MIGRtpsBitmap bitmap, const REDASequenceNumber *maxSnToRepair,
                          bool responsePending, const REDASequenceNumber *maxVirtualSn, REDAWeakReference *destinations,
                          int32_t destinationCount)
{
    COMMENDSrLocalWriterRW *w = s->writerRW;
    MIGGenerator *generator = s->self->facade->generator;
    if (!MIGGenerator_beginMessage(generator, MIG_GENERATOR_ENDIAN_PLATFORM, nullptr, destinations, destinationCount,
                                   w->transportPriority, &w->interceptorHandleLists, s->worker)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_FAILURE_s, "beginMessage");
        return false;
    }
    MIGInterceptorHandleList_addRemoteEndpoint(&w->interceptorHandleLists, &s->readerRW->interceptorHandles);
    /* Whatever ends this message early gives back what it lent; the message itself is not sent. */
    struct Closing {
        SyncRepair *s;
        ~Closing() { s->returnLoans(); }
    } closing{s};
    const int64_t maxBytes = w->maxBytesPerNackResponse;
    const REDASequenceNumber lastInBitmap =
        REDASequenceNumber_fromInt64(REDASequenceNumber_toInt64(&bitmap.lead) + bitmap.numBits - 1);
    int64_t bytes = 0;
    /*
     * The open GAP covers [gapStart, gapEnd): only numbers this response looked at and found irrelevant. The next
     * number asked for may lie past gapEnd, with samples in between that the writer holds and the reader did not ask
     * for; the GAP ends before them, as another reader that hears it (a multicast repair) may still miss them.
     */
    bool haveGap = false;
    REDASequenceNumber gapStart = {0, 0};
    REDASequenceNumber gapEnd = {0, 0};
    REDASequenceNumber next = bitmap.lead;
    COMMENDWriterSampleListener *listener = w->sampleListener;
    REDASequenceNumber sn = {0, 0};
    while (maxBytes > 0 && MIGRtpsBitmap_findFirstBit(&bitmap, &sn, QEL_FALSE) &&
           REDASequenceNumber_compare(&sn, maxSnToRepair) <= 0) {
        if (haveGap && REDASequenceNumber_compare(&sn, &gapEnd) > 0) {
            if (!sendGap(s, &gapStart, &gapEnd, &bytes)) {
                return false;
            }
            haveGap = false;
        }
        if (s->loaned >= kLoansPerMessage) {
            if (!MIGGenerator_finishMessage(generator, s->worker)) {
                QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_FAILURE_s, "finishMessage");
                return false;
            }
            s->returnLoans();
            if (!MIGGenerator_beginMessage(generator, MIG_GENERATOR_ENDIAN_PLATFORM, nullptr, destinations,
                                           destinationCount, w->transportPriority, &w->interceptorHandleLists,
                                           s->worker)) {
                QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_FAILURE_s, "beginMessage");
                return false;
            }
            MIGInterceptorHandleList_addRemoteEndpoint(&w->interceptorHandleLists, &s->readerRW->interceptorHandles);
        }
        MIGGeneratorSample *sample = nullptr;
        uint32_t filterFlags[2] = {0, 0};
        if (!requestSample(w, s->writerRO, s->readerRW, &sn, &next, &sample, filterFlags, s->worker)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_FAILURE_s, "onDataRequest");
            return false;
        }
        const bool noFurther = REDASequenceNumber_compare(&next, &sn) == 0;
        if (sample == nullptr) {
            if (noFurther) {
                next = nextSn(&sn);
            }
            if (!haveGap && REDASequenceNumber_compare(&sn, &w->firstSn) >= 0) {
                gapStart = sn;
                haveGap = true;
            }
            if (haveGap) {
                gapEnd = next;
            }
            if (REDASequenceNumber_compare(&sn, &w->firstSn) < 0) {
                MIGRtpsBitmap_shiftLead(&bitmap, &w->firstSn);
            } else if (noFurther) {
                break;
            } else {
                MIGRtpsBitmap_shiftLead(&bitmap, &next);
            }
            MIGRtpsBitmap_truncateAfter(&bitmap, &lastInBitmap);
            continue;
        }
        const bool last = noFurther;
        if (last) {
            next = nextSn(&sn);
        }
        const int32_t e = s->encapsulationIndex;
        const bool onDemand = needsSerialization(sample) && !hasBuffer(sample, e);
        if (onDemand && (listener->onSerializeSample == nullptr ||
                         !listener->onSerializeSample(listener, &s->writerRO->base.presentationKey, sample,
                                                      encapsulationIdAt(s->writerRO, e), s->worker))) {
            QEL_LOG(QEL_LOG_LEVEL_WARNING, COMMEND_LOG_FAILURE_s, "serialize sample");
            finishLoan(sample, s->writerRO, w, s->worker);
            const REDASequenceNumber after = nextSn(&sn);
            if (!sendGap(s, &sn, &after, &bytes)) {
                return false;
            }
            if (haveGap) {
                gapEnd = next;
            }
            MIGRtpsBitmap_setBit(&bitmap, &sn, QEL_TRUE);
        } else {
            COMMENDSrWriterServiceRepairLoan *loan = &s->loans[s->loaned++];
            COMMENDSrWriterServiceRepairLoan_take(loan, sample);
            loan->serializedHere = onDemand ? 1 : 0;
            const int32_t length = serializedLength(sample, e);
            /* In 64 bits: the overhead comes from a property and may be any 32-bit value. */
            if ((int64_t)length + s->writerRO->base.rtpsOverhead > s->messageSizeMax) {
                if (s->writerRO->base.fragmentationEnabled && s->writerRO->asynchronousPublisher) {
                    /* The publishing thread sends it in fragments. */
                    next = sn;
                    break;
                }
                if (!s->writerRO->base.fragmentationEnabled) {
                    QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_FAILURE_s, "fragment data. Not supported by this writer.");
                }
                if (!s->writerRO->asynchronousPublisher) {
                    QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_FAILURE_s,
                            "write resend. Reliable large data requires asynchronous writer.");
                }
                /*
                 * This writer can never send it: stopping here would answer every later NACK the same way and hold
                 * back everything after it for good. The reader is told by a GAP that it will not come.
                 */
                if (!haveGap) {
                    gapStart = sn;
                    haveGap = true;
                }
                gapEnd = next;
                s->dropLastLoan();
                MIGRtpsBitmap_setBit(&bitmap, &sn, QEL_TRUE);
                if (last) {
                    break;
                }
                MIGRtpsBitmap_shiftLead(&bitmap, &next);
                MIGRtpsBitmap_truncateAfter(&bitmap, &lastInBitmap);
                continue;
            }
            sample->sendTag = s->readerWord;
            bytes += length;
            if (bytes > maxBytes && s->loaned > 1) {
                /* Over the response's budget: this one waits for the next NACK. */
                s->dropLastLoan();
                next = sn;
                break;
            }
            COMMENDSrWriterServiceRepairLoan_applyFilterInformation(loan, filterFlags, s->readerRW->readerParameters);
            const bool filteredOut = (filterFlags[1] & 1u) == 0 && (filterFlags[0] & 1u) != 0;
            if (filteredOut) {
                if (!haveGap) {
                    gapStart = sn;
                    haveGap = true;
                }
                gapEnd = next;
                countPair(COMMENDStatistics_counters(&w->statisticsBlock), kFilteredSample, (uint64_t)length);
                countPair(s->readerRW->statisticsBlock.counters, kFilteredSample, (uint64_t)length);
                COMMENDSrWriterServiceMatchedStats_updateLocatorFromRemoteReader(
                    (uint32_t)length, s->self, s->readerRW, COMMEND_SR_STATS_FILTERED, s->locatorCursor, s->worker);
                s->dropLastLoan();
                MIGRtpsBitmap_setBit(&bitmap, &sn, QEL_TRUE);
            } else if (s->unicast && COMMENDSrWriterService_isDirectedToAnotherReader(sample, &s->to)) {
                /* Meant for another reader: this one only learns, from the GAP, that it is not for it. */
                bytes -= length;
                if (!haveGap) {
                    gapStart = sn;
                    haveGap = true;
                }
                gapEnd = next;
                s->dropLastLoan();
                MIGRtpsBitmap_setBit(&bitmap, &sn, QEL_TRUE);
            } else {
                if (haveGap) {
                    if (!sendGap(s, &gapStart, &sn, &bytes)) {
                        return false;
                    }
                    haveGap = false;
                }
                if (REDASequenceNumber_toInt64(&next) - 1 != REDASequenceNumber_toInt64(&sn)) {
                    gapStart = nextSn(&sn);
                    gapEnd = next;
                    haveGap = true;
                }
                if (!addRepairData(s, sample)) {
                    return false;
                }
                MIGRtpsBitmap_setBit(&bitmap, &sn, QEL_TRUE);
            }
        }
        if (last) {
            break;
        }
        MIGRtpsBitmap_shiftLead(&bitmap, &next);
        MIGRtpsBitmap_truncateAfter(&bitmap, &lastInBitmap);
        if (bytes >= maxBytes) {
            break;
        }
    }
    if (haveGap && !sendGap(s, &gapStart, &gapEnd, &bytes)) {
        return false;
    }
    if (responsePending) {
        int32_t unsentSize = 0;
        if (!COMMENDSrWriterService_addUnsentGapToRR(s->self, &unsentSize, s->readerKey, w, &s->to, s->readerRW,
                                                     s->locatorCursor, s->now, s->worker)) {
            return false;
        }
        bytes += unsentSize;
        /* One response, one count: a reader reached on several locators answers only the first copy. */
        if (!s->heartbeatCounted) {
            ++w->heartbeatEpoch;
            s->heartbeatCounted = true;
        }
        if (!MIGGenerator_addHeartbeat(generator, 0, &s->to, s->readerKey->localObjectId, &w->firstSn, maxSnToRepair,
                                       &w->firstVirtualSn, maxVirtualSn, w->heartbeatEpoch, heartbeatKindOf(w),
                                       s->worker)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_ADD_TO_MIG_s, "HEARTBEAT");
            return false;
        }
        QEL_LOG(QEL_LOG_LEVEL_PERIODIC, COMMEND_LOG_SRW_SENDS_PIGGYBACK_HB_sduxdududu, kSyncRepair, s->now->sec,
                s->now->frac, s->readerKey->localObjectId, w->firstSn.high, w->firstSn.low, maxSnToRepair->high,
                maxSnToRepair->low, w->heartbeatEpoch);
        s->readerRW->lastHeartbeatTime = *s->now;
        countHeartbeat(w, s->readerRW);
        COMMENDSrWriterServiceMatchedStats_updateLocatorFromRemoteReader(
            kHeartbeatBytes, s->self, s->readerRW, COMMEND_SR_STATS_HEARTBEAT, s->locatorCursor, s->worker);
    }
    if (!MIGGenerator_finishMessage(generator, s->worker)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_FAILURE_s, "finishMessage");
        return false;
    }
    s->readerRW->lastRepairTime = *s->now;
    return true;
}

} // namespace

namespace commendsrw {

QELBool COMMENDSrWriterService_getLocatorSerializedDataForEncapsulation(MIGGeneratorSample *sample, int32_t index,
                                                                        const COMMENDSrLocalWriterRO *writerRO,
                                                                        const COMMENDSrLocalWriterRW *writerRW,
                                                                        REDAWorker *worker)
{
    if (!needsSerialization(sample) || index < 0 || hasBuffer(sample, index)) {
        return QEL_TRUE;
    }
    COMMENDWriterSampleListener *listener = writerRW->sampleListener;
    if (listener->onSerializeSample == nullptr ||
        !listener->onSerializeSample(listener, &writerRO->base.presentationKey, sample,
                                     encapsulationIdAt(writerRO, index), worker)) {
        QEL_LOG(QEL_LOG_LEVEL_WARNING, COMMEND_LOG_FAILURE_s, "serialize sample");
        return QEL_FALSE;
    }
    return QEL_TRUE;
}

} // namespace commendsrw

QELBool COMMENDSrWriterService_getLocatorSerializedData(const COMMENDSrWriterServiceLocatorRW *locatorRW,
                                                        MIGGeneratorSample *sample,
                                                        const COMMENDSrLocalWriterRO *writerRO,
                                                        const COMMENDSrLocalWriterRW *writerRW, REDAWorker *worker)
{
    return COMMENDSrWriterService_getLocatorSerializedDataForEncapsulation(
        sample, locatorRW->designatedEncapsulationIndex, writerRO, writerRW, worker);
}

void COMMENDSrWriterService_returnLocatorsSerializedData(MIGGeneratorSample *sample,
                                                         const COMMENDSrLocalWriterRO *writerRO,
                                                         const COMMENDSrLocalWriterRW *writerRW, REDAWorker *worker)
{
    for (int32_t i = 0; i < writerRO->base.encapsulationCount; ++i) {
        returnBuffer(sample, i, writerRO, writerRW, worker);
    }
}

QELBool COMMENDSrWriterService_sendSyncRepairData(
    COMMENDSrWriterService *self, QELBool multicastRepair, QELBool responsePending,
    const REDASequenceNumber *maxSnToRepair, MIGRtpsBitmap *nackBitmap, const COMMENDSrLocalWriterRO *writerRO,
    COMMENDSrLocalWriterRW *writerRW, const COMMENDSrWriterServiceRemoteReaderKey *readerKey,
    const COMMENDSrWriterServiceRemoteReaderRO *readerRO, COMMENDSrWriterServiceRemoteReaderRW *readerRW,
    const REDAWeakReference *multicastDestinations, const QELNtpTime *now, REDAWorker *worker,
    const REDASequenceNumber *, const REDASequenceNumber *maxVirtualSn)
{
    SyncRepair s;
    s.self = self;
    s.worker = worker;
    s.now = now;
    s.writerRO = writerRO;
    s.writerRW = writerRW;
    s.readerKey = readerKey;
    s.readerRW = readerRW;
    s.loaned = 0;
    s.heartbeatCounted = false;
    s.to = multicastRepair ? kEveryReader : guidOfKey(readerKey);
    s.unicast = !multicastRepair;
    s.readerWord = readerRO != nullptr ? readerRO->sendTag : 0;
    const REDAWeakReference *destinations = multicastRepair ? multicastDestinations : readerRW->unicastDestinationWR;
    const int32_t count = multicastRepair ? readerRW->groupCount : readerRW->unicastLocatorCount;
    const uint16_t *encapsulations =
        multicastRepair ? readerRW->multicastDesignatedEncapsulation : readerRW->unicastDesignatedEncapsulation;
    const int32_t *indexes =
        multicastRepair ? readerRW->multicastEncapsulationIndex : readerRW->unicastEncapsulationIndex;
    s.messageSizeMax = multicastRepair ? readerRW->multicastMessageSizeMax : readerRW->unicastMessageSizeMax;
    REDAWeakReference *array = (REDAWeakReference *)REDAWorker_assertObject(worker, self->destinationArray);
    if (array == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_GET_WORKER_SPECIFIC_OBJECT);
        return QEL_FALSE;
    }
    TableCursor locators;
    if (!locators.start(self->writerLocatorCursor[2], COMMEND_SR_WRITER_LOCATOR_TABLE_NAME, worker)) {
        return QEL_FALSE;
    }
    s.locatorCursor = locators.cursor;
    bool served[COMMEND_SR_WRITER_UNICAST_LOCATORS_MAX] = {false};
    for (int32_t i = 0; i < count && i < COMMEND_SR_WRITER_UNICAST_LOCATORS_MAX; ++i) {
        /* A multicast repair goes only to the groups that asked for one. */
        if (served[i] || REDAWeakReference_compare(&destinations[i], &kEmptyReference) == 0) {
            continue;
        }
        const uint16_t e = encapsulations[i];
        if (e == COMMEND_SR_NO_ENCAPSULATION) {
            QEL_LOG(QEL_LOG_LEVEL_WARNING, COMMEND_LOG_TEXT_s, "invalid designated encapsulation");
            continue;
        }
        int32_t n = 0;
        for (int32_t j = i; j < count && j < COMMEND_SR_WRITER_UNICAST_LOCATORS_MAX; ++j) {
            if (!served[j] && encapsulations[j] == e &&
                REDAWeakReference_compare(&destinations[j], &kEmptyReference) != 0 && n < self->destinationsPerWorker) {
                served[j] = true;
                array[n++] = destinations[j];
            }
        }
        s.encapsulationIndex = indexes[i];
        if (!repairToDestinations(&s, *nackBitmap, maxSnToRepair, responsePending != 0, maxVirtualSn, array, n)) {
            return QEL_FALSE;
        }
    }
    return QEL_TRUE;
}

int32_t COMMENDSrWriterService_onSendDataEvent(const QELEventListener *listener, QELNtpTime *, QELNtpTime *,
                                               const QELNtpTime *now, const QELNtpTime *, const QELNtpTime *,
                                               void *eventData, REDAWorker *worker)
{
    COMMENDSrWriterService *self = ((const COMMENDSrWriterServiceEventListener *)listener)->service;
    COMMENDSrWriterServiceSendDataEventData data;
    memcpy(&data, eventData, sizeof(data));
    REDAFastBufferPool *bitmapPool = nullptr;
    /*
     * The event's bitmap goes back to the writer's pool however the event ends, once the writer is known, and with
     * the writer's area held: the pool has no lock of its own, receive threads take from it under that area, and the
     * writer's record (the pool with it) may be finalized once the cursors have finished.
     */
    struct BitmapReturn {
        MIGRtpsBitmap *bitmap;
        REDAFastBufferPool **pool;
        ~BitmapReturn()
        {
            if (bitmap != nullptr && *pool != nullptr) {
                REDAFastBufferPool_returnBuffer(*pool, bitmap);
            }
        }
    };
    REDAWeakReference *destinations = (REDAWeakReference *)REDAWorker_assertObject(worker, self->destinationArray);
    if (destinations == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_GET_WORKER_SPECIFIC_OBJECT);
        return 0;
    }
    TableCursor readers;
    TableCursor writers;
    TableCursor groups;
    TableCursor locators;
    /* After the cursors, so that it runs before they finish and let go of the writer's area. */
    BitmapReturn bitmapReturn{data.nackBitmap, &bitmapPool};
    if (!readers.start(self->remoteReaderCursor[2], COMMEND_SR_REMOTE_READER_TABLE_NAME, worker)) {
        return 0;
    }
    if (!REDACursor_gotoWeakReference(readers.cursor, nullptr, &data.reader)) {
        /* The reader went meanwhile; its bitmap goes back to the writer's pool while the writer is there. */
        const REDAWeakReference writer = {data.reader.manager, data.writerSlot, data.writerEpoch};
        if (data.nackBitmap != nullptr && writers.start(self->writerCursor[2], COMMEND_SR_WRITER_TABLE_NAME, worker) &&
            REDACursor_gotoWeakReference(writers.cursor, nullptr, &writer) && writers.modify() != nullptr) {
            const COMMENDSrLocalWriterRO *writerRO =
                (const COMMENDSrLocalWriterRO *)REDACursor_getReadOnlyArea(writers.cursor);
            bitmapPool = writerRO != nullptr ? writerRO->nackBitmapPool : nullptr;
        }
        return 0;
    }
    const COMMENDSrWriterServiceRemoteReaderKey *readerKey =
        (const COMMENDSrWriterServiceRemoteReaderKey *)REDACursor_getKey(readers.cursor);
    const COMMENDSrWriterServiceRemoteReaderRO *readerRO =
        (const COMMENDSrWriterServiceRemoteReaderRO *)REDACursor_getReadOnlyArea(readers.cursor);
    COMMENDSrWriterServiceRemoteReaderRW *readerRW = (COMMENDSrWriterServiceRemoteReaderRW *)readers.modify();
    if (readerKey == nullptr || readerRO == nullptr || readerRW == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_MODIFY_s, COMMEND_SR_REMOTE_READER_TABLE_NAME);
        return 0;
    }
    if (!writers.start(self->writerCursor[2], COMMEND_SR_WRITER_TABLE_NAME, worker)) {
        return 0;
    }
    int32_t failure = 0;
    if (!REDACursor_gotoKeyEqual(writers.cursor, &failure, &readerKey->localObjectId)) {
        /*
         * A writer removed meanwhile (its reader records may outlive it while a participant shuts down) ends the
         * event silently, as a reader removed meanwhile does: there is nothing left to answer from.
         */
        if (failure != REDA_FAIL_REASON_NOT_FOUND) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_GOTO_KEY_s, COMMEND_SR_WRITER_TABLE_NAME);
        }
        return 0;
    }
    const COMMENDSrLocalWriterRO *writerRO = (const COMMENDSrLocalWriterRO *)REDACursor_getReadOnlyArea(writers.cursor);
    COMMENDSrLocalWriterRW *writerRW = writerRO != nullptr ? (COMMENDSrLocalWriterRW *)writers.modify() : nullptr;
    if (writerRO == nullptr || writerRW == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_MODIFY_s, COMMEND_SR_WRITER_TABLE_NAME);
        return 0;
    }
    bitmapPool = writerRO->nackBitmapPool;
    if ((readerRW->flags & COMMEND_SR_READER_FLAG_USABLE) == 0 || writerRW->sampleListener == nullptr ||
        writerRW->activityListener == nullptr) {
        return 0;
    }
    MIGRtpsBitmap bitmap;
    memset(&bitmap, 0, sizeof(bitmap));
    bool responsePending = false;
    bool multicastRepair = false;
    REDAWeakReference multicastDestinations[COMMEND_SR_WRITER_MULTICAST_LOCATORS_MAX];
    for (REDAWeakReference &destination : multicastDestinations) {
        destination = kEmptyReference;
    }
    if (readerRW->groupCount > 0) {
        if (!groups.start(self->groupCursor, COMMEND_SR_GROUP_TABLE_NAME, worker)) {
            return 0;
        }
        for (int32_t i = 0; i < readerRW->groupCount; ++i) {
            if (!REDACursor_gotoWeakReference(groups.cursor, nullptr, &readerRW->groupWR[i])) {
                QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_GOTO_WR_s, COMMEND_SR_GROUP_TABLE_NAME);
                return 0;
            }
            COMMENDSrGroupRW *group = (COMMENDSrGroupRW *)groups.modify(COMMEND_SR_GROUP_TABLE_NAME);
            if (group == nullptr) {
                return 0;
            }
            if (i == 0) {
                bitmap = group->nackBitmap;
            } else {
                MIGRtpsBitmap_merge(&bitmap, &group->nackBitmap);
            }
            responsePending = responsePending || (group->flags & COMMEND_SR_GROUP_FLAG_NACK_PENDING) != 0;
            if ((group->flags & COMMEND_SR_GROUP_FLAG_ANSWER_ON_MULTICAST) != 0) {
                const COMMENDSrGroupKey *key = (const COMMENDSrGroupKey *)REDACursor_getKey(groups.cursor);
                multicastDestinations[i] = key->destination;
                multicastRepair = true;
                if (responsePending && !writerRO->asynchronousPublisher) {
                    group->lastMulticastTime = *now;
                }
            } else if (REDAWeakReference_compare(&group->firstRequester, &data.reader) != 0) {
                /* Another reader's NACKs: its own event answers them. */
                return 0;
            }
            resetBitmap(&group->nackBitmap, &writerRW->firstUnackedSn);
            group->flags &= ~(COMMEND_SR_GROUP_FLAG_ANSWER_ON_MULTICAST | COMMEND_SR_GROUP_FLAG_NACK_PENDING);
            group->firstRequester = kEmptyReference;
            group->requesterCount = 0;
            groups.release();
        }
    } else {
        bitmap = data.nackBitmap != nullptr ? *data.nackBitmap : readerRW->nackBitmap;
        resetBitmap(&readerRW->nackBitmap, &readerRW->lowestUnackedSn);
        responsePending = (readerRW->flags & COMMEND_SR_READER_FLAG_NACK_PENDING) != 0;
        readerRW->flags &= ~COMMEND_SR_READER_FLAG_NACK_PENDING;
    }
    REDASequenceNumber firstNacked = {0, 0};
    if (!MIGRtpsBitmap_findFirstBit(&bitmap, &firstNacked, QEL_TRUE)) {
        firstNacked = endOfSet(&bitmap);
    }
    if (REDASequenceNumber_compare(&firstNacked, &writerRW->lastSn) > 0 && !responsePending) {
        return 0;
    }
    if (REDASequenceNumber_compare(&firstNacked, &readerRW->lastNackFirstSn) <= 0) {
        QELNtpTime elapsed = QEL_NTP_TIME_ZERO_INITIALIZER;
        if (readerRW->lastRepairTime.sec != QEL_NTP_TIME_SEC_MAX) {
            elapsed = QELEvent_subtractTime(now, &readerRW->lastRepairTime);
        }
        if (QELEvent_compareTime(&elapsed, &writerRW->nackSuppressionDuration) < 0) {
            return 0;
        }
    }
    readerRW->lastNackFirstSn = firstNacked;
    MIGRtpsBitmap_shiftLead(&bitmap, &firstNacked);
    MIGRtpsBitmap_truncateAfter(&bitmap, &writerRW->lastSn);
    MIGRtpsBitmap_invert(&bitmap);
    MIGRtpsBitmap_trimTrailingOnes(&bitmap);
    if (!locators.start(self->writerLocatorCursor[1], COMMEND_SR_WRITER_LOCATOR_TABLE_NAME, worker)) {
        return 0;
    }
    REDASequenceNumber maxSnToRepair = writerRW->lastSn;
    REDASequenceNumber maxVirtualSn = writerRW->lastVirtualSn;
    if (writerRO->pushOnWrite &&
        !COMMENDSrWriterService_getHighestSnAnnounced(&maxSnToRepair, &maxVirtualSn, QEL_TRUE, writerRW,
                                                      locators.cursor, readerRO, readerRW)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_MODIFY_s, COMMEND_SR_WRITER_LOCATOR_TABLE_NAME);
        return 0;
    }
    locators.finish();
    if (!writerRO->asynchronousPublisher) {
        if (!COMMENDSrWriterService_sendSyncRepairData(
                self, multicastRepair, responsePending, &maxSnToRepair, &bitmap, writerRO, writerRW, readerKey,
                readerRO, readerRW, multicastDestinations, now, worker, &firstNacked, &maxVirtualSn)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_FAILURE_s, "send repair");
        }
        return 0;
    }
    COMMENDSrWriterService_scheduleRepairJobs(self, multicastRepair, responsePending, &maxSnToRepair, &maxVirtualSn,
                                              &bitmap, writerRO, writerRW, readerKey, readerRO, readerRW, &data.reader,
                                              now, worker);
    (void)kSendData;
    return 0;
}
