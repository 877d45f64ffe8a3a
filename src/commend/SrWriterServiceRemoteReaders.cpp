#include <stdio.h>
#include <string.h>

#include "commend/SrWriterServiceDestinationI.h"
#include "commend/SrWriterServiceReadersI.h"
#include "netio/Configurator.h"
#include "netio/Sender.h"
#include "osapi/Heap.h"
#include "reda/FastBufferPool.h"
#include "transport/Transport.h"

QEL_LOG_SITE(COMMENDLog_g_masks, COMMEND_SUBMODULE_MASK_SR_WRITER);

using namespace commendsrw;

namespace {

const char kAssert[] = "COMMENDSrWriterService_assertRemoteReader";

/* A GUID's text, as the failure messages name a reader. */
struct GuidText {
    char text[REDA_ORDERED_DATA_TYPE_QUAD_INT_TEXT_LENGTH];
    explicit GuidText(const uint32_t *guid) { REDAOrderedDataType_quadIntText(guid, text, sizeof(text)); }
};

int32_t listSize(const REDAInlineList *list)
{
    int32_t n = 0;
    for (const REDAInlineListNode *node = list != nullptr ? REDAInlineList_getFirst(list) : nullptr; node != nullptr;
         node = REDAInlineListNode_getNext(node)) {
        ++n;
    }
    return n;
}

/* What one assertion of a reader shares between its steps. */
struct Assertion {
    COMMENDSrWriterService *self = nullptr;
    REDAWorker *worker = nullptr;
    const uint32_t *guid = nullptr;
    uint32_t writerObjectId = 0;
    const COMMENDSrLocalWriterRO *writerRO = nullptr;
    COMMENDSrLocalWriterRW *writerRW = nullptr;
    REDAExclusiveArea *writerEA = nullptr;
    REDAWeakReference *destinations = nullptr; /* the worker's array */
    QELNetioLocator multicastCandidates[COMMEND_SR_WRITER_MULTICAST_LOCATORS_MAX];
    QELNetioLocator unicastCandidates[COMMEND_SR_WRITER_UNICAST_LOCATORS_MAX];
    COMMENDSrWriterServicePluginInfo multicastInfo[COMMEND_SR_WRITER_MULTICAST_LOCATORS_MAX];
    COMMENDSrWriterServicePluginInfo unicastInfo[COMMEND_SR_WRITER_UNICAST_LOCATORS_MAX];
    int32_t multicastCandidateCount = 0;
    int32_t unicastCandidateCount = 0;
    /* Candidate index of each reachable destination. */
    int32_t multicastReached[COMMEND_SR_WRITER_MULTICAST_LOCATORS_MAX];
    int32_t unicastReached[COMMEND_SR_WRITER_UNICAST_LOCATORS_MAX];
    bool multicastUnreachableLogged = false;
    bool unicastUnreachableLogged = false;

    Assertion()
    {
        memset(multicastCandidates, 0, sizeof(multicastCandidates));
        memset(unicastCandidates, 0, sizeof(unicastCandidates));
        memset(multicastInfo, 0, sizeof(multicastInfo));
        memset(unicastInfo, 0, sizeof(unicastInfo));
        memset(multicastReached, 0, sizeof(multicastReached));
        memset(unicastReached, 0, sizeof(unicastReached));
    }
    Assertion(const Assertion &) = delete;
    Assertion &operator=(const Assertion &) = delete;

    /* Every exit gives back the plug-in arrays no writer-reader-locator record took. */
    ~Assertion()
    {
        REDAFastBufferPool *pool = writerRO != nullptr ? writerRO->base.transportPool : nullptr;
        for (COMMENDSrWriterServicePluginInfo &info : multicastInfo) {
            giveBack(pool, &info);
        }
        for (COMMENDSrWriterServicePluginInfo &info : unicastInfo) {
            giveBack(pool, &info);
        }
    }
    static void giveBack(REDAFastBufferPool *pool, COMMENDSrWriterServicePluginInfo *info)
    {
        if (info->ownsPlugins && info->plugins != nullptr && pool != nullptr) {
            REDAFastBufferPool_returnBuffer(pool, info->plugins);
        }
        info->plugins = nullptr;
        info->ownsPlugins = QEL_FALSE;
    }
};

/*
 * Adds one candidate as a destination of the sender; the class ids of the
 * plug-ins that reach it go into the candidate's plug-in array.
 */
bool addDestination(Assertion *a, REDAWeakReference *destinationOut, const QELNetioLocator *candidate,
                    COMMENDSrWriterServicePluginInfo *info, QELNetioSenderDestinationGroup *group)
{
    return COMMENDSrWriterService_addCandidateDestination(a->self, a->writerRO, a->writerRW, a->worker, destinationOut,
                                                          candidate, info, group);
}

/* Logs an unreachable candidate and tells the writer's sample listener; false when the listener refuses. */
bool reportUnreachable(Assertion *a, const QELNetioLocator *candidate, bool multicast)
{
    const GuidText guid(a->guid);
    if (multicast && !a->multicastUnreachableLogged) {
        a->multicastUnreachableLogged = true;
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_NON_ADDRESSABLE_MULTICAST_LOCATOR_ss, "remote reader", guid.text);
    } else if (!multicast && !a->unicastUnreachableLogged) {
        a->unicastUnreachableLogged = true;
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_NON_ADDRESSABLE_LOCATOR_ss, "remote reader", guid.text);
    }
    QELNetioLocatorInfo info;
    memset(&info, 0, sizeof(info));
    info.locator = *candidate;
    QELNetioLocatorInfo_print(&info, "can't reach", 0);
    COMMENDWriterSampleListener *listener = a->writerRW->sampleListener;
    if (listener != nullptr && listener->onDestinationUnreachable != nullptr &&
        !listener->onDestinationUnreachable(listener, &a->writerRO->base.presentationKey, a->guid, candidate,
                                            a->worker)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_FAILURE_s, "onDestinationUnreachable");
        return false;
    }
    return true;
}

