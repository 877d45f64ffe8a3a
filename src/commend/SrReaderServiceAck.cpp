#include <string.h>

#include "commend/FragmentedSampleTable.h"
#include "commend/LocalWriter.h"
#include "commend/SrReaderServiceI.h"
#include "mig/AppAck.h"
#include "reda/FastBufferPool.h"

QEL_LOG_SITE(COMMENDLog_g_masks, COMMEND_SUBMODULE_MASK_SR_READER);

using namespace commendsr;

namespace {

/* Local and matched statistics indexes of sent acknowledgements. */
enum { kLocalAck = 8, kLocalNack = 10 };
enum { kMatchedAck = 6, kMatchedNack = 8 };

const REDASequenceNumber kInfiniteSn = REDA_SEQUENCE_NUMBER_MAX_INITIALIZER;

bool timeIsInfinite(const QELNtpTime *t)
{
    return t->sec == QEL_NTP_TIME_SEC_MAX;
}

void countAck(AnswerContext *a, bool nack, int32_t bytes)
{
    countBoth(a->readerRW, a->writerRW, nack ? kLocalNack : kLocalAck, nack ? kMatchedNack : kMatchedAck, 1);
    countBoth(a->readerRW, a->writerRW, (nack ? kLocalNack : kLocalAck) + 1, (nack ? kMatchedNack : kMatchedAck) + 1,
              (uint64_t)(bytes < 0 ? 0 : bytes));
}

/* Missing sequence numbers (clear bits) inside the set's numBits. */
int32_t missingIn(const MIGRtpsBitmap *set)
{
    if (set->numBits <= 0) {
        return 0;
    }
    return set->numBits - MIGRtpsBitmap_countBits(set, QEL_TRUE);
}

bool insideSet(const MIGRtpsBitmap *set, const REDASequenceNumber *sn)
{
    if (set->numBits <= 0 || REDASequenceNumber_compare(sn, &set->lead) < 0) {
        return false;
    }
    const REDASequenceNumber end = snPlus(&set->lead, set->numBits);
    return REDASequenceNumber_compare(sn, &end) < 0;
}

void traceAck(const char *what, const AnswerContext *a, const MIGRtpsBitmap *set)
{
    SRR_TRACE("%s:[%d,%u] reader oid 0x%x %s of bitmap lead(%#010d,%08u), bitcount(%d), epoch(%d) to writer "
              "0x%x.%x.%x.%x\n",
              "COMMENDSrReaderService_sendAckNacks", (int)a->now.sec, (unsigned)a->now.frac, a->readerId, what,
              (int)set->lead.high, (unsigned)set->lead.low, (int)set->numBits, (int)a->readerRW->ackNackCount,
              a->writerGuid.prefix.hostId, a->writerGuid.prefix.appId, a->writerGuid.prefix.instanceId,
              a->writerGuid.objectId);
}

bool nackOutstanding(const COMMENDSrRemoteWriterRW *w, const REDASequenceNumber *sn)
{
    COMMENDSrNackInfo probe;
    memset(&probe, 0, sizeof(probe));
    probe.range.first = *sn;
    probe.range.last = *sn;
    return REDASkiplist_findNode(&w->outstandingNacks, &probe) != nullptr;
}

/* Forgets the runs NACKed at least one round-trip time ago, oldest first. */
bool expireOutstandingNacks(AnswerContext *a)
{
    COMMENDSrRemoteWriterRW *w = a->writerRW;
    const QELNtpTime *rtt = &a->readerRW->roundTripTime;
    for (;;) {
        COMMENDSrNackInfo *oldest = (COMMENDSrNackInfo *)REDAInlineList_getLast(&w->outstandingNackList);
        if (oldest == nullptr) {
            return true;
        }
        const QELNtpTime expiry = QELEvent_addTimeSaturated(&oldest->time, rtt);
        if (timeIsInfinite(&oldest->time) || timeIsInfinite(rtt) || QELEvent_compareTime(&expiry, &a->now) > 0) {
            return true;
        }
        REDASkiplistNode *node = REDASkiplist_removeNodeEA(&w->outstandingNacks, oldest);
        if (node == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_SRR_REMOVE_s, "nack node");
            return false;
        }
        REDASkiplist_deleteNode(&w->outstandingNacks, node);
        REDAInlineList_removeNodeEA(&oldest->node);
        REDAFastBufferPool_returnBuffer(w->nackInfoPool, oldest);
    }
}

/*
 * The first sample still being reassembled that the window still misses. A sample taken whole or passed by a GAP
 * while its fragments were coming in is settled: its entry goes, and its fragments are asked for no more.
 */
