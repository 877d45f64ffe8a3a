#include <string.h>

#include "pres/common/Sequence.h"
#include "pres/psservice/PsReaderMatchI.h"
#include "pres/readerqueue/Collator.h"
#include "pres/readerqueue/CollatorQueue.h"
#include "pres/readerqueue/PsReaderQueue.h"
#include "pres/readerqueue/ReaderQueueNotification.h"
#include "reda/Cursor.h"

QEL_LOG_SITE(PRESLog_g_masks, PRES_SUBMODULE_MASK_PS_SERVICE);

namespace {

/* What a commit or loss of one queue reports. */
struct PsCommitOutputs {
    QELBool dataAvailable;
    int32_t lostCount;
    int32_t lostReason;
    int32_t rejectedCount;
    int32_t rejectedReason;
    PRESCstReaderCollatorKeyHash rejectedInstance;
    uint32_t readStateMask;
    uint32_t queryConditionChanges[1 + PRES_READER_QUEUE_NOTIFICATION_QUERY_CONDITION_SLOTS];
};

/* Lost data and commit data differ only in the queue operation and the extra lost count. */
void psCommitOrLose(COMMENDReaderSampleListener *listener, const REDASequenceNumber *sn, int32_t queueWord,
                    const QELNtpTime *receptionTime, bool lost, int32_t extraLost, const void *remoteRO,
                    REDAWorker *worker)
{
    PRESPsService *self = (PRESPsService *)listener->parameter;
    PRESPsServiceReaderMatchAccess access;
    PRESPsServiceReaderMatchAccess_init(&access, self, worker);
    if (!PRESPsServiceReaderMatchAccess_openMatch(&access, remoteRO) ||
        (access.match->state & PRES_PS_SERVICE_MATCH_STATE_UNLINKED) != 0 ||
        !PRESPsServiceReaderMatchAccess_openReader(&access)) {
        PRESPsServiceReaderMatchAccess_close(&access);
        return;
    }
    if (access.match->state == PRES_PS_SERVICE_MATCH_STATE_INACTIVE &&
        !PRESPsServiceReaderMatchAccess_reactivateInOrder(&access, remoteRO)) {
        PRESPsServiceReaderMatchAccess_close(&access);
        return;
    }
    PRESPsServiceMatchRW *match = access.match;
    PRESPsReader *reader = access.reader;
    PRESPsServiceReaderMatchAccess_releaseOwners(&access);
    PRESPsServiceReaderMatchAccess_reportLiveliness(&access);
    QELNtpTime timestamp = {0, 0};
    PRESPsService_getSampleTimestampI(self, &timestamp, receptionTime);
    const bool keyless = PRESPsService_isKeylessReaderI(reader);
    for (REDAInlineListNode *node = REDAInlineList_getFirst(&match->remoteWriterQueues); node != nullptr;
         node = REDAInlineListNode_getNext(node)) {
        void *writerQueue = PRESPsService_remoteWriterQueueOfNodeI(reader, node);
        PRESReaderQueueNotification *notification = nullptr;
        void *queue = PRESPsService_getRemoteWriterQueueOwnerI(reader, writerQueue, &notification);
        if (queue == nullptr) {
            continue;
        }
        PsCommitOutputs out;
        memset(&out, 0, sizeof(out));
        out.rejectedInstance.length = 16;
        if (keyless) {
            PRESPsReaderQueueCommitResult result;
            memset(&result, 0, sizeof(result));
            PRESReaderQueueQueryConditionChanges changes;
            memset(&changes, 0, sizeof(changes));
            PRESPsReaderQueue *q = (PRESPsReaderQueue *)queue;
            PRESPsReaderQueueRemoteWriterQueue *w = (PRESPsReaderQueueRemoteWriterQueue *)writerQueue;
            out.dataAvailable = lost ? PRESPsReaderQueue_lostData(q, &result, w, sn, queueWord, &timestamp,
                                                                  receptionTime, &out.readStateMask, &changes)
                                     : PRESPsReaderQueue_commitData(q, &result, w, sn, queueWord, &timestamp,
                                                                    receptionTime, &out.readStateMask, &changes);
            out.lostCount = result.lostCount;
            out.lostReason = result.lostReason;
            out.rejectedCount = result.rejectedCount;
            out.rejectedReason = result.rejectedReason;
            memcpy(out.queryConditionChanges, &changes, sizeof(changes));
        } else {
            PRESCstReaderCollatorCommitCounts counts;
            memset(&counts, 0, sizeof(counts));
            PRESCstReaderCollator *c = (PRESCstReaderCollator *)queue;
            PRESCstReaderCollatorRemoteWriterQueue *w = (PRESCstReaderCollatorRemoteWriterQueue *)writerQueue;
            out.dataAvailable =
                lost ? PRESCstReaderCollator_lostData(c, &counts, w, sn, queueWord, &timestamp, receptionTime,
                                                      &out.readStateMask, out.queryConditionChanges)
                     : PRESCstReaderCollator_commitData(c, &counts, w, sn, queueWord, &timestamp, receptionTime,
                                                        &out.readStateMask, out.queryConditionChanges);
            out.lostCount = counts.lostCount;
            out.lostReason = counts.lostReason;
            out.rejectedCount = counts.rejectedCount;
            out.rejectedReason = counts.rejectedReason;
            out.rejectedInstance = counts.rejectedInstance;
        }
        if (lost) {
            out.lostCount = PRESReaderQueueNotification_sumCounts(out.lostCount, extraLost);
        }
        PRESPsService_notifyQueueOutputsI(self, reader, queue, notification, out.dataAvailable, out.lostCount,
                                          out.lostReason, out.rejectedCount, out.rejectedReason,
                                          out.rejectedInstance.value, out.rejectedInstance.length, out.readStateMask,
                                          out.queryConditionChanges, receptionTime, &timestamp,
                                          access.ro->topicQuerySession ? QEL_TRUE : QEL_FALSE, worker);
        PRESPsServiceReaderMatchAccess_checkHistoricalData(&access);
    }
    PRESPsServiceReaderMatchAccess_close(&access);
}

} // namespace