/* Create steps 1 to 4: the reader's multicast destinations with their groups, then its unicast ones. */
bool addDestinations(Assertion *a, COMMENDSrWriterServiceRemoteReaderRW *rw, REDACursor *groupCursor)
{
    int32_t n = 0;
    for (int32_t j = 0; j < a->multicastCandidateCount; ++j) {
        const QELNetioLocator *candidate = &a->multicastCandidates[j];
        if (addDestination(a, &rw->multicastDestinationWR[n], candidate, &a->multicastInfo[j],
                           a->writerRO->base.destinationGroup)) {
            COMMENDSrGroupKey key;
            memset(&key, 0, sizeof(key));
            key.writerObjectId = a->writerObjectId;
            key.maxMessageSize = -1;
            key.destination = rw->multicastDestinationWR[n];
            QELBool created = QEL_FALSE;
            if (!COMMENDSrWriterService_assertGroup(a->self, &rw->groupWR[n], &created, &key, a->writerRO, a->writerRW,
                                                    groupCursor, a->writerEA, a->worker)) {
                QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_FAILURE_s, "asserting GROUP");
                return false;
            }
            a->multicastReached[n] = j;
            ++n;
        } else if (!reportUnreachable(a, candidate, true)) {
            return false;
        }
    }
    rw->multicastLocatorCount = n;
    rw->groupCount = n;
    QELNetioSenderDestinationGroup *unicastGroup = n == 0 ? a->writerRO->base.destinationGroup : nullptr;
    int32_t k = 0;
    for (int32_t j = 0; j < a->unicastCandidateCount; ++j) {
        const QELNetioLocator *candidate = &a->unicastCandidates[j];
        if (addDestination(a, &rw->unicastDestinationWR[k], candidate, &a->unicastInfo[j], unicastGroup)) {
            rw->unicastDestinationInGroup[k] = unicastGroup != nullptr ? 1 : 0;
            if (k < a->self->destinationsPerWorker) {
                a->destinations[k] = rw->unicastDestinationWR[k];
            }
            a->unicastReached[k] = j;
            ++k;
        } else if (QELNetioConfigurator_isShmemClassId(a->self->facade->configurator, candidate->kind)) {
            /* Shared memory that cannot be reached is expected between hosts: no word. */
            continue;
        } else if (!reportUnreachable(a, candidate, false)) {
            return false;
        }
    }
    rw->unicastLocatorCount = k;
    return true;
}

bool postLateJoinerHeartbeat(COMMENDSrWriterService *self, COMMENDSrLocalWriterRW *writerRW, const QELNtpTime *now)
{
    COMMENDSrWriterHeartbeatEventData data;
    memset(&data, 0, sizeof(data));
    data.writer = writerRW->selfReference;
    data.eventEpoch = writerRW->eventEpoch;
    unsigned char storage[QEL_EVENT_LISTENER_STORAGE_SIZE];
    memset(storage, 0, sizeof(storage));
    memcpy(storage, &data, sizeof(data));
    const QELNtpTime at = QELEvent_addTimeSaturated(now, &writerRW->lateJoinerHeartbeatPeriod);
    const QELNtpTime snooze = QEL_NTP_TIME_ZERO_INITIALIZER;
    QELEventGenerator *events = self->facade->eventGenerator;
    return events->postEvent(events, &at, &snooze, &self->sendLateJoinerHeartbeatListener.base, storage,
                             (int32_t)sizeof(data)) != 0;
}

/* Create step 5 and 6: where the reader starts, and the late joiner's heartbeat. */
bool placeStart(Assertion *a, const COMMENDSrWriterServiceRemoteReaderRO *ro, COMMENDSrWriterServiceRemoteReaderRW *rw,
                int32_t historyStartMode, REDASequenceNumber *startSn, REDASequenceNumber *virtualStartSn)
{
    COMMENDSrLocalWriterRW *w = a->writerRW;
    if (historyStartMode != 1) {
        rw->flags &= ~COMMEND_SR_READER_FLAG_LATE_JOINER;
        *startSn = nextSn(&w->lastSn);
        *virtualStartSn = nextSn(&w->lastVirtualSn);
        return true;
    }
    COMMENDWriterSampleListener *listener = w->sampleListener;
    if (listener->onQueueUpdate != nullptr) {
        COMMENDWriterSampleListenerOnQueueUpdateFcn update = listener->onQueueUpdate;
        update(listener, &w->firstSn, &w->firstVirtualSn, &a->writerRO->base.presentationKey, a->worker);
        w->statisticsBlock.firstAvailableSn = w->firstSn;
        w->statisticsBlock.firstAvailableVirtualSn = w->firstVirtualSn;
    }
    *startSn = w->firstSn;
    *virtualStartSn = w->firstVirtualSn;
    if (REDASequenceNumber_compare(&w->firstSn, &w->firstUnackedSn) > 0) {
        w->recomputeFirstUnacked = QEL_TRUE;
    }
    rw->flags |= COMMEND_SR_READER_FLAG_LATE_JOINER;
    const QELNtpTime now = COMMENDServiceSupport_now(a->self->facade);
    if (!ro->positiveAcksDisabled) {
        if (REDASequenceNumber_compare(&w->firstSn, &w->firstUnackedSn) < 0) {
            rw->lateJoinerTargetSn = w->lastSn;
            rw->lateJoinerWaitByTime = QEL_FALSE;
            rw->lateJoinerHeartbeatPending = QEL_TRUE;
        }
    } else if (!(w->lastSn.high == 0 && w->lastSn.low == 0)) {
        rw->lateJoinerDeadline = QELEvent_addTimeSaturated(&now, &w->sampleKeepDuration);
        rw->lateJoinerHeartbeatPending = QEL_TRUE;
    }
    if (rw->lateJoinerHeartbeatPending && !w->lateJoinerHeartbeatScheduled) {
        if (!postLateJoinerHeartbeat(a->self, w, &now)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_ADD_s, "event late joiner heartbeat");
            return false;
        }
        w->lateJoinerHeartbeatScheduled = QEL_TRUE;
    }
    return true;
}

void fillReadWriteArea(COMMENDSrWriterServiceRemoteReaderRW *rw, const COMMENDSrWriterServiceRemoteReaderProperty *p)
{
    memset(rw, 0, sizeof(*rw));
    rw->wantsVirtualHeartbeat = p->wantsVirtualHeartbeat ? 1 : 0;
    rw->flags = COMMEND_SR_READER_FLAG_USABLE | COMMEND_SR_READER_FLAG_ACTIVE;
    rw->acceptAnyAckNackCount = QEL_TRUE;
    rw->acceptAnyNackFragCount = QEL_TRUE;
    memcpy(rw->readerParameters, p->readerParameters, sizeof(rw->readerParameters));
    rw->historyStartMode = p->historyStartMode;
    rw->filterIndex = p->filterIndex;
    rw->lateJoinerWaitByTime = QEL_TRUE;
    rw->lateJoinerTargetSn.high = -1;
    rw->lateJoinerTargetSn.low = 0xFFFFFFFFu;
    for (int32_t i = 0; i < COMMEND_SR_WRITER_UNICAST_LOCATORS_MAX; ++i) {
        rw->unicastDesignatedEncapsulation[i] = COMMEND_SR_NO_ENCAPSULATION;
        rw->unicastLocatorWR[i] = kEmptyReference;
        rw->unicastDestinationWR[i] = kEmptyReference;
    }
    for (int32_t i = 0; i < COMMEND_SR_WRITER_MULTICAST_LOCATORS_MAX; ++i) {
        rw->multicastDesignatedEncapsulation[i] = COMMEND_SR_NO_ENCAPSULATION;
        rw->multicastLocatorWR[i] = kEmptyReference;
        rw->multicastDestinationWR[i] = kEmptyReference;
        rw->groupWR[i] = kEmptyReference;
    }
    rw->interceptorHandles.allSubmessageReceivers.handle = p->interceptorHandles[0];
    rw->interceptorHandles.allMessageReceivers.handle = p->interceptorHandles[1];
    rw->interceptorHandles.submessageReceivers.handle = p->interceptorHandles[2];
    rw->interceptorHandles.messageReceivers.handle = p->interceptorHandles[3];
}