QELBool firstIncompleteStillMissing(COMMENDFragmentedSampleTable *table, const COMMENDSrRemoteWriterRW *w,
                                    QELBool *found, REDASequenceNumber *sn, MIGRtpsBitmap *missing)
{
    for (;;) {
        *found = QEL_FALSE;
        if (!COMMENDFragmentedSampleTable_getFirstIncompleteSample(table, found, sn, missing)) {
            return QEL_FALSE;
        }
        QELBool received = QEL_FALSE;
        if (!*found || !COMMENDBitmap_getBit(&w->dataReceived, &received, sn) || !received) {
            return QEL_TRUE;
        }
        COMMENDFragmentedSampleTable_removeSample(table, sn, QEL_TRUE);
    }
}

/* The reported-set part of a periodic ACKNACK; false when the writer is skipped. */
bool periodicSet(MIGRtpsBitmap *set, COMMENDSrRemoteWriterRW *w, const COMMENDSrRemoteWriterRO *ro, REDAWorker *worker)
{
    memset(set, 0, sizeof(*set));
    if (snIsUnknown(&w->firstHeartbeatLastSn)) {
        set->lead = w->lastAvailableSn;
        return true;
    }
    if (REDASequenceNumber_compare(&w->dataReceived.lead, &w->firstHeartbeatLastSn) > 0) {
        w->preemptiveAckPending = QEL_FALSE;
        return false;
    }
    ReportedSet reported;
    buildReportedSet(&reported, w, ro, worker);
    if (reported.final) {
        w->preemptiveAckPending = QEL_FALSE;
        return false;
    }
    *set = reported.set;
    return true;
}

bool appAckHasInterval(MIGRtpsAppAck *appAck)
{
    for (MIGRtpsAppAckPerVirtualWriter *writer = MIGRtpsAppAck_getFirstVirtualWriter(appAck); writer != nullptr;
         writer = MIGRtpsAppAck_getNextVirtualWriter(appAck)) {
        if (MIGRtpsAppAckPerVirtualWriter_getIntervalCount(writer) > 0) {
            return true;
        }
    }
    return false;
}

void sendAppAckTo(AnswerContext *a, MIGRtpsAppAck *appAck)
{
    linkInterceptorHandles(a->readerRW, a->writerRW);
    if (COMMENDFacade_sendAppAck(a->self->facade, 0, a->writerRW->replyDestinations, a->writerRW->replyDestinationCount,
                                 a->writerRO->transportPriority, 0, a->readerId, &a->writerGuid, appAck,
                                 &a->readerRW->secureDestination, a->worker)) {
        SRR_TRACE("%s: reader oid 0x%x sent APP_ACK to writer 0x%x.%x.%x.%x\n", "COMMENDSrReaderService_sendAppAck",
                  a->readerId, a->writerGuid.prefix.hostId, a->writerGuid.prefix.appId, a->writerGuid.prefix.instanceId,
                  a->writerGuid.objectId);
    } else {
        QEL_LOG(QEL_LOG_LEVEL_WARNING, COMMEND_LOG_FAILURE_s, "send APP_ACK");
    }
    unlinkInterceptorHandles(a->readerRW, a->writerRW);
}

/* The listener record's service. */
COMMENDSrReaderService *serviceOfListener(const QELEventListener *listener)
{
    return reinterpret_cast<const COMMENDSrReaderServiceEventListener *>(listener)->service;
}

/* Both cursors of an event over one reader's records, finished on every path. */
struct EventCursors {
    TableCursor readers;
    TableCursor remotes;
    bool readerHeld = false;
    ~EventCursors()
    {
        if (readerHeld) {
            REDACursor_finishReadWriteArea(readers.cursor);
        }
    }
};

} // namespace

