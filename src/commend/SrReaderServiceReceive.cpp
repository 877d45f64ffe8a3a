#include <string.h>

#include <algorithm>

#include "commend/BeReaderService.h"
#include "commend/FragmentedSampleTable.h"
#include "commend/SequenceNumberMathI.h"
#include "commend/ServiceSupportI.h"
#include "commend/SrReaderServiceI.h"
#include "mig/AppAck.h"
#include "mig/WriterInfo.h"
#include "reda/FastBufferPool.h"

QEL_LOG_SITE(COMMENDLog_g_masks, COMMEND_SUBMODULE_MASK_SR_READER);

using namespace commendsr;

namespace {

/* Local and matched statistics indexes of the counters the receive path moves. */
enum { kLocalSamples = 0, kLocalDuplicates = 2, kLocalHeartbeats = 6, kLocalGaps = 12, kLocalRejected = 14 };
enum { kMatchedSamples = 0, kMatchedDuplicates = 2, kMatchedHeartbeats = 4, kMatchedGaps = 10, kMatchedRejected = 12 };

/* One submessage's view of the writer's and the reader's records; listener calls release the holds. */
struct Reception : COMMENDReceptionHolds<COMMENDSrRemoteWriterRW, COMMENDSrReaderRW> {
    COMMENDSrReaderService *self;
    MIGInterpreterContext *context;
    REDAWorker *worker;
    COMMENDSrRemoteWriterRO *writerRO = nullptr;
    COMMENDSrReaderRO *readerRO = nullptr;
    COMMENDRemoteEndpointKey key;
    QELNtpTime now = {0, 0};
    QELBool le = QEL_FALSE;
    /*
     * Set by a HEARTBEAT or GAP addressed to this reader by its id, once read: from where the writer, which knows the
     * reader then, counts it in.
     */
    bool counts = false;
    bool countsByGap = false;
    REDASequenceNumber countsFrom = {0, 0};

    Reception(COMMENDSrReaderService *service, MIGInterpreterContext *ctx, REDAWorker *w)
        : self(service), context(ctx), worker(w)
    {
        memset(&key, 0, sizeof(key));
    }
    bool hold()
    {
        if (!holdAreas(COMMEND_SUBMODULE_MASK_SR_READER, COMMEND_SR_REMOTE_WRITER_TABLE_NAME,
                       COMMEND_SR_READER_TABLE_NAME)) {
            return false;
        }
        /* A writer removed while the holds were given up is left alone. */
        return writerRW->sampleListener != nullptr && writerRW->activityListener != nullptr;
    }
    COMMENDReaderSampleListener *listener() const { return writerRW->sampleListener; }
    COMMENDReaderActivityListener *activity() const { return writerRW->activityListener; }

