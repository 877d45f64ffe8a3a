#include <stddef.h>
#include <string.h>

#include "writer_history/WriterHistoryOdbc.h"
#include "writer_history/WriterHistoryOdbcI.h"
#include "writer_history/WriterHistoryTime.h"

QEL_LOG_SITE(WriterHistoryLog_g_masks, WRITERHISTORY_SUBMODULE_MASK_DATABASE);

namespace {

QELBool WriterHistoryOdbcRemove_isLastStored(int32_t sampleCount, int32_t unstoredSampleCount)
{
    return sampleCount == unstoredSampleCount + 1 ? QEL_TRUE : QEL_FALSE;
}

/*
 * What follows the DELETE of a sample's row: a durable instance row keeps
 * the instance's state once its last row went, the writer row keeps the last
 * number once the history's last row or its newest went, and autocommit mode
 * commits.
 * Failures roll back.
 */
QELBool WriterHistoryOdbcRemove_afterDelete(WriterHistoryOdbc *history, WriterHistoryOdbcInstance *instance,
                                            const REDASequenceNumber *deleted, const char *method)
{
    const HUVA_WriterHistory_Property &property = history->property;
    QELBool ok = QEL_TRUE;
    /* The one instance of a keyless topic has no row to keep. */
    if (instance != nullptr && !property.keyless &&
        WriterHistoryOdbcRemove_isLastStored(instance->sampleCount, instance->unstoredSampleCount) &&
        WriterHistoryTime_isInfinite(&property.deadlinePeriod) && property.durable) {
        if (!WriterHistoryOdbcPlugin_copyInstanceStateToOdbc(history, instance)) {
            WRITERHISTORY_ODBC_FAIL(method, "copy instance");
            WriterHistoryOdbcPlugin_rollbackTx(history->connection);
            return QEL_FALSE;
        }
        ok = WriterHistoryOdbc_executePrepared(history, history->updateInstanceManualStmt, method, "update instance");
    }
    /*
     * The newest row gone, older ones left, a restart would hand its number out again; unless an add is making
     * room, which stores a newer one (cached under the next number) in the same transaction.
     */
    const QELBool newestGone = REDASequenceNumber_compare(deleted, &history->lastSn) >= 0 &&
                                       WriterHistoryOdbc_findCachedSample(history, &history->nextSn) == nullptr
                                   ? QEL_TRUE
                                   : QEL_FALSE;
    if (WriterHistoryOdbcRemove_isLastStored(history->sampleCount, history->unstoredSampleCount) || newestGone) {
        ok = WriterHistoryOdbc_updateWriterRow(history, method) && ok;
    }
    if (!ok) {
        WriterHistoryOdbcPlugin_rollbackTx(history->connection);
        return QEL_FALSE;
    }
    /*
     * An add replacing its instance's oldest sample commits the removal with its own row: killed between the two,
     * the writer would have lost a sample whose add returned and kept nothing in its place. (The instance keeps a
     * sample, so no instance row goes on the other connection meanwhile.)
     */
    if (history->connection->autocommitMode && !history->replacingOldest &&
        !WriterHistoryOdbcPlugin_commitTx(history->connection, "commit transaction")) {
        return QEL_FALSE;
    }
    return QEL_TRUE;
}

QELBool WriterHistoryOdbcRemove_deleteRow(WriterHistoryOdbc *history, const REDASequenceNumber *sn, const char *method,
                                          const char *action)
{
    history->targetSn = WriterHistoryOdbc_snToDatabase(sn);
    if (!WriterHistoryOdbc_executePrepared(history, history->deleteSampleStmt, method, action)) {
        WriterHistoryOdbcPlugin_rollbackTx(history->connection);
        return QEL_FALSE;
    }
    return QEL_TRUE;
}

/* Runs a statement that lets rows leave their sets, on the regular connection; a failure rolls back. */
QELBool WriterHistoryOdbcRemove_runRelease(WriterHistoryOdbc *history, const char *sql, const char *method)
{
    DLDRIVEROdbcHandle statement = nullptr;
    QELBool ok =
        WriterHistoryOdbc_prepareStatementOn(history, &statement, history->connection->connection, sql, method) &&
        WriterHistoryOdbc_executePrepared(history, statement, method, "release ended coherent set");
    if (statement != nullptr) {
        history->connection->driver.SQLFreeStmt(statement, DLDRIVER_ODBC_DROP);
    }
    if (!ok) {
        WriterHistoryOdbcPlugin_rollbackTx(history->connection);
    }
    return ok;
}

/*
 * A restore drops the newest rows of a coherent set as unfinished when no end-of-set row follows them. The end of a
 * set may go before its samples (its applications acknowledged it first, or it was the oldest reclaimable one): its
 * set's rows still stored then leave the set, or the next restore would drop samples of a finished set that nobody
 * acknowledged. The set's rows are the set members below the end and above any older end still stored.
 */
QELBool WriterHistoryOdbcRemove_releaseEndedSet(WriterHistoryOdbc *history, const REDASequenceNumber *end,
                                                const char *method)
{
    const long long endSn = (long long)WriterHistoryOdbc_snToDatabase(end);
    char sql[1024];
    if (!WriterHistoryOdbc_formatSql(sql, sizeof(sql), history, method,
                                     "UPDATE WS%s SET set_first_sn=-1 WHERE sn<%lld AND set_first_sn>(SELECT "
                                     "COALESCE(MAX(sn),0) FROM WS%s WHERE kind=%d AND sn<%lld)",
                                     history->tableSuffix, endSn, history->tableSuffix,
                                     HUVA_WRITER_HISTORY_KIND_END_COHERENT_SET, endSn)) {
        return QEL_FALSE;
    }
    return WriterHistoryOdbcRemove_runRelease(history, sql, method);
}

void WriterHistoryOdbcRemove_countSampleGone(WriterHistoryOdbc *history)
{
    --history->sampleCount;
    history->statistics.sampleCount = history->sampleCount;
}

void WriterHistoryOdbcRemove_logAdvanceFailure(WriterHistoryOdbc *history, const char *method)
{
    if (!WriterHistoryOdbc_advanceFirstAvailableSn(history)) {
        WRITERHISTORY_ODBC_LOG(QEL_LOG_LEVEL_ERROR, method, WRITERHISTORY_LOG_FAILURE_s, "advance first available sn");
    }
}

} // namespace

