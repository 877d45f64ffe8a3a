#include <string.h>

#include "dds/qos/PresentationIdentities.h"
#include "event/Generator.h"
#include "mig/AppAck.h"
#include "osapi/OsapiTime.h"
#include "pres/psservice/PsWriterListenersI.h"

QEL_LOG_SITE(PRESLog_g_masks, PRES_SUBMODULE_MASK_PS_SERVICE);

namespace {

/* Sessions one keep-duration check may name at once. */
constexpr int32_t kMaxCheckedSessions = 32;

bool psWaiterIsDue(PRESPsWriter *writer, const PRESPsWriterAckWaiter *waiter, int32_t historyCount,
                   int32_t largestSessionCount, bool *failed)
{
    PRESSampleIdentity identity;
    memset(&identity, 0, sizeof(identity));
    identity.writerGuid = waiter->writerGuid;
    identity.high = waiter->sn.high;
    identity.low = waiter->sn.low;
    if (PRESSampleIdentity_isUnknown(&identity)) {
        if (waiter->kind == 0) {
            return historyCount == 0;
        }
        if (waiter->kind == 2) {
            return largestSessionCount == 0;
        }
        const int32_t sum = PRES_WRITER_HISTORY_DRIVER_SESSION_SUM;
        int32_t count = 0;
        if (!PRESWriterHistoryDriver_getAppAckNonReclaimableCount(writer->historyDriver, &count, 1, &sum)) {
            return false;
        }
        return count == 0;
    }
    HUVA_WriterHistory_SampleIdentity sample;
    sample.guid = waiter->writerGuid;
    sample.sn = waiter->sn;
    int32_t reason = 0;
    int32_t acknowledged = 0;
    if (!PRESWriterHistoryDriver_isSampleAppAck(writer->historyDriver, &reason, &acknowledged, &sample)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_FAILURE_s, "isSampleAppAck");
        *failed = true;
        return false;
    }
    return acknowledged != 0;
}

/* Counts after a completion and the waiters they wake; false when a waiter's query failed. */
bool psTriggerAfterChange(PRESPsService *service, PRESPsWriter *writer, REDAWorker *worker)
{
    int32_t counts[2] = {0, 0};
    PRESPsWriter_getNonReclaimableCountsI(writer, counts);
    return PRESPsService_waitForAcknowledgementsTrigger(writer, service, counts[0], counts[1], worker) ==
           PRES_PS_SERVICE_RETCODE_OK;
}

QELNtpTime psNow(PRESPsService *service)
{
    QELNtpTime now = {0, 0};
    if (service->internalClock != nullptr) {
        service->internalClock->getTime(service->internalClock, &now);
    }
    return now;
}

} // namespace

int32_t PRESPsService_waitForAcknowledgementsTrigger(PRESPsWriter *writer, PRESPsService *service, int32_t historyCount,
                                                     int32_t largestSessionCount, REDAWorker *worker)
{
    REDAInlineListNode *node = REDAInlineList_getFirst(&writer->acknowledgementWaiters);
    while (node != nullptr) {
        /* A woken thread may take its waiter off the list at once. */
        REDAInlineListNode *next = REDAInlineListNode_getNext(node);
        PRESPsWriterAckWaiter *waiter = (PRESPsWriterAckWaiter *)node;
        bool failed = false;
        const bool due = psWaiterIsDue(writer, waiter, historyCount, largestSessionCount, &failed);
        if (failed) {
            return PRES_PS_SERVICE_RETCODE_ERROR;
        }
        if (due && waiter->wakeUp != nullptr) {
            waiter->service = service;
            waiter->wakeUp(waiter, (void *)waiter->wakeUp, waiter->arguments, 0, worker);
        }
        node = next;
    }
    return PRES_PS_SERVICE_RETCODE_OK;
}