void PRESPsService_readerSampleListenerOnLostData(COMMENDReaderSampleListener *listener, const REDASequenceNumber *sn,
                                                  int32_t queueWord, const QELNtpTime *receptionTime,
                                                  uint32_t extraLostCount, const void *remoteRO, REDAWorker *worker)
{
    /* A count past 32 bits arrives as 0xFFFFFFFF: it stays the largest count the status can hold. */
    const int32_t extra = extraLostCount > 0x7FFFFFFFu ? 0x7FFFFFFF : (int32_t)extraLostCount;
    psCommitOrLose(listener, sn, queueWord, receptionTime, true, extra, remoteRO, worker);
}

void PRESPsService_readerSampleListenerOnCommitData(COMMENDReaderSampleListener *listener, const REDASequenceNumber *sn,
                                                    int32_t queueWord, const QELNtpTime *receptionTime,
                                                    const void *remoteRO, REDAWorker *worker)
{
    psCommitOrLose(listener, sn, queueWord, receptionTime, false, 0, remoteRO, worker);
}

int32_t PRESPsService_readerSampleListenerOnGetFreeCount(COMMENDReaderSampleListener *listener, const void *remoteRO,
                                                         REDAWorker *worker)
{
    PRESPsService *self = (PRESPsService *)listener->parameter;
    PRESPsServiceReaderMatchAccess access;
    PRESPsServiceReaderMatchAccess_init(&access, self, worker);
    if (!PRESPsServiceReaderMatchAccess_openMatch(&access, remoteRO) ||
        (access.match->state & PRES_PS_SERVICE_MATCH_STATE_UNLINKED) != 0 ||
        !PRESPsServiceReaderMatchAccess_openReader(&access)) {
        PRESPsServiceReaderMatchAccess_close(&access);
        return 0;
    }
    if (access.match->state == PRES_PS_SERVICE_MATCH_STATE_INACTIVE &&
        !PRESPsServiceReaderMatchAccess_reactivateInOrder(&access, remoteRO)) {
        /*
         * A reader service asks while it holds its own records, above the remote writer's, so the match cannot be
         * made active here. The queues' room is counted all the same: told none, the reader would never ask for the
         * writer's lost samples, whose commit is what makes the match active again.
         */
        PRESPsServiceReaderMatchAccess_close(&access);
        if (!PRESPsServiceReaderMatchAccess_openMatch(&access, remoteRO) ||
            (access.match->state & PRES_PS_SERVICE_MATCH_STATE_UNLINKED) != 0 ||
            !PRESPsServiceReaderMatchAccess_openReader(&access)) {
            PRESPsServiceReaderMatchAccess_close(&access);
            return 0;
        }
    }
    PRESPsServiceMatchRW *match = access.match;
    PRESPsReader *reader = access.reader;
    int32_t freeCount = 0x7FFFFFFF;
    const bool keyless = PRESPsService_isKeylessReaderI(reader);
    for (REDAInlineListNode *node = REDAInlineList_getFirst(&match->remoteWriterQueues); node != nullptr;
         node = REDAInlineListNode_getNext(node)) {
        void *writerQueue = PRESPsService_remoteWriterQueueOfNodeI(reader, node);
        PRESReaderQueueNotification *notification = nullptr;
        void *queue = PRESPsService_getRemoteWriterQueueOwnerI(reader, writerQueue, &notification);
        if (queue == nullptr) {
            continue;
        }
        const int32_t count =
            keyless ? PRESPsReaderQueue_getRemoteWriterFreeCount((PRESPsReaderQueue *)queue,
                                                                 (PRESPsReaderQueueRemoteWriterQueue *)writerQueue)
                    : PRESCstReaderCollator_getRemoteWriterFreeCount(
                          (PRESCstReaderCollator *)queue, (PRESCstReaderCollatorRemoteWriterQueue *)writerQueue);
        if (count < freeCount) {
            freeCount = count;
        }
    }
    if (access.livelinessChanged) {
        PRESPsServiceReaderMatchAccess_releaseOwners(&access);
        PRESPsServiceReaderMatchAccess_reportLiveliness(&access);
        if (!access.ro->topicQuerySession && match->waitsForHistoricalData &&
            PRESPsService_isHistoricalDataIncompleteI(match)) {
            ++reader->pendingHistoricalCount;
        }
    }
    PRESPsServiceReaderMatchAccess_close(&access);
    return freeCount;
}