void WriterHistoryOdbc_noteEmptyInstance(WriterHistoryOdbc *history, WriterHistoryOdbcInstance *instance)
{
    if (instance == nullptr || !history->inMemoryState || !history->property.replaceEmptyInstances ||
        instance->sampleCount != 0 || instance->emptyNode.list != nullptr) {
        return;
    }
    REDAInlineList *list = instance->parent.disposed     ? &history->emptyDisposedInstances
                           : instance->parent.registered ? &history->emptyAliveInstances
                                                         : &history->emptyUnregisteredInstances;
    /* Newest at the front: the clean-up of empty instances takes the oldest from the back. */
    REDAInlineList_addNodeToFrontEA(list, &instance->emptyNode);
}

WriterHistoryOdbcSampleInfo *WriterHistoryOdbc_takeEndInfo(WriterHistoryOdbc *history)
{
    /* Cleared and linked again while on the list, the own info would cut the samples between the two ends off it. */
    if (history->coherentSetEndInfo.historyNode.list == nullptr) {
        return &history->coherentSetEndInfo;
    }
    return static_cast<WriterHistoryOdbcSampleInfo *>(REDAFastBufferPool_getBuffer(history->sampleInfoPool, -1));
}

QELBool WriterHistoryOdbc_checkInstanceGone(WriterHistoryOdbc *history, WriterHistoryOdbcInstance *instance,
                                            QELBool *removed, const char *method, const char *failure)
{
    if (instance == nullptr || history->property.keyless || instance->sampleCount != instance->unstoredSampleCount) {
        return QEL_TRUE;
    }
    QELBool gone = QEL_FALSE;
    if (!WriterHistoryOdbcPlugin_checkRemoveInstance(&gone, history, instance, QEL_FALSE)) {
        WRITERHISTORY_ODBC_FAIL(method, failure);
        return QEL_FALSE;
    }
    if (removed != nullptr && gone) {
        *removed = QEL_TRUE;
    }
    return QEL_TRUE;
}