    void count(int localIndex, int matchedIndex, uint64_t amount)
    {
        countBoth(readerRW, writerRW, localIndex, matchedIndex, amount);
    }
    bool remoteWriterActive()
    {
        COMMENDReaderActivityListener *a = activity();
        if (a == nullptr || a->onRemoteWriterActive == nullptr) {
            return true;
        }
        release();
        a->onRemoteWriterActive(a, writerRO->presentationReference, worker);
        return hold();
    }
    /* Listener calls: false when the writer is gone once the records are held again. */
    bool commit(int32_t reservedCount)
    {
        COMMENDReaderSampleListener *l = listener();
        const REDASequenceNumber lead = writerRW->dataReceived.lead;
        if (l->onCommitData == nullptr) {
            return true;
        }
        release();
        l->onCommitData(l, &lead, reservedCount, &now, writerRO, worker);
        return hold();
    }
    bool lost(const REDASequenceNumber *below, int32_t reservedCount, uint64_t lostCount)
    {
        COMMENDReaderSampleListener *l = listener();
        if (l->onLostData == nullptr) {
            return true;
        }
        release();
        l->onLostData(l, below, reservedCount, &now,
                      lostCount > 0xFFFFFFFFull ? COMMEND_LOST_COUNT_UNKNOWN : (uint32_t)lostCount, writerRO, worker);
        return hold();
    }
    /* The in-order and reserved figures of the writer's statistics. */
    void recordInOrder() { writerRW->statistics->lastReceivedSn = snPlus(&writerRW->dataReceived.lead, -1); }
    void retire()
    {
        if (writerRW->batchMode) {
            COMMENDSrReaderService_retireBatchInfos(writerRW, &writerRW->dataReceived);
        }
    }
    int32_t reservedAtLastReserved()
    {
        if (writerRW->batchMode) {
            return COMMENDSrReaderService_countMissingVirtualSns(writerRW, &writerRW->nextVirtualSn, nullptr);
        }
        return reservedCountAt(writerRW, &writerRW->lastReservedSn);
    }
    AnswerContext answer()
    {
        AnswerContext a = {self,
                           key.localObjectId,
                           readerRO,
                           readerRW,
                           writerRO,
                           writerRW,
                           COMMENDRemoteEndpointKey_getGuid(&key),
                           now,
                           worker};
        return a;
    }
};

const char *heartbeatName(uint8_t id)
{
    return id == MIG_RTPS_HEARTBEAT_BATCH ? "HB_BATCH" : (id == MIG_RTPS_HEARTBEAT_SESSION ? "HB_SESSION" : "HB");
}

/* (last - count) as unsigned below 0x80000000: the count is not newer than the last one accepted. */
bool countIsOld(uint32_t last, uint32_t count)
{
    return (uint32_t)(last - count) < 0x80000000u;
}

void batchReset(Reception &rx)
{
    COMMENDSrRemoteWriterRW *w = rx.writerRW;
    if (w->batchResetDone) {
        return;
    }
    w->relativeStartMode = 0;
    memset(&w->relativeStartOffset, 0, sizeof(w->relativeStartOffset));
    memset(&w->lastReservedSn, 0, sizeof(w->lastReservedSn));
    const REDASequenceNumber one = {0, 1};
    COMMENDBitmap_reset(&w->dataReceived, &one, rx.readerRW->receiveWindowSize);
    w->batchResetDone = QEL_TRUE;
}

/* Of the sequence numbers from the window's lead through sn, those it holds no sample of; past the window none can
   have arrived. */
uint64_t missingThrough(const COMMENDBitmap *window, const REDASequenceNumber *sn)
{
    if (REDASequenceNumber_compare(sn, &window->lead) < 0) {
        return 0;
    }
    const uint64_t passed =
        (uint64_t)REDASequenceNumber_toInt64(sn) - (uint64_t)REDASequenceNumber_toInt64(&window->lead) + 1u;
    const uint64_t inWindow = std::min<uint64_t>(passed, (uint64_t)std::max(window->bitCount, 0));
    return passed - inWindow + (uint64_t)COMMENDBitmap_countClearUpTo(window, sn);
}

/* The samples of the batches below sn that arrived ahead of the lead: settled, not lost. */
uint64_t samplesHeldBelow(const COMMENDSrRemoteWriterRW *w, const REDASequenceNumber *sn)
{
    uint64_t held = 0;
    if (w->batchInfoList.magic != REDA_SKIPLIST_MAGIC) {
        return 0;
    }
    for (REDASkiplistNode *node = REDASkiplist_getFirstNode(&w->batchInfoList); node != nullptr;
         node = REDASkiplistNode_getNext(node)) {
        const COMMENDSrBatchInfo *info = (const COMMENDSrBatchInfo *)node->userData;
        if (REDASequenceNumber_compare(&info->batchSn, sn) >= 0) {
            break;
        }
        held += (uint64_t)(uint32_t)info->offsetToLastSn + 1u;
    }
    return held;
}

void onHeartbeat(Reception &rx)
{
    MIGInterpreterContext *c = rx.context;
    if (c->submessageFlags & MIG_RTPS_HEARTBEAT_FLAG_L) {
        rx.remoteWriterActive();
        return;
    }
    const bool batch = c->submessageId == MIG_RTPS_HEARTBEAT_BATCH;
    const bool session = c->submessageId == MIG_RTPS_HEARTBEAT_SESSION;
    const int32_t fixed = (batch || session) ? 32 : 16;
    if (c->submessageLength < fixed) {
        QEL_LOG(QEL_LOG_LEVEL_WARNING, COMMEND_LOG_AVAILABLE_SPACE_dd, (int)c->submessageLength, (int)fixed);
        return;
    }
    COMMENDSrRemoteWriterRW *w = rx.writerRW;
    rx.count(kLocalHeartbeats, kMatchedHeartbeats, 1);
    rx.count(kLocalHeartbeats + 1, kMatchedHeartbeats + 1, (uint64_t)c->submessageLength + 12u);
    REDASequenceNumber first, last, firstVirtual = {0, 0};
    MIGRtps_readSequenceNumber(c->body, &first, rx.le);
    MIGRtps_readSequenceNumber(c->body + 8, &last, rx.le);
    if (batch || session) {
        MIGRtps_readSequenceNumber(c->body + 16, &firstVirtual, rx.le);
        w->batchMode = batch ? QEL_TRUE : QEL_FALSE;
        if (batch) {
            batchReset(rx);
        }
    }
    if (c->version > 0x0100 && c->submessageLength >= fixed + 4) {
        const uint32_t count = MIGRtps_read32(c->body + fixed, rx.le);
        if (!snIsZero(&last)) {
            if (!w->acceptAnyHeartbeatCount && countIsOld(w->lastHeartbeatCount, count)) {
                return;
            }
            w->acceptAnyHeartbeatCount = QEL_FALSE;
            w->lastHeartbeatCount = count;
        } else {
            w->acceptAnyHeartbeatCount = QEL_TRUE;
            w->preemptiveAckPending = QEL_FALSE;
        }
    } else if (snIsZero(&last)) {
        w->preemptiveAckPending = QEL_FALSE;
    }
    SRR_TRACE("%s:[%d,%u] reader oid 0x%x received %s for sn (%#010d,%08u)-(%#010d,%08u), epoch(%d) from writer "
              "0x%x.%x.%x.%x\n",
              __func__, (int)rx.now.sec, (unsigned)rx.now.frac, rx.key.localObjectId, heartbeatName(c->submessageId),
              (int)first.high, (unsigned)first.low, (int)last.high, (unsigned)last.low, (int)w->lastHeartbeatCount,
              rx.key.remoteGuid[0], rx.key.remoteGuid[1], rx.key.remoteGuid[2], rx.key.remoteGuid[3]);
    if (c->readerId != 0) {
        /* What it names the writer held once it knew the reader: a volatile reader is owed only what comes after. */
        const REDASequenceNumber afterLast = snPlus(&last, 1);
        rx.counts = true;
        rx.countsFrom =
            rx.readerRO->volatileStart && REDASequenceNumber_compare(&afterLast, &first) > 0 ? afterLast : first;
        /*
         * After a GAP started the count (the writer answering a NACK sent before it knew the reader), the start moves
         * up to where this heartbeat starts the reader: below its first the writer let go what it held before it
         * knew the reader, and a volatile reader is not owed what it names either, held then for others only.
         */
        if (w->lossCounted && w->lossStartedByGap) {
            if (REDASequenceNumber_compare(&rx.countsFrom, &w->lossCountedFrom) > 0) {
                w->lossCountedFrom = rx.countsFrom;
            }
            w->lossStartedByGap = QEL_FALSE;
        }
    }
    w->statistics->lastHeartbeatFirstSn = first;
    w->statistics->lastAvailableSn = last;
    if (snIsUnknown(&w->firstHeartbeatLastSn)) {
        w->firstHeartbeatLastSn = last;
    }
    if (w->relativeStartMode != 0) {
        REDASequenceNumber target = {0, 0};
        if (w->relativeStartMode > 0) {
            COMMENDSequenceNumber_add(&target, &last, &w->relativeStartOffset);
        } else if (REDASequenceNumber_compare(&w->relativeStartOffset, &last) < 0) {
            COMMENDSequenceNumber_subtract(&target, &last, &w->relativeStartOffset);
        }
        const REDASequenceNumber targetLead = snPlus(&target, 1);
        if (REDASequenceNumber_compare(&w->dataReceived.lead, &targetLead) < 0) {
            w->lastReservedSn = target;
            COMMENDBitmap_reset(&w->dataReceived, &targetLead, rx.readerRW->receiveWindowSize);
        }
        w->relativeStartMode = 0;
    }
    if (REDASequenceNumber_compare(&last, &w->lastAvailableSn) > 0) {
        w->lastAvailableSn = last;
    }
    /* A sample the writer no longer has may still be on its way to the reader queue: the lead stops there. */
    REDASequenceNumber passTo = first;
    const bool delivering =
        REDASequenceNumber_compare(&first, &w->dataReceived.lead) > 0 && firstSettledLimit(w, &passTo);
    if (REDASequenceNumber_compare(&first, &w->dataReceived.lead) <= 0) {
        if (w->batchMode && REDASequenceNumber_compare(&firstVirtual, &w->nextVirtualSn) > 0) {
            w->nextVirtualSn = firstVirtual;
        }
    } else if (delivering && w->batchMode) {
        /* A batch counts among the samples held only once it is in: a later HEARTBEAT passes it. */
    } else {
        /*
         * What the writer no longer has, less what arrived out of order or was declared irrelevant: those are
         * settled, not lost. Past the window nothing can have arrived. Behind a sample still being delivered as
         * much is settled as the window reaches from it, and its delivery reports the commit.
         */
        REDASequenceNumber settledEnd = first;
        if (delivering) {
            const REDASequenceNumber reach = snPlus(&passTo, std::max(w->dataReceived.bitCount, 0));
            if (REDASequenceNumber_compare(&settledEnd, &reach) > 0) {
                settledEnd = reach;
            }
        }
        const REDASequenceNumber lastPassed = snPlus(&settledEnd, -1);
        uint64_t lostCount = missingThrough(&w->dataReceived, &lastPassed);
        /* Below where the writer began to count this reader in, nothing was the reader's to lose. */
        uint64_t notOwed = lostCount;
        if (w->lossCounted) {
            const REDASequenceNumber beforeCounted = snPlus(&w->lossCountedFrom, -1);
            notOwed = REDASequenceNumber_compare(&beforeCounted, &lastPassed) < 0
                          ? missingThrough(&w->dataReceived, &beforeCounted)
                          : lostCount;
        }
        lostCount -= notOwed;
        if (w->batchMode) {
            if (REDASequenceNumber_compare(&firstVirtual, &w->nextVirtualSn) <= 0) {
                QEL_LOG(QEL_LOG_LEVEL_WARNING, COMMEND_LOG_TEXT_s,
                        "dropping malformed HB_BATCH whose first virtual SN goes backwards and first SN goes forward");
                return;
            }
            lostCount = (uint64_t)REDASequenceNumber_toInt64(&firstVirtual) -
                        (uint64_t)REDASequenceNumber_toInt64(&w->nextVirtualSn);
            const uint64_t held = samplesHeldBelow(w, &first);
            lostCount = held < lostCount ? lostCount - held : 0;
            /* The virtual numbers of what was not owed are not told apart: none of such a pass is counted. */
            if (!w->lossCounted || notOwed > 0) {
                lostCount = 0;
            }
        }
        COMMENDBitmap_shiftLead(&w->dataReceived, &passTo);
        if (delivering) {
            for (REDASequenceNumber settled = snPlus(&passTo, 1); REDASequenceNumber_compare(&settled, &settledEnd) < 0;
                 settled = snPlus(&settled, 1)) {
                COMMENDBitmap_setBit(&w->dataReceived, &settled, QEL_TRUE);
            }
            w->commitOwed = QEL_TRUE;
        }
        if (w->batchMode) {
            rx.retire();
            w->nextVirtualSn = firstVirtual;
        }
        if (w->firstHeartbeatReceived) {
            if (!rx.lost(&passTo, rx.reservedAtLastReserved(), lostCount)) {
                return;
            }
            w = rx.writerRW;
        }
        moveLeadToFirstMissing(w);
        if (w->batchMode) {
            rx.retire();
            if (REDASequenceNumber_compare(&firstVirtual, &w->nextVirtualSn) > 0) {
                w->nextVirtualSn = firstVirtual;
            }
        }
        if (!w->firstHeartbeatReceived || REDASequenceNumber_compare(&w->dataReceived.lead, &first) > 0) {
            if (!rx.commit(-1)) {
                return;
            }
            w = rx.writerRW;
        }
    }
    if (!w->firstHeartbeatReceived) {
        COMMENDReaderActivityListener *a = rx.activity();
        if (a != nullptr && a->onFirstHeartbeat != nullptr) {
            const COMMENDReaderActivityListenerOnFirstHeartbeatFcn onFirst = a->onFirstHeartbeat;
            const REDASequenceNumber lastAvailable = w->lastAvailableSn;
            rx.release();
            onFirst(a, rx.writerRO->presentationReference, &lastAvailable, rx.worker);
            if (!rx.hold()) {
                return;
            }
            w = rx.writerRW;
        }
        w->firstHeartbeatReceived = QEL_TRUE;
    }
    if (!moveLeadToFirstMissing(w)) {
        return;
    }
    rx.recordInOrder();
    rx.retire();

    if (!rx.writerRO->noPositiveAcks && !(c->submessageFlags & MIG_RTPS_HEARTBEAT_FLAG_F)) {
        w->flags |= COMMEND_SR_FLAG_MUST_RESPOND;
    } else if (REDASequenceNumber_compare(&w->lastAvailableSn, &w->dataReceived.lead) < 0) {
        return;
    }
    if (w->flags & COMMEND_SR_FLAG_ACK_ONCE_SCHEDULED) {
        return; /* the pending delayed answer covers this one */
    }
    QELBool delay = QEL_FALSE;
    QELNtpTime earliest = {0, 0}, window = {0, 0};
    COMMENDReaderActivityListener *a = rx.activity();
    if (a != nullptr && a->onStateRequest != nullptr) {
        const COMMENDReaderActivityListenerOnStateRequestFcn onState = a->onStateRequest;
        rx.release();
        delay = onState(a, &earliest, &window, &rx.now, rx.writerRO->presentationReference, rx.worker);
        if (!rx.hold()) {
            return;
        }
        w = rx.writerRW;
    }
    if (delay) {
        REDAWeakReference writer = REDA_WEAK_REFERENCE_INITIALIZER;
        QELEventGenerator *generator = rx.self->facade->eventGenerator;
        /* Generators copy their whole storage: the reference goes in a full, zero-filled one. */
        unsigned char storage[QEL_EVENT_LISTENER_STORAGE_SIZE];
        memset(storage, 0, sizeof(storage));
        const bool haveWriter = REDACursor_getWeakReference(rx.remoteCursor, nullptr, &writer) != 0;
        memcpy(storage, &writer, sizeof(writer));
        if (!haveWriter || generator == nullptr ||
            !generator->postEvent(generator, &earliest, &window, &rx.self->ackOnceListener.base, storage, 0)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_SRR_ADD_s, "event");
            return;
        }
        w->flags |= COMMEND_SR_FLAG_ACK_ONCE_SCHEDULED;
        return;
    }
    AnswerContext answer = rx.answer();
    answerHeartbeat(&answer, &first, true);
}