int32_t PRESPsService_onReaderRetryCommitEvent(const QELEventListener *listener, QELNtpTime *, QELNtpTime *,
                                               const QELNtpTime *now, const QELNtpTime *, const QELNtpTime *,
                                               void *data, REDAWorker *worker)
{
    PRESPsService *self = ((const PRESPsServiceEventListener *)listener)->service;
    const char *readerTable = PRESPsService_g_tableNames[PRES_PS_SERVICE_TABLE_READER];
    const char *matchTable = PRESPsService_g_tableNames[PRES_PS_SERVICE_TABLE_READER_MATCHING];
    REDAWeakReference reference;
    memcpy(&reference, data, sizeof(reference));
    uint32_t topicQuery[4];
    memcpy(topicQuery, (const unsigned char *)data + sizeof(reference), sizeof(topicQuery));

    REDACursor *readerCursor = PRESPsService_startCursorI(self, PRES_PS_SERVICE_TABLE_READER,
                                                          PRES_PS_SERVICE_READ_PATH_EVENT_READER_CURSOR, worker);
    if (readerCursor == nullptr) {
        return 0;
    }
    PRESPsReader *reader = nullptr;
    if (!REDACursor_gotoWeakReference(readerCursor, nullptr, &reference)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_GOTO_WR_s, readerTable);
        REDACursor_finish(readerCursor);
        return 0;
    }
    reader = (PRESPsReader *)REDACursor_modifyReadWriteArea(readerCursor, nullptr);
    if (reader == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_MODIFY_s, readerTable);
        REDACursor_finish(readerCursor);
        return 0;
    }
    PRESCstReaderCollator *collator = nullptr;
    bool isTopicQueryQueue = false;
    if (reader->endpointEntity.state != 1) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_ALREADY_DESTROYED_s, readerTable);
    } else if (PRESCommon_isGuidZero(topicQuery)) {
        collator = reader->enabled.collator;
    } else {
        /* The event carries the GUID's words in network order. */
        MIGRtpsGuid guid;
        uint32_t words[4];
        PRESCommon_guidFromNetworkOrder(words, (const unsigned char *)topicQuery);
        memcpy(&guid, words, sizeof(guid));
        PRESPsReaderTopicQueryQueue *entry = PRESPsReader_findTopicQueryQueue(reader, &guid);
        if (entry == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_ALREADY_DESTROYED_s, "TopicQuery");
        } else {
            collator = (PRESCstReaderCollator *)PRESPsReader_getTopicQueryReaderQueue(entry);
            isTopicQueryQueue = true;
        }
    }
    if (collator == nullptr || PRESPsService_isKeylessReaderI(reader) ||
        !PRESCstReaderCollator_isCommitRetryPending(collator)) {
        REDACursor_finishReadWriteArea(readerCursor);
        REDACursor_finish(readerCursor);
        return 0;
    }
    REDACursor_clearReadWriteAreaOwner(readerCursor);
    QELNtpTime timestamp = {0, 0};
    PRESPsService_getSampleTimestampI(self, &timestamp, now);

    bool walkedAll = false;
    bool stillPending = false;
    REDACursor *matchCursor = PRESPsService_startCursorI(self, PRES_PS_SERVICE_TABLE_READER_MATCHING,
                                                         PRES_PS_SERVICE_READ_PATH_MATCH_CURSOR, worker);
    if (matchCursor != nullptr) {
        const uint32_t objectId = reader->endpointEntity.guid.objectId;
        const REDASequenceNumber unknown = {-1, 0xFFFFFFFFu};
        walkedAll = true;
        REDACursor_gotoTop(matchCursor);
        while (REDACursor_gotoNext(matchCursor)) {
            const PRESPsServiceMatchKey *key = (const PRESPsServiceMatchKey *)REDACursor_getKey(matchCursor);
            if (key == nullptr) {
                QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_GET_s, matchTable);
                walkedAll = false;
                break;
            }
            if (key->localObjectId != objectId) {
                continue;
            }
            PRESPsServiceMatchRW *match = (PRESPsServiceMatchRW *)REDACursor_modifyReadWriteArea(matchCursor, nullptr);
            if (match == nullptr) {
                QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_MODIFY_s, matchTable);
                walkedAll = false;
                break;
            }
            if (match->matched && match->state == PRES_PS_SERVICE_MATCH_STATE_ACTIVE) {
                PRESPsServiceReaderMatchAccess access;
                PRESPsServiceReaderMatchAccess_init(&access, self, worker);
                access.match = match;
                access.reader = reader;
                access.key = key;
                for (REDAInlineListNode *node = REDAInlineList_getFirst(&match->remoteWriterQueues); node != nullptr;
                     node = REDAInlineListNode_getNext(node)) {
                    PRESCstReaderCollatorRemoteWriterQueue *writer =
                        (PRESCstReaderCollatorRemoteWriterQueue *)PRESPsService_remoteWriterQueueOfNodeI(reader, node);
                    if (PRESCstReaderCollator_getRemoteWriterQueueOwner(writer) != collator ||
                        !PRESCstReaderCollator_isRemoteWriterQueueCommitRetryPending(writer)) {
                        continue;
                    }
                    PRESCstReaderCollator_clearRemoteWriterQueueCommitRetryPending(writer);
                    PsCommitOutputs out;
                    memset(&out, 0, sizeof(out));
                    PRESCstReaderCollatorCommitCounts counts;
                    memset(&counts, 0, sizeof(counts));
                    out.dataAvailable =
                        PRESCstReaderCollator_commitData(collator, &counts, writer, &unknown, -1, &timestamp, now,
                                                         &out.readStateMask, out.queryConditionChanges);
                    /* A writer that asked again (a sample or a coherent set still without room) keeps the queue's ask. */
                    if ((counts.rejectedCount != 0 && counts.rejectedReason == 3) ||
                        PRESCstReaderCollator_isRemoteWriterQueueCommitRetryPending(writer)) {
                        stillPending = true;
                    }
                    PRESPsService_notifyQueueOutputsI(
                        self, reader, collator, &collator->notification, out.dataAvailable, counts.lostCount,
                        counts.lostReason, counts.rejectedCount, counts.rejectedReason, counts.rejectedInstance.value,
                        counts.rejectedInstance.length, out.readStateMask, out.queryConditionChanges, now, &timestamp,
                        isTopicQueryQueue ? QEL_TRUE : QEL_FALSE, worker);
                    PRESPsServiceReaderMatchAccess_checkHistoricalData(&access);
                }
            }
            REDACursor_finishReadWriteArea(matchCursor);
        }
        REDACursor_finish(matchCursor);
    }
    if (walkedAll && !stillPending) {
        PRESCstReaderCollator_clearCommitRetryPending(collator);
    }
    REDACursor_finishReadWriteArea(readerCursor);
    REDACursor_finish(readerCursor);
    return 0;
}