WriterHistoryOdbcSample *WriterHistoryOdbc_findCachedSample(WriterHistoryOdbc *history, const REDASequenceNumber *sn)
{
    WriterHistoryOdbcSample key;
    memset(&key, 0, sizeof(key));
    key.parent.sn = *sn;
    void *cached = nullptr;
    return WriterHistoryOdbcCache_findNode(&cached, &history->sampleCache, &key)
               ? static_cast<WriterHistoryOdbcSample *>(cached)
               : nullptr;
}

WriterHistoryOdbcInstance *WriterHistoryOdbc_roomInstance(WriterHistoryOdbc *history)
{
    const WriterHistoryOdbcSample *adding = WriterHistoryOdbc_findCachedSample(history, &history->nextSn);
    return adding != nullptr && !adding->inDatabase
               ? reinterpret_cast<WriterHistoryOdbcInstance *>(adding->parent.instance)
               : nullptr;
}

QELBool WriterHistoryOdbc_updateWriterRow(WriterHistoryOdbc *history, const char *method)
{
    /*
     * The row tells a restart where the numbers go on: after a restore dropped numbers from the end, the last
     * available one lies below numbers already handed out, which must not be handed out again.
     */
    REDASequenceNumber lastUsed = history->nextSn;
    REDASequenceNumber_minusminus(&lastUsed);
    const REDASequenceNumber &last =
        REDASequenceNumber_compare(&lastUsed, &history->lastSn) > 0 ? lastUsed : history->lastSn;
    const int64_t lastStored = WriterHistoryOdbc_snToDatabase(&last);
    history->lastAvailableSnParam = lastStored > history->reservedSn ? lastStored : history->reservedSn;
    history->lastSourceTimestampParam = WriterHistoryTime_toInt64(&history->lastSourceTimestamp);
    return WriterHistoryOdbc_executePrepared(history, history->updateWriterHistoryRowStmt, method,
                                             "update writer history row");
}

QELBool WriterHistoryOdbc_releaseSetsOfGoneEnds(WriterHistoryOdbc *history, const char *method)
{
    /*
     * Only rows above the newest stored end look unfinished to a restore; of those, the open set's are, the others'
     * set ended and its end is gone.
     */
    const REDASequenceNumber &open = history->coherentSetFirstSn;
    const QELBool openKnown = history->coherentChangesActive && !(open.high == -1 && open.low == 0xFFFFFFFFu);
    const long long openSn = openKnown ? (long long)WriterHistoryOdbc_snToDatabase(&open) : -1;
    char sql[1024];
    return WriterHistoryOdbc_formatSql(sql, sizeof(sql), history, method,
                                       "UPDATE WS%s SET set_first_sn=-1 WHERE set_first_sn<>-1 AND set_first_sn<>%lld "
                                       "AND sn>(SELECT COALESCE(MAX(sn),0) FROM WS%s WHERE kind=%d)",
                                       history->tableSuffix, openSn, history->tableSuffix,
                                       HUVA_WRITER_HISTORY_KIND_END_COHERENT_SET) &&
           WriterHistoryOdbcRemove_runRelease(history, sql, method);
}

void WriterHistoryOdbc_releaseSampleInfo(WriterHistoryOdbc *history, WriterHistoryOdbcSampleInfo *info)
{
    if (history->firstNonReclaimableInfo == info) {
        REDAInlineListNode *next = REDAInlineListNode_getNext(&info->historyNode);
        history->firstNonReclaimableInfo = reinterpret_cast<WriterHistoryOdbcSampleInfo *>(next);
    }
    if (info->instanceNode.list != nullptr) {
        REDAInlineList_removeNodeEA(&info->instanceNode);
    }
    if (info->historyNode.list != nullptr) {
        REDAInlineList_removeNodeEA(&info->historyNode);
    }
    for (void *&entry : info->virtualSamples) {
        if (entry != nullptr && history->virtualWriterList != nullptr) {
            WriterHistoryVirtualWriterList_removeVirtualSample(history->virtualWriterList, nullptr, nullptr,
                                                               static_cast<WriterHistoryVirtualSample *>(entry));
        }
        entry = nullptr;
    }
    if (info != &history->coherentSetEndInfo) {
        REDAFastBufferPool_returnBuffer(history->sampleInfoPool, info);
    }
}

