#include "commend/SrWriterServiceI.h"
#include "reda/Table.h"
#include "reda/Worker.h"

QEL_LOG_SITE(COMMENDLog_g_masks, COMMEND_SUBMODULE_MASK_SR_WRITER);

using namespace commendsrw;

namespace {

const MIGRtpsGuid kEveryReader = {{0, 0, 0}, 0};
const QELNtpTime kOneSecond = {1, 0};

/*
 * Infinite past the last representable second as well: a long finite period (the virtual heartbeat's may be decades)
 * added to a calendar clock's time would wrap into the past, and the event would run again at once, for ever.
 */
QELNtpTime laterBy(const QELNtpTime *now, const QELNtpTime *period)
{
    return QELEvent_addTimeSaturated(now, period);
}

/* now - then, zero when then is infinite or later than now. */
QELNtpTime elapsedSince(const QELNtpTime *now, const QELNtpTime *then)
{
    if (isInfinite(then) || QELEvent_compareTime(now, then) <= 0) {
        return QELNtpTime{0, 0};
    }
    const uint64_t a = ((uint64_t)(uint32_t)now->sec << 32) | now->frac;
    const uint64_t b = ((uint64_t)(uint32_t)then->sec << 32) | then->frac;
    const uint64_t d = a - b;
    return QELNtpTime{(int32_t)(d >> 32), (uint32_t)d};
}

int32_t heartbeatKindOf(const COMMENDSrLocalWriterRW *rw)
{
    return rw->batchingEnabled ? MIG_GENERATOR_HEARTBEAT_KIND_BATCH
           : rw->multiChannel  ? MIG_GENERATOR_HEARTBEAT_KIND_SESSION
                               : MIG_GENERATOR_HEARTBEAT_KIND_NORMAL;
}

bool isActive(const COMMENDSrWriterServiceRemoteReaderRW *reader)
{
    return (reader->flags & COMMEND_SR_READER_FLAG_ACTIVE) != 0;
}

bool positiveAcksDisabled(const COMMENDSrWriterServiceRemoteReaderRW *reader)
{
    const COMMENDSrWriterServiceRemoteReaderRO *ro = (const COMMENDSrWriterServiceRemoteReaderRO *)reader->roPtr;
    return ro != nullptr && ro->positiveAcksDisabled;
}

bool onPendingList(const COMMENDSrWriterServiceRemoteReaderRW *reader, const COMMENDSrLocalWriterRW *rw)
{
    return reader->pendingAckNode.list == &rw->unicastPendingAckList ||
           reader->pendingAckNode.list == &rw->multicastPendingAckList;
}

MIGRtpsGuid guidOf(const COMMENDSrWriterServiceRemoteReaderRW *reader)
{
    const COMMENDSrWriterServiceRemoteReaderKey *key = (const COMMENDSrWriterServiceRemoteReaderKey *)reader->keyPtr;
    return key != nullptr ? COMMENDRemoteEndpointKey_getGuid(key) : kEveryReader;
}

void callQueueUpdate(COMMENDSrLocalWriterRW *rw, const COMMENDSrLocalWriterRO *ro, REDAWorker *worker)
{
    COMMENDWriterSampleListener *listener = rw->sampleListener;
    if (listener->onQueueUpdate == nullptr) {
        return;
    }
    COMMENDWriterSampleListenerOnQueueUpdateFcn update = listener->onQueueUpdate;
    update(listener, &rw->firstSn, &rw->firstVirtualSn, &ro->base.presentationKey, worker);
    rw->statisticsBlock.firstAvailableSn = rw->firstSn;
    rw->statisticsBlock.firstAvailableVirtualSn = rw->firstVirtualSn;
}

/* What one heartbeat run keeps: the writer in hand and the epoch raised once per run. */
struct Run {
    COMMENDSrWriterService *self;
    REDAWorker *worker;
    const QELNtpTime *now;
    uint32_t objectId;
    const COMMENDSrLocalWriterRO *ro;
    COMMENDSrLocalWriterRW *rw;
    TableCursor *writers;
    REDACursor *locatorCursor;
    REDAWeakReference *destinations;
    int32_t destinationCount;
    bool multicast;
    bool epochRaised;
};

void raiseEpochOnce(Run *run)
{
    if (!run->epochRaised) {
        ++run->rw->heartbeatEpoch;
        run->epochRaised = true;
    }
}

/*
 * The reader's heartbeat destinations: its unicast ones, or, when the writer
 * heartbeats through multicast, those of its multicast locators not yet
 * given one in this run. False when a multicast locator cannot be reached.
 */
bool collectDestinations(Run *run, COMMENDSrWriterServiceRemoteReaderRW *reader)
{
    run->destinationCount = 0;
    run->multicast = false;
    if (!run->rw->sendMulticastPeriodicHeartbeats || reader->multicastLocatorCount == 0) {
        for (int32_t i = 0; i < reader->unicastLocatorCount && i < run->self->destinationsPerWorker; ++i) {
            run->destinations[run->destinationCount++] = reader->unicastDestinationWR[i];
        }
        return true;
    }
    run->multicast = true;
    raiseEpochOnce(run);
    for (int32_t i = 0; i < reader->multicastLocatorCount && i < COMMEND_SR_WRITER_MULTICAST_LOCATORS_MAX; ++i) {
        if (!REDACursor_gotoWeakReference(run->locatorCursor, nullptr, &reader->multicastLocatorWR[i])) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_GOTO_WR_s, COMMEND_SR_WRITER_LOCATOR_TABLE_NAME);
            return false;
        }
        const COMMENDSrWriterServiceLocatorKey *key =
            (const COMMENDSrWriterServiceLocatorKey *)REDACursor_getKey(run->locatorCursor);
        COMMENDSrWriterServiceLocatorRW *locator =
            (COMMENDSrWriterServiceLocatorRW *)REDACursor_modifyReadWriteArea(run->locatorCursor, nullptr);
        if (locator == nullptr || key == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_MODIFY_s, COMMEND_SR_WRITER_LOCATOR_TABLE_NAME);
            return false;
        }
        /*
         * Not given this run's epoch yet. Told apart by equality, not order: the epoch is the heartbeat count, which
         * wraps past 2^32, and a locator that had the last epoch before the wrap would be passed over for good.
         */
        if (locator->lastHeartbeatEpoch != run->rw->heartbeatEpoch) {
            run->destinations[run->destinationCount++] = key->destination;
            locator->lastHeartbeatEpoch = run->rw->heartbeatEpoch;
        }
        REDACursor_finishReadWriteArea(run->locatorCursor);
    }
    return true;
}

