#include <string.h>

#include "writer_history/WriterHistoryLog.h"
#include "writer_history/WriterHistorySessionManagerI.h"
#include "writer_history/WriterHistoryTime.h"

/*
 * Iteration keeps the next SN to look for rather than a node: the sample the
 * cursor stands on may leave the list while it is loaned, and the iteration
 * then goes on with the first sample above it.
 */
REDASkiplistNode *WriterHistorySessionManager_findFirstAtLeast(const WriterHistorySession *session,
                                                               const REDASequenceNumber *sn)
{
    HUVA_WriterHistory_Sample key;
    key.sn = *sn;
    return REDASkiplist_findLargerOrEqualNode(&session->sampleList, &key);
}

static WriterHistorySession *WriterHistorySessionManager_session(WriterHistorySessionManager *self, int32_t session)
{
    const int32_t index = session & (int32_t)WRITERHISTORY_SESSION_INDEX_MASK;
    if (index < 0 || index >= self->sessionCount) {
        return nullptr;
    }
    return &self->sessions[index];
}

static void WriterHistorySessionManager_releaseCursor(WriterHistorySession *session)
{
    if (session->iterationSample != nullptr && session->iterationSample->loanCount > 0) {
        --session->iterationSample->loanCount;
    }
    session->iterationSample = nullptr;
}

int32_t WriterHistorySessionManager_beginSampleIteration(WriterHistorySessionManager *self, int32_t sessionIndex,
                                                         const REDASequenceNumber *fromSn)
{
    WriterHistorySession *session = WriterHistorySessionManager_session(self, sessionIndex);
    if (session == nullptr) {
        return WRITERHISTORY_RESULT_ERROR;
    }
    WriterHistorySessionManager_releaseCursor(session);
    session->iterating = QEL_TRUE;
    if (fromSn == nullptr) {
        session->iterationNextSn.high = (int32_t)0x80000000;
        session->iterationNextSn.low = 0;
        return WRITERHISTORY_RESULT_OK;
    }
    session->iterationNextSn = *fromSn;
    if (WriterHistorySessionManager_findFirstAtLeast(session, fromSn) == nullptr) {
        return WRITERHISTORY_RESULT_NOTHING_TO_ITERATE;
    }
    return WRITERHISTORY_RESULT_OK;
}

int32_t WriterHistorySessionManager_nextSample(WriterHistorySessionManager *self, HUVA_WriterHistory_Sample **sample,
                                               int32_t sessionIndex)
{
    WriterHistorySession *session = WriterHistorySessionManager_session(self, sessionIndex);
    *sample = nullptr;
    if (session == nullptr) {
        return WRITERHISTORY_RESULT_ERROR;
    }
    WriterHistorySessionManager_releaseCursor(session);
    if (!session->iterating) {
        return WRITERHISTORY_RESULT_OK;
    }
    REDASkiplistNode *node = WriterHistorySessionManager_findFirstAtLeast(session, &session->iterationNextSn);
    if (node == nullptr) {
        /* At the end: the next call finds nothing either until a newer sample arrives. */
        return WRITERHISTORY_RESULT_OK;
    }
    HUVA_WriterHistory_Sample *found = (HUVA_WriterHistory_Sample *)node->userData;
    ++found->loanCount;
    session->iterationSample = found;
    session->iterationNextSn = found->sn;
    REDASequenceNumber_plusplus(&session->iterationNextSn);
    *sample = found;
    return WRITERHISTORY_RESULT_OK;
}

HUVA_WriterHistory_Sample *WriterHistorySessionManager_getPreviousSample(WriterHistorySession *session)
{
    if (!session->iterating || session->iterationSample == nullptr) {
        const REDASkiplistNode *last = session->sampleList.last;
        if (last == nullptr || last == session->sampleList.head) {
            return nullptr;
        }
        return (HUVA_WriterHistory_Sample *)last->userData;
    }
    const REDASkiplistNode *node = WriterHistorySessionManager_findFirstAtLeast(session, &session->iterationSample->sn);
    const REDASkiplistNode *previous = nullptr;
    if (node == nullptr) {
        previous = session->sampleList.last;
    } else {
        previous = node->backward;
    }
    if (previous == nullptr || previous == session->sampleList.head) {
        return nullptr;
    }
    return (HUVA_WriterHistory_Sample *)previous->userData;
}