void onGap(Reception &rx)
{
    MIGInterpreterContext *c = rx.context;
    if (c->submessageLength < 8) {
        QEL_LOG(QEL_LOG_LEVEL_WARNING, COMMEND_LOG_AVAILABLE_SPACE_dd, (int)c->submessageLength, 8);
        return;
    }
    COMMENDSrRemoteWriterRW *w = rx.writerRW;
    REDASequenceNumber gapStart;
    MIGRtps_readSequenceNumber(c->body, &gapStart, rx.le);
    const unsigned char *cursor = c->body + 8;
    MIGRtpsBitmap gapList;
    memset(&gapList, 0, sizeof(gapList));
    if (!MIGRtpsBitmap_deserialize(&gapList, &cursor, !rx.le, c->submessageLength - 8)) {
        QEL_LOG(QEL_LOG_LEVEL_WARNING, COMMEND_LOG_SRR_DESERIALIZATION_ERROR_s, "GAP bitmap");
        return;
    }
    SRR_TRACE("%s:[%d,%u] reader oid 0x%x received GAP for sn (%#010d,%08u) to lead (%#010d,%08u) bit count %d from "
              "writer 0x%x.%x.%x.%x\n",
              __func__, (int)rx.now.sec, (unsigned)rx.now.frac, rx.key.localObjectId, (int)gapStart.high,
              (unsigned)gapStart.low, (int)gapList.lead.high, (unsigned)gapList.lead.low, (int)gapList.numBits,
              rx.key.remoteGuid[0], rx.key.remoteGuid[1], rx.key.remoteGuid[2], rx.key.remoteGuid[3]);
    if (c->readerId != 0) {
        /* What it names is settled; what it leaves out from the lead on the reader may lose. */
        rx.counts = true;
        rx.countsByGap = true;
        rx.countsFrom = rx.writerRW->dataReceived.lead;
    }
    rx.count(kLocalGaps, kMatchedGaps, 1);
    rx.count(kLocalGaps + 1, kMatchedGaps + 1, (uint64_t)c->submessageLength + 12u);
    const REDASequenceNumber before = w->dataReceived.lead;
    moveLeadToFirstMissing(w);
    rx.retire();
    if (REDASequenceNumber_compare(&gapStart, &w->dataReceived.lead) <= 0 &&
        REDASequenceNumber_compare(&gapList.lead, &w->dataReceived.lead) > 0) {
        /* Not past a sample received and still on its way to the reader queue: its delivery reports the commit. */
        REDASequenceNumber passTo = gapList.lead;
        if (firstSettledLimit(w, &passTo)) {
            w->commitOwed = QEL_TRUE;
        }
        COMMENDBitmap_shiftLead(&w->dataReceived, &passTo);
        rx.retire();
    }
    MIGRtpsBitmap irrelevant;
    memset(&irrelevant, 0, sizeof(irrelevant));
    irrelevant.lead = w->dataReceived.lead;
    irrelevant.numBits = MIG_RTPS_BITMAP_BITS_MAX;
    REDASequenceNumber rangeFirst =
        REDASequenceNumber_compare(&gapStart, &irrelevant.lead) > 0 ? gapStart : irrelevant.lead;
    REDASequenceNumber rangeLast = snPlus(&gapList.lead, -1);
    const REDASequenceNumber setLast = snPlus(&irrelevant.lead, MIG_RTPS_BITMAP_BITS_MAX - 1);
    if (REDASequenceNumber_compare(&rangeLast, &setLast) > 0) {
        rangeLast = setLast;
    }
    if (REDASequenceNumber_compare(&rangeFirst, &rangeLast) <= 0) {
        MIGRtpsBitmap_setRange(&irrelevant, &rangeFirst, &rangeLast, QEL_TRUE);
    }
    MIGRtpsBitmap_merge(&irrelevant, &gapList);
    COMMENDBitmap_merge(&w->dataReceived, &irrelevant);
    moveLeadToFirstMissing(w);
    if (w->preemptiveAckPending) {
        const REDASequenceNumber inOrder = snPlus(&w->dataReceived.lead, -1);
        if (REDASequenceNumber_compare(&w->firstHeartbeatLastSn, &inOrder) < 0) {
            w->preemptiveAckPending = QEL_FALSE;
        }
    }
    rx.retire();
    if (REDASequenceNumber_compare(&w->dataReceived.lead, &before) > 0) {
        rx.recordInOrder();
        rx.commit(rx.reservedAtLastReserved());
    }
}

/* Marks sn received without a sample (a reader that cannot reassemble) and commits when the lead moved. */
void markWithoutSample(Reception &rx, const REDASequenceNumber *sn)
{
    COMMENDSrRemoteWriterRW *w = rx.writerRW;
    const REDASequenceNumber before = w->dataReceived.lead;
    COMMENDBitmap_setBit(&w->dataReceived, sn, QEL_TRUE);
    moveLeadToFirstMissing(w);
    if (REDASequenceNumber_compare(&w->dataReceived.lead, &before) > 0) {
        rx.recordInOrder();
        rx.commit(rx.reservedAtLastReserved());
    }
}