/* One HEARTBEAT to the collected destinations, counted for the writer, the reader and its locators. */
bool sendHeartbeat(Run *run, COMMENDSrWriterServiceRemoteReaderRW *reader, const REDASequenceNumber *lastSn,
                   const REDASequenceNumber *lastVirtualSn)
{
    COMMENDSrLocalWriterRW *rw = run->rw;
    MIGGenerator *generator = run->self->facade->generator;
    if (!MIGGenerator_beginMessage(generator, MIG_GENERATOR_ENDIAN_PLATFORM, nullptr, run->destinations,
                                   run->destinationCount, rw->transportPriority, &rw->interceptorHandleLists,
                                   run->worker)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_FAILURE_s, "beginMessage");
        return false;
    }
    if (!run->multicast) {
        MIGInterceptorHandleList_addRemoteEndpoint(&rw->interceptorHandleLists, &reader->interceptorHandles);
    }
    raiseEpochOnce(run);
    const MIGRtpsGuid guid = run->multicast ? kEveryReader : guidOf(reader);
    const COMMENDSrWriterServiceRemoteReaderKey *key = (const COMMENDSrWriterServiceRemoteReaderKey *)reader->keyPtr;
    if (key != nullptr && !COMMENDSrWriterService_addUnsentGapToRR(run->self, nullptr, key, rw, &guid, reader,
                                                                   run->locatorCursor, run->now, run->worker)) {
        MIGGenerator_finishMessage(generator, run->worker);
        return false;
    }
    if (!MIGGenerator_addHeartbeat(generator, 0, &guid, run->objectId, &rw->firstSn, lastSn, &rw->firstVirtualSn,
                                   lastVirtualSn, rw->heartbeatEpoch, heartbeatKindOf(rw), run->worker)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_ADD_TO_MIG_s, "HEARTBEAT");
        MIGGenerator_finishMessage(generator, run->worker);
        return false;
    }
    if (!MIGGenerator_finishMessage(generator, run->worker)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_FAILURE_s, "finishMessage");
        return false;
    }
    COMMENDStatisticsCounter_add(&rw->statisticsBlock.sentHeartbeat, 1);
    COMMENDStatisticsCounter_add(&rw->statisticsBlock.sentHeartbeatBytes, 32);
    COMMENDStatisticsCounter_add(&reader->statisticsBlock.counters[4], 1);
    COMMENDStatisticsCounter_add(&reader->statisticsBlock.counters[5], 32);
    COMMENDSrWriterServiceMatchedStats_updateLocatorFromRemoteReader(32, run->self, reader, COMMEND_SR_STATS_HEARTBEAT,
                                                                     run->locatorCursor, run->worker);
    return true;
}

