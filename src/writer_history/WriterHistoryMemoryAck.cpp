#include "writer_history/WriterHistoryMemoryI.h"
#include "writer_history/WriterHistoryTime.h"

QEL_LOG_SITE(WriterHistoryLog_g_masks, WRITERHISTORY_SUBMODULE_MASK_MEMORY);

/*
 * Protocol acknowledgement and reclamation: a session sample acknowledged
 * (and done) settles its entries; a fully acknowledged entry leaves the
 * history at once unless acknowledged samples are kept until room is needed.
 */

static WriterHistoryMemory *WriterHistoryMemoryPlugin_history(HUVA_WriterHistory_Handle handle)
{
    return (WriterHistoryMemory *)handle;
}

/* Returns a session sample no entry and nobody holds any more. */
int32_t WriterHistoryMemoryPlugin_releaseSampleIfUnused(WriterHistoryMemory *history, HUVA_WriterHistory_Sample *sample)
{
    if (sample->entryRefCount > 0 || sample->loanCount > 0) {
        return WRITERHISTORY_RESULT_OK;
    }
    WriterHistorySessionManager *manager = history->sessionManager;
    if (!sample->notInSessionList) {
        WriterHistorySessionManager_removeSessionSample(manager, sample);
    }
    if (history->property.batchingEnabled && manager->sessions[sample->sessionIndex].batchInProgress == sample) {
        return WRITERHISTORY_RESULT_OK;
    }
    const HUVA_WriterHistory_Callbacks *callbacks = &history->callbacks;
    int32_t result = WRITERHISTORY_RESULT_OK;
    if (callbacks->finalizeSample != nullptr && callbacks->finalizeSample(callbacks, sample) != 0) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, WRITERHISTORY_LOG_FAILURE_s, "finalize sample");
        result = WRITERHISTORY_RESULT_ERROR;
    }
    if (!WriterHistorySessionManager_returnSample(manager, sample)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, WRITERHISTORY_LOG_FAILURE_s, "return session sample");
        result = WRITERHISTORY_RESULT_ERROR;
    }
    return result;
}

int32_t WriterHistoryMemoryPlugin_ackSample(HUVA_WriterHistory_Plugin *table, QELBool *freed,
                                            WriterHistoryMemory *history, WriterHistoryMemoryEntry *entry,
                                            const QELNtpTime *now)
{
    if (entry->kind == WRITERHISTORY_KIND_WRITE || entry->kind == WRITERHISTORY_KIND_BATCH) {
        const int32_t expired = WriterHistoryMemoryPlugin_getExpiredSampleCount(history, now, entry);
        if (expired > 0 && expired < entry->sampleCount) {
            if (WriterHistoryMemoryPlugin_removeSampleFromEntry(history, entry, expired, nullptr) != 0) {
                QEL_LOG(QEL_LOG_LEVEL_ERROR, WRITERHISTORY_LOG_FAILURE_s, "remove virtual sample from group entry");
                return WRITERHISTORY_RESULT_ERROR;
            }
            *freed = QEL_TRUE;
        }
        if (expired < entry->sampleCount && history->property.dropAcknowledgedWhenFull) {
            *freed = QEL_TRUE;
            return WRITERHISTORY_RESULT_OK;
        }
    } else if (history->property.dropAcknowledgedWhenFull) {
        if (entry->kind != WRITERHISTORY_KIND_END_COHERENT_SET) {
            *freed = QEL_TRUE;
            return WRITERHISTORY_RESULT_OK;
        }
        const WriterHistoryMemoryEntry *oldest =
            WriterHistoryMemoryListNode_record<WriterHistoryMemoryEntry>(REDAInlineList_getFirst(&history->entryList));
        if (oldest != entry || entry->removed) {
            return WRITERHISTORY_RESULT_OK;
        }
    }
    if (entry->kind == WRITERHISTORY_KIND_END_COHERENT_SET && entry->removed) {
        return WRITERHISTORY_RESULT_OK;
    }
    QELBool removed = QEL_FALSE;
    if (history->removeEntryFnc(table, &removed, history, entry, !history->property.batchingEnabled, QEL_TRUE) != 0) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, WRITERHISTORY_LOG_FAILURE_s, "remove virtual sample");
        return WRITERHISTORY_RESULT_ERROR;
    }
    *freed = QEL_TRUE;
    return WRITERHISTORY_RESULT_OK;
}

