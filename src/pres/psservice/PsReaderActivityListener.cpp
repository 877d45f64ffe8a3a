#include <string.h>

#include "mig/Rtps.h"
#include "mig/WriterInfo.h"
#include "osapi/Clock.h"
#include "pres/psservice/PsReaderMatchI.h"
#include "pres/readerqueue/Collator.h"
#include "pres/readerqueue/CollatorQueue.h"
#include "pres/readerqueue/PsReaderQueue.h"
#include "reda/Cursor.h"

QEL_LOG_SITE(PRESLog_g_masks, PRES_SUBMODULE_MASK_PS_SERVICE);

namespace {

/* Operation 7 of a reader listener: (listener, reader, the writer's GUID, worker). */
typedef void (*PsActivityRemoteWriterActiveFcn)(const void *listener, PRESLocalEndpoint *reader,
                                                const void *remoteWriterGuid, REDAWorker *worker);
const int32_t kRemoteWriterActiveOperation = 7;

PsActivityRemoteWriterActiveFcn psActivityOperationOf(const void *listener)
{
    return ((const PsActivityRemoteWriterActiveFcn *)listener)[kRemoteWriterActiveOperation];
}

/* The most specific listener that asks for bit 0x1000 hears of the writer; the status condition is raised. */
void psActivityDeliverRemoteWriterActive(PRESPsService *self, PRESPsReader *reader, const MIGRtpsGuid *guid,
                                         REDAWorker *worker)
{
    const uint32_t bit = PRES_PS_SERVICE_STATUS_REMOTE_WRITER_ACTIVE;
    const PRESPsEndpointHead &head = reader->head;
    const void *listener = nullptr;
    bool stop = false;
    if ((head.listenerMask & bit) != 0) {
        listener = head.listener;
        stop = listener == nullptr;
    } else if ((head.groupListenerMask & bit) != 0) {
        listener = head.groupListener;
        stop = listener == nullptr;
    } else {
        const uint32_t kind = reader->endpointEntity.guid.objectId & 0xFFu;
        if (kind != 0x3Cu && kind != 0x3Du && (self->serviceListenerMask & bit) != 0) {
            listener = self->serviceListener;
        }
    }
    bool handled = false;
    if (!stop && listener != nullptr && psActivityOperationOf(listener) != nullptr) {
        psActivityOperationOf(listener)(listener, &reader->endpointEntity.head, guid, worker);
        handled = true;
    }
    PRESStatusCondition_raise_statuses(&reader->endpointEntity.statusCondition, bit, handled ? QEL_TRUE : QEL_FALSE,
                                       worker);
}

QELNtpTime psActivitySubtract(const QELNtpTime *left, const QELNtpTime *right)
{
    QELNtpTime difference;
    difference.sec = (int32_t)((uint32_t)left->sec - (uint32_t)right->sec - (left->frac < right->frac ? 1u : 0u));
    difference.frac = left->frac - right->frac;
    return difference;
}

} // namespace