void onHeartbeatFrag(Reception &rx)
{
    MIGInterpreterContext *c = rx.context;
    if (c->submessageLength < 12) {
        QEL_LOG(QEL_LOG_LEVEL_WARNING, COMMEND_LOG_AVAILABLE_SPACE_dd, (int)c->submessageLength, 12);
        return;
    }
    REDASequenceNumber sn;
    MIGRtps_readSequenceNumber(c->body, &sn, rx.le);
    const uint32_t lastFragment = MIGRtps_read32(c->body + 8, rx.le);
    COMMENDFragmentedSampleTable *table = rx.writerRO->fragmentTable;
    if (table == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_WARNING, COMMEND_LOG_FAILURE_s, "support fragments. HB_FRAG dropped.");
        markWithoutSample(rx, &sn);
        return;
    }
    QELBool received = QEL_FALSE;
    if (COMMENDBitmap_getBit(&rx.writerRW->dataReceived, &received, &sn) && received) {
        /* Taken whole or passed by a GAP while its fragments came in: they are asked for no more. */
        COMMENDFragmentedSampleTable_removeSample(table, &sn, QEL_TRUE);
        return;
    }
    MIGRtpsBitmap missing;
    memset(&missing, 0, sizeof(missing));
    if (!COMMENDFragmentedSampleTable_getMissingFragments(table, &sn, &missing)) {
        return;
    }
    if (!rx.writerRO->zeroBasedFragmentNumbers && lastFragment == 0) {
        QEL_LOG(QEL_LOG_LEVEL_WARNING, COMMEND_LOG_TEXT_s, "unexpected last fragment sequence number");
        return;
    }
    /* The table numbers fragments from 1, as the wire does unless the writer counts from 0. */
    const uint64_t tableLast = (uint64_t)lastFragment + (rx.writerRO->zeroBasedFragmentNumbers ? 1u : 0u);
    const REDASequenceNumber cut = REDASequenceNumber_fromInt64((int64_t)tableLast);
    MIGRtpsBitmap_truncateAfter(&missing, &cut);
    if (MIGRtpsBitmap_countBits(&missing, QEL_TRUE) == 0) {
        return;
    }
    SRR_TRACE("%s:[%d,%u] reader oid 0x%x sends NACK_FRAG for sn (%#010d,%08u)\n", __func__, (int)rx.now.sec,
              (unsigned)rx.now.frac, rx.key.localObjectId, (int)sn.high, (unsigned)sn.low);
    AnswerContext a = rx.answer();
    MIGGenerator *generator = rx.self->facade->generator;
    if (!MIGGenerator_beginMessage(generator, MIG_GENERATOR_ENDIAN_PLATFORM, nullptr, rx.writerRW->replyDestinations,
                                   rx.writerRW->replyDestinationCount, rx.writerRO->transportPriority,
                                   &rx.readerRW->secureDestination, rx.worker)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_FAILURE_s, "beginMessage");
        return;
    }
    linkInterceptorHandles(rx.readerRW, rx.writerRW);
    const QELBool added = addNackFrag(&a, &sn, &missing);
    if (!MIGGenerator_finishMessage(generator, rx.worker) && added) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_FAILURE_s, "finishMessage");
    }
    unlinkInterceptorHandles(rx.readerRW, rx.writerRW);
}

/* Inline QoS of a data submessage: from octetsToInlineQos to the end of its parameter list. */
bool skipInlineQos(Reception &rx, const unsigned char **position, const unsigned char *end, REDABuffer *inlineQos)
{
    inlineQos->length = 0;
    inlineQos->pointer = nullptr;
    if ((rx.context->submessageFlags & MIG_RTPS_DATA_FLAG_Q) == 0) {
        return true;
    }
    const unsigned char *start = *position;
    if (!MIGRtpsInlineQos_skip(position, !rx.le, (int32_t)(end - *position))) {
        QEL_LOG(QEL_LOG_LEVEL_WARNING, COMMEND_LOG_SKIP_ERROR_s, "protocol parameters");
        return false;
    }
    inlineQos->length = (int32_t)(*position - start);
    inlineQos->pointer = (char *)start;
    return true;
}

/*
 * Hands a new sample to the reader with its reserved count and next relevant
 * sequence number; moves the lead when accepted, forgets the sample when not.
 */
void deliver(Reception &rx, COMMENDReceivedSample *record, const COMMENDSrBatchInfo *batch, bool reassembled)
{
    COMMENDSrRemoteWriterRW *w = rx.writerRW;
    const REDASequenceNumber sn = record->sample.writerSn;
    int32_t reserved = -1;
    if (REDASequenceNumber_compare(&sn, &w->lastReservedSn) > 0) {
        reserved = w->batchMode ? COMMENDSrReaderService_countMissingVirtualSns(w, &w->nextVirtualSn, batch)
                                : reservedCountAt(w, &sn);
    }
    COMMENDBitmap_setBit(&w->dataReceived, &sn, QEL_TRUE);
    REDASequenceNumber nextRelevant = {0, 0};
    if (COMMENDBitmap_findFirst(&w->dataReceived, &nextRelevant, QEL_FALSE)) {
        /* A sample another receive thread is delivering is not settled yet: the queue must wait for it. */
        firstSettledLimit(w, &nextRelevant);
        if (reassembled) {
            nextRelevant = snPlus(&nextRelevant, -1);
        }
    } else {
        memset(&nextRelevant, 0, sizeof(nextRelevant));
    }
    COMMENDReaderSampleListener *l = rx.listener();
    COMMENDBitmap *window = &w->dataReceived;
    const bool tracked = w->deliveringCount < COMMEND_SR_DELIVERIES_MAX;
    if (tracked) {
        w->deliveringSns[w->deliveringCount++] = sn;
    } else if (w->untrackedCount++ == 0 || REDASequenceNumber_compare(&sn, &w->untrackedLowest) < 0) {
        w->untrackedLowest = sn;
    }
    rx.release();
    const QELBool accepted =
        l->onNewData(l, window, &nextRelevant, &record->sample, reserved, &rx.now, rx.writerRO, rx.worker);
    if (!rx.hold()) {
        return;
    }
    w = rx.writerRW;
    for (int32_t i = 0; tracked && i < w->deliveringCount; ++i) {
        if (REDASequenceNumber_compare(&w->deliveringSns[i], &sn) == 0) {
            w->deliveringSns[i] = w->deliveringSns[--w->deliveringCount];
            break;
        }
    }
    if (!tracked) {
        --w->untrackedCount;
    }
    if (accepted) {
        if (reserved != -1) {
            w->lastReservedSn = sn;
        }
        if (batch != nullptr &&
            !COMMENDSrReaderService_assertBatchInfo(w, &batch->batchSn, &batch->firstSampleSn, batch->offsetToLastSn)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_ASSERT_s, "batch info");
            return;
        }
        if (reassembled) {
            SRR_TRACE("%s:\t reader oid 0x%x fully received sn (%#010d,%08u)\n", __func__, rx.key.localObjectId,
                      (int)sn.high, (unsigned)sn.low);
        }
        SRR_TRACE("%s:\t accepted sn(%#010d,%08u), dataRcvd.lead(%d,%u), nextRelSn(%d,%u), reservedCount(%d)\n",
                  __func__, (int)sn.high, (unsigned)sn.low, (int)w->dataReceived.lead.high,
                  (unsigned)w->dataReceived.lead.low, (int)nextRelevant.high, (unsigned)nextRelevant.low,
                  (int)reserved);
        moveLeadToFirstMissing(w);
        rx.retire();
        rx.recordInOrder();
        /* The lead another thread held back at this sample has passed it now: the queue learns what is settled. */
        if (w->commitOwed && w->deliveringCount == 0 && w->untrackedCount == 0) {
            w->commitOwed = QEL_FALSE;
            rx.commit(rx.reservedAtLastReserved());
        }
    } else {
        SRR_TRACE("%s:\t rejected sn(%#010d,%08u), dataRcvd.lead(%d,%u), nextRelSn(%d,%u), reservedCount(%d)\n",
                  __func__, (int)sn.high, (unsigned)sn.low, (int)w->dataReceived.lead.high,
                  (unsigned)w->dataReceived.lead.low, (int)nextRelevant.high, (unsigned)nextRelevant.low,
                  (int)reserved);
        COMMENDBitmap_setBit(&w->dataReceived, &sn, QEL_FALSE);
        rx.count(kLocalRejected, kMatchedRejected, 1);
    }
}

/* Where sn stands against the window: -1 below or already received, 1 beyond, 0 new. */
int windowPlace(const COMMENDSrRemoteWriterRW *w, const REDASequenceNumber *sn, bool *alreadyReceived)
{
    *alreadyReceived = false;
    if (REDASequenceNumber_compare(sn, &w->dataReceived.lead) < 0) {
        return -1;
    }
    QELBool value = QEL_FALSE;
    if (!COMMENDBitmap_getBit(&w->dataReceived, &value, sn)) {
        return 1;
    }
    if (value) {
        *alreadyReceived = true;
        return -1;
    }
    return 0;
}

