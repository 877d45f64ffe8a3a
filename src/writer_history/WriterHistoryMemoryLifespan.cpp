#include "writer_history/WriterHistoryMemoryI.h"
#include "writer_history/WriterHistoryTime.h"

QEL_LOG_SITE(WriterHistoryLog_g_masks, WRITERHISTORY_SUBMODULE_MASK_MEMORY);

/* Lifespan, sample keep duration and the acknowledgement of one session sample. */

int32_t WriterHistoryMemoryPlugin_getExpiredSampleCount(WriterHistoryMemory *history, const QELNtpTime *now,
                                                        const WriterHistoryMemoryEntry *entry)
{
    const QELNtpTime *lifespan = &history->property.lifespan;
    if (lifespan->sec == QEL_NTP_TIME_SEC_MAX) {
        return 0;
    }
    /* A time equal to now - lifespan has expired. */
    const QELNtpTime threshold = WriterHistoryTime_subtract(now, lifespan);
    if (WriterHistoryTime_compare(&entry->timestamp, &threshold) > 0) {
        return 0;
    }
    int32_t count = 0;
    for (const REDAInlineListNode *node = REDAInlineList_getFirst(&entry->virtualSamples); node != nullptr;
         node = node->next) {
        const WriterHistoryVirtualSampleInfo *info =
            WriterHistoryMemoryListNode_record<WriterHistoryVirtualSampleInfo>(node);
        if (WriterHistoryTime_compare(&info->timestamp, &threshold) > 0) {
            break;
        }
        ++count;
    }
    return count;
}

/* An entry expired whole goes from the history; false (logged) when its removal fails. */
static bool WriterHistoryMemoryPlugin_removeExpiredEntry(HUVA_WriterHistory_Plugin *table, QELBool *removed,
                                                         WriterHistoryMemory *history, WriterHistoryMemoryEntry *entry)
{
    if (history->removeEntryFnc(table, removed, history, entry, !history->property.batchingEnabled, QEL_TRUE) != 0) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, WRITERHISTORY_LOG_FAILURE_s, "remove virtual sample");
        return false;
    }
    return true;
}

/*
 * Past the first entry not expired once the writer's clock went back: the entries stamped earlier that follow
 * it expire as well, whole. An entry partly expired is left for the walk from the front.
 */
static int32_t WriterHistoryMemoryPlugin_pruneExpiredBehind(HUVA_WriterHistory_Plugin *table, int32_t *freed,
                                                            int32_t before, WriterHistoryMemory *history,
                                                            REDAInlineListNode *node, const QELNtpTime *threshold,
                                                            QELBool oneStep)
{
    while (node != nullptr) {
        REDAInlineListNode *next = node->next;
        WriterHistoryMemoryEntry *entry = WriterHistoryMemoryListNode_record<WriterHistoryMemoryEntry>(node);
        const WriterHistoryVirtualSampleInfo *last = WriterHistoryMemoryListNode_record<WriterHistoryVirtualSampleInfo>(
            REDAInlineList_getLast(&entry->virtualSamples));
        if ((entry->kind == WRITERHISTORY_KIND_WRITE || entry->kind == WRITERHISTORY_KIND_BATCH) &&
            WriterHistoryTime_compare(&entry->timestamp, threshold) <= 0 &&
            (last == nullptr || WriterHistoryTime_compare(&last->timestamp, threshold) <= 0)) {
            QELBool removed = QEL_FALSE;
            if (!WriterHistoryMemoryPlugin_removeExpiredEntry(table, &removed, history, entry)) {
                *freed = before - history->sampleCount;
                return WRITERHISTORY_RESULT_ERROR;
            }
            if (removed && oneStep) {
                break;
            }
        }
        node = next;
    }
    *freed = before - history->sampleCount;
    return WRITERHISTORY_RESULT_OK;
}