namespace commendsr {

void buildReportedSet(ReportedSet *out, COMMENDSrRemoteWriterRW *writer, const COMMENDSrRemoteWriterRO *writerRO,
                      REDAWorker *worker)
{
    memset(&out->set, 0, sizeof(out->set));
    out->final = false;
    out->freeCount = 0;
    if (REDASequenceNumber_compare(&writer->lastAvailableSn, &writer->dataReceived.lead) < 0) {
        out->set.lead = writer->dataReceived.lead;
        out->final = true;
        return;
    }
    COMMENDReaderSampleListener *listener = writer->sampleListener;
    if (listener != nullptr && listener->onGetFreeCount != nullptr) {
        out->freeCount = listener->onGetFreeCount(listener, writerRO, worker);
    }
    COMMENDBitmap_toRtpsBitmap(&writer->dataReceived, &out->set, writer->maxNackBits);
    MIGRtpsBitmap_truncateAfter(&out->set, &writer->lastAvailableSn);
    if (out->freeCount <= 0) {
        MIGRtpsBitmap reserved = out->set;
        MIGRtpsBitmap_truncateAfter(&reserved, &writer->lastReservedSn);
        if (missingIn(&reserved) == 0) {
            out->final = true;
        }
    }
    MIGRtpsBitmap_truncateBefore(&out->set, &writer->lastReservedSn, out->freeCount < 0 ? 0 : out->freeCount);
}

QELBool sendSingleAck(AnswerContext *a, const MIGRtpsBitmap *set, uint8_t flags, int32_t kind, int32_t *sizeOut)
{
    *sizeOut = 0;
    linkInterceptorHandles(a->readerRW, a->writerRW);
    const QELBool sent = COMMENDFacade_sendAck(a->self->facade, sizeOut, a->writerRW->replyDestinations,
                                               a->writerRW->replyDestinationCount, a->writerRO->transportPriority,
                                               flags, a->readerId, &a->writerGuid, set, a->readerRW->ackNackCount, kind,
                                               &a->readerRW->secureDestination, a->worker);
    unlinkInterceptorHandles(a->readerRW, a->writerRW);
    if (!sent) {
        *sizeOut = 0;
    }
    countAck(a, (flags & MIG_RTPS_HEARTBEAT_FLAG_F) == 0, *sizeOut);
    return sent;
}

QELBool addNackFrag(AnswerContext *a, const REDASequenceNumber *sn, const MIGRtpsBitmap *missing)
{
    MIGRtpsBitmap set = *missing;
    /* The table counts fragments from 1; a writer counting from 0 gets its own numbers back. */
    if (a->writerRO->zeroBasedFragmentNumbers) {
        set.lead = snPlus(&set.lead, -1);
    }
    ++a->readerRW->nackFragCount;
    if (!MIGGenerator_addNackFrag(a->self->facade->generator, 0, a->readerId, &a->writerGuid, sn, &set,
                                  a->readerRW->nackFragCount, a->worker)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_ADD_TO_MIG_s, "NACK_FRAG");
        return QEL_FALSE;
    }
    return QEL_TRUE;
}

QELBool sendAckNacks(AnswerContext *a, int32_t freeCount, const REDASequenceNumber *limit, int32_t kind)
{
    COMMENDSrRemoteWriterRW *w = a->writerRW;
    COMMENDSrReaderRW *r = a->readerRW;
    REDASequenceNumber highest = snPlus(&w->dataReceived.lead, -1);
    if (REDASequenceNumber_compare(&w->lastReservedSn, &highest) > 0) {
        highest = w->lastReservedSn;
    }
    if (freeCount > 0) {
        highest = snPlus(&highest, freeCount);
    }
    if (REDASequenceNumber_compare(&highest, &w->lastAvailableSn) > 0) {
        highest = w->lastAvailableSn;
    }
    if (REDASequenceNumber_compare(&highest, limit) > 0) {
        highest = *limit;
    }
    const bool bookkeeping = !timeIsZero(&r->roundTripTime) && w->nackInfoPool != nullptr;
    if (bookkeeping && !expireOutstandingNacks(a)) {
        return QEL_FALSE;
    }
    bool runOpen = false;
    REDASequenceNumber runFirst = {0, 0}, runLast = {0, 0};
    auto closeRun = [&]() -> bool {
        if (!runOpen) {
            return true;
        }
        runOpen = false;
        return COMMENDSrReaderService_assertNackInfo(w, &a->now, &runFirst, &runLast) ? true : false;
    };
    MIGRtpsBitmap chunk;
    COMMENDBitmap_getFirstChunk(&w->dataReceived, &chunk);
    bool first = true;
    for (;;) {
        MIGRtpsBitmap_truncateAfter(&chunk, &highest);
        if (chunk.numBits <= 0) {
            break;
        }
        if (bookkeeping) {
            for (int32_t i = 0; i < chunk.numBits; ++i) {
                const REDASequenceNumber sn = snPlus(&chunk.lead, i);
                QELBool received = QEL_FALSE;
                MIGRtpsBitmap_getBit(&chunk, &received, &sn);
                if (received) {
                    if (!closeRun()) {
                        return QEL_FALSE;
                    }
                } else if (nackOutstanding(w, &sn)) {
                    /* Asked for less than a round trip ago: not again yet. */
                    MIGRtpsBitmap_setBit(&chunk, &sn, QEL_TRUE);
                    if (!closeRun()) {
                        return QEL_FALSE;
                    }
                } else if (runOpen) {
                    const REDASequenceNumber next = snPlus(&runLast, 1);
                    if (REDASequenceNumber_compare(&next, &sn) == 0) {
                        runLast = sn;
                    } else {
                        if (!closeRun()) {
                            return QEL_FALSE;
                        }
                        runOpen = true;
                        runFirst = sn;
                        runLast = sn;
                    }
                } else {
                    runOpen = true;
                    runFirst = sn;
                    runLast = sn;
                }
            }
        }
        const bool nack = missingIn(&chunk) > 0;
        if (nack || first) {
            MIGRtpsBitmap_trimTrailingOnes(&chunk);
            MIGRtpsBitmap_invert(&chunk);
            uint8_t flags = first ? 0 : 0x04;
            if (first && chunk.numBits == 0) {
                flags |= MIG_RTPS_HEARTBEAT_FLAG_F;
            }
            ++r->ackNackCount;
            int32_t size = 0;
            if (!MIGGenerator_addAck(a->self->facade->generator, &size, flags, a->readerId, &a->writerGuid, &chunk,
                                     r->ackNackCount, kind, a->worker)) {
                QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_ADD_TO_MIG_s, "ACK");
                return QEL_FALSE;
            }
            countAck(a, nack, size);
            traceAck(nack ? "sent NACK" : "sent ACK", a, &chunk);
        } else {
            traceAck("*DID NOT* send this ACKNACK", a, &chunk);
        }
        first = false;
        if (!COMMENDBitmap_getNextChunk(&w->dataReceived, &chunk) ||
            REDASequenceNumber_compare(&chunk.lead, &highest) > 0) {
            break;
        }
    }
    return closeRun() ? QEL_TRUE : QEL_FALSE;
}