QELBool WriterHistoryOdbc_removeInvalidSampleInfo(WriterHistoryOdbc *history)
{
    const char *method = "WriterHistoryOdbc_removeInvalidSampleInfo";
    REDASequenceNumber first;
    if (!WriterHistoryOdbcPlugin_computeFirstAvailableSn(&first, history)) {
        WRITERHISTORY_ODBC_FAIL(method, "get first available sn");
        return QEL_FALSE;
    }
    for (;;) {
        auto *info = reinterpret_cast<WriterHistoryOdbcSampleInfo *>(REDAInlineList_getFirst(&history->sampleInfoList));
        if (info == nullptr || REDASequenceNumber_compare(&info->sn, &first) >= 0) {
            return QEL_TRUE;
        }
        WriterHistoryOdbc_releaseSampleInfo(history, info);
    }
}

QELBool WriterHistoryOdbc_advanceFirstAvailableSn(WriterHistoryOdbc *history)
{
    const char *method = "WriterHistoryOdbc_advanceFirstAvailableSn";
    if (!history->inMemoryState) {
        /* Never past the next number: the next sample written must count as available. */
        if (REDASequenceNumber_compare(&history->firstAvailableSn, &history->nextSn) < 0) {
            REDASequenceNumber_plusplus(&history->firstAvailableSn);
        }
        return QEL_TRUE;
    }
    if (!WriterHistoryOdbc_removeInvalidSampleInfo(history)) {
        WRITERHISTORY_ODBC_FAIL(method, "advance first available sn");
        return QEL_FALSE;
    }
    auto *info = reinterpret_cast<WriterHistoryOdbcSampleInfo *>(REDAInlineList_getFirst(&history->sampleInfoList));
    if (info == nullptr) {
        history->firstAvailableSn = history->nextSn;
        return QEL_TRUE;
    }
    if (REDASequenceNumber_compare(&info->sn, &history->firstAvailableSn) > 0) {
        history->firstAvailableSn = info->sn;
        return QEL_TRUE;
    }
    WriterHistoryOdbc_releaseSampleInfo(history, info);
    info = reinterpret_cast<WriterHistoryOdbcSampleInfo *>(REDAInlineList_getFirst(&history->sampleInfoList));
    history->firstAvailableSn = info != nullptr ? info->sn : history->nextSn;
    return QEL_TRUE;
}