QELBool PRESPsWriter_updateFirstUnackedSn(PRESPsService *service, REDASequenceNumber *changeArgument1,
                                          PRESPsWriter *writer, const REDASequenceNumber *firstUnackedSn,
                                          int32_t session, const MIGRtpsGuid *changeArgument2, int32_t changeArgument3,
                                          REDAWorker *worker)
{
    const QELNtpTime now = psNow(service);
    if (!writer->head.reliable) {
        return PRESWriterHistoryDriver_changeFirstUnackedSn(writer->historyDriver, changeArgument1, firstUnackedSn,
                                                            session, changeArgument2, changeArgument3, &now, worker);
    }
    int32_t before[2] = {0, 0};
    int32_t after[2] = {0, 0};
    PRESPsWriter_getNonReclaimableCountsI(writer, before);
    const QELBool ok =
        PRESWriterHistoryDriver_changeFirstUnackedSn(writer->historyDriver, changeArgument1, firstUnackedSn, session,
                                                     changeArgument2, changeArgument3, &now, worker);
    PRESPsWriter_getNonReclaimableCountsI(writer, after);
    PRESPsService_checkReliableQueueStatus(service, writer, before[0], after[0], before[1], after[1], worker);
    if (writer->keepDurationMode) {
        REDASequenceNumber sn = {0, 0};
        QELNtpTime keepUntil = {0, 0};
        PRESWriterHistoryDriver_getFirstNonReclaimableSn(writer->historyDriver, &sn, &keepUntil, 1, &session);
    }
    PRESPsService_waitForAcknowledgementsTrigger(writer, service, after[0], after[1], worker);
    return ok;
}

QELBool PRESPsWriter_completeBeAsynchPub(PRESPsService *service, PRESPsWriter *writer,
                                         HUVA_WriterHistory_Sample *sample, int32_t session, REDAWorker *worker)
{
    const QELNtpTime now = psNow(service);
    const QELBool ok =
        PRESWriterHistoryDriver_completeBeAsynchPubBySample(writer->historyDriver, sample, session, &now, worker);
    psTriggerAfterChange(service, writer, worker);
    return ok;
}

QELBool PRESPsService_completeBeAsynchPubAndTriggerAcknowledgements(PRESPsService *service, PRESPsWriter *writer,
                                                                    const REDASequenceNumber *sns, QELBool andPrior,
                                                                    int32_t count, const int32_t *sessions,
                                                                    REDAWorker *worker)
{
    if (count <= 0) {
        return QEL_TRUE;
    }
    const QELNtpTime now = psNow(service);
    QELBool all = QEL_TRUE;
    for (int32_t i = 0; i < count; ++i) {
        const QELBool done = andPrior ? PRESWriterHistoryDriver_completeBeAsynchPubAndPrior(
                                            writer->historyDriver, &sns[i], sessions[i], &now, worker)
                                      : PRESWriterHistoryDriver_completeBeAsynchPub(writer->historyDriver, &sns[i],
                                                                                    sessions[i], &now, worker);
        all = all && done ? QEL_TRUE : QEL_FALSE;
        /* A failed query ends only this walk of the waiters; the completions go on. */
        psTriggerAfterChange(service, writer, worker);
    }
    return all;
}

QELBool PRESPsWriter_checkSampleKeepDuration(PRESPsService *service, PRESPsWriter *writer, const QELNtpTime *now,
                                             QELNtpTime *nextCheckTime, REDASequenceNumber *checkArgument,
                                             int32_t count, const int32_t *sessions, REDAWorker *worker)
{
    if (count <= 0 || count > kMaxCheckedSessions) {
        return QEL_FALSE;
    }
    REDASequenceNumber before[kMaxCheckedSessions] = {};
    REDASequenceNumber after[kMaxCheckedSessions] = {};
    QELNtpTime times[kMaxCheckedSessions] = {};
    int32_t countsBefore[2] = {0, 0};
    int32_t countsAfter[2] = {0, 0};
    PRESWriterHistoryDriver_getFirstNonReclaimableSn(writer->historyDriver, before, times, count, sessions);
    PRESPsWriter_getNonReclaimableCountsI(writer, countsBefore);
    const QELBool ok = PRESWriterHistoryDriver_assertAckDelayElapsed(writer->historyDriver, checkArgument,
                                                                     nextCheckTime, now, count, sessions, worker);
    PRESWriterHistoryDriver_getFirstNonReclaimableSn(writer->historyDriver, after, times, count, sessions);
    PRESPsWriter_getNonReclaimableCountsI(writer, countsAfter);
    PRESPsService_checkReliableQueueStatus(service, writer, countsBefore[0], countsAfter[0], countsBefore[1],
                                           countsAfter[1], worker);
    bool advanced = false;
    for (int32_t i = 0; i < count; ++i) {
        advanced = advanced || REDASequenceNumber_compare(&after[i], &before[i]) > 0;
    }
    if (advanced) {
        PRESPsService_waitForAcknowledgementsTrigger(writer, service, countsAfter[0], countsAfter[1], worker);
    }
    return ok;
}