void answerHeartbeat(AnswerContext *a, const REDASequenceNumber *heartbeatFirstSn, bool immediate)
{
    COMMENDSrRemoteWriterRW *w = a->writerRW;
    ReportedSet reported;
    buildReportedSet(&reported, w, a->writerRO, a->worker);
    MIGRtpsBitmap &set = reported.set;
    if (immediate && !(w->flags & COMMEND_SR_FLAG_MUST_RESPOND) && set.numBits <= 0) {
        return;
    }
    const QELNtpTime sinceLast = QELEvent_subtractTime(&a->now, &w->lastNackTime);
    if (REDASequenceNumber_compare(&set.lead, &w->lastNackLead) <= 0 &&
        QELEvent_compareTime(&sinceLast, &a->readerRO->heartbeatSuppressionDuration) < 0) {
        if (immediate) {
            SRR_TRACE("%s:\t reader oid 0x%x suppressed HEARTBEAT\n", "COMMENDSrReaderService_onSubmessage",
                      a->readerId);
        }
        return;
    }
    bool sendAck = true;
    bool nackFrag = false;
    REDASequenceNumber limit = kInfiniteSn;
    REDASequenceNumber fragmentSn = {0, 0};
    MIGRtpsBitmap missingFragments;
    memset(&missingFragments, 0, sizeof(missingFragments));
    COMMENDFragmentedSampleTable *table = a->writerRO->fragmentTable;
    if (table != nullptr) {
        COMMENDFragmentedSampleTable_removeSamplesBefore(table, &w->dataReceived.lead);
        QELBool found = QEL_FALSE;
        if (!firstIncompleteStillMissing(table, w, &found, &fragmentSn, &missingFragments)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_FAILURE_s, "getFirstIncompleteSample");
        } else if (found && insideSet(&set, &fragmentSn)) {
            nackFrag = true;
            if (immediate && heartbeatFirstSn != nullptr &&
                REDASequenceNumber_compare(&fragmentSn, heartbeatFirstSn) == 0) {
                sendAck = false;
            } else {
                limit = snPlus(&fragmentSn, -1);
                MIGRtpsBitmap_truncateAfter(&set, &limit);
            }
        }
    }
    const bool setHadMissing = missingIn(&set) > 0;
    const int32_t kind = immediate ? COMMEND_SR_ACK_KIND_NORMAL : ackKindOf(w);
    MIGGenerator *generator = a->self->facade->generator;
    if (!MIGGenerator_beginMessage(generator, MIG_GENERATOR_ENDIAN_PLATFORM, nullptr, w->replyDestinations,
                                   w->replyDestinationCount, a->writerRO->transportPriority,
                                   &a->readerRW->secureDestination, a->worker)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_FAILURE_s, "beginMessage");
        return;
    }
    linkInterceptorHandles(a->readerRW, w);
    bool ok = true;
    if (sendAck) {
        if (!reported.final) {
            if (!sendAckNacks(a, reported.freeCount, &limit, kind)) {
                QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_FAILURE_s, "sendAckNacks");
                ok = false;
            }
        } else {
            MIGRtpsBitmap_invert(&set);
            ++a->readerRW->ackNackCount;
            int32_t size = 0;
            if (!MIGGenerator_addAck(generator, &size, MIG_RTPS_HEARTBEAT_FLAG_F, a->readerId, &a->writerGuid, &set,
                                     a->readerRW->ackNackCount, kind, a->worker)) {
                QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_ADD_TO_MIG_s, "ACK");
                ok = false;
            } else {
                countAck(a, false, size);
                traceAck("sent ACK", a, &set);
            }
        }
    }
    if (ok && nackFrag) {
        if (immediate) {
            SRR_TRACE("%s:[%d,%u] reader oid 0x%x sends NACK_FRAG for sn (%#010d,%08u)\n",
                      "COMMENDSrReaderService_onSubmessage", (int)a->now.sec, (unsigned)a->now.frac, a->readerId,
                      (int)fragmentSn.high, (unsigned)fragmentSn.low);
        } else {
            SRR_TRACE("%s:[%d,%u] reader oid 0x%x NACKs fragments for sn (%#010d,%08u)\n",
                      "COMMENDSrReaderService_onAckOnceEvent", (int)a->now.sec, (unsigned)a->now.frac, a->readerId,
                      (int)fragmentSn.high, (unsigned)fragmentSn.low);
        }
        ok = addNackFrag(a, &fragmentSn, &missingFragments) ? true : false;
    }
    if (!ok) {
        /* The message is abandoned; the next HEARTBEAT or event tries again. */
        MIGGenerator_finishMessage(generator, a->worker);
        unlinkInterceptorHandles(a->readerRW, w);
        return;
    }
    const QELBool finished = MIGGenerator_finishMessage(generator, a->worker);
    unlinkInterceptorHandles(a->readerRW, w);
    if (!finished) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_FAILURE_s, "finishMessage");
        return;
    }
    if (setHadMissing || nackFrag) {
        w->lastNackTime = a->now;
        w->lastNackLead = set.lead;
    }
    w->flags &= (uint8_t)~COMMEND_SR_FLAG_MUST_RESPOND;
}

} // namespace commendsr

