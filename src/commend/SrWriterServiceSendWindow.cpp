#include "commend/SrWriterServiceI.h"
#include "reda/Table.h"

QEL_LOG_SITE(COMMENDLog_g_masks, COMMEND_SUBMODULE_MASK_SR_WRITER);

using namespace commendsrw;

namespace {

/* Grows by the factor, by at least one, never past the maximum. */
int32_t grownWindow(const COMMENDSrLocalWriterRW *rw)
{
    /* Compared in 64 bits: a large factor (any up to 2^31 - 1 percent) grows the size past 32 bits. */
    int64_t size = (int64_t)rw->sendWindowIncreaseFactor * rw->sendWindowSize / 100;
    if (size <= rw->sendWindowSize) {
        size = (int64_t)rw->sendWindowSize + 1;
    }
    return size > rw->maxSendWindowSize ? rw->maxSendWindowSize : (int32_t)size;
}

int32_t shrunkWindow(const COMMENDSrLocalWriterRW *rw)
{
    const int32_t size = (int32_t)((int64_t)rw->sendWindowDecreaseFactor * rw->sendWindowSize / 100);
    return size < rw->minSendWindowSize ? rw->minSendWindowSize : size;
}

void reportWindow(COMMENDSrLocalWriterRW *rw, const COMMENDSrLocalWriterRO *ro, REDAWorker *worker)
{
    rw->statisticsBlock.sendWindowSize = rw->sendWindowSize;
    COMMENDWriterSampleListener *listener = rw->sampleListener;
    if (listener != nullptr && listener->onSendWindowChange != nullptr) {
        COMMENDWriterSampleListenerOnSendWindowChangeFcn change = listener->onSendWindowChange;
        change(listener, &ro->base.presentationKey, &rw->samplesPerPiggybackHeartbeat, rw->sendWindowSize, worker);
    }
}

bool isAfter(const QELNtpTime *now, const QELNtpTime *time)
{
    return QELEvent_compareTime(now, time) > 0;
}

/* Positions a cursor on the event's writer and takes its areas; false ends the event. */
bool reachWriter(TableCursor &writers, COMMENDSrWriterService *self, const void *storage, REDAWorker *worker,
                 COMMENDSrLocalWriterRO **roOut, COMMENDSrLocalWriterRW **rwOut)
{
    REDAWeakReference writer;
    memcpy(&writer, storage, sizeof(writer));
    if (!writers.start(self->writerCursor[2], COMMEND_SR_WRITER_TABLE_NAME, worker)) {
        return false;
    }
    int32_t failure = 0;
    if (!REDACursor_gotoWeakReference(writers.cursor, &failure, &writer)) {
        /* A writer destroyed since the event was posted ends it without a word. */
        if (failure != REDA_FAIL_REASON_STALE_WEAK_REFERENCE) {
            QEL_LOG(QEL_LOG_LEVEL_WARNING, COMMEND_LOG_GOTO_WR_s, COMMEND_SR_WRITER_TABLE_NAME);
        }
        return false;
    }
    *roOut = (COMMENDSrLocalWriterRO *)REDACursor_getReadOnlyArea(writers.cursor);
    *rwOut = (COMMENDSrLocalWriterRW *)writers.modify(COMMEND_SR_WRITER_TABLE_NAME);
    return *roOut != nullptr && *rwOut != nullptr;
}

} // namespace

QELNtpTime COMMENDSrWriterService_scaleTimeByPercent(const QELNtpTime *time, int32_t percent)
{
    /* percent x 655 / 65536 stands for percent / 100; the product is exact in 128 bits. */
    const uint64_t t = ((uint64_t)(uint32_t)time->sec << 32) | time->frac;
    const unsigned __int128 product = (unsigned __int128)t * (uint64_t)((int64_t)percent * 655);
    const uint64_t scaled = (uint64_t)(product >> 16);
    return QELNtpTime{(int32_t)(scaled >> 32), (uint32_t)scaled};
}