QELBool WriterHistoryOdbcPlugin_checkRemoveSample(WriterHistoryOdbc *history, QELBool *sampleRemoved,
                                                  QELBool *instanceRemoved, WriterHistoryOdbcSample *sample,
                                                  QELBool advanceFirst, QELBool checkInstance)
{
    const char *method = "WriterHistoryOdbcPlugin_checkRemoveSample";
    QELBool removedSample = QEL_FALSE;
    QELBool removedInstance = QEL_FALSE;
    QELBool result = QEL_TRUE;
    const REDASequenceNumber sn = sample->parent.sn;
    auto *instance = reinterpret_cast<WriterHistoryOdbcInstance *>(sample->parent.instance);
    if (sampleRemoved != nullptr) {
        *sampleRemoved = QEL_FALSE;
    }
    if (instanceRemoved != nullptr) {
        *instanceRemoved = QEL_FALSE;
    }
    if (sample->inDatabase) {
        const QELBool setEnd = sample->parent.kind == HUVA_WRITER_HISTORY_KIND_END_COHERENT_SET ? QEL_TRUE : QEL_FALSE;
        if (!WriterHistoryOdbcRemove_deleteRow(history, &sn, method, "delete sample") ||
            (setEnd && !WriterHistoryOdbcRemove_releaseEndedSet(history, &sn, method)) ||
            !WriterHistoryOdbcRemove_afterDelete(history, instance, &sn, method)) {
            return QEL_FALSE;
        }
        sample->inDatabase = QEL_FALSE;
        if (history->coherentSetEndSample == sample) {
            history->coherentSetEndSample = nullptr;
        }
        ++history->unstoredSampleCount;
        if (instance != nullptr) {
            ++instance->unstoredSampleCount;
        }
    }
    sample->sampleState = 5;
    sample->isAppAck = 1;
    sample->isDurAck = 1;
    if (!history->inMemoryState && history->virtualWriterList != nullptr) {
        if (!WriterHistoryVirtualWriterList_removeVirtualSample(history->virtualWriterList, &history->writerGuid, &sn,
                                                                nullptr)) {
            WRITERHISTORY_ODBC_LOG(QEL_LOG_LEVEL_ERROR, method, WRITERHISTORY_LOG_DELETED_s, "virtual sample");
        }
        if (memcmp(&sample->virtualGuid, &history->writerGuid, sizeof(MIGRtpsGuid)) != 0 &&
            !WriterHistoryVirtualWriterList_removeVirtualSample(history->virtualWriterList, &sample->virtualGuid,
                                                                &sample->virtualSn, nullptr)) {
            WRITERHISTORY_ODBC_LOG(QEL_LOG_LEVEL_ERROR, method, WRITERHISTORY_LOG_DELETED_s, "virtual sample");
        }
    }
    if (!sample->inDatabase && sample->parent.loanCount == 0) {
        const QELBool wasEnd = history->coherentSetEndSample == sample ? QEL_TRUE : QEL_FALSE;
        if (!WriterHistoryOdbcCache_removeNode(&history->sampleCache, sample)) {
            WRITERHISTORY_ODBC_FAIL(method, "remove sample from cache");
            return QEL_FALSE;
        }
        if (wasEnd) {
            history->coherentSetEndSample = nullptr;
        }
        removedSample = QEL_TRUE;
        if (instance != nullptr) {
            --instance->sampleCount;
            --instance->unstoredSampleCount;
            WriterHistoryOdbc_noteEmptyInstance(history, instance);
        }
        WriterHistoryOdbcRemove_countSampleGone(history);
        --history->unstoredSampleCount;
    }
    if (advanceFirst && REDASequenceNumber_compare(&history->firstAvailableSn, &sn) == 0) {
        WriterHistoryOdbcRemove_logAdvanceFailure(history, method);
    }
    if (checkInstance && !history->property.keyless && instance != nullptr &&
        instance->sampleCount == instance->unstoredSampleCount) {
        if (!WriterHistoryOdbcPlugin_checkRemoveInstance(&removedInstance, history, instance, QEL_FALSE)) {
            WRITERHISTORY_ODBC_FAIL(method, "check instance removal");
            result = QEL_FALSE;
        }
    }
    if (sampleRemoved != nullptr) {
        *sampleRemoved = removedSample;
    }
    if (instanceRemoved != nullptr) {
        *instanceRemoved = removedInstance;
    }
    return result;
}

QELBool WriterHistoryOdbcPlugin_deleteDatabaseSample(WriterHistoryOdbcInstance *instance,
                                                     WriterHistoryOdbcSampleInfo *info, WriterHistoryOdbc *history,
                                                     const REDASequenceNumber *sn)
{
    const char *method = "WriterHistoryOdbcPlugin_deleteDatabaseSample";
    const REDASequenceNumber deleted = *sn;
    if (!WriterHistoryOdbcRemove_deleteRow(history, &deleted, method, "delete oldest keepIfPossible instance sample") ||
        !WriterHistoryOdbcRemove_afterDelete(history, instance, &deleted, method)) {
        return QEL_FALSE;
    }
    WriterHistoryOdbcRemove_countSampleGone(history);
    if (instance != nullptr) {
        --instance->sampleCount;
        WriterHistoryOdbc_noteEmptyInstance(history, instance);
    }
    if (info != nullptr) {
        WriterHistoryOdbc_releaseSampleInfo(history, info);
    }
    if (REDASequenceNumber_compare(&history->firstAvailableSn, &deleted) == 0) {
        WriterHistoryOdbcRemove_logAdvanceFailure(history, method);
    }
    return QEL_TRUE;
}