/* The statistics block of a new reader: zero, its sequence numbers all ones, its first unacknowledged the start. */
void initializeStatistics(COMMENDSrWriterServiceRemoteReaderRW *rw, const REDASequenceNumber *startSn)
{
    memset(&rw->statisticsBlock, 0, sizeof(rw->statisticsBlock));
    memset(rw->statisticsBlock.unusedA, 0xFF, sizeof(rw->statisticsBlock.unusedA));
    memset(rw->statisticsBlock.unusedB, 0xFF, sizeof(rw->statisticsBlock.unusedB));
    rw->statisticsBlock.lowestUnackedSn = *startSn;
    rw->stats = &rw->statisticsBlock;
}

bool callAckModeChanged(Assertion *a)
{
    COMMENDWriterActivityListener *listener = a->writerRW->activityListener;
    if (listener->onRemoteReaderAckModeChanged == nullptr) {
        return true;
    }
    COMMENDWriterActivityListenerOnAckModeChangedFcn changed = listener->onRemoteReaderAckModeChanged;
    if (!changed(listener, &a->writerRO->base.presentationKey,
                 a->writerRW->activeRemoteReaderCount != a->writerRW->positiveAcksDisabledReaderCount,
                 a->writerRW->positiveAcksDisabledReaderCount != 0, a->worker)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_FAILURE_s, "onRemoteReaderAckModeChanged");
        return false;
    }
    return true;
}

/* Create step 17: a final heartbeat that tells the new reader where the writer stands. */
bool sendPreemptiveHeartbeat(Assertion *a, const COMMENDSrWriterServiceRemoteReaderKey *key,
                             COMMENDSrWriterServiceRemoteReaderRW *rw, const REDASequenceNumber *startSn,
                             const REDASequenceNumber *virtualStartSn, const REDASequenceNumber *highest,
                             const REDASequenceNumber *virtualHighest, REDACursor *locatorCursor)
{
    COMMENDSrLocalWriterRW *w = a->writerRW;
    MIGGenerator *generator = a->self->facade->generator;
    if (!MIGGenerator_beginMessage(generator, MIG_GENERATOR_ENDIAN_PLATFORM, nullptr, a->destinations,
                                   rw->unicastLocatorCount, w->transportPriority, &w->interceptorHandleLists,
                                   a->worker)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_FAILURE_s, "beginMessage");
        return false;
    }
    MIGInterceptorHandleList_addRemoteEndpoint(&w->interceptorHandleLists, &rw->interceptorHandles);
    ++w->heartbeatEpoch;
    QEL_LOG(QEL_LOG_LEVEL_PERIODIC, COMMEND_LOG_SRW_SENDS_PREEMPTIVE_HB_sxdudu, kAssert, a->writerObjectId,
            startSn->high, startSn->low, highest->high, highest->low);
    const MIGRtpsGuid to = guidOfKey(key);
    if (!MIGGenerator_addHeartbeat(generator, 0x02, &to, a->writerObjectId, startSn, highest, virtualStartSn,
                                   virtualHighest, w->heartbeatEpoch, heartbeatKindOf(w), a->worker)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_ADD_TO_MIG_s, "HEARTBEAT");
        MIGGenerator_finishMessage(generator, a->worker);
        return false;
    }
    if (!MIGGenerator_finishMessage(generator, a->worker)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_FAILURE_s, "finishMessage");
        return false;
    }
    countHeartbeat(w, rw);
    return COMMENDSrWriterServiceMatchedStats_updateLocatorFromRemoteReader(
               kHeartbeatBytes, a->self, rw, COMMEND_SR_STATS_HEARTBEAT, locatorCursor, a->worker) != 0;
}

/* The writer's periodic heartbeat moved to now when a reader change altered its period; then the period goes back. */
bool restoreHeartbeatPeriod(COMMENDSrWriterService *self, COMMENDSrLocalWriterRW *w, const REDAWeakReference *writer,
                            const QELNtpTime *noted)
{
    const QELNtpTime zero = QEL_NTP_TIME_ZERO_INITIALIZER;
    if (!postHeartbeatEvent(self, &zero, writer, w->eventEpoch)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_ADD_s, "event");
        return false;
    }
    w->currentHeartbeatPeriod = *noted;
    if (QELEvent_compareTime(&w->lateJoinerHeartbeatPeriod, noted) > 0) {
        w->lateJoinerHeartbeatPeriod = *noted;
    }
    return true;
}

/*
 * A reader whose multicast locators came or went while matched takes the pending list a reader created with its
 * locators would be on: one that gained them is written through them, and no write puts such a reader on a list;
 * one that lost them is written through its unicast locators, whose writes would count it once more each while it
 * stays on the multicast list. Otherwise the writer would stop counting what the reader lacks, or count it twice.
 */
void movePendingListAfterRefresh(COMMENDSrLocalWriterRW *w, const COMMENDSrLocalWriterRO *writerRO,
                                 const COMMENDSrWriterServiceRemoteReaderRO *ro,
                                 COMMENDSrWriterServiceRemoteReaderRW *rw)
{
    if (rw->multicastLocatorCount < 1) {
        if (rw->pendingAckNode.list == &w->multicastPendingAckList) {
            /* Already counted where it stands: it only changes lists. */
            REDAInlineList_removeNodeEA(&rw->pendingAckNode);
            REDAInlineList_addNodeToBackEA(&w->unicastPendingAckList, &rw->pendingAckNode);
            rw->pendingAckEligible = !ro->positiveAcksDisabled && writerRO->pushOnWrite ? QEL_TRUE : QEL_FALSE;
        }
        return;
    }
    if (rw->pendingAckNode.list == &w->multicastPendingAckList) {
        return;
    }
    rw->pendingAckEligible = QEL_FALSE;
    if (rw->pendingAckNode.list != nullptr) {
        REDAInlineList_removeNodeEA(&rw->pendingAckNode);
        REDAInlineList_addNodeToBackEA(&w->multicastPendingAckList, &rw->pendingAckNode);
        return;
    }
    REDAInlineList_addNodeToBackEA(&w->multicastPendingAckList, &rw->pendingAckNode);
    if ((rw->flags & COMMEND_SR_READER_FLAG_ACTIVE) == 0 || ro->positiveAcksDisabled) {
        return;
    }
    countReaderAt(w, REDASequenceNumber_compare(&rw->lowestUnackedSn, &w->firstUnackedSn));
}