QELBool PRESPsService_readerSampleListenerOnHbVirtual(COMMENDReaderSampleListener *listener,
                                                      const MIGRtpsWriterInfoList *writerInfoList,
                                                      const QELNtpTime *receptionTime, const void *remoteRO,
                                                      REDAWorker *worker)
{
    PRESPsService *self = (PRESPsService *)listener->parameter;
    PRESPsServiceReaderMatchAccess access;
    PRESPsServiceReaderMatchAccess_init(&access, self, worker);
    if (!PRESPsServiceReaderMatchAccess_openMatch(&access, remoteRO) ||
        (access.match->state & PRES_PS_SERVICE_MATCH_STATE_UNLINKED) != 0 ||
        !PRESPsServiceReaderMatchAccess_openReader(&access)) {
        PRESPsServiceReaderMatchAccess_close(&access);
        return QEL_TRUE;
    }
    if (access.match->state == PRES_PS_SERVICE_MATCH_STATE_INACTIVE &&
        !PRESPsServiceReaderMatchAccess_reactivateInOrder(&access, remoteRO)) {
        PRESPsServiceReaderMatchAccess_close(&access);
        return QEL_TRUE;
    }
    PRESPsServiceMatchRW *match = access.match;
    PRESPsReader *reader = access.reader;
    PRESPsServiceReaderMatchAccess_releaseOwners(&access);
    PRESPsServiceReaderMatchAccess_reportLiveliness(&access);
    /*
     * Its loss of liveliness took the writer off those the reader waits for historical data from, as it was still
     * owed some: active again, it counts again, or the data completing later would take it off a second time.
     */
    if (access.livelinessChanged && !access.ro->topicQuerySession && match->waitsForHistoricalData &&
        PRESPsService_isHistoricalDataIncompleteI(match)) {
        ++reader->pendingHistoricalCount;
    }
    QELNtpTime timestamp = {0, 0};
    PRESPsService_getSampleTimestampI(self, &timestamp, receptionTime);
    /* The queues walk the list with their own cursor: each gets a copy. */
    const bool keyless = PRESPsService_isKeylessReaderI(reader);
    for (REDAInlineListNode *node = REDAInlineList_getFirst(&match->remoteWriterQueues); node != nullptr;
         node = REDAInlineListNode_getNext(node)) {
        void *writerQueue = PRESPsService_remoteWriterQueueOfNodeI(reader, node);
        PRESReaderQueueNotification *notification = nullptr;
        void *queue = PRESPsService_getRemoteWriterQueueOwnerI(reader, writerQueue, &notification);
        if (queue == nullptr) {
            continue;
        }
        MIGRtpsWriterInfoList list = *writerInfoList;
        /* A queue without virtual writers reports no states: the ones it holds stay. */
        uint32_t readStateMask = keyless ? PRESPsReaderQueue_getReadStateMask((const PRESPsReaderQueue *)queue)
                                         : PRESCstReaderCollator_getReadStateMask((const PRESCstReaderCollator *)queue);
        uint32_t changes[1 + PRES_READER_QUEUE_NOTIFICATION_QUERY_CONDITION_SLOTS] = {};
        QELBool newPhysicalWriter = QEL_FALSE;
        QELBool available = QEL_FALSE;
        int32_t lostCount = 0;
        int32_t lostReason = 0;
        int32_t rejectedCount = 0;
        int32_t rejectedReason = 0;
        PRESCstReaderCollatorKeyHash instance;
        memset(&instance, 0, sizeof(instance));
        instance.length = 16;
        if (keyless) {
            PRESPsReaderQueueCommitResult result;
            memset(&result, 0, sizeof(result));
            PRESReaderQueueQueryConditionChanges queryChanges;
            memset(&queryChanges, 0, sizeof(queryChanges));
            available = PRESPsReaderQueue_newWriterInfo((PRESPsReaderQueue *)queue, &result, &newPhysicalWriter,
                                                        (PRESPsReaderQueueRemoteWriterQueue *)writerQueue, &timestamp,
                                                        receptionTime, &readStateMask, &queryChanges, &list);
            lostCount = result.lostCount;
            lostReason = result.lostReason;
            rejectedCount = result.rejectedCount;
            rejectedReason = result.rejectedReason;
            memcpy(changes, &queryChanges, sizeof(changes));
        } else {
            PRESCstReaderCollatorCommitCounts counts;
            memset(&counts, 0, sizeof(counts));
            available = PRESCstReaderCollator_newWriterInfo((PRESCstReaderCollator *)queue, &counts, &newPhysicalWriter,
                                                            (PRESCstReaderCollatorRemoteWriterQueue *)writerQueue,
                                                            &timestamp, receptionTime, &readStateMask, changes, &list);
            lostCount = counts.lostCount;
            lostReason = counts.lostReason;
            rejectedCount = counts.rejectedCount;
            rejectedReason = counts.rejectedReason;
            instance = counts.rejectedInstance;
        }
        PRESPsService_notifyQueueOutputsI(self, reader, queue, notification, available, lostCount, lostReason,
                                          rejectedCount, rejectedReason, instance.value, instance.length, readStateMask,
                                          changes, receptionTime, &timestamp,
                                          access.ro->topicQuerySession ? QEL_TRUE : QEL_FALSE, worker);
    }
    PRESPsServiceReaderMatchAccess_close(&access);
    return QEL_TRUE;
}

void PRESPsService_readerActivityListenerOnRemoteWriterInactive(COMMENDReaderActivityListener *, const void *,
                                                                REDAWorker *)
{
    QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_FAILURE_s, "shouldn't called\n");
}