void fillReception(Reception &rx, COMMENDReceivedSample *record)
{
    record->writerGuid.prefix = rx.context->sourceGuidPrefix;
    record->writerGuid.objectId = rx.context->writerId;
    record->readerGuid.prefix = rx.context->destinationGuidPrefix;
    record->readerGuid.objectId = rx.context->readerId;
    record->vendorId = rx.context->vendorId;
}

void onData(Reception &rx)
{
    MIGInterpreterContext *c = rx.context;
    const uint8_t id = c->submessageId;
    const int32_t fixed = id == MIG_RTPS_DATA_SESSION ? 16 : (id == MIG_RTPS_DATA_BATCH ? 24 : 8);
    if (c->submessageLength < fixed) {
        QEL_LOG(QEL_LOG_LEVEL_WARNING, COMMEND_LOG_AVAILABLE_SPACE_dd, (int)c->submessageLength, (int)fixed);
        return;
    }
    COMMENDSrRemoteWriterRW *w = rx.writerRW;
    REDASequenceNumber sn;
    MIGRtps_readSequenceNumber(c->body, &sn, rx.le);
    if (COMMENDLocalReaderRW_shouldDropSample(&rx.readerRW->base, &rx.now, &w->lossStartTime, &sn)) {
        SRR_TRACE("[TEST]%s:[%d,%u] reader oid 0x%x dropped DATA of sn (%#010d,%08u) from writer 0x%x.%x.%x.%x\n",
                  __func__, (int)rx.now.sec, (unsigned)rx.now.frac, rx.key.localObjectId, (int)sn.high,
                  (unsigned)sn.low, rx.key.remoteGuid[0], rx.key.remoteGuid[1], rx.key.remoteGuid[2],
                  rx.key.remoteGuid[3]);
        return;
    }
    REDASequenceNumber virtualSn = sn;
    COMMENDSrBatchInfo batch;
    memset(&batch, 0, sizeof(batch));
    const bool isBatch = id == MIG_RTPS_DATA_BATCH;
    if (id == MIG_RTPS_DATA_SESSION) {
        MIGRtps_readSequenceNumber(c->body + 8, &virtualSn, rx.le);
    } else if (isBatch) {
        batch.batchSn = sn;
        MIGRtps_readSequenceNumber(c->body + 8, &batch.firstSampleSn, rx.le);
        batch.offsetToLastSn = (int32_t)MIGRtps_read32(c->body + 16, rx.le);
        batch.sampleCount = (int32_t)MIGRtps_read32(c->body + 20, rx.le);
        virtualSn = batch.firstSampleSn;
        w->batchMode = QEL_TRUE;
        batchReset(rx);
        if (REDASequenceNumber_compare(&sn, &w->dataReceived.lead) == 0) {
            w->nextVirtualSn = batch.firstSampleSn;
        }
    }
    if (REDASequenceNumber_compare(&sn, &w->lastAvailableSn) > 0) {
        w->lastAvailableSn = sn;
    }
    w->statistics->lastAvailableSn = w->lastAvailableSn;
    if (w->preemptiveAckPending && REDASequenceNumber_compare(&sn, &w->firstHeartbeatLastSn) > 0) {
        w->preemptiveAckPending = QEL_FALSE;
    }
    const uint64_t wholeSize = (uint64_t)c->submessageLength + 16u;
    bool alreadyReceived = false;
    const int place = windowPlace(w, &sn, &alreadyReceived);
    if (place > 0) {
        SRR_TRACE("%s:[%d,%u] reader oid 0x%x received new out-of-range DATA of sn (%#010d,%08u) from writer "
                  "0x%x.%x.%x.%x\n",
                  __func__, (int)rx.now.sec, (unsigned)rx.now.frac, rx.key.localObjectId, (int)sn.high,
                  (unsigned)sn.low, rx.key.remoteGuid[0], rx.key.remoteGuid[1], rx.key.remoteGuid[2],
                  rx.key.remoteGuid[3]);
        return;
    }
    if (place < 0) {
        if (alreadyReceived) {
            SRR_TRACE("%s:[%d,%u] reader oid 0x%x received old DATA of sn (%#010d,%08u) from writer 0x%x.%x.%x.%x\n",
                      __func__, (int)rx.now.sec, (unsigned)rx.now.frac, rx.key.localObjectId, (int)sn.high,
                      (unsigned)sn.low, rx.key.remoteGuid[0], rx.key.remoteGuid[1], rx.key.remoteGuid[2],
                      rx.key.remoteGuid[3]);
        } else {
            SRR_TRACE("%s:[%d,%u] reader oid 0x%x received old out-of-range DATA of sn (%#010d,%08u) from writer "
                      "0x%x.%x.%x.%x\n",
                      __func__, (int)rx.now.sec, (unsigned)rx.now.frac, rx.key.localObjectId, (int)sn.high,
                      (unsigned)sn.low, rx.key.remoteGuid[0], rx.key.remoteGuid[1], rx.key.remoteGuid[2],
                      rx.key.remoteGuid[3]);
        }
        rx.count(kLocalDuplicates, kMatchedDuplicates, 1);
        rx.count(kLocalDuplicates + 1, kMatchedDuplicates + 1, wholeSize);
        return;
    }
    if (isBatch && REDASequenceNumber_compare(&batch.firstSampleSn, &w->nextVirtualSn) < 0) {
        QEL_LOG(QEL_LOG_LEVEL_WARNING, COMMEND_LOG_FAILURE_s,
                "received first sample sequence number that goes backwards");
        return;
    }
    SRR_TRACE("%s:[%d,%u] reader oid 0x%x received %s of sn(%#010d,%08u), vSn(%#010d,%08d) from writer "
              "0x%x.%x.%x.%x\n",
              __func__, (int)rx.now.sec, (unsigned)rx.now.frac, rx.key.localObjectId,
              isBatch ? "DATA_BATCH" : (id == MIG_RTPS_DATA_SESSION ? "DATA_SESSION" : "DATA"), (int)sn.high,
              (unsigned)sn.low, (int)virtualSn.high, (int)virtualSn.low, rx.key.remoteGuid[0], rx.key.remoteGuid[1],
              rx.key.remoteGuid[2], rx.key.remoteGuid[3]);
    rx.count(kLocalSamples, kMatchedSamples, 1);
    rx.count(kLocalSamples + 1, kMatchedSamples + 1, wholeSize);
    if (w->relativeStartMode != 0) {
        return;
    }
    const unsigned char *end = c->body + c->submessageLength;
    if (c->octetsToInlineQos > c->submessageLength || c->octetsToInlineQos < fixed) {
        QEL_LOG(QEL_LOG_LEVEL_WARNING, COMMEND_LOG_AVAILABLE_SPACE_dd, (int)c->submessageLength,
                (int)c->octetsToInlineQos);
        return;
    }
    const unsigned char *position = c->body + c->octetsToInlineQos;
    REDABuffer inlineQos;
    if (!skipInlineQos(rx, &position, end, &inlineQos)) {
        return;
    }
    REDABuffer sampleInfo = {0, nullptr};
    if (isBatch) {
        if (end - position < 4) {
            QEL_LOG(QEL_LOG_LEVEL_WARNING, COMMEND_LOG_AVAILABLE_SPACE_dd, (int)(end - position), 4);
            return;
        }
        const uint32_t toEncapsulation = MIGRtps_read32(position, rx.le);
        position += 4;
        if ((uint64_t)toEncapsulation > (uint64_t)(end - position)) {
            QEL_LOG(QEL_LOG_LEVEL_WARNING, COMMEND_LOG_SRR_DESERIALIZATION_ERROR_s,
                    "octets to encapsulation ID is too big");
            return;
        }
        /* The block as the reader queues read it: its length word, then the list it counts. */
        sampleInfo.length = (int32_t)(4 + toEncapsulation);
        sampleInfo.pointer = (char *)(position - 4);
        position += toEncapsulation;
    }
    const REDABuffer data = {(int32_t)(end - position), (char *)position};
    if (data.length < 4 && (c->submessageFlags & (MIG_RTPS_DATA_FLAG_D | MIG_RTPS_DATA_FLAG_K))) {
        QEL_LOG(QEL_LOG_LEVEL_WARNING, COMMEND_LOG_AVAILABLE_SPACE_dd, (int)data.length, 4);
        return;
    }
    COMMENDReceivedSample record;
    memset(&record, 0, sizeof(record));
    const MIGRtpsGuid related = COMMENDRemoteEndpointKey_getGuid(&rx.key);
    MIGGeneratorSample_set(&record.sample, &sn, &virtualSn, nullptr, isBatch ? batch.offsetToLastSn : 0, nullptr,
                           c->timestampValid ? &c->timestamp : nullptr, &related, c->submessageFlags, c->extraFlags,
                           &data, &inlineQos, nullptr, nullptr, isBatch ? &sampleInfo : nullptr, nullptr);
    record.sample.batchSampleCount = isBatch ? batch.sampleCount : 1;
    fillReception(rx, &record);
    deliver(rx, &record, isBatch ? &batch : nullptr, false);
}