/* Counts an unanswered heartbeat; past the retries an active reader becomes inactive. True when it did. */
bool countUnanswered(Run *run, COMMENDSrWriterServiceRemoteReaderRW *reader)
{
    COMMENDSrLocalWriterRW *rw = run->rw;
    /* A reader never given up (unlimited retries) may stay silent for more heartbeats than the count holds. */
    if (reader->unansweredHeartbeatCount < INT32_MAX) {
        ++reader->unansweredHeartbeatCount;
    }
    if (rw->maxHeartbeatRetries < 0 || reader->unansweredHeartbeatCount <= rw->maxHeartbeatRetries ||
        !isActive(reader)) {
        return false;
    }
    reader->flags &= ~COMMEND_SR_READER_FLAG_ACTIVE;
    --rw->activeRemoteReaderCount;
    ++rw->inactiveRemoteReaderCount;
    COMMENDWriterActivityListener *activity = rw->activityListener;
    if (activity != nullptr && activity->onRemoteReaderInactive != nullptr) {
        /* The listener may reach the writer through cursors of its own. */
        run->writers->release();
        COMMENDWriterActivityListenerOnRemoteReaderInactiveFcn inactive = activity->onRemoteReaderInactive;
        inactive(activity, reader->roPtr, run->worker);
        /*
         * While it was let go the writer may have been destroyed, or this reader removed (its USABLE flag cleared):
         * their records stay while the run's cursors do. A destroyed writer ends the run, as one not had again would.
         */
        run->rw = (COMMENDSrLocalWriterRW *)run->writers->modify(COMMEND_SR_WRITER_TABLE_NAME);
        if (run->rw != nullptr && (run->rw->sampleListener == nullptr || run->rw->activityListener == nullptr)) {
            run->rw = nullptr;
        }
    }
    return true;
}

/*
 * A run reaches its readers through the writer's pending lists, not through a cursor: this one, started for the run,
 * keeps the records of readers removed while the writer is let go, so that the run can still tell they were.
 */
bool keepRemovedReaders(TableCursor &readers, COMMENDSrWriterService *self, REDAWorker *worker)
{
    return readers.start(self->remoteReaderCursor[2], COMMEND_SR_REMOTE_READER_TABLE_NAME, worker) != 0;
}

/* Takes the event's writer, its listeners present; false ends the event. */
bool reachWriter(TableCursor &writers, COMMENDSrWriterService *self, const REDAWeakReference *writer,
                 REDAWorker *worker, uint32_t *objectIdOut, const COMMENDSrLocalWriterRO **roOut,
                 COMMENDSrLocalWriterRW **rwOut)
{
    if (!writers.start(self->writerCursor[2], COMMEND_SR_WRITER_TABLE_NAME, worker)) {
        return false;
    }
    int32_t failure = 0;
    if (!REDACursor_gotoWeakReference(writers.cursor, &failure, writer)) {
        if (failure != REDA_FAIL_REASON_STALE_WEAK_REFERENCE) {
            QEL_LOG(QEL_LOG_LEVEL_WARNING, COMMEND_LOG_GOTO_WR_s, COMMEND_SR_WRITER_TABLE_NAME);
        }
        return false;
    }
    *objectIdOut = *(const uint32_t *)REDACursor_getKey(writers.cursor);
    *roOut = (const COMMENDSrLocalWriterRO *)REDACursor_getReadOnlyArea(writers.cursor);
    *rwOut = (COMMENDSrLocalWriterRW *)writers.modify(COMMEND_SR_WRITER_TABLE_NAME);
    return *roOut != nullptr && *rwOut != nullptr;
}