QELBool COMMENDSrWriterService_resizeWindowBasedOnNacks(COMMENDSrLocalWriterRW *rw)
{
    const uint64_t nacks = rw->statisticsBlock.receivedNack.total;
    const uint64_t snapshot = ((uint64_t)rw->nackCountSnapshot[0] << 32) | rw->nackCountSnapshot[1];
    const bool newNacks = nacks > snapshot;
    QELBool changed = QEL_FALSE;
    if (!newNacks) {
        if (rw->sendWindowSize < rw->maxSendWindowSize) {
            rw->sendWindowSize = grownWindow(rw);
            QEL_LOG(QEL_LOG_LEVEL_PERIODIC, COMMEND_LOG_SRW_WINDOW_INCREASED_d, rw->sendWindowSize);
            changed = QEL_TRUE;
        }
    } else if (rw->sendWindowSize > rw->minSendWindowSize) {
        rw->sendWindowSize = shrunkWindow(rw);
        QEL_LOG(QEL_LOG_LEVEL_PERIODIC, COMMEND_LOG_SRW_WINDOW_DECREASED_d, rw->sendWindowSize);
        /* The next write asks the readers where they are. */
        rw->samplesSincePiggybackHeartbeat = rw->samplesPerPiggybackHeartbeat;
        changed = QEL_TRUE;
    }
    rw->nackCountSnapshot[0] = (uint32_t)(nacks >> 32);
    rw->nackCountSnapshot[1] = (uint32_t)nacks;
    return changed;
}

QELBool COMMENDSrWriterService_resizeWindowBasedOnRepairRatio(COMMENDSrLocalWriterRW *rw, const QELNtpTime *now)
{
    const bool good = rw->repairsSentInPeriod == 0 ||
                      rw->samplesWrittenInPeriod / rw->repairsSentInPeriod >= rw->dynamicSendWindowRatioThreshold;
    rw->badRatioPeriodCount = good ? 0 : rw->badRatioPeriodCount + 1;
    if (rw->badRatioPeriodCount >= 3) {
        rw->badRatioPeriodCount = 0;
        if (rw->sendWindowSize <= rw->minSendWindowSize) {
            return QEL_FALSE;
        }
        rw->sendWindowSize = shrunkWindow(rw);
        rw->samplesSincePiggybackHeartbeat = rw->samplesPerPiggybackHeartbeat;
        /* The period after a decrease does not count. */
        const QELNtpTime twoPeriods =
            QELEvent_addTimeSaturated(&rw->sendWindowUpdatePeriod, &rw->sendWindowUpdatePeriod);
        rw->nextSendWindowUpdateTime = QELEvent_addTimeSaturated(now, &twoPeriods);
        return QEL_TRUE;
    }
    if (good && rw->sendWindowSize < rw->maxSendWindowSize) {
        rw->sendWindowSize = grownWindow(rw);
        return QEL_TRUE;
    }
    return QEL_FALSE;
}

int32_t COMMENDSrWriterService_onSendWindowEvent(const QELEventListener *listener, QELNtpTime *newTime, QELNtpTime *,
                                                 const QELNtpTime *now, const QELNtpTime *, const QELNtpTime *,
                                                 void *storage, REDAWorker *worker)
{
    COMMENDSrWriterService *self = ((const COMMENDSrWriterServiceEventListener *)listener)->service;
    TableCursor writers;
    COMMENDSrLocalWriterRO *ro = nullptr;
    COMMENDSrLocalWriterRW *rw = nullptr;
    if (!reachWriter(writers, self, storage, worker, &ro, &rw)) {
        return 0;
    }
    if (rw->sampleListener == nullptr || rw->activityListener == nullptr) {
        rw->sendWindowEventScheduled = QEL_FALSE;
        return 0;
    }
    rw->previousSendWindowSize = rw->sendWindowSize;
    if (rw->activeRemoteReaderCount + rw->inactiveRemoteReaderCount == 0) {
        if (ro->sendWindowResizeMode != 1 && rw->sendWindowSize != rw->maxSendWindowSize) {
            rw->sendWindowSize = rw->maxSendWindowSize;
            reportWindow(rw, ro, worker);
        }
    } else if (isAfter(now, &rw->nextSendWindowUpdateTime)) {
        QELBool changed = QEL_FALSE;
        if (ro->sendWindowResizeMode == 1) {
            changed = COMMENDSrWriterService_resizeWindowBasedOnNacks(rw);
        } else if (ro->sendWindowResizeMode == 0) {
            changed = COMMENDSrWriterService_resizeWindowBasedOnRepairRatio(rw, now);
        }
        if (changed) {
            reportWindow(rw, ro, worker);
        }
    }
    rw->repairsSentInPeriod = 0;
    rw->samplesWrittenInPeriod = 0;
    *newTime = QELEvent_addTimeSaturated(now, &rw->sendWindowUpdatePeriod);
    return 1;
}