namespace {

/* The oldest stored number of an instance (of the table when keyless); found false when it has none. */
QELBool WriterHistoryOdbcRemove_findOldest(WriterHistoryOdbc *history, WriterHistoryOdbcInstance *instance,
                                           REDASequenceNumber *sn, QELBool *found, const char *method)
{
    *found = QEL_FALSE;
    if (history->inMemoryState) {
        if (!WriterHistoryOdbc_removeInvalidSampleInfo(history)) {
            WRITERHISTORY_ODBC_FAIL(method, "remove invalid sample info");
            return QEL_FALSE;
        }
        REDAInlineListNode *node = REDAInlineList_getFirst(&instance->sampleInfos);
        if (node == nullptr) {
            return QEL_TRUE;
        }
        auto *info = reinterpret_cast<WriterHistoryOdbcSampleInfo *>(
            reinterpret_cast<char *>(node) - offsetof(WriterHistoryOdbcSampleInfo, instanceNode));
        *sn = info->sn;
        WriterHistoryOdbc_releaseSampleInfo(history, info);
        *found = QEL_TRUE;
        return QEL_TRUE;
    }
    DLDRIVEROdbcHandle statement = nullptr;
    const char *action = nullptr;
    if (history->property.keyless) {
        history->targetSn = 0;
        statement = history->selectNextRelevantStmt;
        action = "select oldest sample";
    } else {
        HUVA_WriterHistory_InstanceHandle row;
        WriterHistoryOdbc_keyHashToRow(&row, &instance->parent.handle);
        memcpy(history->instanceKeyHashParameter, &row, WRITERHISTORY_ODBC_KEY_HASH_DATABASE_SIZE);
        history->instanceKeyHashParameterIndicator = WRITERHISTORY_ODBC_KEY_HASH_DATABASE_SIZE;
        statement = history->findOldestInstanceSampleStmt;
        action = "select oldest instance sample";
    }
    if (!WriterHistoryOdbc_fetchOne(history, statement, found, method, action, "fetch sample")) {
        return QEL_FALSE;
    }
    if (*found) {
        *sn = WriterHistoryOdbc_snFromDatabase(history->snColumn);
    }
    return QEL_TRUE;
}

} // namespace