/* Whether the window is past sn or holds it as received: taken, or declared irrelevant by a GAP. */
QELBool isSettled(const REDASequenceNumber *sn, void *dataReceived)
{
    const COMMENDBitmap *window = (const COMMENDBitmap *)dataReceived;
    QELBool received = QEL_FALSE;
    return REDASequenceNumber_compare(sn, &window->lead) < 0 ||
                   (COMMENDBitmap_getBit(window, &received, sn) && received)
               ? QEL_TRUE
               : QEL_FALSE;
}

void onDataFrag(Reception &rx)
{
    MIGInterpreterContext *c = rx.context;
    if (c->submessageLength < 20) {
        QEL_LOG(QEL_LOG_LEVEL_WARNING, COMMEND_LOG_AVAILABLE_SPACE_dd, (int)c->submessageLength, 20);
        return;
    }
    COMMENDSrRemoteWriterRW *w = rx.writerRW;
    REDASequenceNumber sn;
    MIGRtps_readSequenceNumber(c->body, &sn, rx.le);
    if (REDASequenceNumber_compare(&sn, &w->lastAvailableSn) > 0) {
        w->lastAvailableSn = sn;
    }
    if (COMMENDLocalReaderRW_shouldDropSample(&rx.readerRW->base, &rx.now, &w->lossStartTime, &sn)) {
        SRR_TRACE("[TEST]%s:[%d,%u] reader oid 0x%x dropped DATA_FRAG of sn (%#010d,%08u) from writer "
                  "0x%x.%x.%x.%x\n",
                  __func__, (int)rx.now.sec, (unsigned)rx.now.frac, rx.key.localObjectId, (int)sn.high,
                  (unsigned)sn.low, rx.key.remoteGuid[0], rx.key.remoteGuid[1], rx.key.remoteGuid[2],
                  rx.key.remoteGuid[3]);
        return;
    }
    bool alreadyReceived = false;
    if (windowPlace(w, &sn, &alreadyReceived) != 0 || (w->batchMode && !w->firstHeartbeatReceived) ||
        w->relativeStartMode != 0) {
        return;
    }
    COMMENDFragmentedSampleTable *table = rx.writerRO->fragmentTable;
    if (table == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_WARNING, COMMEND_LOG_FAILURE_s, "support fragments. Message dropped.");
        markWithoutSample(rx, &sn);
        return;
    }
    const uint32_t wireFirst = MIGRtps_read32(c->body + 8, rx.le);
    const uint16_t count = MIGRtps_read16(c->body + 12, rx.le);
    const uint16_t fragmentSize = MIGRtps_read16(c->body + 14, rx.le);
    const uint32_t sampleSize = MIGRtps_read32(c->body + 16, rx.le);
    /* The table numbers fragments from 1; a writer counting from 0 is moved up by one. */
    const uint64_t first64 = (uint64_t)wireFirst + (rx.writerRO->zeroBasedFragmentNumbers ? 1u : 0u);
    if (first64 > 0xFFFFFFFFull ||
        !COMMENDFragmentedSampleTable_checkSizes(table, sampleSize, fragmentSize, count, (uint32_t)first64)) {
        const MIGRtpsGuidPrefix &own = c->ownGuidPrefix;
        QEL_LOG(QEL_LOG_LEVEL_WARNING, COMMEND_LOG_SRR_DATA_FRAG_SIZES_INCONSISTENT_xxxxxxxx, own.hostId, own.appId,
                own.instanceId, rx.key.localObjectId, rx.key.remoteGuid[0], rx.key.remoteGuid[1], rx.key.remoteGuid[2],
                rx.key.remoteGuid[3]);
        return;
    }
    /*
     * A type with a largest serialized size bounds what a writer may announce, also when buffers
     * are sized per sample: no allocation is made for a sample that can never be that large.
     */
    const COMMENDFragmentedSampleTableResourcePoolProperty &limits = table->pool->property;
    if (limits.dynamicSampleSize && limits.maxSampleSize > 0 && sampleSize > (uint32_t)limits.maxSampleSize) {
        QEL_LOG(QEL_LOG_LEVEL_WARNING, COMMEND_LOG_SAMPLE_SIZE_ABOVE_MAX_dd, (int)sampleSize, limits.maxSampleSize);
        return;
    }
    const uint32_t first = (uint32_t)first64;
    QELBool timestampValid = c->timestampValid;
    if (rx.readerRW->base.timestampFirstFragOnly && first > 1) {
        timestampValid = QEL_FALSE;
    }
    const unsigned char *end = c->body + c->submessageLength;
    const int32_t toInlineQos = c->octetsToInlineQos > 20 ? c->octetsToInlineQos : 20;
    if (toInlineQos > c->submessageLength) {
        QEL_LOG(QEL_LOG_LEVEL_WARNING, COMMEND_LOG_AVAILABLE_SPACE_dd, (int)c->submessageLength, (int)toInlineQos);
        return;
    }
    const unsigned char *position = c->body + toInlineQos;
    REDABuffer inlineQos;
    if (!skipInlineQos(rx, &position, end, &inlineQos)) {
        return;
    }
    /* The bytes the fragments must carry: whole fragments, the sample's last one possibly short. */
    const uint64_t fragmentCount = ((uint64_t)sampleSize + fragmentSize - 1) / fragmentSize;
    const uint64_t offset = (uint64_t)(first - 1) * fragmentSize;
    uint64_t required = (uint64_t)count * fragmentSize;
    if (required > (uint64_t)sampleSize - offset) {
        required = (uint64_t)sampleSize - offset;
    }
    const uint64_t available = (uint64_t)(end - position);
    if (count == 0 || (uint64_t)first + count - 1 > fragmentCount || available < required) {
        QEL_LOG(QEL_LOG_LEVEL_WARNING, COMMEND_LOG_TEXT_s,
                "DATA_FRAG deserialized sizes are inconsistent with the size of the submessage. Dropping fragment...");
        return;
    }
    int32_t reason = -1;
    QELBool asserted =
        COMMENDFragmentedSampleTable_assertSample(table, &sn, sampleSize, fragmentSize, &inlineQos, rx.le, &reason);
    /*
     * Samples passed by a GAP, or taken whole, while their fragments came in stay in the table until the lead passes
     * them, and a lead held below them holds them too: a table full of them would refuse the sample at the lead for
     * good, however often the writer repairs it. They can never complete, so they make room.
     */
    if (!asserted && reason == COMMEND_FRAGMENTED_SAMPLE_REASON_FULL &&
        COMMENDFragmentedSampleTable_removeSettledSamples(table, isSettled, &w->dataReceived) > 0) {
        asserted =
            COMMENDFragmentedSampleTable_assertSample(table, &sn, sampleSize, fragmentSize, &inlineQos, rx.le, &reason);
    }
    /*
     * Fragments that cut the sample otherwise than those begun (the writer started again with other settings under
     * its GUID, or the first ones were not the writer's): the entry begun would refuse every repair of the sample,
     * which could then never be taken, and nothing after it committed. The writer repairs in its present cut, so the
     * newer cut starts the sample again.
     */
    if (!asserted && reason == COMMEND_FRAGMENTED_SAMPLE_REASON_INCONSISTENT) {
        COMMENDFragmentedSampleTable_removeSample(table, &sn, QEL_TRUE);
        asserted =
            COMMENDFragmentedSampleTable_assertSample(table, &sn, sampleSize, fragmentSize, &inlineQos, rx.le, &reason);
    }
    if (!asserted) {
        if (reason == COMMEND_FRAGMENTED_SAMPLE_REASON_NO_MEMORY || reason == COMMEND_FRAGMENTED_SAMPLE_REASON_FULL) {
            if ((QELLogModuleMasks_getVerbosity(COMMENDLog_g_masks) & QEL_LOG_LEVEL_PERIODIC) &&
                (QELLogModuleMasks_getSubmodules(COMMENDLog_g_masks) & COMMEND_SUBMODULE_MASK_SR_READER)) {
                QELLog_printMessage(__func__, &COMMEND_LOG_GET_s,
                                    "buffers for data sample. Dropping fragment and relying on on reliability protocol "
                                    "to recover.");
            }
        } else {
            QEL_LOG(QEL_LOG_LEVEL_WARNING, COMMEND_LOG_ASSERT_s, "data sample");
        }
        return;
    }
    const REDABuffer fragments = {(int32_t)required, (char *)position};
    if (!COMMENDFragmentedSampleTable_addFragments(table, &sn, first, count, &fragments,
                                                   timestampValid ? &c->timestamp : nullptr)) {
        QEL_LOG(QEL_LOG_LEVEL_WARNING, COMMEND_LOG_FAILURE_s, "add fragments");
        rx.remoteWriterActive();
        return;
    }
    SRR_TRACE("%s:[%d,%u] reader oid 0x%x received fragments %d-%d for sn (%#010d,%08u)\n", __func__, (int)rx.now.sec,
              (unsigned)rx.now.frac, rx.key.localObjectId, (int)wireFirst, (int)(wireFirst + count - 1), (int)sn.high,
              (unsigned)sn.low);
    REDABuffer data, parameters;
    QELBool hasParameters = QEL_FALSE, parametersLittleEndian = QEL_FALSE, firstFragment = QEL_FALSE;
    QELNtpTime firstTimestamp = {0, 0};
    if (!COMMENDFragmentedSampleTable_getCompleteSample(table, &sn, &data, &hasParameters, &parameters,
                                                        &parametersLittleEndian, &firstFragment, &firstTimestamp)) {
        rx.remoteWriterActive();
        return;
    }
    /*
     * Out of the table before the holds are given up for the delivery: another receive thread of the reader (the
     * same writer over another transport) may meanwhile drop the samples below the window's lead, which this one
     * has just passed, and would free the buffers the listener reads.
     */
    COMMENDFragmentedSampleTableResourcePool *pool = table->pool;
    /* Read while held: the reader's record may be gone once the delivery gave the holds up. */
    const QELBool keepBuffer = rx.readerRO->base.sampleDataPoolGiven;
    COMMENDFragmentedSampleEntry *detached = COMMENDFragmentedSampleTable_detachSample(table, &sn);
    uint8_t flags = c->submessageFlags;
    if (hasParameters) {
        /* The inline QoS is read in the order of the fragment that brought it, which need not be this one's. */
        flags = (uint8_t)((flags & ~MIG_RTPS_FLAG_E) | MIG_RTPS_DATA_FLAG_Q |
                          (parametersLittleEndian ? MIG_RTPS_FLAG_E : 0));
    }
    if (!rx.readerRO->base.largeDataFormat) {
        /* DATA_FRAG's key flag sits where DATA's data flag does. */
        const bool key = (flags & MIG_RTPS_DATA_FRAG_FLAG_K) != 0;
        flags = (uint8_t)((flags & ~(MIG_RTPS_DATA_FLAG_D | MIG_RTPS_DATA_FLAG_K)) |
                          (key ? MIG_RTPS_DATA_FLAG_K : MIG_RTPS_DATA_FLAG_D));
    }
    bool handedOver = false;
    if (data.length < 4 && (flags & (MIG_RTPS_DATA_FLAG_D | MIG_RTPS_DATA_FLAG_K))) {
        QEL_LOG(QEL_LOG_LEVEL_WARNING, COMMEND_LOG_AVAILABLE_SPACE_dd, (int)data.length, 4);
    } else {
        handedOver = true;
        COMMENDReceivedSample record;
        memset(&record, 0, sizeof(record));
        const MIGRtpsGuid related = COMMENDRemoteEndpointKey_getGuid(&rx.key);
        MIGGeneratorSample_set(&record.sample, &sn, &sn, nullptr, 0, nullptr, firstFragment ? &firstTimestamp : nullptr,
                               &related, flags, c->extraFlags, &data, hasParameters ? &parameters : nullptr, nullptr,
                               nullptr, nullptr, nullptr);
        record.sample.batchSampleCount = 1;
        record.reassembled = QEL_TRUE;
        fillReception(rx, &record);
        deliver(rx, &record, nullptr, true);
    }
    /*
     * A reader destroyed while the delivery had the holds given up left its pool orphaned until this sample is back.
     * A reader given a data pool keeps the reassembled buffer with the sample; one never handed over has no
     * owner but the pool it came from.
     */
    rx.returnDetachedSample(pool, detached, keepBuffer && handedOver ? QEL_FALSE : QEL_TRUE);
}