QELBool COMMENDSrReaderService_assertNackInfo(COMMENDSrRemoteWriterRW *writer, const QELNtpTime *time,
                                              const REDASequenceNumber *first, const REDASequenceNumber *last)
{
    if (writer->nackInfoPool == nullptr) {
        return QEL_FALSE;
    }
    COMMENDSrNackInfo *info = (COMMENDSrNackInfo *)REDAFastBufferPool_getBuffer(writer->nackInfoPool, -1);
    if (info == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_GET_s, "nack info buffer");
        return QEL_FALSE;
    }
    memset(info, 0, sizeof(*info));
    info->time = *time;
    info->range.first = *first;
    info->range.last = *last;
    QELBool existed = QEL_FALSE;
    REDASkiplistNode *node = REDASkiplist_assertNodeEA(&writer->outstandingNacks, &existed, info, 0, 0);
    if (node == nullptr) {
        REDAFastBufferPool_returnBuffer(writer->nackInfoPool, info);
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_ASSERT_s, "nack node");
        return QEL_FALSE;
    }
    if (existed) {
        REDAFastBufferPool_returnBuffer(writer->nackInfoPool, info);
        return QEL_TRUE;
    }
    REDAInlineList_addNodeToFrontEA(&writer->outstandingNackList, &info->node);
    return QEL_TRUE;
}