QELBool postLateJoinerEvent(COMMENDSrWriterService *self, COMMENDSrLocalWriterRW *rw)
{
    COMMENDSrWriterHeartbeatEventData data;
    memset(&data, 0, sizeof(data));
    data.writer = rw->selfReference;
    data.eventEpoch = rw->eventEpoch;
    unsigned char storage[QEL_EVENT_LISTENER_STORAGE_SIZE];
    memset(storage, 0, sizeof(storage));
    memcpy(storage, &data, sizeof(data));
    const QELNtpTime now = COMMENDServiceSupport_now(self->facade);
    QELEventGenerator *events = self->facade->eventGenerator;
    return events->postEvent(events, &now, &rw->lateJoinerHeartbeatPeriod, &self->sendLateJoinerHeartbeatListener.base,
                             storage, (int32_t)sizeof(data));
}

} // namespace

int32_t COMMENDSrWriterService_onSendHeartbeatEvent(const QELEventListener *listener, QELNtpTime *newTime, QELNtpTime *,
                                                    const QELNtpTime *now, const QELNtpTime *, const QELNtpTime *,
                                                    void *storage, REDAWorker *worker)
{
    COMMENDSrWriterService *self = ((const COMMENDSrWriterServiceEventListener *)listener)->service;
    COMMENDSrWriterHeartbeatEventData data;
    memcpy(&data, storage, sizeof(data));
    Run run;
    memset(&run, 0, sizeof(run));
    run.self = self;
    run.worker = worker;
    run.now = now;
    run.destinations = (REDAWeakReference *)REDAWorker_assertObject(worker, self->destinationArray);
    if (run.destinations == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_GET_WORKER_SPECIFIC_OBJECT);
        return 0;
    }
    TableCursor writers;
    if (!reachWriter(writers, self, &data.writer, worker, &run.objectId, &run.ro, &run.rw)) {
        return 0;
    }
    run.writers = &writers;
    COMMENDSrLocalWriterRW *rw = run.rw;
    if (rw->sampleListener == nullptr || rw->activityListener == nullptr) {
        return 0;
    }
    callQueueUpdate(rw, run.ro, worker);
    const bool quiet = rw->positiveAcksDisabledReaderCount == 0 &&
                       REDASequenceNumber_compare(&rw->firstUnackedSn, &rw->lastSn) > 0 &&
                       rw->remoteReadersBehindCount == 0 && rw->inactiveRemoteReaderCount == 0;
    bool send = !quiet;
    if (send && rw->activeRemoteReaderCount == 0 && REDASequenceNumber_compare(&rw->firstUnackedSn, &rw->lastSn) <= 0) {
        /* Nobody active holds the writer back any more. */
        rw->firstUnackedSn = REDASequenceNumber_fromInt64(REDASequenceNumber_toInt64(&rw->lastSn) + 1);
        rw->firstUnackedVirtualSn = REDASequenceNumber_fromInt64(REDASequenceNumber_toInt64(&rw->lastVirtualSn) + 1);
        COMMENDWriterSampleListener *sample = rw->sampleListener;
        if (sample->onFirstUnackedSnChange != nullptr) {
            COMMENDWriterSampleListenerOnFirstUnackedSnChangeFcn change = sample->onFirstUnackedSnChange;
            change(sample, nullptr, &run.ro->base.presentationKey, nullptr, 0, &rw->firstUnackedSn, worker);
        }
        rw->statisticsBlock.firstUnackedSn = rw->firstUnackedSn;
        rw->statisticsBlock.firstUnackedVirtualSn = rw->firstUnackedVirtualSn;
        send = rw->positiveAcksDisabledReaderCount != 0 || rw->inactiveRemoteReaderCount != 0;
    }
    if (send) {
        TableCursor locators;
        TableCursor readers;
        if (!locators.start(self->writerLocatorCursor[2], COMMEND_SR_WRITER_LOCATOR_TABLE_NAME, worker) ||
            !keepRemovedReaders(readers, self, worker)) {
            return 0;
        }
        run.locatorCursor = locators.cursor;
        TableCursor groups;
        if (!groups.start(self->groupCursor, COMMEND_SR_GROUP_TABLE_NAME, worker)) {
            return 0;
        }
        COMMENDSrWriterServicePendingReaderIterator iterator;
        COMMENDSrWriterServicePendingReaderIterator_init(&iterator, rw);
        for (COMMENDSrWriterServiceRemoteReaderRW *reader = COMMENDSrWriterServicePendingReaderIterator_next(&iterator);
             reader != nullptr; reader = COMMENDSrWriterServicePendingReaderIterator_next(&iterator)) {
            if (!(reader->flags & COMMEND_SR_READER_FLAG_USABLE)) {
                continue;
            }
            REDASequenceNumber highest = {0, 0};
            REDASequenceNumber highestVirtual = {0, 0};
            if (!COMMENDSrWriterService_updateLowestUnackSn(
                    &highest, &highestVirtual, run.ro->pushOnWrite, rw, run.locatorCursor,
                    (const COMMENDSrWriterServiceRemoteReaderRO *)reader->roPtr, reader, &reader->lowestUnackedSn)) {
                QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_FAILURE_s, "updateLowestUnackSn");
                return 0;
            }
            if (!onPendingList(reader, rw)) {
                continue;
            }
            if (!positiveAcksDisabled(reader) && !reader->behindStart &&
                REDASequenceNumber_compare(&reader->lowestUnackedSn, &rw->lastSn) > 0) {
                reader->unansweredHeartbeatCount = 0;
                continue;
            }
            run.destinationCount = 0;
            if (REDASequenceNumber_compare(&reader->lowestUnackedSn, &highest) <= 0) {
                const QELNtpTime elapsed = elapsedSince(now, &reader->lastHeartbeatTime);
                if (QELEvent_compareTime(&elapsed, &rw->currentHeartbeatPeriod) >= 0) {
                    bool recentMulticast = false;
                    for (int32_t g = 0; g < reader->groupCount && g < COMMEND_SR_WRITER_MULTICAST_LOCATORS_MAX; ++g) {
                        if (!REDACursor_gotoWeakReference(groups.cursor, nullptr, &reader->groupWR[g])) {
                            QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_GOTO_WR_s, COMMEND_SR_GROUP_TABLE_NAME);
                            return 0;
                        }
                        const COMMENDSrGroupRW *group =
                            (const COMMENDSrGroupRW *)groups.modify(COMMEND_SR_GROUP_TABLE_NAME);
                        if (group == nullptr) {
                            return 0;
                        }
                        const QELNtpTime sinceAnswer = elapsedSince(now, &group->lastMulticastTime);
                        recentMulticast =
                            recentMulticast || (!isZero(&group->lastMulticastTime) &&
                                                QELEvent_compareTime(&sinceAnswer, &rw->currentHeartbeatPeriod) < 0);
                        groups.release();
                    }
                    if (!recentMulticast) {
                        if (!collectDestinations(&run, reader)) {
                            return 0;
                        }
                        reader->lastHeartbeatTime = *now;
                    }
                }
                if (!positiveAcksDisabled(reader) && !reader->lateJoinerHeartbeatPending) {
                    countUnanswered(&run, reader);
                    rw = run.rw;
                    if (rw == nullptr) {
                        return 0;
                    }
                    /* Removed while the writer was let go: it is sent nothing more. */
                    if (!(reader->flags & COMMEND_SR_READER_FLAG_USABLE)) {
                        continue;
                    }
                }
            }
            if (!reader->lateJoinerHeartbeatPending && run.destinationCount > 0 &&
                !sendHeartbeat(&run, reader, &highest, &highestVirtual)) {
                return 0;
            }
            if (reader->lateJoinerHeartbeatPending && !rw->lateJoinerHeartbeatScheduled) {
                if (!postLateJoinerEvent(self, rw)) {
                    QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_SRW_ADD_s, "event late joiner heartbeat");
                    return 0;
                }
                rw->lateJoinerHeartbeatScheduled = QEL_TRUE;
            }
        }
        rw->recomputeFirstUnacked = QEL_FALSE;
        /* A writer-wide recomputation: no reader's virtual GUID goes with it. */
        COMMENDSrWriterService_updateLowestUnackedSnByAll(rw, run.ro, QEL_FALSE, worker);
    }
    rw->currentHeartbeatPeriod = rw->useFastHeartbeat ? rw->fastHeartbeatPeriod : rw->heartbeatPeriod;
    if (QELEvent_compareTime(&rw->currentHeartbeatPeriod, &rw->lateJoinerHeartbeatPeriod) < 0) {
        rw->lateJoinerHeartbeatPeriod = rw->currentHeartbeatPeriod;
    }
    if (data.eventEpoch != rw->eventEpoch) {
        return 0;
    }
    *newTime = laterBy(now, &rw->currentHeartbeatPeriod);
    return 1;
}