/* Refresh of a reader already matched: its locators and the words the caller may change. */
QELBool refresh(Assertion *a, REDAWeakReference *outReaderWR, int32_t *outExisted, TableCursor *readers,
                TableCursor *groups, const COMMENDSrWriterServiceRemoteReaderProperty *property)
{
    const COMMENDSrWriterServiceRemoteReaderRO *ro =
        (const COMMENDSrWriterServiceRemoteReaderRO *)REDACursor_getReadOnlyArea(readers->cursor);
    if (ro == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_GET_READ_ONLY_AREA_s, COMMEND_SR_REMOTE_READER_TABLE_NAME);
        return QEL_FALSE;
    }
    COMMENDSrWriterServiceRemoteReaderRW *rw =
        (COMMENDSrWriterServiceRemoteReaderRW *)readers->modify(COMMEND_SR_REMOTE_READER_TABLE_NAME);
    if (rw == nullptr) {
        return QEL_FALSE;
    }
    REDAWeakReference reference = kEmptyReference;
    if (!REDACursor_getWeakReference(readers->cursor, nullptr, &reference)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_FAILURE_s, "get recordWR failed");
        return QEL_FALSE;
    }
    rw->wantsVirtualHeartbeat = property->wantsVirtualHeartbeat ? 1 : 0;
    memcpy(rw->readerParameters, property->readerParameters, sizeof(rw->readerParameters));
    rw->filterIndex = property->filterIndex;
    TableCursor locators;
    TableCursor pairs;
    if (!locators.start(a->self->writerLocatorCursor[0], COMMEND_SR_WRITER_LOCATOR_TABLE_NAME, a->worker, true) ||
        !pairs.start(a->self->writerReaderLocatorCursor, COMMEND_SR_WRITER_READER_LOCATOR_TABLE_NAME, a->worker,
                     true)) {
        return QEL_FALSE;
    }
    QELNetioLocator reachable[COMMEND_SR_WRITER_UNICAST_LOCATORS_MAX];
    int32_t reachableCount = 0;
    if (!COMMENDSrWriterService_updateRemoteReaderMulticastLocators(
            a->self, reachable, &reachableCount, a->multicastCandidates, a->multicastCandidateCount, &a->writerObjectId,
            a->writerRO, a->writerRW, a->guid, ro, rw, a->multicastInfo, readers->cursor, groups->cursor,
            locators.cursor, pairs.cursor, a->writerEA, a->worker) ||
        !COMMENDSrWriterService_updateRemoteReaderUnicastLocators(
            a->self, reachable, &reachableCount, a->unicastCandidates, a->unicastCandidateCount, &a->writerObjectId,
            a->writerRO, a->writerRW, a->guid, ro, rw, a->unicastInfo, readers->cursor, locators.cursor, pairs.cursor,
            a->writerEA, nullptr, a->worker)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_FAILURE_s, "updating locators associated to remote reader");
        return QEL_FALSE;
    }
    if (!COMMENDSrWriterService_resetHighestSnAnnounced(a->writerRW, locators.cursor, ro, rw)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_FAILURE_s, "resetHighestSnAnnounced");
        return QEL_FALSE;
    }
    movePendingListAfterRefresh(a->writerRW, a->writerRO, ro, rw);
    readers->release();
    if (outReaderWR != nullptr) {
        *outReaderWR = reference;
    }
    if (outExisted != nullptr) {
        *outExisted = 1;
    }
    return QEL_TRUE;
}

/* Create steps 7 and 8: the writer's positive-acknowledgement mode counts the new reader. */
bool countNewReader(Assertion *a, const COMMENDSrWriterServiceRemoteReaderRO *ro)
{
    COMMENDSrLocalWriterRW *w = a->writerRW;
    bool transition;
    if (ro->positiveAcksDisabled) {
        transition = w->positiveAcksDisabledReaderCount == 0;
        ++w->positiveAcksDisabledReaderCount;
    } else {
        transition = w->activeRemoteReaderCount == w->positiveAcksDisabledReaderCount;
    }
    ++w->activeRemoteReaderCount;
    return !transition || callAckModeChanged(a);
}

/* Create step 16: the pending lists and the at/behind counts. */
void placeOnPendingList(COMMENDSrLocalWriterRW *w, const COMMENDSrWriterServiceRemoteReaderRO *ro,
                        COMMENDSrWriterServiceRemoteReaderRW *rw, const COMMENDSrLocalWriterRO *writerRO,
                        const REDASequenceNumber *startSn, const REDASequenceNumber *highest)
{
    const int sign = REDASequenceNumber_compare(startSn, &w->firstUnackedSn);
    const bool positive = !ro->positiveAcksDisabled;
    REDAInlineList *list = nullptr;
    if (rw->multicastLocatorCount > 0) {
        rw->pendingAckEligible = QEL_FALSE;
        list = &w->multicastPendingAckList;
    } else if (REDASequenceNumber_compare(&rw->lowestUnackedSn, highest) > 0 && positive && writerRO->pushOnWrite) {
        return;
    } else {
        list = &w->unicastPendingAckList;
        rw->pendingAckEligible = positive && writerRO->pushOnWrite ? QEL_TRUE : QEL_FALSE;
    }
    REDAInlineList_addNodeToBackEA(list, &rw->pendingAckNode);
    if (positive) {
        countReaderAt(w, sign);
    }
}