int32_t COMMENDSrReaderService_onAckOnceEvent(const QELEventListener *listener, QELNtpTime *newTime,
                                              QELNtpTime *newSnooze, const QELNtpTime *now, const QELNtpTime *time,
                                              const QELNtpTime *snooze, void *storage, REDAWorker *worker)
{
    (void)newTime, (void)newSnooze, (void)time, (void)snooze;
    COMMENDSrReaderService *self = serviceOfListener(listener);
    REDAWeakReference writerReference;
    memcpy(&writerReference, storage, sizeof(writerReference));
    EventCursors c;
    if (!c.remotes.start(self->remoteWriterEventCursor, COMMEND_SR_REMOTE_WRITER_TABLE_NAME, worker, false)) {
        return 0;
    }
    if (!REDACursor_gotoWeakReference(c.remotes.cursor, nullptr, &writerReference)) {
        return 0;
    }
    const COMMENDRemoteEndpointKey key = *(const COMMENDRemoteEndpointKey *)REDACursor_getKey(c.remotes.cursor);
    const COMMENDSrRemoteWriterRO *writerRO =
        (const COMMENDSrRemoteWriterRO *)REDACursor_getReadOnlyArea(c.remotes.cursor);
    COMMENDSrRemoteWriterRW *w = (COMMENDSrRemoteWriterRW *)REDACursor_modifyReadWriteArea(c.remotes.cursor, nullptr);
    if (w == nullptr || writerRO == nullptr) {
        if (w != nullptr) {
            REDACursor_finishReadWriteArea(c.remotes.cursor);
        }
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_GET_s, COMMEND_SR_REMOTE_WRITER_TABLE_NAME);
        return 0;
    }
    struct Finish {
        REDACursor *cursor;
        ~Finish() { REDACursor_finishReadWriteArea(cursor); }
    } finishWriter = {c.remotes.cursor};
    if (w->sampleListener == nullptr || w->activityListener == nullptr) {
        return 0;
    }
    w->flags &= (uint8_t)~COMMEND_SR_FLAG_ACK_ONCE_SCHEDULED;
    if (REDASequenceNumber_compare(&w->lastAvailableSn, &w->dataReceived.lead) < 0 &&
        !(w->flags & COMMEND_SR_FLAG_MUST_RESPOND)) {
        return 0;
    }
    if (!c.readers.start(self->readerEventCursor, COMMEND_SR_READER_TABLE_NAME, worker, false)) {
        return 0;
    }
    if (!REDACursor_gotoKeyEqual(c.readers.cursor, nullptr, &key.localObjectId)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_GOTO_KEY_s, COMMEND_SR_READER_TABLE_NAME);
        return 0;
    }
    const COMMENDSrReaderRO *readerRO = (const COMMENDSrReaderRO *)REDACursor_getReadOnlyArea(c.readers.cursor);
    COMMENDSrReaderRW *readerRW = (COMMENDSrReaderRW *)REDACursor_modifyReadWriteArea(c.readers.cursor, nullptr);
    if (readerRW == nullptr || readerRO == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_GET_s, COMMEND_SR_READER_TABLE_NAME);
        c.readerHeld = readerRW != nullptr;
        return 0;
    }
    c.readerHeld = true;
    AnswerContext a = {
        self, key.localObjectId, readerRO, readerRW, writerRO, w, COMMENDRemoteEndpointKey_getGuid(&key), *now, worker};
    answerHeartbeat(&a, nullptr, false);
    return 0;
}

int32_t COMMENDSrReaderService_onAckPeriodicEvent(const QELEventListener *listener, QELNtpTime *newTime,
                                                  QELNtpTime *newSnooze, const QELNtpTime *now, const QELNtpTime *time,
                                                  const QELNtpTime *snooze, void *storage, REDAWorker *worker)
{
    (void)time;
    COMMENDSrReaderService *self = serviceOfListener(listener);
    COMMENDSrAckPeriodicEventData data;
    memcpy(&data, storage, sizeof(data));
    EventCursors c;
    if (!c.readers.start(self->readerEventCursor, COMMEND_SR_READER_TABLE_NAME, worker, false)) {
        return 0;
    }
    /* A reader destroyed since (even one made again with its id) has another weak reference. */
    if (!REDACursor_gotoWeakReference(c.readers.cursor, nullptr, &data.reader)) {
        return 0;
    }
    const uint32_t readerId = *(const uint32_t *)REDACursor_getKey(c.readers.cursor);
    const COMMENDSrReaderRO *readerRO = (const COMMENDSrReaderRO *)REDACursor_getReadOnlyArea(c.readers.cursor);
    COMMENDSrReaderRW *readerRW = (COMMENDSrReaderRW *)REDACursor_modifyReadWriteArea(c.readers.cursor, nullptr);
    if (readerRW == nullptr || readerRO == nullptr) {
        c.readerHeld = readerRW != nullptr;
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_GET_s, COMMEND_SR_READER_TABLE_NAME);
        return 0;
    }
    c.readerHeld = true;
    bool attempted = false;
    if (c.remotes.start(self->remoteWriterEventCursor, COMMEND_SR_REMOTE_WRITER_TABLE_NAME, worker, false)) {
        for (QELBool on = COMMENDServiceSupport_gotoFirstOf(c.remotes.cursor, readerId); on;
             on = COMMENDServiceSupport_gotoNextOf(c.remotes.cursor, readerId)) {
            const COMMENDRemoteEndpointKey key = *(const COMMENDRemoteEndpointKey *)REDACursor_getKey(c.remotes.cursor);
            const COMMENDSrRemoteWriterRO *writerRO =
                (const COMMENDSrRemoteWriterRO *)REDACursor_getReadOnlyArea(c.remotes.cursor);
            COMMENDSrRemoteWriterRW *w =
                (COMMENDSrRemoteWriterRW *)REDACursor_modifyReadWriteArea(c.remotes.cursor, nullptr);
            if (w == nullptr) {
                QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_GET_s, COMMEND_SR_REMOTE_WRITER_TABLE_NAME);
                continue;
            }
            const QELNtpTime last = timeIsInfinite(&w->lastNackTime) ? *now : w->lastNackTime;
            const QELNtpTime elapsed = QELEvent_subtractTime(now, &last);
            MIGRtpsBitmap set;
            if (writerRO != nullptr && w->sampleListener != nullptr && w->activityListener != nullptr &&
                w->preemptiveAckPending && QELEvent_compareTime(&elapsed, &readerRW->nackPeriod) > 0 &&
                periodicSet(&set, w, writerRO, worker)) {
                MIGRtpsBitmap_invert(&set);
                ++readerRW->ackNackCount;
                AnswerContext a = {
                    self, readerId, readerRO, readerRW, writerRO, w, COMMENDRemoteEndpointKey_getGuid(&key),
                    *now, worker};
                int32_t size = 0;
                if (!sendSingleAck(&a, &set, 0, ackKindOf(w), &size)) {
                    QEL_LOG(QEL_LOG_LEVEL_WARNING, COMMEND_LOG_FAILURE_s, "send periodic ACK");
                }
                attempted = true;
            }
            REDACursor_finishReadWriteArea(c.remotes.cursor);
        }
    }
    /*
     * A period changed to zero since the event was posted ends it, as a zero period at matching never starts it:
     * posted again at now, the event would fire without end.
     */
    if (attempted && data.eventEpoch == readerRW->eventEpoch && !timeIsZero(&readerRW->nackPeriod)) {
        *newTime = QELEvent_addTimeSaturated(now, &readerRW->nackPeriod);
        *newSnooze = *snooze;
        return 1;
    }
    readerRW->periodicAckScheduled = QEL_FALSE;
    return 0;
}