int32_t WriterHistoryMemoryPlugin_pruneExpiredSamplesI(HUVA_WriterHistory_Plugin *table, int32_t *freed,
                                                       WriterHistoryMemory *history, const QELNtpTime *nowArgument,
                                                       QELBool oneStep)
{
    *freed = 0;
    const int32_t before = history->sampleCount;
    WriterHistoryMemoryPlugin_applyFiniteAutopurgeDelay(table, nullptr, history, nowArgument, QEL_TRUE);
    const QELNtpTime *lifespan = &history->property.lifespan;
    if (WriterHistoryTime_isInfinite(lifespan) || REDAInlineList_getFirst(&history->entryList) == nullptr) {
        *freed = before - history->sampleCount;
        return WRITERHISTORY_RESULT_OK;
    }
    const QELNtpTime now = WriterHistoryMemoryPlugin_now(history, nowArgument);
    QELNtpTime threshold = {0, 0};
    if (lifespan->sec != QEL_NTP_TIME_SEC_MAX) {
        threshold = WriterHistoryTime_subtract(&now, lifespan);
    }
    bool wholeMet = false;
    REDAInlineListNode *node = REDAInlineList_getFirst(&history->entryList);
    while (node != nullptr) {
        REDAInlineListNode *next = node->next;
        WriterHistoryMemoryEntry *entry = WriterHistoryMemoryListNode_record<WriterHistoryMemoryEntry>(node);
        if (WriterHistoryTime_compare(&entry->timestamp, &threshold) > 0) {
            if (history->entryTimestampsUnordered) {
                return WriterHistoryMemoryPlugin_pruneExpiredBehind(table, freed, before, history, next, &threshold,
                                                                    oneStep);
            }
            break;
        }
        if (entry->kind == WRITERHISTORY_KIND_WRITE || entry->kind == WRITERHISTORY_KIND_BATCH) {
            const WriterHistoryVirtualSampleInfo *last =
                WriterHistoryMemoryListNode_record<WriterHistoryVirtualSampleInfo>(
                    REDAInlineList_getLast(&entry->virtualSamples));
            const bool whole = last == nullptr || WriterHistoryTime_compare(&last->timestamp, &threshold) <= 0;
            if (whole || wholeMet) {
                wholeMet = true;
                QELBool removed = QEL_FALSE;
                if (!WriterHistoryMemoryPlugin_removeExpiredEntry(table, &removed, history, entry)) {
                    *freed = before - history->sampleCount;
                    return WRITERHISTORY_RESULT_ERROR;
                }
                if (removed && oneStep) {
                    break;
                }
            } else {
                const int32_t expired = WriterHistoryMemoryPlugin_getExpiredSampleCount(history, &now, entry);
                if (expired > 0 && WriterHistoryMemoryPlugin_removeSampleFromEntry(
                                       history, entry, oneStep ? 1 : expired, nullptr) != 0) {
                    QEL_LOG(QEL_LOG_LEVEL_ERROR, WRITERHISTORY_LOG_FAILURE_s, "remove virtual sample from group entry");
                    *freed = before - history->sampleCount;
                    return WRITERHISTORY_RESULT_ERROR;
                }
                break;
            }
        }
        node = next;
    }
    *freed = before - history->sampleCount;
    return WRITERHISTORY_RESULT_OK;
}

/* Whether every session sample of the entry is in the given session. */
static bool WriterHistoryMemoryEntry_onlyInSession(const WriterHistoryMemoryEntry *entry, int32_t sessionIndex)
{
    for (const REDAInlineListNode *node = REDAInlineList_getFirst(&entry->sessionSampleInfos); node != nullptr;
         node = node->next) {
        const WriterHistoryMemorySessionSampleInfo *info =
            WriterHistoryMemoryListNode_record<WriterHistoryMemorySessionSampleInfo>(node);
        if (info->sample != nullptr && info->sample->sessionIndex != sessionIndex) {
            return false;
        }
    }
    return true;
}

/* A session sample both acknowledged and done settles its entries in this session. */
static QELBool WriterHistoryMemoryPlugin_completeSessionSample(WriterHistoryMemory *history,
                                                               HUVA_WriterHistory_Sample *sample)
{
    WriterHistorySession *session = &history->sessionManager->sessions[sample->sessionIndex];
    if (sample->kind != WRITERHISTORY_KIND_END_COHERENT_SET && !sample->notInSessionList) {
        --session->notDoneCount;
    }
    QELBool released = QEL_FALSE;
    for (int32_t i = 0; i < sample->entryCount; ++i) {
        WriterHistoryMemoryEntry *entry = (WriterHistoryMemoryEntry *)sample->virtualSamples[i];
        if (entry == nullptr || entry->pendingSessionCount <= 0) {
            continue;
        }
        /*
         * A historical sample offered again to the topic-query session was never among its entry's pending sessions:
         * only a sample written for a TopicQuery alone, whose entry went to that session only, waits for it.
         */
        if (session->excludedFromCounts && !WriterHistoryMemoryEntry_onlyInSession(entry, sample->sessionIndex)) {
            continue;
        }
        --entry->pendingSessionCount;
        if (entry->pendingSessionCount == 0 && entry->kind != WRITERHISTORY_KIND_END_COHERENT_SET && !entry->removed) {
            WriterHistoryMemoryPlugin_makeEntryReclaimable(history, entry, -1);
            released = QEL_TRUE;
        }
    }
    return released;
}