int32_t COMMENDSrWriterService_onSendLateJoinerHeartbeatEvent(const QELEventListener *listener, QELNtpTime *newTime,
                                                              QELNtpTime *, const QELNtpTime *now, const QELNtpTime *,
                                                              const QELNtpTime *, void *storage, REDAWorker *worker)
{
    COMMENDSrWriterService *self = ((const COMMENDSrWriterServiceEventListener *)listener)->service;
    COMMENDSrWriterHeartbeatEventData data;
    memcpy(&data, storage, sizeof(data));
    Run run;
    memset(&run, 0, sizeof(run));
    run.self = self;
    run.worker = worker;
    run.now = now;
    run.destinations = (REDAWeakReference *)REDAWorker_assertObject(worker, self->destinationArray);
    TableCursor writers;
    if (run.destinations == nullptr || !writers.start(self->writerCursor[2], COMMEND_SR_WRITER_TABLE_NAME, worker)) {
        if (run.destinations == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_GET_WORKER_SPECIFIC_OBJECT);
        }
        *newTime = laterBy(now, &kOneSecond);
        return 1;
    }
    int32_t failure = 0;
    if (!REDACursor_gotoWeakReference(writers.cursor, &failure, &data.writer)) {
        if (failure != REDA_FAIL_REASON_STALE_WEAK_REFERENCE) {
            QEL_LOG(QEL_LOG_LEVEL_WARNING, COMMEND_LOG_GOTO_WR_s, COMMEND_SR_WRITER_TABLE_NAME);
        }
        return 0;
    }
    run.writers = &writers;
    run.objectId = *(const uint32_t *)REDACursor_getKey(writers.cursor);
    run.ro = (const COMMENDSrLocalWriterRO *)REDACursor_getReadOnlyArea(writers.cursor);
    run.rw = (COMMENDSrLocalWriterRW *)writers.modify(COMMEND_SR_WRITER_TABLE_NAME);
    if (run.ro == nullptr || run.rw == nullptr) {
        *newTime = laterBy(now, &kOneSecond);
        return 1;
    }
    COMMENDSrLocalWriterRW *rw = run.rw;
    if (rw->sampleListener == nullptr || rw->activityListener == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_WARNING, COMMEND_LOG_FAILURE_s, "writer already destroyed");
        *newTime = laterBy(now, &rw->lateJoinerHeartbeatPeriod);
        return 1;
    }
    callQueueUpdate(rw, run.ro, worker);
    TableCursor locators;
    TableCursor readers;
    if (!locators.start(self->writerLocatorCursor[2], COMMEND_SR_WRITER_LOCATOR_TABLE_NAME, worker) ||
        !keepRemovedReaders(readers, self, worker)) {
        *newTime = laterBy(now, &rw->lateJoinerHeartbeatPeriod);
        return 1;
    }
    run.locatorCursor = locators.cursor;
    bool served = false;
    bool retry = false;
    COMMENDSrWriterServicePendingReaderIterator iterator;
    COMMENDSrWriterServicePendingReaderIterator_init(&iterator, rw);
    for (COMMENDSrWriterServiceRemoteReaderRW *reader = COMMENDSrWriterServicePendingReaderIterator_next(&iterator);
         reader != nullptr && !retry; reader = COMMENDSrWriterServicePendingReaderIterator_next(&iterator)) {
        if (!(reader->flags & COMMEND_SR_READER_FLAG_USABLE) || !reader->lateJoinerHeartbeatPending) {
            continue;
        }
        REDASequenceNumber highest = {0, 0};
        REDASequenceNumber highestVirtual = {0, 0};
        if (!COMMENDSrWriterService_updateLowestUnackSn(
                &highest, &highestVirtual, run.ro->pushOnWrite, rw, run.locatorCursor,
                (const COMMENDSrWriterServiceRemoteReaderRO *)reader->roPtr, reader, &reader->lowestUnackedSn)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_FAILURE_s, "updateLowestUnackSn");
            rw->lateJoinerHeartbeatScheduled = QEL_FALSE;
            return 0;
        }
        if (onPendingList(reader, rw)) {
            if (!positiveAcksDisabled(reader)) {
                if (REDASequenceNumber_compare(&rw->firstUnackedSn, &reader->lowestUnackedSn) <= 0) {
                    reader->lateJoinerHeartbeatPending = QEL_FALSE;
                    if (REDASequenceNumber_compare(&reader->lateJoinerTargetSn, &reader->lowestUnackedSn) < 0) {
                        reader->lateJoinerTargetSn = REDASequenceNumber{-1, 0xFFFFFFFFu};
                        reader->lateJoinerWaitByTime = QEL_TRUE;
                    }
                    continue;
                }
            } else if (reader->lateJoinerWaitByTime && QELEvent_compareTime(&reader->lateJoinerDeadline, now) <= 0) {
                reader->lateJoinerHeartbeatPending = QEL_FALSE;
                continue;
            }
        }
        served = true;
        if (!collectDestinations(&run, reader)) {
            rw->lateJoinerHeartbeatScheduled = QEL_FALSE;
            return 0;
        }
        reader->lastHeartbeatTime = *now;
        if (!sendHeartbeat(&run, reader, &highest, &highestVirtual)) {
            retry = true;
            break;
        }
        if (!positiveAcksDisabled(reader) && countUnanswered(&run, reader)) {
            rw = run.rw;
            if (rw == nullptr) {
                return 0;
            }
            const int cmp = REDASequenceNumber_compare(&reader->lowestUnackedSn, &rw->firstUnackedSn);
            if (cmp < 0 && rw->remoteReadersBehindCount > 0) {
                --rw->remoteReadersBehindCount;
            } else if (cmp == 0 && rw->remoteReadersAtLowestCount > 0) {
                --rw->remoteReadersAtLowestCount;
            }
        }
    }
    if (retry) {
        *newTime = laterBy(now, &rw->lateJoinerHeartbeatPeriod);
        return 1;
    }
    if (data.eventEpoch == rw->eventEpoch && served) {
        *newTime = laterBy(now, &rw->lateJoinerHeartbeatPeriod);
        return 1;
    }
    rw->lateJoinerHeartbeatScheduled = QEL_FALSE;
    return 0;
}