void PRESPsService_readerActivityListenerOnRemoteWriterActive(COMMENDReaderActivityListener *listener,
                                                              const void *remoteRO, REDAWorker *worker)
{
    PRESPsService *self = (PRESPsService *)listener->parameter;
    PRESPsServiceReaderMatchAccess access;
    PRESPsServiceReaderMatchAccess_init(&access, self, worker);
    REDACursor *cursor = nullptr;
    PRESPsServiceRemoteWriterRW *writer = nullptr;
    if (!PRESPsServiceReaderMatchAccess_openWithWriter(&access, remoteRO, &cursor, &writer)) {
        PRESPsServiceReaderMatchAccess_close(&access);
        return;
    }
    PRESPsServiceMatchRW *match = access.match;
    PRESPsReader *reader = access.reader;
    if (match->state == PRES_PS_SERVICE_MATCH_STATE_INACTIVE) {
        PRESPsServiceReaderMatchAccess_reactivate(&access, writer);
    }
    QELClock *clock = self->internalClock;
    QELNtpTime now = {0, 0};
    if (clock != nullptr && clock->getTime(clock, &now)) {
        /* The record's first time is the writer's last reception. */
        writer->firstAssertionTime = now;
    }
    REDACursor_finishReadWriteArea(cursor);
    REDACursor_finish(cursor);
    PRESPsServiceReaderMatchAccess_releaseOwners(&access);
    PRESPsServiceReaderMatchAccess_reportLiveliness(&access);
    MIGRtpsGuid guid;
    memcpy(&guid, access.key->remoteGuid, sizeof(guid));
    psActivityDeliverRemoteWriterActive(self, reader, &guid, worker);
    if (!access.ro->topicQuerySession && match->waitsForHistoricalData && access.livelinessChanged &&
        PRESPsService_isHistoricalDataIncompleteI(match)) {
        ++reader->pendingHistoricalCount;
    }
    PRESPsServiceReaderMatchAccess_close(&access);
}

QELBool PRESPsService_readerActivityListenerOnStateRequest(COMMENDReaderActivityListener *listener,
                                                           QELNtpTime *earliestOut, QELNtpTime *windowOut,
                                                           const QELNtpTime *baseTime, const void *remoteRO,
                                                           REDAWorker *worker)
{
    PRESPsService *self = (PRESPsService *)listener->parameter;
    PRESPsServiceReaderMatchAccess access;
    PRESPsServiceReaderMatchAccess_init(&access, self, worker);
    QELBool written = QEL_FALSE;
    if (PRESPsServiceReaderMatchAccess_openMatch(&access, remoteRO) &&
        PRESPsServiceReaderMatchAccess_openReader(&access)) {
        const QELNtpTime &minimum = access.reader->qos.reliable_reader.min_heartbeat_response_delay;
        const QELNtpTime &maximum = access.reader->qos.reliable_reader.max_heartbeat_response_delay;
        const bool bothZero = minimum.sec == 0 && minimum.frac == 0 && maximum.sec == 0 && maximum.frac == 0;
        if (!bothZero) {
            *earliestOut = PRESPsService_addTimeI(baseTime, &minimum);
            if (minimum.sec == QEL_NTP_TIME_SEC_MAX) {
                *windowOut = QELNtpTime{0, 0};
            } else {
                *windowOut = psActivitySubtract(&maximum, &minimum);
            }
            written = QEL_TRUE;
        }
    }
    PRESPsServiceReaderMatchAccess_close(&access);
    return written;
}

QELBool PRESPsService_readerSampleListenerOnFirstHeartbeat(COMMENDReaderActivityListener *listener,
                                                           const void *remoteRO, const REDASequenceNumber *lastSn,
                                                           REDAWorker *worker)
{
    PRESPsService *self = (PRESPsService *)listener->parameter;
    PRESPsServiceReaderMatchAccess access;
    PRESPsServiceReaderMatchAccess_init(&access, self, worker);
    QELBool result = QEL_FALSE;
    if (PRESPsServiceReaderMatchAccess_openMatch(&access, remoteRO) &&
        (access.match->state & PRES_PS_SERVICE_MATCH_STATE_UNLINKED) == 0 &&
        PRESPsServiceReaderMatchAccess_openReader(&access)) {
        PRESPsServiceMatchRW *match = access.match;
        result = QEL_TRUE;
        if (PRESPsService_isUnknownSnI(&match->historicalSn)) {
            match->historicalSn = *lastSn;
            if (match->waitsForHistoricalData && !PRESPsService_isUnknownSnI(&match->historicalSn) &&
                REDASequenceNumber_compare(&match->historicalSn, &match->committedSn) < 0 &&
                !PRESPsService_completeHistoricalDataI(access.reader)) {
                result = QEL_FALSE;
            }
        }
    }
    PRESPsServiceReaderMatchAccess_close(&access);
    return result;
}