QELBool create(Assertion *a, REDAWeakReference *outReaderWR, int32_t *outExisted, TableCursor *readers,
               TableCursor *groups, const COMMENDSrWriterServiceRemoteReaderKey *key,
               const COMMENDSrWriterServiceRemoteReaderRO *ro,
               const COMMENDSrWriterServiceRemoteReaderProperty *property, bool *createdOut)
{
    COMMENDSrLocalWriterRW *w = a->writerRW;
    COMMENDSrWriterServiceRemoteReaderRW prepared;
    fillReadWriteArea(&prepared, property);
    if (!addDestinations(a, &prepared, groups->cursor)) {
        return QEL_FALSE;
    }
    groups->finish();
    const QELNtpTime notedPeriod = w->currentHeartbeatPeriod;
    REDASequenceNumber startSn = {0, 0};
    REDASequenceNumber virtualStartSn = {0, 0};
    if (!placeStart(a, ro, &prepared, property->historyStartMode, &startSn, &virtualStartSn)) {
        return QEL_FALSE;
    }
    prepared.lowestUnackedSn = startSn;
    resetBitmap(&prepared.nackBitmap, &startSn);
    /* A creation that fails before the record exists takes the reader out of the counts it entered. */
    struct CountUndo {
        COMMENDSrLocalWriterRW *w;
        bool positiveAcksDisabled;
        const bool *created;
        ~CountUndo()
        {
            if (!*created) {
                --w->activeRemoteReaderCount;
                if (positiveAcksDisabled) {
                    --w->positiveAcksDisabledReaderCount;
                }
            }
        }
    } countUndo{w, ro->positiveAcksDisabled != 0, createdOut};
    if (!countNewReader(a, ro)) {
        return QEL_FALSE;
    }
    TableCursor locators;
    if (!locators.start(a->self->writerLocatorCursor[0], COMMEND_SR_WRITER_LOCATOR_TABLE_NAME, a->worker, true)) {
        return QEL_FALSE;
    }
    /*
     * The pair table's cursor is had before the record exists: taking a record that could not be finished out again
     * needs it, and a worker's first use of it needs the heap.
     */
    TableCursor pairs;
    if (!pairs.start(a->self->writerReaderLocatorCursor, COMMEND_SR_WRITER_READER_LOCATOR_TABLE_NAME, a->worker,
                     true)) {
        return QEL_FALSE;
    }
    for (int32_t i = 0; i < prepared.multicastLocatorCount; ++i) {
        if (!COMMENDSrWriterService_assertMulticastLocator(
                a->self, &prepared.multicastLocatorWR[i], &a->writerObjectId, a->writerRO, w, ro, &prepared,
                &prepared.multicastDestinationWR[i], locators.cursor, a->worker)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_FAILURE_s, "asserting multicast locator");
            return QEL_FALSE;
        }
    }
    const bool hasMulticast = prepared.multicastLocatorCount > 0;
    const bool unicastRecords = !hasMulticast || a->writerRO->asynchronousPublisher;
    if (unicastRecords) {
        for (int32_t i = 0; i < prepared.unicastLocatorCount; ++i) {
            if (!COMMENDSrWriterService_assertUnicastLocator(
                    a->self, &prepared.unicastLocatorWR[i], &a->writerObjectId, a->writerRO, w, ro, &prepared,
                    &prepared.unicastDestinationWR[i], locators.cursor, a->worker)) {
                QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_FAILURE_s, "asserting unicast locator");
                return QEL_FALSE;
            }
        }
    }
    QELNetioSender *sender = a->self->facade->sender;
    int32_t gather = 0;
    prepared.multicastMessageSizeMax = QEL_NETIO_SENDER_CAPABILITY_UNLIMITED;
    prepared.unicastMessageSizeMax = QEL_NETIO_SENDER_CAPABILITY_UNLIMITED;
    if (hasMulticast && !QELNetioSender_queryLeastCommonCapability(sender, &prepared.multicastMessageSizeMax, &gather,
                                                                   nullptr, prepared.multicastDestinationWR,
                                                                   prepared.multicastLocatorCount, a->worker)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_FAILURE_s, "determine multicast max message size");
        return QEL_FALSE;
    }
    if (prepared.unicastLocatorCount > 0 &&
        !QELNetioSender_queryLeastCommonCapability(sender, &prepared.unicastMessageSizeMax, &gather, nullptr,
                                                   prepared.unicastDestinationWR, prepared.unicastLocatorCount,
                                                   a->worker)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_FAILURE_s, "determine unicast max message size");
        return QEL_FALSE;
    }

    QELBool existed = QEL_FALSE;
    REDAWeakReference reference = kEmptyReference;
    COMMENDSrWriterServiceRemoteReaderRW *rw =
        (COMMENDSrWriterServiceRemoteReaderRW *)REDACursor_assertAndModifyReadWriteArea(
            readers->cursor, nullptr, &existed, &reference, key, ro, a->writerEA);
    if (rw == nullptr || existed) {
        if (rw != nullptr) {
            REDACursor_finishReadWriteArea(readers->cursor);
        }
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_ASSERT_s, COMMEND_SR_REMOTE_READER_TABLE_NAME);
        return QEL_FALSE;
    }
    readers->modifying = true;
    *createdOut = true;
    if (outReaderWR != nullptr) {
        *outReaderWR = reference;
    }
    if (outExisted != nullptr) {
        *outExisted = 0;
    }
    *rw = prepared;
    initializeStatistics(rw, &startSn);
    memset(&rw->pendingAckNode, 0, sizeof(rw->pendingAckNode));
    rw->pendingAckEligible = QEL_TRUE;
    rw->keyPtr = REDACursor_getKey(readers->cursor);
    rw->roPtr = REDACursor_getReadOnlyArea(readers->cursor);
    rw->rwPtr = rw;
    const COMMENDSrWriterServiceRemoteReaderRO *recordRO = (const COMMENDSrWriterServiceRemoteReaderRO *)rw->roPtr;
    if (unicastRecords) {
        for (int32_t i = 0; i < rw->unicastLocatorCount; ++i) {
            if (!COMMENDSrWriterService_addRemoteReaderToLocator(a->self, &reference, recordRO, rw,
                                                                 &rw->unicastLocatorWR[i], locators.cursor)) {
                QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_FAILURE_s, "adding remote reader to locator");
                return QEL_FALSE;
            }
        }
    }
    for (int32_t i = 0; i < rw->multicastLocatorCount; ++i) {
        const int32_t j = a->multicastReached[i];
        if (!COMMENDSrWriterService_assertReaderWriterMulticastLocator(
                &a->writerObjectId, a->writerRO, &a->multicastInfo[j], &a->multicastCandidates[j], &reference,
                &rw->multicastLocatorWR[i], pairs.cursor, a->writerEA)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_FAILURE_s, "asserting remote reader multicast locator");
            return QEL_FALSE;
        }
    }
    for (int32_t i = 0; i < rw->multicastLocatorCount; ++i) {
        const int32_t j = a->multicastReached[i];
        if (!COMMENDSrWriterService_calculateDesignatedEncapsulationMulticast(
                &rw->multicastDesignatedEncapsulation[i], &rw->multicastEncapsulationIndex[i], &a->writerObjectId,
                a->writerRO, w, a->guid, &rw->multicastLocatorWR[i], &a->multicastCandidates[j], &a->multicastInfo[j],
                readers->cursor, locators.cursor, pairs.cursor, a->worker)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_FAILURE_s,
                    "failed to calculate the designated encapsulation for remote reader");
            return QEL_FALSE;
        }
    }
    for (int32_t i = 0; i < rw->unicastLocatorCount; ++i) {
        const int32_t j = a->unicastReached[i];
        if (!unicastRecords) {
            COMMENDSrWriterService_calculateDesignatedEncapsulationUnicastForMulticastReader(
                &rw->unicastDesignatedEncapsulation[i], &rw->unicastEncapsulationIndex[i], a->writerRO, w, a->guid,
                &a->unicastCandidates[j], &a->unicastInfo[j], a->worker);
        } else if (!COMMENDSrWriterService_calculateDesignatedEncapsulationUnicast(
                       &rw->unicastDesignatedEncapsulation[i], &rw->unicastEncapsulationIndex[i], &a->writerObjectId,
                       a->writerRO, w, a->guid, &rw->unicastLocatorWR[i], &a->unicastCandidates[j], &a->unicastInfo[j],
                       readers->cursor, locators.cursor, pairs.cursor, a->writerEA, a->worker)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_FAILURE_s, "Calculating designated encapsulation");
            return QEL_FALSE;
        }
    }
    pairs.finish();
    const MIGInterpreterListenerKey listenerKey = COMMENDRemoteEndpointKey_toListenerKey(key);
    unsigned char registration[MIG_INTERPRETER_REGISTRATION_DATA_SIZE];
    static_assert(sizeof(reference) <= sizeof(registration), "the reader's reference fits the registration");
    memset(registration, 0, sizeof(registration));
    memcpy(registration, &reference, sizeof(reference));
    if (!MIGInterpreter_assertListener(a->self->facade->interpreter, &listenerKey, &a->self->submessageListener.base,
                                       registration, a->worker)) {
        const GuidText guid(a->guid);
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_ADD_TO_MIG_s, guid.text);
        return QEL_FALSE;
    }
    if (!COMMENDSrWriterService_resetHighestSnAnnounced(w, locators.cursor, recordRO, rw)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_FAILURE_s, "resetHighestSnAnnounced");
        return QEL_FALSE;
    }
    REDASequenceNumber highest = {0, 0};
    REDASequenceNumber virtualHighest = {0, 0};
    if (!COMMENDSrWriterService_getHighestSnAnnounced(&highest, &virtualHighest, a->writerRO->pushOnWrite, w,
                                                      locators.cursor, recordRO, rw)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_FAILURE_s, "getHighestSnAnnounced");
        return QEL_FALSE;
    }
    placeOnPendingList(w, recordRO, rw, a->writerRO, &startSn, &highest);
    if (!a->writerRO->disablePreemptiveHeartbeat &&
        !sendPreemptiveHeartbeat(a, key, rw, &startSn, &virtualStartSn, &highest, &virtualHighest, locators.cursor)) {
        return QEL_FALSE;
    }
    if (QELEvent_compareTime(&w->currentHeartbeatPeriod, &notedPeriod) != 0 &&
        !restoreHeartbeatPeriod(a->self, w, &recordRO->writerWR, &notedPeriod)) {
        return QEL_FALSE;
    }
    MIGInterceptorHandleList_addRemoteReader(&w->interceptorHandleLists, &rw->interceptorHandles);
    return QEL_TRUE;
}

} // namespace