void PRESPsWriter_computeThrottle(QELNtpTime *interval, int32_t *threshold, const QELNtpTime *keepDuration, int32_t n)
{
    if (n <= 0) {
        interval->sec = 0;
        interval->frac = 0;
        *threshold = -1;
        return;
    }
    /*
     * 16.16 fixed point: seconds in the upper half, the fraction's upper 16 bits in the lower one. A duration of
     * 65536 s or more (an infinite one too) does not fit and saturates rather than wrapping to a short one.
     */
    const uint32_t fixed = keepDuration->sec < 0 ? 0u
                           : keepDuration->sec >= 0x10000
                               ? 0xFFFFFFFFu
                               : ((uint32_t)keepDuration->sec << 16) | (keepDuration->frac >> 16);
    const uint32_t q = fixed / (uint32_t)n;
    interval->sec = (int32_t)(q >> 16);
    interval->frac = q << 16;
    *threshold = n - n / 4;
}

int32_t PRESPsWriter_computeSamplesPerHeartbeat(const PRESPsWriter *writer, int32_t window)
{
    const int32_t perMax = writer->heartbeatsPerMaxSamples;
    if (perMax == 0) {
        return 0;
    }
    const int32_t limit =
        writer->effectiveBatch.enable && writer->qos.channels.length == 0 ? writer->maxBatches : writer->maxSamples;
    if (limit == -1) {
        return window > 0 ? window / perMax : 100000000 / perMax;
    }
    const int32_t samples = limit / perMax;
    return window > 0 && window < samples ? window : samples;
}

QELBool PRESPsService_writerSampleListenerOnFirstUnackedSnChange(
    COMMENDWriterSampleListener *listener, const REDASequenceNumber *changeArgument1, const void *writerReference,
    const void *changeArgument2, int32_t changeArgument3, const REDASequenceNumber *firstUnackedSn, REDAWorker *worker)
{
    PRESPsService *self = PRESPsService_ofListenerI(listener->parameter);
    const PRESPsWriterReference reference = PRESPsWriterReference_fromWords(writerReference);
    REDACursor *cursor = nullptr;
    PRESPsWriter *writer =
        PRESPsService_openWriterI(self, PRES_PS_WRITER_CALLBACK_CURSOR_FIRST, &reference.writer, &cursor, worker);
    if (writer == nullptr) {
        return QEL_FALSE;
    }
    REDACursor_clearReadWriteAreaOwner(cursor);
    const QELBool ok = PRESPsWriter_updateFirstUnackedSn(
        self, const_cast<REDASequenceNumber *>(changeArgument1), writer, firstUnackedSn, reference.session,
        static_cast<const MIGRtpsGuid *>(changeArgument2), changeArgument3, worker);
    REDACursor_finish(cursor);
    return ok;
}

void PRESPsService_writerSampleListenerOnBeAsynchPubCompleted(COMMENDWriterSampleListener *listener,
                                                              const void *writerReference, const REDASequenceNumber *sn,
                                                              QELBool andPrior, REDAWorker *worker)
{
    PRESPsService *self = PRESPsService_ofListenerI(listener->parameter);
    const PRESPsWriterReference reference = PRESPsWriterReference_fromWords(writerReference);
    REDACursor *cursor = nullptr;
    PRESPsWriter *writer =
        PRESPsService_openWriterI(self, PRES_PS_WRITER_CALLBACK_CURSOR_FIRST, &reference.writer, &cursor, worker);
    if (writer == nullptr) {
        return;
    }
    REDACursor_clearReadWriteAreaOwner(cursor);
    PRESPsService_completeBeAsynchPubAndTriggerAcknowledgements(self, writer, sn, andPrior, 1, &reference.session,
                                                                worker);
    REDACursor_finish(cursor);
}