int32_t COMMENDSrReaderService_onAppAckPeriodicEvent(const QELEventListener *listener, QELNtpTime *newTime,
                                                     QELNtpTime *newSnooze, const QELNtpTime *now,
                                                     const QELNtpTime *time, const QELNtpTime *snooze, void *storage,
                                                     REDAWorker *worker)
{
    (void)time;
    static const char *const kName = "COMMENDSrReaderService_onAckPeriodicEvent";
    COMMENDSrReaderService *self = serviceOfListener(listener);
    REDAWeakReference readerReference;
    memcpy(&readerReference, storage, sizeof(readerReference));
    EventCursors c;
    if (!c.readers.start(self->readerEventCursor, COMMEND_SR_READER_TABLE_NAME, worker, false) ||
        !REDACursor_gotoWeakReference(c.readers.cursor, nullptr, &readerReference)) {
        return 0;
    }
    const uint32_t readerId = *(const uint32_t *)REDACursor_getKey(c.readers.cursor);
    const COMMENDSrReaderRO *readerRO = (const COMMENDSrReaderRO *)REDACursor_getReadOnlyArea(c.readers.cursor);
    COMMENDSrReaderRW *readerRW = (COMMENDSrReaderRW *)REDACursor_modifyReadWriteArea(c.readers.cursor, nullptr);
    if (readerRW == nullptr || readerRO == nullptr) {
        c.readerHeld = readerRW != nullptr;
        QELLog_logWithName(COMMENDLog_g_masks, COMMEND_SUBMODULE_MASK_SR_READER, QEL_LOG_LEVEL_ERROR, kName,
                           COMMEND_LOG_GET_s, COMMEND_SR_READER_TABLE_NAME);
        return 0;
    }
    c.readerHeld = true;
    bool anyAnswered = false;
    if (c.remotes.start(self->remoteWriterEventCursor, COMMEND_SR_REMOTE_WRITER_TABLE_NAME, worker, false)) {
        for (QELBool on = COMMENDServiceSupport_gotoFirstOf(c.remotes.cursor, readerId); on;
             on = COMMENDServiceSupport_gotoNextOf(c.remotes.cursor, readerId)) {
            const COMMENDRemoteEndpointKey key = *(const COMMENDRemoteEndpointKey *)REDACursor_getKey(c.remotes.cursor);
            const COMMENDSrRemoteWriterRO *writerRO =
                (const COMMENDSrRemoteWriterRO *)REDACursor_getReadOnlyArea(c.remotes.cursor);
            COMMENDSrRemoteWriterRW *w =
                (COMMENDSrRemoteWriterRW *)REDACursor_modifyReadWriteArea(c.remotes.cursor, nullptr);
            if (w == nullptr) {
                continue;
            }
            COMMENDReaderSampleListener *sampleListener = w->sampleListener;
            if (writerRO != nullptr && sampleListener != nullptr && sampleListener->onGetAppAck != nullptr) {
                MIGRtpsAppAck appAck;
                memset(&appAck, 0, sizeof(appAck));
                if (!sampleListener->onGetAppAck(sampleListener, &appAck, writerRO, worker)) {
                    QELLog_logWithName(COMMENDLog_g_masks, COMMEND_SUBMODULE_MASK_SR_READER, QEL_LOG_LEVEL_WARNING,
                                       kName, COMMEND_LOG_FAILURE_s, "request app ack");
                } else {
                    anyAnswered = true;
                    if (appAckHasInterval(&appAck)) {
                        AnswerContext a = {
                            self, readerId, readerRO, readerRW, writerRO, w, COMMENDRemoteEndpointKey_getGuid(&key),
                            *now, worker};
                        sendAppAckTo(&a, &appAck);
                    }
                }
            }
            REDACursor_finishReadWriteArea(c.remotes.cursor);
        }
    }
    if (anyAnswered) {
        *newTime = QELEvent_addTimeSaturated(now, &readerRO->appAckPeriod);
        *newSnooze = *snooze;
        return 1;
    }
    readerRW->appAckScheduled = QEL_FALSE;
    return 0;
}