int32_t COMMENDSrWriterService_onSendHeartbeatVirtualEvent(const QELEventListener *listener, QELNtpTime *newTime,
                                                           QELNtpTime *, const QELNtpTime *now, const QELNtpTime *,
                                                           const QELNtpTime *, void *storage, REDAWorker *worker)
{
    COMMENDSrWriterService *self = ((const COMMENDSrWriterServiceEventListener *)listener)->service;
    REDAWeakReference writer;
    memcpy(&writer, storage, sizeof(writer));
    REDAWeakReference *destinations = (REDAWeakReference *)REDAWorker_assertObject(worker, self->destinationArray);
    if (destinations == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_GET_WORKER_SPECIFIC_OBJECT);
        return 0;
    }
    TableCursor writers;
    uint32_t objectId = 0;
    const COMMENDSrLocalWriterRO *ro = nullptr;
    COMMENDSrLocalWriterRW *rw = nullptr;
    if (!reachWriter(writers, self, &writer, worker, &objectId, &ro, &rw)) {
        return 0;
    }
    if (rw->sampleListener == nullptr || rw->activityListener == nullptr) {
        return 0;
    }
    TableCursor readers;
    if (!readers.start(self->remoteReaderCursor[2], COMMEND_SR_REMOTE_READER_TABLE_NAME, worker)) {
        return 0;
    }
    bool any = COMMENDServiceSupport_gotoFirstOf(readers.cursor, objectId);
    ++rw->virtualHeartbeatEpoch;
    COMMENDWriterSampleListener *sample = rw->sampleListener;
    MIGRtpsWriterInfoList *list = nullptr;
    COMMENDWriterSampleListenerOnWriterInfoListRequestFcn request = sample->onWriterInfoListRequest;
    if (request == nullptr || !request(sample, &ro->base.presentationKey, &list, ro->channelIndex, worker)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_FAILURE_s, "onWriterInfoListRequest");
        return 0;
    }
    TableCursor locators;
    if (!locators.start(self->writerLocatorCursor[2], COMMEND_SR_WRITER_LOCATOR_TABLE_NAME, worker)) {
        return 0;
    }
    MIGGenerator *generator = self->facade->generator;
    while (any) {
        const COMMENDSrWriterServiceRemoteReaderKey *key =
            (const COMMENDSrWriterServiceRemoteReaderKey *)REDACursor_getKey(readers.cursor);
        if (key == nullptr || key->localObjectId != objectId) {
            break;
        }
        COMMENDSrWriterServiceRemoteReaderRW *reader =
            (COMMENDSrWriterServiceRemoteReaderRW *)readers.modify(COMMEND_SR_REMOTE_READER_TABLE_NAME);
        if (reader == nullptr) {
            return 0;
        }
        const bool wanted = (reader->flags & COMMEND_SR_READER_FLAG_USABLE) && reader->wantsVirtualHeartbeat;
        int32_t count = 0;
        if (wanted) {
            for (int32_t i = 0; i < reader->unicastLocatorCount && i < self->destinationsPerWorker; ++i) {
                destinations[count++] = reader->unicastDestinationWR[i];
            }
        }
        if (wanted && count > 0) {
            if (!COMMENDSrWriterService_updateLowestUnackSn(nullptr, nullptr, ro->pushOnWrite, rw, locators.cursor,
                                                            (const COMMENDSrWriterServiceRemoteReaderRO *)reader->roPtr,
                                                            reader, &reader->lowestUnackedSn)) {
                QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_FAILURE_s, "updateLowestUnackSn");
                return 0;
            }
            const QELNtpTime elapsed = elapsedSince(now, &reader->lastVirtualHeartbeatTime);
            if (QELEvent_compareTime(&elapsed, &rw->virtualHeartbeatPeriod) >= 0) {
                if (!MIGGenerator_beginMessage(generator, MIG_GENERATOR_ENDIAN_PLATFORM, nullptr, destinations, count,
                                               rw->transportPriority, &rw->interceptorHandleLists, worker)) {
                    QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_FAILURE_s, "beginMessage");
                    return 0;
                }
                MIGInterceptorHandleList_addRemoteEndpoint(&rw->interceptorHandleLists, &reader->interceptorHandles);
                const MIGRtpsGuid guid = COMMENDRemoteEndpointKey_getGuid(key);
                const QELBool added = MIGGenerator_addHeartbeatVirtual(generator, 0, &guid, objectId, list,
                                                                       rw->virtualHeartbeatEpoch, worker);
                if (!added) {
                    QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_ADD_TO_MIG_s, "HEARTBEAT_VIRTUAL");
                }
                if (!MIGGenerator_finishMessage(generator, worker)) {
                    QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_FAILURE_s, "finishMessage");
                    return 0;
                }
                if (!added) {
                    return 0;
                }
            }
        }
        readers.release();
        any = REDACursor_gotoNext(readers.cursor);
    }
    *newTime = laterBy(now, &rw->virtualHeartbeatPeriod);
    return 1;
}