QELBool COMMENDSrWriterService_assertRemoteReader(COMMENDWriterService *service, REDAWeakReference *outReaderWR,
                                                  int32_t *outExisted, const REDAWeakReference *writerWR, void *,
                                                  const void *readerGuid, const void *virtualGuid,
                                                  QELBool hasVirtualGuid, const void *readerInfo,
                                                  const void *propertyWords, REDAWorker *worker)
{
    COMMENDSrWriterService *self = serviceOf(service);
    const COMMENDSrWriterServiceRemoteReaderProperty *property =
        (const COMMENDSrWriterServiceRemoteReaderProperty *)propertyWords;
    if (self == nullptr || writerWR == nullptr || readerGuid == nullptr || readerInfo == nullptr ||
        property == nullptr || worker == nullptr ||
        listSize(property->unicastLocators) > COMMEND_SR_WRITER_UNICAST_LOCATORS_MAX ||
        listSize(property->multicastLocators) > 1) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_PRECONDITION);
        return QEL_FALSE;
    }
    if (virtualGuid == nullptr && hasVirtualGuid == 1) {
        virtualGuid = readerGuid;
    }
    Assertion a;
    a.self = self;
    a.worker = worker;
    a.guid = (const uint32_t *)readerGuid;
    a.destinations = (REDAWeakReference *)REDAWorker_assertObject(worker, self->destinationArray);
    if (a.destinations == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_GET_WORKER_SPECIFIC_OBJECT);
        return QEL_FALSE;
    }
    bool created = false;
    COMMENDSrWriterServiceRemoteReaderKey key;
    memset(&key, 0, sizeof(key));
    QELBool ok = QEL_FALSE;
    {
        TableCursor readers;
        TableCursor writers;
        if (!readers.start(self->remoteReaderCursor[0], COMMEND_SR_REMOTE_READER_TABLE_NAME, worker, true) ||
            !writers.start(self->writerCursor[0], COMMEND_SR_WRITER_TABLE_NAME, worker)) {
            return QEL_FALSE;
        }
        if (!REDACursor_gotoWeakReference(writers.cursor, nullptr, writerWR)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_PRECONDITION);
            return QEL_FALSE;
        }
        a.writerEA = REDACursor_getRecordExclusiveArea(writers.cursor);
        const uint32_t *writerKey = (const uint32_t *)REDACursor_getKey(writers.cursor);
        a.writerRO = (const COMMENDSrLocalWriterRO *)REDACursor_getReadOnlyArea(writers.cursor);
        a.writerRW = (COMMENDSrLocalWriterRW *)writers.modify();
        if (writerKey == nullptr || a.writerRO == nullptr || a.writerRW == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_MODIFY_s, COMMEND_SR_WRITER_TABLE_NAME);
            return QEL_FALSE;
        }
        a.writerObjectId = *writerKey;
        if (a.writerRW->sampleListener == nullptr || a.writerRW->activityListener == nullptr) {
            return QEL_FALSE;
        }
        memcpy(&key.remoteGuid, readerGuid, sizeof(key.remoteGuid));
        key.localObjectId = a.writerObjectId;
        COMMENDSrWriterServiceRemoteReaderRO ro;
        memset(&ro, 0, sizeof(ro));
        memcpy(ro.readerInfo, readerInfo, sizeof(ro.readerInfo));
        ro.writerWR = *writerWR;
        ro.sendTag = property->sendTag;
        ro.positiveAcksDisabled = property->positiveAcksDisabled || a.writerRO->disablePositiveAcks;
        ro.isOldPeerRelease = property->isOldPeerRelease;
        if (virtualGuid != nullptr) {
            memcpy(ro.virtualGuid, virtualGuid, sizeof(ro.virtualGuid));
        }
        ro.hasVirtualGuid = hasVirtualGuid;
        ro.passVirtualGuidOnDataRequest = property->passVirtualGuidOnDataRequest;
        ro.protectedSubmessagesOnly = property->protectedSubmessagesOnly ? QEL_TRUE : QEL_FALSE;
        TableCursor groups;
        if (!groups.start(self->groupCursor, COMMEND_SR_GROUP_TABLE_NAME, worker, true)) {
            return QEL_FALSE;
        }
        if (!COMMENDSrWriterService_getCandidateRemoteReaderLocatorsFromProperty(
                self, a.multicastCandidates, &a.multicastCandidateCount, a.unicastCandidates, &a.unicastCandidateCount,
                a.multicastInfo, a.unicastInfo, a.writerRO, a.writerRW, property, worker)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_FAILURE_s, "getting candidate remote reader locators");
            return QEL_FALSE;
        }
        if (REDACursor_gotoKeyEqual(readers.cursor, nullptr, &key)) {
            return refresh(&a, outReaderWR, outExisted, &readers, &groups, property);
        }
        ok = create(&a, outReaderWR, outExisted, &readers, &groups, &key, &ro, property, &created);
    }
    if (!ok && created && !COMMENDSrWriterService_removeRemoteReader(service, key.localObjectId, readerGuid, worker)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_SRW_REMOVE_s, "remote reader");
    }
    return ok;
}