QELBool COMMENDSrReaderService_sendAppAck(COMMENDReaderService *service, int32_t *codeOut,
                                          const REDAWeakReference *reader, const void *remoteWriterGuid,
                                          MIGRtpsAppAck *appAck, REDAWorker *worker)
{
    if (service == nullptr || codeOut == nullptr || reader == nullptr || remoteWriterGuid == nullptr ||
        appAck == nullptr || worker == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_PRECONDITION);
        return QEL_FALSE;
    }
    *codeOut = 1;
    COMMENDSrReaderService *self = serviceOf(service);
    EventCursors c;
    if (!c.readers.start(self->readerEventCursor, COMMEND_SR_READER_TABLE_NAME, worker, false) ||
        !REDACursor_gotoWeakReference(c.readers.cursor, nullptr, reader)) {
        return QEL_FALSE;
    }
    const uint32_t readerId = *(const uint32_t *)REDACursor_getKey(c.readers.cursor);
    const COMMENDSrReaderRO *readerRO = (const COMMENDSrReaderRO *)REDACursor_getReadOnlyArea(c.readers.cursor);
    COMMENDSrReaderRW *readerRW = (COMMENDSrReaderRW *)REDACursor_modifyReadWriteArea(c.readers.cursor, nullptr);
    if (readerRW == nullptr || readerRO == nullptr) {
        c.readerHeld = readerRW != nullptr;
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_GET_s, COMMEND_SR_READER_TABLE_NAME);
        return QEL_FALSE;
    }
    c.readerHeld = true;
    const MIGRtpsGuid guid = *static_cast<const MIGRtpsGuid *>(remoteWriterGuid);
    const COMMENDRemoteEndpointKey key = COMMENDRemoteEndpointKey_make(readerId, &guid);
    if (!c.remotes.start(self->remoteWriterEventCursor, COMMEND_SR_REMOTE_WRITER_TABLE_NAME, worker, false)) {
        return QEL_FALSE;
    }
    if (!REDACursor_gotoKeyEqual(c.remotes.cursor, nullptr, &key)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_GOTO_KEY_s, COMMEND_SR_REMOTE_WRITER_TABLE_NAME);
        return QEL_FALSE;
    }
    const COMMENDSrRemoteWriterRO *writerRO =
        (const COMMENDSrRemoteWriterRO *)REDACursor_getReadOnlyArea(c.remotes.cursor);
    COMMENDSrRemoteWriterRW *w = (COMMENDSrRemoteWriterRW *)REDACursor_modifyReadWriteArea(c.remotes.cursor, nullptr);
    if (w == nullptr || writerRO == nullptr) {
        if (w != nullptr) {
            REDACursor_finishReadWriteArea(c.remotes.cursor);
        }
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_GET_s, COMMEND_SR_REMOTE_WRITER_TABLE_NAME);
        return QEL_FALSE;
    }
    if (appAckHasInterval(appAck)) {
        AnswerContext a = {
            self, readerId, readerRO, readerRW, writerRO, w, guid, COMMENDServiceSupport_now(self->facade), worker};
        sendAppAckTo(&a, appAck);
    }
    REDACursor_finishReadWriteArea(c.remotes.cursor);
    *codeOut = 0;
    return QEL_TRUE;
}