QELBool COMMENDSrWriterService_assertLiveliness(COMMENDWriterService *service, const REDAWeakReference *writer,
                                                REDAWorker *worker)
{
    if (service == nullptr || writer == nullptr) {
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
    const uint32_t objectId = *(const uint32_t *)REDACursor_getKey(writers.cursor);
    const COMMENDSrLocalWriterRO *ro = (const COMMENDSrLocalWriterRO *)REDACursor_getReadOnlyArea(writers.cursor);
    COMMENDSrLocalWriterRW *rw = (COMMENDSrLocalWriterRW *)writers.modify(COMMEND_SR_WRITER_TABLE_NAME);
    if (ro == nullptr || rw == nullptr) {
        return QEL_FALSE;
    }
    if (rw->sampleListener == nullptr || rw->activityListener == nullptr) {
        return QEL_FALSE;
    }
    if (rw->activeRemoteReaderCount + rw->inactiveRemoteReaderCount == 0) {
        return QEL_TRUE;
    }
    MIGGenerator *generator = self->facade->generator;
    if (!MIGGenerator_beginMessage(generator, MIG_GENERATOR_ENDIAN_PLATFORM, ro->base.destinationGroup, nullptr, 0,
                                   rw->transportPriority, &rw->interceptorHandleLists, worker)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_FAILURE_s, "beginMessage");
        return QEL_FALSE;
    }
    ++rw->heartbeatEpoch;
    /* Final and liveliness: the readers need not answer it. */
    const uint8_t finalLiveliness = 0x06;
    QELBool ok = MIGGenerator_addHeartbeat(generator, finalLiveliness, &kEveryReader, objectId, &rw->firstSn,
                                           &rw->lastSn, &rw->firstVirtualSn, &rw->lastVirtualSn, rw->heartbeatEpoch,
                                           heartbeatKindOf(rw), worker);
    if (!ok) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_ADD_TO_MIG_s, "HEARTBEAT");
    }
    if (!MIGGenerator_finishMessage(generator, worker)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_FAILURE_s, "finishMessage");
        ok = QEL_FALSE;
    }
    return ok;
}