/* After a session sample settled: every covered entry now fully acknowledged is handed on. */
int32_t WriterHistoryMemoryPlugin_ackCoveredEntries(HUVA_WriterHistory_Plugin *table, QELBool *freed,
                                                    WriterHistoryMemory *history, HUVA_WriterHistory_Sample *sample,
                                                    const QELNtpTime *now)
{
    if (!(sample->acknowledged && sample->done)) {
        return WRITERHISTORY_RESULT_OK;
    }
    /* Held while its entries go: removing them may otherwise return the sample under us. */
    ++sample->loanCount;
    int32_t result = WRITERHISTORY_RESULT_OK;
    for (int32_t i = 0; i < sample->entryCount && result == WRITERHISTORY_RESULT_OK; ++i) {
        WriterHistoryMemoryEntry *entry = (WriterHistoryMemoryEntry *)sample->virtualSamples[i];
        if (entry == nullptr || !WriterHistoryMemoryEntry_isReclaimable(entry)) {
            continue;
        }
        if (entry->kind == WRITERHISTORY_KIND_END_COHERENT_SET && entry->removed) {
            continue;
        }
        if (WriterHistoryMemoryPlugin_ackSample(table, freed, history, entry, now) != 0) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, WRITERHISTORY_LOG_FAILURE_s, "ack virtual sample");
            result = WRITERHISTORY_RESULT_ERROR;
        }
    }
    --sample->loanCount;
    if (WriterHistoryMemoryPlugin_releaseSampleIfUnused(history, sample) != 0) {
        result = WRITERHISTORY_RESULT_ERROR;
    }
    return result;
}

int32_t WriterHistoryMemoryPlugin_changeFirstNonReclaimableSn(HUVA_WriterHistory_Plugin *table, int32_t *spaceFreed,
                                                              REDASequenceNumber *firstUnackedSn,
                                                              HUVA_WriterHistory_Handle handle, int32_t sessionIndex,
                                                              const MIGRtpsGuid *remoteReaderGuid, int32_t durableOnly,
                                                              const REDASequenceNumber *newSn,
                                                              const QELNtpTime *nowArgument)
{
    WriterHistoryMemory *history = WriterHistoryMemoryPlugin_history(handle);
    if (spaceFreed != nullptr) {
        *spaceFreed = 0;
    }
    if (newSn == nullptr || (newSn->high == 0 && newSn->low == 0)) {
        return WRITERHISTORY_RESULT_OK;
    }
    const QELNtpTime now = WriterHistoryMemoryPlugin_now(history, nowArgument);
    WriterHistorySessionManager *manager = history->sessionManager;
    const int32_t index = sessionIndex & (int32_t)WRITERHISTORY_SESSION_INDEX_MASK;
    if (index < 0 || index >= manager->sessionCount) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, WRITERHISTORY_LOG_PRECONDITION);
        return WRITERHISTORY_RESULT_ERROR;
    }
    QELBool durableApplied = QEL_FALSE;
    if (WriterHistoryMemoryPlugin_applyDurableProtocolAck(history, &durableApplied, index, remoteReaderGuid, newSn) !=
        WRITERHISTORY_RESULT_OK) {
        return WRITERHISTORY_RESULT_ERROR;
    }
    QELBool freed = QEL_FALSE;
    if (!durableOnly) {
        REDASequenceNumber cursor = {(int32_t)0x80000000, 0};
        for (;;) {
            HUVA_WriterHistory_Sample *sample = nullptr;
            WriterHistorySessionManager_findSample(manager, &sample, &cursor, index, nullptr);
            if (sample == nullptr || REDASequenceNumber_compare(&cursor, &sample->sn) > 0) {
                break;
            }
            if (REDASequenceNumber_compare(&sample->sn, newSn) >= 0) {
                if (firstUnackedSn != nullptr) {
                    *firstUnackedSn = sample->historySn;
                }
                break;
            }
            cursor = sample->sn;
            REDASequenceNumber_plusplus(&cursor);
            WriterHistoryMemoryPlugin_acknowledgeSessionSample(history, sample);
            if (WriterHistoryMemoryPlugin_ackCoveredEntries(table, &freed, history, sample, &now) != 0) {
                return WRITERHISTORY_RESULT_ERROR;
            }
        }
    }
    if (durableApplied) {
        QELBool durableFreed = QEL_FALSE;
        if (WriterHistoryMemoryPlugin_changeNonProtocolAckState(table, &durableFreed, history, 0, QEL_FALSE) !=
            WRITERHISTORY_RESULT_OK) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, WRITERHISTORY_LOG_FAILURE_s, "change dur ack state");
            return WRITERHISTORY_RESULT_ERROR;
        }
        freed = freed || durableFreed;
    }
    QELBool dropped = QEL_FALSE;
    WriterHistoryMemoryPlugin_applyFiniteAutopurgeDelay(table, &dropped, history, &now, QEL_FALSE);
    if (spaceFreed != nullptr) {
        *spaceFreed = (freed || dropped) ? 1 : 0;
    }
    return WRITERHISTORY_RESULT_OK;
}