QELBool WriterHistoryMemoryPlugin_acknowledgeSessionSample(WriterHistoryMemory *history,
                                                           HUVA_WriterHistory_Sample *sample)
{
    if (sample->acknowledged) {
        return QEL_FALSE;
    }
    WriterHistorySession *session = &history->sessionManager->sessions[sample->sessionIndex];
    sample->acknowledged = 1;
    if (REDASequenceNumber_compare(&sample->sn, &session->highestAckedSn) > 0) {
        session->highestAckedSn = sample->sn;
    }
    if (!sample->done) {
        return QEL_FALSE;
    }
    return WriterHistoryMemoryPlugin_completeSessionSample(history, sample);
}

QELBool WriterHistoryMemoryPlugin_markSessionSampleDone(WriterHistoryMemory *history, HUVA_WriterHistory_Sample *sample)
{
    if (sample->done) {
        return QEL_FALSE;
    }
    sample->done = 1;
    if (!sample->acknowledged) {
        return QEL_FALSE;
    }
    return WriterHistoryMemoryPlugin_completeSessionSample(history, sample);
}

int32_t WriterHistoryMemoryPlugin_pruneSampleKeepDurationExpiredSamplesI(
    HUVA_WriterHistory_Plugin *table, int32_t *freed, REDASequenceNumber *sns, QELNtpTime *times,
    WriterHistoryMemory *history, int32_t n, const int32_t *sessionIndexes, const QELNtpTime *nowArgument)
{
    (void)table;
    *freed = 0;
    WriterHistorySessionManager *manager = history->sessionManager;
    const QELNtpTime now = WriterHistoryMemoryPlugin_now(history, nowArgument);
    QELNtpTime clockNow = {0, 0};
    bool clockRead = false;
    for (int32_t b = 0; b < n; ++b) {
        const int32_t index = sessionIndexes[b] & (int32_t)WRITERHISTORY_SESSION_INDEX_MASK;
        if (index < 0 || index >= manager->sessionCount) {
            continue;
        }
        WriterHistorySession *session = &manager->sessions[index];
        if (sns != nullptr) {
            sns[b].high = QEL_NTP_TIME_SEC_MAX;
            sns[b].low = 0xFFFFFFFFu;
        }
        if (times != nullptr) {
            times[b] = WriterHistoryTime_infinite();
        }
        if (!session->positiveAcksDisabled) {
            continue;
        }
        REDASkiplistNode *node = nullptr;
        if (session->cachedSample != nullptr) {
            node = REDASkiplist_findNode(&session->sampleList, session->cachedSample);
        }
        if (node == nullptr) {
            node = REDASkiplist_getFirstNode(&session->sampleList);
        }
        while (node != nullptr) {
            REDASkiplistNode *next = REDASkiplistNode_getNext(node);
            HUVA_WriterHistory_Sample *sample = (HUVA_WriterHistory_Sample *)node->userData;
            QELNtpTime expiry = WriterHistoryTime_add(&sample->sourceTimestamp, &session->keepDuration);
            if (WriterHistoryTime_compare(&sample->keepDeadline, &expiry) > 0) {
                expiry = sample->keepDeadline;
            }
            if (times != nullptr) {
                times[b] = expiry;
            }
            if (WriterHistoryTime_compare(&now, &expiry) < 0) {
                if (sns != nullptr) {
                    sns[b] = sample->sn;
                }
                session->cachedSample = sample;
                break;
            }
            if (!sample->done) {
                if (!session->acksExpected) {
                    WriterHistoryMemoryPlugin_acknowledgeSessionSample(history, sample);
                }
                if (WriterHistoryMemoryPlugin_markSessionSampleDone(history, sample)) {
                    *freed = 1;
                }
                if (sample->acknowledged) {
                    if (!clockRead) {
                        clockNow = WriterHistoryMemoryPlugin_now(history, nullptr);
                        clockRead = true;
                    }
                    QELBool released = QEL_FALSE;
                    if (WriterHistoryMemoryPlugin_ackCoveredEntries(table, &released, history, sample, &clockNow) !=
                        0) {
                        QEL_LOG(QEL_LOG_LEVEL_ERROR, WRITERHISTORY_LOG_FAILURE_s, "ack virtual sample");
                        return WRITERHISTORY_RESULT_ERROR;
                    }
                    if (released) {
                        *freed = 1;
                    }
                }
            }
            node = next;
        }
    }
    return WRITERHISTORY_RESULT_OK;
}