int32_t WriterHistorySessionManager_endSampleIteration(WriterHistorySessionManager *self, int32_t sessionIndex)
{
    WriterHistorySession *session = WriterHistorySessionManager_session(self, sessionIndex);
    if (session == nullptr) {
        return WRITERHISTORY_RESULT_ERROR;
    }
    WriterHistorySessionManager_releaseCursor(session);
    session->iterating = QEL_FALSE;
    return WRITERHISTORY_RESULT_OK;
}

int32_t WriterHistorySessionManager_findSample(WriterHistorySessionManager *self, HUVA_WriterHistory_Sample **sample,
                                               const REDASequenceNumber *sn, int32_t sessionIndex, QELBool *exact)
{
    WriterHistorySession *session = WriterHistorySessionManager_session(self, sessionIndex);
    if (exact != nullptr) {
        *exact = QEL_FALSE;
    }
    if (session == nullptr) {
        return WRITERHISTORY_RESULT_ERROR;
    }
    REDASkiplistNode *node = WriterHistorySessionManager_findFirstAtLeast(session, sn);
    if (node == nullptr) {
        return WRITERHISTORY_RESULT_OK;
    }
    HUVA_WriterHistory_Sample *found = (HUVA_WriterHistory_Sample *)node->userData;
    if (exact != nullptr) {
        *exact = REDASequenceNumber_compare(&found->sn, sn) == 0;
    }
    *sample = found;
    return WRITERHISTORY_RESULT_OK;
}

int32_t WriterHistorySessionManager_findSampleWithNeighbors(WriterHistorySessionManager *self,
                                                            HUVA_WriterHistory_Sample **sample,
                                                            REDASequenceNumber *range, int32_t sessionIndex,
                                                            const REDASequenceNumber *sn)
{
    WriterHistorySession *session = WriterHistorySessionManager_session(self, sessionIndex);
    if (session == nullptr) {
        return WRITERHISTORY_RESULT_ERROR;
    }
    REDASkiplistNode *node = WriterHistorySessionManager_findFirstAtLeast(session, sn);
    HUVA_WriterHistory_Sample *found = node != nullptr ? (HUVA_WriterHistory_Sample *)node->userData : nullptr;
    const bool exact = found != nullptr && REDASequenceNumber_compare(&found->sn, sn) == 0;
    if (sample == nullptr || range == nullptr) {
        if (sample != nullptr) {
            *sample = exact ? found : nullptr;
        }
        return exact ? WRITERHISTORY_RESULT_OK : WRITERHISTORY_RESULT_NOTHING_TO_ITERATE;
    }
    *sample = nullptr;
    REDASkiplistNode *first = REDASkiplist_getFirstNode(&session->sampleList);
    if (first != nullptr) {
        range[0] = ((HUVA_WriterHistory_Sample *)first->userData)->sn;
        range[1] = ((HUVA_WriterHistory_Sample *)first->userData)->historySn;
    }
    if (exact) {
        *sample = found;
        REDASkiplistNode *next = REDASkiplistNode_getNext(node);
        if (next != nullptr) {
            range[2] = ((HUVA_WriterHistory_Sample *)next->userData)->sn;
            range[3] = ((HUVA_WriterHistory_Sample *)next->userData)->historySn;
        } else {
            range[2] = found->sn;
            range[3] = REDASequenceNumber_fromInt64(REDASequenceNumber_toInt64(&found->historySn) +
                                                    WriterHistorySessionManager_batchLastSnOffset(found));
        }
        return WRITERHISTORY_RESULT_OK;
    }
    if (found != nullptr) {
        range[2] = found->sn;
        range[3] = found->historySn;
        return WRITERHISTORY_RESULT_NOTHING_TO_ITERATE;
    }
    range[2] = *session->snSource;
    REDASequenceNumber_minusminus(&range[2]);
    range[3] = self->historyNextSn != nullptr ? *self->historyNextSn : *session->snSource;
    REDASequenceNumber_minusminus(&range[3]);
    return WRITERHISTORY_RESULT_NOTHING_TO_ITERATE;
}