QELBool PRESPsService_writerSampleListenerOnAppAck(COMMENDWriterSampleListener *listener, const void *writerReference,
                                                   MIGRtpsAppAck *appAck, const void *readerGuid,
                                                   const void *remoteReaderWord, const QELNtpTime *receptionTime,
                                                   REDAWorker *worker)
{
    PRESPsService *self = PRESPsService_ofListenerI(listener->parameter);
    const PRESPsWriterReference reference = PRESPsWriterReference_fromWords(writerReference);
    REDACursor *cursor = nullptr;
    PRESPsWriter *writer =
        PRESPsService_openWriterI(self, PRES_PS_WRITER_CALLBACK_CURSOR_FIRST, &reference.writer, &cursor, worker);
    if (writer == nullptr) {
        return QEL_FALSE;
    }
    REDACursor_clearReadWriteAreaOwner(cursor);
    int32_t before[2] = {0, 0};
    int32_t after[2] = {0, 0};
    PRESPsWriter_getNonReclaimableCountsI(writer, before);
    for (MIGRtpsAppAckPerVirtualWriter *entry = MIGRtpsAppAck_getFirstVirtualWriter(appAck); entry != nullptr;
         entry = MIGRtpsAppAck_getNextVirtualWriter(appAck)) {
        int32_t reason = 0;
        if (!PRESWriterHistoryDriver_assertAppAck(
                writer->historyDriver, &reason, entry, const_cast<void *>(remoteReaderWord),
                static_cast<const MIGRtpsGuid *>(readerGuid), reference.session, receptionTime, worker)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_FAILURE_s, "assertAppAck");
            REDACursor_finish(cursor);
            return QEL_FALSE;
        }
    }
    PRESPsWriter_getNonReclaimableCountsI(writer, after);
    PRESPsService_checkReliableQueueStatus(self, writer, before[0], after[0], before[1], after[1], worker);
    PRESPsService_waitForAcknowledgementsTrigger(writer, self, after[0], after[1], worker);
    REDACursor_finish(cursor);
    return QEL_TRUE;
}

QELBool PRESPsService_writerSampleListenerOnFirstNonElapsedSnUpdate(
    COMMENDWriterSampleListener *listener, const void *writerReference, REDASequenceNumber *checkArgument,
    QELNtpTime *nextCheckTime, const QELNtpTime *newKeepDuration, const QELNtpTime *now, REDAWorker *worker)
{
    PRESPsService *self = PRESPsService_ofListenerI(listener->parameter);
    const PRESPsWriterReference reference = PRESPsWriterReference_fromWords(writerReference);
    REDACursor *cursor = nullptr;
    PRESPsWriter *writer =
        PRESPsService_openWriterI(self, PRES_PS_WRITER_CALLBACK_CURSOR_FIRST, &reference.writer, &cursor, worker);
    if (writer == nullptr) {
        return QEL_FALSE;
    }
    if (newKeepDuration != nullptr) {
        PRESWriterHistoryDriver_scaleSampleKeepDuration(writer->historyDriver, newKeepDuration);
        writer->currentSampleKeepDuration = *newKeepDuration;
        const int32_t n = writer->effectiveBatch.enable && writer->maxBatches > 0 ? writer->maxBatches
                          : writer->maxSamples > 0                                ? writer->maxSamples
                                                                                  : 0;
        if (n > 0) {
            PRESPsWriter_computeThrottle(&writer->enabled.sampleKeepDuration, &writer->enabled.sampleKeepThreshold,
                                         newKeepDuration, n);
        }
    }
    const QELBool ok = PRESPsWriter_checkSampleKeepDuration(self, writer, now, nextCheckTime, checkArgument, 1,
                                                            &reference.session, worker);
    if (!ok) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_FAILURE_s, "checkSampleKeepDuration");
    }
    REDACursor_finish(cursor);
    return ok;
}

QELBool PRESPsService_writerSampleListenerOnKeepDurationChange(COMMENDWriterSampleListener *listener,
                                                               const void *writerReference,
                                                               const QELNtpTime *keepDurationFactor, const QELNtpTime *,
                                                               REDAWorker *worker)
{
    PRESPsService *self = PRESPsService_ofListenerI(listener->parameter);
    const PRESPsWriterReference reference = PRESPsWriterReference_fromWords(writerReference);
    REDACursor *cursor = nullptr;
    PRESPsWriter *writer =
        PRESPsService_openWriterI(self, PRES_PS_WRITER_CALLBACK_CURSOR_FIRST, &reference.writer, &cursor, worker);
    if (writer == nullptr) {
        return QEL_FALSE;
    }
    PRESWriterHistoryDriver_scaleSampleKeepDuration(writer->historyDriver, keepDurationFactor);
    REDACursor_finish(cursor);
    return QEL_TRUE;
}