int32_t COMMENDSrWriterService_onAckDelayUpdateEvent(const QELEventListener *listener, QELNtpTime *newTime,
                                                     QELNtpTime *, const QELNtpTime *now, const QELNtpTime *,
                                                     const QELNtpTime *, void *storage, REDAWorker *worker)
{
    COMMENDSrWriterService *self = ((const COMMENDSrWriterServiceEventListener *)listener)->service;
    TableCursor writers;
    COMMENDSrLocalWriterRO *ro = nullptr;
    COMMENDSrLocalWriterRW *rw = nullptr;
    if (!reachWriter(writers, self, storage, worker, &ro, &rw)) {
        return 0;
    }
    if (rw->sampleListener == nullptr || rw->activityListener == nullptr) {
        return 0;
    }
    if (rw->positiveAcksDisabledReaderCount == 0) {
        rw->ackDelayEventScheduled = QEL_FALSE;
        return 0;
    }
    bool keepDurationChanged = false;
    if (rw->enableAdaptiveSampleKeepDuration && isAfter(now, &rw->nextKeepDurationAdjustTime) &&
        isAfter(now, &rw->noKeepDurationDecreaseUntil)) {
        rw->noKeepDurationDecreaseUntil = QELEvent_addTimeSaturated(now, &rw->minSampleKeepDuration);
        if (QELEvent_compareTime(&rw->sampleKeepDuration, &rw->minSampleKeepDuration) > 0) {
            rw->sampleKeepDuration = COMMENDSrWriterService_scaleTimeByPercent(&rw->sampleKeepDuration,
                                                                               rw->decreaseSampleKeepDurationFactor);
            if (QELEvent_compareTime(&rw->sampleKeepDuration, &rw->minSampleKeepDuration) < 0) {
                rw->sampleKeepDuration = rw->minSampleKeepDuration;
            }
            keepDurationChanged = true;
            rw->nextKeepDurationAdjustTime = QELEvent_addTimeSaturated(now, &rw->keepDurationAdjustPeriod);
        }
    }
    if (REDASequenceNumber_compare(&rw->firstNonElapsedSn, &rw->lastSn) <= 0) {
        COMMENDWriterSampleListener *sampleListener = rw->sampleListener;
        QELBool updated = QEL_FALSE;
        if (sampleListener->onFirstNonElapsedSnUpdate != nullptr) {
            COMMENDWriterSampleListenerOnFirstNonElapsedSnUpdateFcn update = sampleListener->onFirstNonElapsedSnUpdate;
            updated = update(sampleListener, &ro->base.presentationKey, &rw->firstNonElapsedSn, &rw->nextElapseTime,
                             keepDurationChanged ? &rw->sampleKeepDuration : nullptr, now, worker);
        }
        if (!updated) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_FAILURE_s, "onFirstNonElapsedSnUpdate");
        } else {
            if (rw->firstNonElapsedSn.high == 0x7FFFFFFF && rw->firstNonElapsedSn.low == 0xFFFFFFFFu) {
                rw->firstNonElapsedSn = rw->lastSn;
                REDASequenceNumber_plusplus(&rw->firstNonElapsedSn);
            }
            rw->statisticsBlock.firstUnelapsedKeepDurationSn = rw->firstNonElapsedSn;
            if (rw->activeRemoteReaderCount == rw->positiveAcksDisabledReaderCount &&
                REDASequenceNumber_compare(&rw->firstUnackedSn, &rw->firstNonElapsedSn) < 0) {
                rw->firstUnackedSn = rw->firstNonElapsedSn;
                rw->statisticsBlock.firstUnackedSn = rw->firstUnackedSn;
                memset(rw->statisticsBlock.firstUnackedReaderGuid, 0,
                       sizeof(rw->statisticsBlock.firstUnackedReaderGuid));
            }
            if (REDASequenceNumber_compare(&rw->firstNonElapsedSn, &rw->lastSn) > 0) {
                rw->ackDelayEventScheduled = QEL_FALSE;
                return 0;
            }
        }
    }
    if (rw->nextElapseTime.sec != QEL_NTP_TIME_SEC_MAX) {
        *newTime = rw->nextElapseTime;
    } else {
        *newTime = QELEvent_addTimeSaturated(&rw->nextAckDelayUpdateTime, &rw->minSampleKeepDuration);
    }
    rw->nextAckDelayUpdateTime = *newTime;
    return 1;
}