namespace {

QELBool WriterHistoryOdbcRemove_removeOldestInstanceSample(WriterHistoryOdbc *history,
                                                           WriterHistoryOdbcInstance *instance)
{
    const char *method = "WriterHistoryOdbcPlugin_removeOldestInstanceSample";
    REDASequenceNumber first;
    if (!WriterHistoryOdbcPlugin_computeFirstAvailableSn(&first, history)) {
        WRITERHISTORY_ODBC_FAIL(method, "get first available sn");
        return QEL_FALSE;
    }
    REDASequenceNumber sn = {0, 0};
    QELBool found = QEL_FALSE;
    if (!WriterHistoryOdbcRemove_findOldest(history, instance, &sn, &found, method)) {
        return QEL_FALSE;
    }
    if (!found) {
        return QEL_TRUE;
    }
    WriterHistoryOdbcSample key;
    memset(&key, 0, sizeof(key));
    key.parent.sn = sn;
    void *cached = nullptr;
    if (WriterHistoryOdbcCache_findNode(&cached, &history->sampleCache, &key)) {
        auto *sample = static_cast<WriterHistoryOdbcSample *>(cached);
        const int32_t protocolUnacked = history->protocolUnackedCount;
        const int32_t nonReclaimable = history->nonReclaimableCount;
        const int32_t instanceNonReclaimable = instance->nonReclaimableSampleCount;
        const REDASequenceNumber reclaimMark = history->firstNonReclaimableSn;
        const REDASequenceNumber keepMark = history->firstKeepDurationSn;
        if (WriterHistoryOdbcPlugin_isSampleNonReclaimable(history, sample, QEL_TRUE)) {
            --history->protocolUnackedCount;
        }
        if (WriterHistoryOdbcPlugin_isSampleNonReclaimable(history, sample, QEL_FALSE)) {
            --history->nonReclaimableCount;
            --instance->nonReclaimableSampleCount;
            if (history->inMemoryState) {
                if (REDASequenceNumber_compare(&history->firstNonReclaimableSn, &sn) == 0) {
                    REDASequenceNumber_plusplus(&history->firstNonReclaimableSn);
                }
                if (REDASequenceNumber_compare(&history->firstKeepDurationSn, &sn) == 0) {
                    REDASequenceNumber_plusplus(&history->firstKeepDurationSn);
                }
            }
        }
        QELBool removed = QEL_FALSE;
        if (WriterHistoryOdbcPlugin_checkRemoveSample(history, &removed, nullptr, sample, QEL_TRUE, QEL_TRUE)) {
            return QEL_TRUE;
        }
        WRITERHISTORY_ODBC_FAIL(method, "remove sample");
        if (!removed) {
            history->protocolUnackedCount = protocolUnacked;
            history->nonReclaimableCount = nonReclaimable;
            instance->nonReclaimableSampleCount = instanceNonReclaimable;
            history->firstNonReclaimableSn = reclaimMark;
            history->firstKeepDurationSn = keepMark;
        }
        return QEL_FALSE;
    }
    /*
     * A row read by no one: whether it still counted is decided by the marks, or by the row itself, read before it
     * goes (the count statements run on the other connection, which sees the deletion only once the add commits).
     * A volatile history holds reclaimable rows too, those a restart took over.
     */
    QELBool counted = QEL_FALSE;
    QELBool protocolCounted = QEL_FALSE;
    if (history->inMemoryState) {
        counted = WriterHistoryOdbcPlugin_isSnNonReclaimable(history, &sn);
        protocolCounted = counted;
    } else {
        history->targetSn = WriterHistoryOdbc_snToDatabase(&sn);
        QELBool stored = QEL_FALSE;
        if (!WriterHistoryOdbc_fetchOne(history, history->findSampleStmt, &stored, method, "find sample",
                                        "fetch find sample")) {
            return QEL_FALSE;
        }
        if (stored && !WriterHistoryOdbcPlugin_copySampleBigints(history)) {
            WRITERHISTORY_ODBC_FAIL(method, "copy sample bigints");
            return QEL_FALSE;
        }
        counted = stored && WriterHistoryOdbcPlugin_isSampleNonReclaimable(history, history->odbcSample, QEL_FALSE);
        protocolCounted =
            stored && WriterHistoryOdbcPlugin_isSampleNonReclaimable(history, history->odbcSample, QEL_TRUE);
    }
    if (!WriterHistoryOdbcRemove_deleteRow(history, &sn, method, "delete sample") ||
        !WriterHistoryOdbcRemove_afterDelete(history, instance, &sn, method)) {
        return QEL_FALSE;
    }
    --instance->sampleCount;
    WriterHistoryOdbcRemove_countSampleGone(history);
    WriterHistoryOdbc_noteEmptyInstance(history, instance);
    if (counted) {
        --history->nonReclaimableCount;
        --instance->nonReclaimableSampleCount;
    }
    if (protocolCounted) {
        --history->protocolUnackedCount;
    }
    if (history->inMemoryState) {
        auto *info = reinterpret_cast<WriterHistoryOdbcSampleInfo *>(REDAInlineList_getFirst(&history->sampleInfoList));
        history->firstAvailableSn = info != nullptr ? info->sn : history->nextSn;
    } else if (REDASequenceNumber_compare(&history->firstAvailableSn, &sn) == 0) {
        WriterHistoryOdbcRemove_logAdvanceFailure(history, method);
    }
    return QEL_TRUE;
}

} // namespace

QELBool WriterHistoryOdbcPlugin_removeOldestInstanceSample(WriterHistoryOdbc *history,
                                                           WriterHistoryOdbcInstance *instance)
{
    history->replacingOldest = QEL_TRUE;
    const QELBool removed = WriterHistoryOdbcRemove_removeOldestInstanceSample(history, instance);
    history->replacingOldest = QEL_FALSE;
    return removed;
}