QELBool PRESPsService_writerSampleListenerOnSendWindowChange(COMMENDWriterSampleListener *listener,
                                                             const void *writerReference, int32_t *samplesPerHeartbeat,
                                                             int32_t windowSize, REDAWorker *worker)
{
    PRESPsService *self = PRESPsService_ofListenerI(listener->parameter);
    const PRESPsWriterReference reference = PRESPsWriterReference_fromWords(writerReference);
    REDACursor *cursor = nullptr;
    PRESPsWriter *writer =
        PRESPsService_openWriterI(self, PRES_PS_WRITER_CALLBACK_CURSOR_FIRST, &reference.writer, &cursor, worker);
    if (writer == nullptr) {
        return QEL_FALSE;
    }
    const int32_t previous = writer->currentSendWindow;
    const int32_t window =
        PRESWriterHistoryDriver_setSendWindowSize(writer->historyDriver, windowSize, reference.session);
    writer->currentSendWindow = window;
    *samplesPerHeartbeat = PRESPsWriter_computeSamplesPerHeartbeat(writer, window);
    if (window == previous) {
        REDACursor_finish(cursor);
        return QEL_TRUE;
    }
    int32_t counts[2] = {0, 0};
    PRESPsWriter_getNonReclaimableCountsI(writer, counts);
    const int32_t unacknowledged = counts[1];
    /* The record keeps the effective watermarks; they are scaled again from the configured ones. */
    const int32_t oldHigh = writer->highWatermark;
    const int32_t oldLow = writer->lowWatermark;
    writer->highWatermark = writer->qos.reliable_writer.high_watermark;
    writer->lowWatermark = writer->qos.reliable_writer.low_watermark;
    int32_t newHigh = 0;
    int32_t newLow = 0;
    PRESPsService_computeEffectiveQueueWatermarks(writer, &newHigh, &newLow, nullptr);
    writer->highWatermark = newHigh;
    writer->lowWatermark = newLow;
    PRESPsReliableWriterCacheChangedStatus &status = writer->statuses.reliableWriterCacheChanged;
    int32_t event = -1;
    if (unacknowledged < oldHigh && unacknowledged >= newHigh) {
        event = PRES_PS_CACHE_EVENT_HIGH_WATERMARK;
        writer->queueStatus.queueLevel = 2;
    } else if (unacknowledged > oldLow && unacknowledged <= newLow) {
        event = PRES_PS_CACHE_EVENT_LOW_WATERMARK;
        writer->queueStatus.queueLevel = 1;
    }
    if (event < 0) {
        REDACursor_finish(cursor);
        return QEL_TRUE;
    }
    ++status.events[event].totalCount;
    ++status.events[event].totalCountChange;
    status.lastEvent = event;
    const bool posted = PRESPsService_postReliableQueueStatusEventI(self, writer, writer->queueStatus.queueLevel);
    REDACursor_finish(cursor);
    return posted ? QEL_TRUE : QEL_FALSE;
}

int32_t PRESPsService_onWriterAutoAckDelayUpdateEvent(const QELEventListener *listener, QELNtpTime *newTime,
                                                      QELNtpTime *newSnooze, const QELNtpTime *now, const QELNtpTime *,
                                                      const QELNtpTime *, void *eventData, REDAWorker *worker)
{
    PRESPsService *self = ((const PRESPsServiceEventListener *)listener)->service;
    const PRESPsWriterReference reference = PRESPsWriterReference_fromWords(eventData);
    const char *table = PRESPsService_g_tableNames[PRES_PS_SERVICE_TABLE_WRITER];
    REDACursor *cursor =
        PRESPsService_startCursorI(self, PRES_PS_SERVICE_TABLE_WRITER, PRES_PS_WRITER_CALLBACK_CURSOR_FIRST, worker);
    if (cursor == nullptr) {
        return 0;
    }
    if (!REDACursor_gotoWeakReference(cursor, nullptr, &reference.writer)) {
        QEL_LOG(QEL_LOG_LEVEL_LOCAL, PRES_PS_SERVICE_LOG_GOTO_WR_s, table);
        REDACursor_finish(cursor);
        return 0;
    }
    PRESPsWriter *writer = (PRESPsWriter *)REDACursor_modifyReadWriteArea(cursor, nullptr);
    if (writer == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_GET_s, table);
        REDACursor_finish(cursor);
        return 0;
    }
    if (writer->endpointEntity.state != 1 || !writer->keepDurationMode) {
        REDACursor_finish(cursor);
        return 0;
    }
    const QELNtpTime keep = writer->currentSampleKeepDuration;
    if (!QELOsapiTime_isInfinite(&keep) && QELEvent_compareTime(&keep, now) <= 0) {
        QELNtpTime next = {0, 0};
        REDASequenceNumber first = {0, 0};
        if (!PRESPsWriter_checkSampleKeepDuration(self, writer, now, &next, &first, 1, &reference.session, worker)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_FAILURE_s, "checkSampleKeepDuration");
        }
    }
    *newTime = QELEvent_addTimeSaturated(now, &keep);
    newSnooze->sec = 0;
    newSnooze->frac = 0;
    REDACursor_finish(cursor);
    return 1;
}