void onAppAckConf(Reception &rx)
{
    MIGInterpreterContext *c = rx.context;
    MIGRtpsAppAck conf;
    memset(&conf, 0, sizeof(conf));
    const unsigned char *cursor = c->body;
    if (c->submessageLength < 4 ||
        !MIGRtpsAppAckConf_initializeFromBuffer(&conf, &cursor, c->submessageLength, c->submessageFlags)) {
        QEL_LOG(QEL_LOG_LEVEL_WARNING, COMMEND_LOG_SRR_DESERIALIZATION_ERROR_s, "APP_ACK_CONF");
        return;
    }
    COMMENDReaderSampleListener *l = rx.listener();
    if (l->onAppAckConf == nullptr) {
        return;
    }
    rx.release();
    if (!l->onAppAckConf(l, &conf, rx.writerRO, rx.worker)) {
        QEL_LOG(QEL_LOG_LEVEL_WARNING, COMMEND_LOG_FAILURE_s, "on application acknowledgment conf received");
    }
    rx.hold();
}

void onHeartbeatVirtual(Reception &rx)
{
    MIGInterpreterContext *c = rx.context;
    /* The count is the body's last four bytes; a body without them is not a HEARTBEAT_VIRTUAL. */
    if (c->submessageLength < 4) {
        QEL_LOG(QEL_LOG_LEVEL_WARNING, COMMEND_LOG_AVAILABLE_SPACE_dd, (int)c->submessageLength, 4);
        return;
    }
    const MIGRtpsGuid writerGuid = COMMENDRemoteEndpointKey_getGuid(&rx.key);
    MIGRtpsWriterInfoList list;
    memset(&list, 0, sizeof(list));
    MIGRtpsWriterInfoList_initializeSerialized(&list, c->body, c->submessageLength, c->submessageFlags, &writerGuid);
    COMMENDSrRemoteWriterRW *w = rx.writerRW;
    const uint32_t count = MIGRtps_read32(c->body + c->submessageLength - 4, rx.le);
    if (!w->acceptAnyHbVirtualCount && countIsOld(w->lastHbVirtualCount, count)) {
        return;
    }
    w->acceptAnyHbVirtualCount = QEL_FALSE;
    w->lastHbVirtualCount = count;
    COMMENDReaderSampleListener *l = rx.listener();
    if (l->onHbVirtual == nullptr) {
        return;
    }
    rx.release();
    l->onHbVirtual(l, &list, &rx.now, rx.writerRO, rx.worker);
    rx.hold();
}

} // namespace

QELBool COMMENDSrReaderService_assertBatchInfo(COMMENDSrRemoteWriterRW *writer, const REDASequenceNumber *batchSn,
                                               const REDASequenceNumber *firstSampleSn, int32_t offsetToLastSn)
{
    if (writer->batchInfoPool == nullptr || writer->batchInfoList.magic != REDA_SKIPLIST_MAGIC) {
        return QEL_FALSE;
    }
    COMMENDSrBatchInfo *info = (COMMENDSrBatchInfo *)REDAFastBufferPool_getBuffer(writer->batchInfoPool, -1);
    if (info == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_GET_s, "batch info buffer");
        return QEL_FALSE;
    }
    info->batchSn = *batchSn;
    info->firstSampleSn = *firstSampleSn;
    info->offsetToLastSn = offsetToLastSn;
    info->sampleCount = offsetToLastSn + 1;
    QELBool existed = QEL_FALSE;
    REDASkiplistNode *node = REDASkiplist_assertNodeEA(&writer->batchInfoList, &existed, info, 0, 0);
    if (node == nullptr || existed) {
        REDAFastBufferPool_returnBuffer(writer->batchInfoPool, info);
        return node != nullptr ? QEL_TRUE : QEL_FALSE;
    }
    return QEL_TRUE;
}