int32_t WriterHistoryMemoryPlugin_makeSampleReclaimable(HUVA_WriterHistory_Plugin *table, int32_t *spaceFreed,
                                                        HUVA_WriterHistory_Handle handle,
                                                        HUVA_WriterHistory_Sample *sample, int32_t sessionIndex,
                                                        const REDASequenceNumber *sn, const QELNtpTime *nowArgument)
{
    WriterHistoryMemory *history = WriterHistoryMemoryPlugin_history(handle);
    if (spaceFreed != nullptr) {
        *spaceFreed = 0;
    }
    const QELNtpTime now = WriterHistoryMemoryPlugin_now(history, nowArgument);
    if (sample == nullptr) {
        QELBool exact = QEL_FALSE;
        if (sn == nullptr ||
            WriterHistorySessionManager_findSample(history->sessionManager, &sample, sn, sessionIndex, &exact) != 0) {
            QEL_LOG(QEL_LOG_LEVEL_WARNING, WRITERHISTORY_LOG_FAILURE_s, "find session sample");
            return WRITERHISTORY_RESULT_ERROR;
        }
        if (sample == nullptr || !exact) {
            QEL_LOG(QEL_LOG_LEVEL_WARNING, WRITERHISTORY_LOG_FAILURE_s, "find session sample");
            return HUVA_WRITER_HISTORY_RETCODE_NO_MORE_ITERATION;
        }
    }
    WriterHistoryMemoryPlugin_acknowledgeSessionSample(history, sample);
    WriterHistoryMemoryPlugin_markSessionSampleDone(history, sample);
    QELBool freed = QEL_FALSE;
    if (WriterHistoryMemoryPlugin_ackCoveredEntries(table, &freed, history, sample, &now) != 0) {
        return WRITERHISTORY_RESULT_ERROR;
    }
    if (spaceFreed != nullptr) {
        *spaceFreed = freed ? 1 : 0;
    }
    return WRITERHISTORY_RESULT_OK;
}

