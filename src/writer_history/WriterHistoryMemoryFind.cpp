#include "writer_history/WriterHistoryDurableSubscriptionManager.h"
#include "writer_history/WriterHistoryMemoryI.h"
#include "writer_history/WriterHistoryRemoteReaderManager.h"

QEL_LOG_SITE(WriterHistoryLog_g_masks, WRITERHISTORY_SUBMODULE_MASK_MEMORY);

/*
 * Everything below firstUnacked is acknowledged by the reader: the next SN worth asking for is at least
 * firstUnacked (nothing is written past nextSn yet), and a sample below it is not handed out again. The sample at
 * firstUnacked itself is the first one the reader still lacks, so it is answered.
 */
static void WriterHistoryMemoryFind_skipAcknowledged(WriterHistoryMemory *history, HUVA_WriterHistory_Sample **sample,
                                                     int32_t *result, REDASequenceNumber *requestedSn,
                                                     const REDASequenceNumber *firstUnacked)
{
    /*
     * The requested SN counts the session's samples and firstUnacked the history's: they agree only while one session
     * takes every sample, one by one. Raised in other numbers, the request would pass over samples the reader lacks.
     */
    const bool sameNumbers =
        WriterHistoryMemoryPlugin_getUsableSessionCount(history) == 1 && !history->property.batchingEnabled;
    if (sameNumbers && REDASequenceNumber_compare(firstUnacked, requestedSn) > 0) {
        *requestedSn =
            REDASequenceNumber_compare(firstUnacked, &history->nextSn) >= 0 ? history->nextSn : *firstUnacked;
    }
    if (*sample != nullptr && REDASequenceNumber_compare(&(*sample)->historySn, firstUnacked) < 0) {
        --(*sample)->loanCount;
        *sample = nullptr;
        *result = WRITERHISTORY_RESULT_NOTHING_TO_ITERATE;
    }
}

static void WriterHistoryMemoryFind_skipReaderAcknowledged(WriterHistoryMemory *history,
                                                           HUVA_WriterHistory_Sample **sample, int32_t *result,
                                                           REDASequenceNumber *requestedSn, int32_t sessionIndex,
                                                           const MIGRtpsGuid *remoteReaderGuid)
{
    WriterHistoryRemoteReaderManager *manager = history->remoteReaderManager;
    if (remoteReaderGuid == nullptr || manager == nullptr ||
        (sessionIndex & (int32_t)WRITERHISTORY_SESSION_INDEX_MASK) == history->topicQuerySessionIndex) {
        return;
    }
    WriterHistoryRemoteReader *reader = WriterHistoryRemoteReaderManager_findRemoteReader(
        manager, remoteReaderGuid, WRITERHISTORY_REMOTE_READER_LIST_ALL);
    if (reader == nullptr) {
        return;
    }
    if (reader->needsAppAck) {
        /* A stale first unacknowledged SN only costs a re-send. */
        if (!WriterHistoryRemoteReaderManager_refreshRemoteReaderInfo(manager, reader, remoteReaderGuid)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, WRITERHISTORY_LOG_FAILURE_s, "refresh remote reader info from database");
        }
        WriterHistoryMemoryFind_skipAcknowledged(history, sample, result, requestedSn, &reader->firstNonAppAckSn);
    }
    if (reader->hasDurableSubscription && history->durableSubscriptionManager != nullptr) {
        const WriterHistoryDurableSubscription *subscription = WriterHistoryDurableSubscriptionManager_findDurSub(
            history->durableSubscriptionManager, reader->durableSubscriptionName);
        if (subscription != nullptr) {
            REDASequenceNumber firstUnacked = subscription->lastProtoAckSn;
            REDASequenceNumber_plusplus(&firstUnacked);
            WriterHistoryMemoryFind_skipAcknowledged(history, sample, result, requestedSn, &firstUnacked);
        }
    }
}

/* find_sample: the session's sample at the requested SN, loaned to the caller. */
int32_t WriterHistoryMemoryPlugin_findSample(HUVA_WriterHistory_Plugin *table, HUVA_WriterHistory_Sample **sample,
                                             void *passedOn1, const REDASequenceNumber *lowestSn,
                                             const REDASequenceNumber *upperSn, REDASequenceNumber *requestedSn,
                                             HUVA_WriterHistory_Handle handle, int32_t sessionIndex, void *passedOn2,
                                             const MIGRtpsGuid *remoteReaderGuid, const QELNtpTime *nowArgument)
{
    (void)passedOn1;
    /* The lowest and upper SNs are the caller's to read; the next SN to ask for goes back in requestedSn alone. */
    (void)lowestSn;
    (void)upperSn;
    (void)passedOn2;
    WriterHistoryMemory *history = (WriterHistoryMemory *)handle;
    *sample = nullptr;
    const QELNtpTime now = WriterHistoryMemoryPlugin_now(history, nowArgument);
    int32_t freed = 0;
    if (WriterHistoryMemoryPlugin_pruneExpiredSamplesI(table, &freed, history, &now, QEL_FALSE) != 0) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, WRITERHISTORY_LOG_FAILURE_s, "prune expired samples");
        return WRITERHISTORY_RESULT_ERROR;
    }
    WriterHistoryMemoryEntry *oldest =
        WriterHistoryMemoryListNode_record<WriterHistoryMemoryEntry>(REDAInlineList_getFirst(&history->entryList));
    if (oldest != nullptr && oldest->kind == WRITERHISTORY_KIND_END_COHERENT_SET && !oldest->removed &&
        WriterHistoryMemoryEntry_isReclaimable(oldest)) {
        QELBool removed = QEL_FALSE;
        if (history->removeEntryFnc(table, &removed, history, oldest, QEL_TRUE, QEL_TRUE) != 0) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, WRITERHISTORY_LOG_FAILURE_s, "remove virtual sample");
            return WRITERHISTORY_RESULT_ERROR;
        }
    }
    if (requestedSn == nullptr) {
        return WRITERHISTORY_RESULT_ERROR;
    }
    /* Exactly the SN asked for; the SN asked for becomes the next one stored after it, when one is. */
    const REDASequenceNumber wanted = *requestedSn;
    REDASequenceNumber neighbors[4] = {};
    int32_t result = WriterHistorySessionManager_findSampleWithNeighbors(history->sessionManager, sample, neighbors,
                                                                         sessionIndex, &wanted);
    if (REDASequenceNumber_compare(&neighbors[2], &wanted) > 0) {
        *requestedSn = neighbors[2];
    }
    if (*sample != nullptr) {
        ++(*sample)->loanCount;
    }
    if (result != WRITERHISTORY_RESULT_OK && result != WRITERHISTORY_RESULT_NOTHING_TO_ITERATE) {
        return result;
    }
    WriterHistoryMemoryFind_skipReaderAcknowledged(history, sample, &result, requestedSn, sessionIndex,
                                                   remoteReaderGuid);
    return result;
}