QELBool COMMENDSrWriterService_removeRemoteReader(COMMENDWriterService *service, uint32_t writerObjectId,
                                                  const void *readerGuid, REDAWorker *worker)
{
    COMMENDSrWriterService *self = serviceOf(service);
    if (self == nullptr || readerGuid == nullptr || worker == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_PRECONDITION);
        return QEL_FALSE;
    }
    TableCursor writers;
    if (!writers.start(self->writerCursor[0], COMMEND_SR_WRITER_TABLE_NAME, worker)) {
        return QEL_FALSE;
    }
    if (!REDACursor_gotoKeyEqual(writers.cursor, nullptr, &writerObjectId)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_GOTO_KEY_s, COMMEND_SR_WRITER_TABLE_NAME);
        return QEL_FALSE;
    }
    const COMMENDSrLocalWriterRO *writerRO = (const COMMENDSrLocalWriterRO *)REDACursor_getReadOnlyArea(writers.cursor);
    TableCursor readers;
    TableCursor locators;
    if (!readers.start(self->remoteReaderCursor[0], COMMEND_SR_REMOTE_READER_TABLE_NAME, worker, true) ||
        !locators.start(self->writerLocatorCursor[0], COMMEND_SR_WRITER_LOCATOR_TABLE_NAME, worker, true)) {
        return QEL_FALSE;
    }
    COMMENDSrLocalWriterRW *w = writerRO != nullptr ? (COMMENDSrLocalWriterRW *)writers.modify() : nullptr;
    if (w == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_MODIFY_s, COMMEND_SR_WRITER_TABLE_NAME);
        return QEL_FALSE;
    }
    COMMENDSrWriterServiceRemoteReaderKey key;
    memset(&key, 0, sizeof(key));
    key.localObjectId = writerObjectId;
    memcpy(key.remoteGuid, readerGuid, sizeof(key.remoteGuid));
    if (!REDACursor_gotoKeyEqual(readers.cursor, nullptr, &key)) {
        const uint32_t words[4] = {key.localObjectId, key.remoteGuid[0], key.remoteGuid[1], key.remoteGuid[2]};
        const GuidText text(words);
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_GOTO_KEY_s, text.text);
        return QEL_FALSE;
    }
    const COMMENDSrWriterServiceRemoteReaderRO *ro =
        (const COMMENDSrWriterServiceRemoteReaderRO *)REDACursor_getReadOnlyArea(readers.cursor);
    COMMENDSrWriterServiceRemoteReaderRW *rw = (COMMENDSrWriterServiceRemoteReaderRW *)readers.modify();
    if (ro == nullptr || rw == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_MODIFY_s, COMMEND_SR_REMOTE_READER_TABLE_NAME);
        return QEL_FALSE;
    }
    MIGInterceptorHandleList_removeRemoteReader(&w->interceptorHandleLists, &rw->interceptorHandles);
    const bool wasPending = isPending(rw);
    if (wasPending) {
        REDAInlineList_removeNodeEA(&rw->pendingAckNode);
    }
    memset(&rw->pendingAckNode, 0, sizeof(rw->pendingAckNode));
    rw->pendingAckEligible = QEL_TRUE;
    rw->keyPtr = nullptr;
    rw->roPtr = nullptr;
    rw->rwPtr = nullptr;
    const bool hasMulticast = rw->multicastLocatorCount > 0;
    for (int32_t i = 0; i < rw->multicastLocatorCount; ++i) {
        unlistReaderFromMulticastLocator(self, writerObjectId, &rw->multicastDestinationWR[i], ro, rw, readers.cursor,
                                         locators.cursor);
        if (!COMMENDSrWriterService_removeRemoteReaderMulticastLocator(
                self, &rw->multicastDestinationWR[i], &writerObjectId, writerRO, w, ro, rw, locators.cursor, worker)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_FAILURE_s, "removing locator associated to remote reader");
            return QEL_FALSE;
        }
    }
    if (!hasMulticast || writerRO->asynchronousPublisher) {
        /*
         * Each release takes the reader off one record's listing, where its filter index counted it as filtering, and
         * then clears that index: the records after the first must still see the index they counted, or they go on
         * counting a filtering reader that is gone (and send each sample alone, with filter information for nobody).
         */
        const int32_t filterIndex = rw->filterIndex;
        for (int32_t i = 0; i < rw->unicastLocatorCount; ++i) {
            rw->filterIndex = filterIndex;
            if (!COMMENDSrWriterService_removeRemoteReaderLocator(self, &rw->unicastDestinationWR[i], &writerObjectId,
                                                                  writerRO, w, ro, rw, readers.cursor, locators.cursor,
                                                                  worker)) {
                QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_FAILURE_s, "removing locator associated to remote reader");
                return QEL_FALSE;
            }
        }
    } else {
        /* Unicast destinations without a locator record still hold the sender's references: give them back. */
        for (int32_t i = 0; i < rw->unicastLocatorCount; ++i) {
            self->facade->removeDestination(
                self->facade,
                COMMENDSrWriterService_getUnicastDestinationGroup(writerRO, rw, &rw->unicastDestinationWR[i]),
                &rw->unicastDestinationWR[i], worker);
        }
    }
    const QELNtpTime notedPeriod = w->currentHeartbeatPeriod;
    const bool active = (rw->flags & COMMEND_SR_READER_FLAG_ACTIVE) != 0;
    if (active && wasPending && !ro->positiveAcksDisabled && !writerRO->disablePositiveAcks) {
        const int sign = REDASequenceNumber_compare(&rw->lowestUnackedSn, &w->firstUnackedSn);
        if (sign < 0) {
            --w->remoteReadersBehindCount;
            w->recomputeFirstUnacked = QEL_TRUE;
        } else if (sign == 0) {
            --w->remoteReadersAtLowestCount;
            w->recomputeFirstUnacked = QEL_TRUE;
        }
    }
    if (active) {
        --w->activeRemoteReaderCount;
        rw->flags &= ~COMMEND_SR_READER_FLAG_ACTIVE;
    } else {
        --w->inactiveRemoteReaderCount;
    }
    rw->flags &= ~COMMEND_SR_READER_FLAG_USABLE;
    bool transition;
    if (ro->positiveAcksDisabled) {
        --w->positiveAcksDisabledReaderCount;
        transition = w->positiveAcksDisabledReaderCount == 0;
    } else {
        transition = w->activeRemoteReaderCount == w->positiveAcksDisabledReaderCount;
    }
    REDAWeakReference reference = kEmptyReference;
    {
        TableCursor pairs;
        if (!pairs.start(self->writerReaderLocatorCursor, COMMEND_SR_WRITER_READER_LOCATOR_TABLE_NAME, worker, true)) {
            return QEL_FALSE;
        }
        if (!REDACursor_getWeakReference(readers.cursor, nullptr, &reference)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_SRW_CREATE_WR_s, COMMEND_SR_WRITER_READER_LOCATOR_TABLE_NAME);
            return QEL_FALSE;
        }
        COMMENDSrWriterServiceReaderLocatorKey first;
        memset(&first, 0, sizeof(first));
        first.writerObjectId = writerObjectId;
        first.first = reference;
        first.second = kEmptyReference;
        /* Each removal moves the cursor: look again from the first key not below the reader's. */
        while (REDACursor_gotoKeyLargerOrEqual(pairs.cursor, nullptr, &first)) {
            const COMMENDSrWriterServiceReaderLocatorKey *pairKey =
                (const COMMENDSrWriterServiceReaderLocatorKey *)REDACursor_getKey(pairs.cursor);
            if (pairKey == nullptr || pairKey->writerObjectId != writerObjectId ||
                REDAWeakReference_compare(&pairKey->first, &reference) != 0) {
                break;
            }
            const REDAWeakReference locator = pairKey->second;
            if (!COMMENDSrWriterService_removeWriterReaderLocator(&writerObjectId, writerRO, &reference, &locator,
                                                                  pairs.cursor)) {
                QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_FAILURE_s, "removing writer reader locator entry");
                return QEL_FALSE;
            }
        }
    }
    readers.release();
    if (!REDACursor_removeRecord(readers.cursor, nullptr, nullptr)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_REMOVE_RECORD_s, COMMEND_SR_REMOTE_READER_TABLE_NAME);
        return QEL_FALSE;
    }
    const MIGInterpreterListenerKey listenerKey = COMMENDRemoteEndpointKey_toListenerKey(&key);
    if (!MIGInterpreter_remove(self->facade->interpreter, &listenerKey, worker)) {
        const GuidText guid(key.remoteGuid);
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_DELETE_s, guid.text);
        return QEL_FALSE;
    }
    if ((w->remoteReadersBehindCount == 0 && w->remoteReadersAtLowestCount == 0) ||
        QELEvent_compareTime(&w->currentHeartbeatPeriod, &notedPeriod) != 0) {
        if (!restoreHeartbeatPeriod(self, w, &w->selfReference, &notedPeriod)) {
            return QEL_FALSE;
        }
        w->recomputeFirstUnacked = QEL_TRUE;
    }
    if (transition && w->activityListener != nullptr && w->activityListener->onRemoteReaderAckModeChanged != nullptr) {
        COMMENDWriterActivityListenerOnAckModeChangedFcn changed = w->activityListener->onRemoteReaderAckModeChanged;
        if (!changed(w->activityListener, &writerRO->base.presentationKey,
                     w->activeRemoteReaderCount != w->positiveAcksDisabledReaderCount,
                     w->positiveAcksDisabledReaderCount != 0, worker)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_FAILURE_s, "onRemoteReaderAckModeChanged");
            return QEL_FALSE;
        }
    }
    return QEL_TRUE;
}

