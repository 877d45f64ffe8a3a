#include "writer_history/WriterHistorySessionManagerI.h"
#include "writer_history/WriterHistoryTime.h"

QELBool WriterHistorySessionManager_getFirstAvailableSn(WriterHistorySessionManager *self,
                                                        REDASequenceNumber *sessionSn, REDASequenceNumber *historySn,
                                                        int32_t sessionIndex)
{
    WriterHistorySession *session = &self->sessions[sessionIndex & (int32_t)WRITERHISTORY_SESSION_INDEX_MASK];
    const REDASkiplistNode *first = REDASkiplist_getFirstNode(&session->sampleList);
    if (first == nullptr) {
        if (sessionSn != nullptr) {
            *sessionSn = *session->snSource;
        }
        if (historySn != nullptr) {
            *historySn = self->historyNextSn != nullptr ? *self->historyNextSn : *session->snSource;
        }
        return QEL_TRUE;
    }
    const HUVA_WriterHistory_Sample *sample = (const HUVA_WriterHistory_Sample *)first->userData;
    if (sessionSn != nullptr) {
        *sessionSn = sample->sn;
    }
    if (historySn != nullptr) {
        *historySn = sample->historySn;
    }
    return QEL_TRUE;
}

QELBool WriterHistorySessionManager_getFirstNonReclaimableSn(WriterHistorySessionManager *self,
                                                             REDASequenceNumber *sessionSn, QELNtpTime *keepUntil,
                                                             int32_t sessionIndex)
{
    WriterHistorySession *session = &self->sessions[sessionIndex & (int32_t)WRITERHISTORY_SESSION_INDEX_MASK];
    const REDASkiplistNode *node = nullptr;
    if (session->firstNonReclaimableCache != nullptr) {
        node = REDASkiplist_findNode(&session->sampleList, session->firstNonReclaimableCache);
    }
    if (node == nullptr) {
        node = REDASkiplist_getFirstNode(&session->sampleList);
    }
    for (; node != nullptr; node = REDASkiplistNode_getNext(node)) {
        HUVA_WriterHistory_Sample *sample = (HUVA_WriterHistory_Sample *)node->userData;
        if (sample->acknowledged && sample->done) {
            continue;
        }
        if (sessionSn != nullptr) {
            *sessionSn = sample->sn;
        }
        if (keepUntil != nullptr) {
            QELNtpTime until = WriterHistoryTime_add(&sample->sourceTimestamp, &session->keepDuration);
            if (WriterHistoryTime_compare(&sample->keepDeadline, &until) > 0) {
                until = sample->keepDeadline;
            }
            *keepUntil = until;
        }
        session->firstNonReclaimableCache = sample;
        return QEL_TRUE;
    }
    if (sessionSn != nullptr) {
        *sessionSn = *session->snSource;
    }
    if (keepUntil != nullptr) {
        *keepUntil = WriterHistoryTime_infinite();
    }
    return QEL_TRUE;
}

void WriterHistorySessionManager_setSampleKeepDurationMode(WriterHistorySessionManager *self, int32_t sessionIndex,
                                                           QELBool acksExpected, QELBool mode)
{
    WriterHistorySession *session = &self->sessions[sessionIndex & (int32_t)WRITERHISTORY_SESSION_INDEX_MASK];
    session->positiveAcksDisabled = mode;
    session->acksExpected = mode ? acksExpected : QEL_TRUE;
}

void WriterHistorySessionManager_setSampleKeepDuration(WriterHistorySessionManager *self, int32_t sessionIndex,
                                                       const QELNtpTime *duration)
{
    WriterHistorySession *session = &self->sessions[sessionIndex & (int32_t)WRITERHISTORY_SESSION_INDEX_MASK];
    session->keepDuration = *duration;
    /* After creation the fallback step is ten times the creation default: both are intended. */
    self->keepStep = WriterHistorySessionManager_computeKeepStep(&self->property, duration, 429496u);
}

void WriterHistorySessionManager_excludeSessionFromCounts(WriterHistorySessionManager *self, int32_t sessionIndex)
{
    self->sessions[sessionIndex & (int32_t)WRITERHISTORY_SESSION_INDEX_MASK].excludedFromCounts = QEL_TRUE;
}