void COMMENDSrReaderService_retireBatchInfos(COMMENDSrRemoteWriterRW *writer, const COMMENDBitmap *window)
{
    if (writer->batchInfoList.magic != REDA_SKIPLIST_MAGIC) {
        return;
    }
    for (;;) {
        REDASkiplistNode *node = REDASkiplist_getFirstNode(&writer->batchInfoList);
        if (node == nullptr) {
            return;
        }
        COMMENDSrBatchInfo *info = (COMMENDSrBatchInfo *)node->userData;
        if (REDASequenceNumber_compare(&info->batchSn, &window->lead) >= 0) {
            return;
        }
        writer->nextVirtualSn = snPlus(&info->firstSampleSn, (int64_t)info->offsetToLastSn + 1);
        REDASkiplistNode *removed = REDASkiplist_removeNodeEA(&writer->batchInfoList, info);
        if (removed != nullptr) {
            REDASkiplist_deleteNode(&writer->batchInfoList, removed);
        }
        REDAFastBufferPool_returnBuffer(writer->batchInfoPool, info);
    }
}

int32_t COMMENDSrReaderService_countMissingVirtualSns(const COMMENDSrRemoteWriterRW *writer,
                                                      const REDASequenceNumber *nextVirtualSn,
                                                      const COMMENDSrBatchInfo *currentBatch)
{
    int64_t sum = 0;
    const COMMENDSrBatchInfo *lastNode = nullptr;
    if (writer->batchInfoList.magic == REDA_SKIPLIST_MAGIC) {
        for (REDASkiplistNode *node = REDASkiplist_getFirstNode(&writer->batchInfoList); node != nullptr;
             node = REDASkiplistNode_getNext(node)) {
            const COMMENDSrBatchInfo *info = (const COMMENDSrBatchInfo *)node->userData;
            sum += (int64_t)info->offsetToLastSn + 1;
            if (lastNode != nullptr) {
                const REDASequenceNumber following = snPlus(&lastNode->batchSn, 1);
                if (REDASequenceNumber_compare(&following, &info->batchSn) == 0) {
                    const REDASequenceNumber lastOfEarlier = snPlus(&lastNode->firstSampleSn, lastNode->offsetToLastSn);
                    sum += (int64_t)MIGRtpsSequenceNumber_getDistance(&lastOfEarlier, &info->firstSampleSn) - 1;
                }
            }
            lastNode = info;
        }
    }
    int64_t result = 0;
    if (currentBatch != nullptr) {
        int64_t d = MIGRtpsSequenceNumber_getDistance(nextVirtualSn, &currentBatch->firstSampleSn);
        const REDASequenceNumber before = snPlus(&currentBatch->batchSn, -1);
        if (lastNode != nullptr && REDASequenceNumber_compare(&lastNode->batchSn, &before) == 0) {
            const REDASequenceNumber lastOfNode = snPlus(&lastNode->firstSampleSn, lastNode->offsetToLastSn);
            result = d - (int64_t)MIGRtpsSequenceNumber_getDistance(&lastOfNode, &currentBatch->firstSampleSn) +
                     currentBatch->sampleCount - sum;
        } else {
            const REDASequenceNumber afterReserved = snPlus(&writer->lastReservedSn, 1);
            if (REDASequenceNumber_compare(&currentBatch->batchSn, &afterReserved) == 0) {
                d = 0;
            }
            result = d + currentBatch->sampleCount - sum;
        }
    } else if (lastNode != nullptr) {
        result = (int64_t)MIGRtpsSequenceNumber_getDistance(nextVirtualSn, &lastNode->firstSampleSn) +
                 lastNode->offsetToLastSn + 1 - sum;
    }
    if (result < 0) {
        return 0;
    }
    return result > 0x7FFFFFFF ? 0x7FFFFFFF : (int32_t)result;
}

void COMMENDSrReaderService_onSubmessage(MIGInterpreterListener *listener, MIGInterpreterContext *context,
                                         const QELNtpTime *receptionTime, const void *registrationData,
                                         REDAWorker *worker)
{
    COMMENDSrReaderService *self = reinterpret_cast<COMMENDSrReaderServiceSubmessageListener *>(listener)->service;
    Reception rx(self, context, worker);
    REDACursor *remote = REDACursorPerWorker_assertCursor(self->remoteWriterEventCursor, worker);
    if (remote == nullptr || !REDACursor_start(remote, nullptr)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_START_s, COMMEND_SR_REMOTE_WRITER_TABLE_NAME);
        return;
    }
    rx.remoteCursor = remote;
    if (!REDACursor_gotoWeakReference(remote, nullptr, COMMENDReaderRegistration_getRemoteWriter(registrationData))) {
        QEL_LOG(QEL_LOG_LEVEL_WARNING, COMMEND_LOG_GOTO_WR_s, COMMEND_SR_REMOTE_WRITER_TABLE_NAME);
        return;
    }
    rx.key = *(const COMMENDRemoteEndpointKey *)REDACursor_getKey(remote);
    rx.writerRO = (COMMENDSrRemoteWriterRO *)REDACursor_getReadOnlyArea(remote);
    if (receptionTime != nullptr) {
        rx.now = *receptionTime;
    }
    REDACursor *reader = REDACursorPerWorker_assertCursor(self->readerEventCursor, worker);
    if (reader == nullptr || !REDACursor_start(reader, nullptr)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_START_s, COMMEND_SR_READER_TABLE_NAME);
        return;
    }
    rx.readerCursor = reader;
    if (!COMMENDReaderRegistration_gotoReader(registrationData, reader, rx.key.localObjectId)) {
        QEL_LOG(QEL_LOG_LEVEL_WARNING, COMMEND_LOG_GOTO_KEY_s, COMMEND_SR_READER_TABLE_NAME);
        return;
    }
    rx.readerRO = (COMMENDSrReaderRO *)REDACursor_getReadOnlyArea(reader);
    if (rx.writerRO == nullptr || rx.readerRO == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_GET_s, COMMEND_SR_REMOTE_WRITER_TABLE_NAME);
        return;
    }
    /* A forged HEARTBEAT or GAP would cost the reader samples as surely as a forged DATA would add some. */
    if (COMMENDServiceSupport_refusesPlainSubmessage(
            COMMEND_SUBMODULE_MASK_SR_READER,
            rx.readerRO->base.protectedSubmessagesOnly || rx.writerRO->protectedSubmessagesOnly, context)) {
        return;
    }
    if (!rx.hold()) {
        return;
    }
    rx.le = (context->submessageFlags & MIG_RTPS_FLAG_E) ? QEL_TRUE : QEL_FALSE;
    switch (context->submessageId) {
    case MIG_RTPS_HEARTBEAT:
    case MIG_RTPS_HEARTBEAT_BATCH:
    case MIG_RTPS_HEARTBEAT_SESSION:
        onHeartbeat(rx);
        break;
    case MIG_RTPS_GAP:
        onGap(rx);
        break;
    case MIG_RTPS_HEARTBEAT_FRAG:
        onHeartbeatFrag(rx);
        break;
    case MIG_RTPS_DATA:
    case MIG_RTPS_DATA_SESSION:
    case MIG_RTPS_DATA_BATCH:
        onData(rx);
        break;
    case MIG_RTPS_DATA_FRAG:
        onDataFrag(rx);
        break;
    case MIG_RTPS_APP_ACK_CONF:
        onAppAckConf(rx);
        break;
    case MIG_RTPS_HEARTBEAT_VIRTUAL:
        onHeartbeatVirtual(rx);
        break;
    default:
        break;
    }
    /* After the submessage: what the first addressed one passed was not yet counted. */
    if (rx.held && rx.counts && rx.writerRW->sampleListener != nullptr && !rx.writerRW->lossCounted) {
        rx.writerRW->lossCounted = QEL_TRUE;
        rx.writerRW->lossCountedFrom = rx.countsFrom;
        rx.writerRW->lossStartedByGap = rx.countsByGap ? QEL_TRUE : QEL_FALSE;
    }
    if (rx.held && rx.writerRW->sampleListener != nullptr && rx.writerRO->fragmentTable != nullptr) {
        COMMENDFragmentedSampleTable_removeSamplesBefore(rx.writerRO->fragmentTable, &rx.writerRW->dataReceived.lead);
    }
}