int32_t WriterHistoryMemoryPlugin_returnSampleLoan(HUVA_WriterHistory_Plugin *table, int32_t *spaceFreed,
                                                   HUVA_WriterHistory_Handle handle, HUVA_WriterHistory_Sample *sample,
                                                   const QELNtpTime *nowArgument)
{
    WriterHistoryMemory *history = WriterHistoryMemoryPlugin_history(handle);
    const HUVA_WriterHistory_Property *p = &history->property;
    if (spaceFreed != nullptr) {
        *spaceFreed = 0;
    }
    if (sample->loanCount > 0) {
        --sample->loanCount;
    }
    if (p->acknowledgeOnLoanReturn) {
        WriterHistoryMemoryPlugin_acknowledgeSessionSample(history, sample);
        WriterHistoryMemoryPlugin_markSessionSampleDone(history, sample);
    }
    if (sample->entryRefCount <= 0) {
        return WriterHistoryMemoryPlugin_releaseSampleIfUnused(history, sample);
    }
    const QELNtpTime now = WriterHistoryMemoryPlugin_now(history, nowArgument);
    QELBool freed = QEL_FALSE;
    ++sample->loanCount;
    int32_t result = WRITERHISTORY_RESULT_OK;
    for (int32_t i = 0; i < sample->entryCount && result == WRITERHISTORY_RESULT_OK; ++i) {
        WriterHistoryMemoryEntry *entry = (WriterHistoryMemoryEntry *)sample->virtualSamples[i];
        if (entry == nullptr) {
            continue;
        }
        const bool reclaimable = WriterHistoryMemoryEntry_isReclaimable(entry);
        if (entry->kind == WRITERHISTORY_KIND_END_COHERENT_SET) {
            if (reclaimable && !entry->removed && !p->dropAcknowledgedWhenFull) {
                QELBool removed = QEL_FALSE;
                if (history->removeEntryFnc(table, &removed, history, entry, QEL_TRUE, QEL_TRUE) != 0) {
                    QEL_LOG(QEL_LOG_LEVEL_ERROR, WRITERHISTORY_LOG_FAILURE_s, "remove virtual sample");
                    result = WRITERHISTORY_RESULT_ERROR;
                }
            }
            continue;
        }
        if (entry->kind == WRITERHISTORY_KIND_WRITE) {
            const int32_t expired = WriterHistoryMemoryPlugin_getExpiredSampleCount(history, &now, entry);
            if (expired >= entry->sampleCount && expired > 0) {
                QELBool removed = QEL_FALSE;
                if (history->removeEntryFnc(table, &removed, history, entry, !p->batchingEnabled, QEL_TRUE) != 0) {
                    QEL_LOG(QEL_LOG_LEVEL_ERROR, WRITERHISTORY_LOG_FAILURE_s, "remove virtual sample");
                    result = WRITERHISTORY_RESULT_ERROR;
                }
                freed = QEL_TRUE;
                continue;
            }
            if (expired > 0 && WriterHistoryMemoryPlugin_removeSampleFromEntry(history, entry, expired, nullptr) != 0) {
                QEL_LOG(QEL_LOG_LEVEL_ERROR, WRITERHISTORY_LOG_FAILURE_s, "remove virtual sample from group entry");
                result = WRITERHISTORY_RESULT_ERROR;
                continue;
            }
        }
        if (reclaimable || (p->historyKind == 0 && !p->acknowledgeOnLoanReturn)) {
            freed = QEL_TRUE;
        }
        if (reclaimable && !p->dropAcknowledgedWhenFull) {
            QELBool removed = QEL_FALSE;
            if (history->removeEntryFnc(table, &removed, history, entry, !p->batchingEnabled, QEL_TRUE) != 0) {
                QEL_LOG(QEL_LOG_LEVEL_ERROR, WRITERHISTORY_LOG_FAILURE_s, "remove virtual sample");
                result = WRITERHISTORY_RESULT_ERROR;
            }
        }
    }
    --sample->loanCount;
    if (WriterHistoryMemoryPlugin_releaseSampleIfUnused(history, sample) != 0) {
        result = WRITERHISTORY_RESULT_ERROR;
    }
    if (spaceFreed != nullptr) {
        *spaceFreed = freed ? 1 : 0;
    }
    return result;
}