QELBool COMMENDSrWriterService_invalidateRemoteFilterPolicy(COMMENDWriterService *service, uint32_t writerObjectId,
                                                            const void *readerGuid, REDAWorker *worker)
{
    COMMENDSrWriterService *self = serviceOf(service);
    if (self == nullptr || readerGuid == nullptr || worker == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_PRECONDITION);
        return QEL_FALSE;
    }
    TableCursor readers;
    TableCursor locators;
    if (!readers.start(self->remoteReaderCursor[0], COMMEND_SR_REMOTE_READER_TABLE_NAME, worker, true) ||
        !locators.start(self->writerLocatorCursor[0], COMMEND_SR_WRITER_LOCATOR_TABLE_NAME, worker, true)) {
        return QEL_FALSE;
    }
    COMMENDSrWriterServiceRemoteReaderKey key;
    memset(&key, 0, sizeof(key));
    key.localObjectId = writerObjectId;
    memcpy(key.remoteGuid, readerGuid, sizeof(key.remoteGuid));
    if (!REDACursor_gotoKeyEqual(readers.cursor, nullptr, &key)) {
        const uint32_t words[4] = {key.localObjectId, key.remoteGuid[0], key.remoteGuid[1], key.remoteGuid[2]};
        const GuidText text(words);
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_GOTO_KEY_s, text.text);
        return QEL_FALSE;
    }
    COMMENDSrWriterServiceRemoteReaderRW *rw =
        (COMMENDSrWriterServiceRemoteReaderRW *)readers.modify(COMMEND_SR_REMOTE_READER_TABLE_NAME);
    const COMMENDSrWriterServiceRemoteReaderRO *ro =
        (const COMMENDSrWriterServiceRemoteReaderRO *)REDACursor_getReadOnlyArea(readers.cursor);
    if (rw == nullptr || ro == nullptr) {
        return QEL_FALSE;
    }
    for (int32_t i = 0; i < rw->unicastLocatorCount; ++i) {
        COMMENDSrWriterServiceLocatorKey locatorKey;
        memset(&locatorKey, 0, sizeof(locatorKey));
        locatorKey.writerObjectId = writerObjectId;
        locatorKey.destination = rw->unicastDestinationWR[i];
        locatorKey.multicast = 0;
        if (!COMMENDSrWriterService_freeFilterIndex(&locatorKey, ro, rw, readers.cursor, locators.cursor)) {
            return QEL_FALSE;
        }
    }
    rw->filterIndex = COMMEND_FILTER_INDEX_NONE;
    return QEL_TRUE;
}
