#include "writer_history/WriterHistoryMemoryI.h"

QEL_LOG_SITE(WriterHistoryLog_g_masks, WRITERHISTORY_SUBMODULE_MASK_MEMORY);

/* find_sample: the session's sample at the requested SN, loaned to the caller. */
int32_t WriterHistoryMemoryPlugin_findSample(HUVA_WriterHistory_Plugin *table, HUVA_WriterHistory_Sample **sample,
                                             void *passedOn1, const REDASequenceNumber *lowestSn,
                                             const REDASequenceNumber *upperSn, REDASequenceNumber *requestedSn,
                                             HUVA_WriterHistory_Handle handle, int32_t sessionIndex, void *passedOn2,
                                             const MIGRtpsGuid *remoteReaderGuid, const QELNtpTime *nowArgument)
{
    (void)passedOn1;
    (void)lowestSn;
    (void)upperSn;
    (void)passedOn2;
    (void)remoteReaderGuid;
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
    const int32_t result = WriterHistorySessionManager_findSampleWithNeighbors(history->sessionManager, sample,
                                                                               neighbors, sessionIndex, &wanted);
    if (REDASequenceNumber_compare(&neighbors[2], &wanted) > 0) {
        *requestedSn = neighbors[2];
    }
    if (*sample != nullptr) {
        ++(*sample)->loanCount;
    }
    return result;
}
