#include <stddef.h>
#include <string.h>

#include "writer_history/WriterHistoryOdbc.h"
#include "writer_history/WriterHistoryOdbcI.h"

QEL_LOG_SITE(WriterHistoryLog_g_masks, WRITERHISTORY_SUBMODULE_MASK_DATABASE);

namespace {

const REDASequenceNumber WriterHistoryOdbcPurge_g_unknownSn = {-1, 0xFFFFFFFFu};

int32_t WriterHistoryOdbcPurge_fail(WriterHistoryOdbc *history, const char *method, const char *step)
{
    WRITERHISTORY_ODBC_FAIL(method, step);
    WriterHistoryOdbcPlugin_rollbackTx(history->connection);
    history->error = QEL_TRUE;
    return HUVA_WRITER_HISTORY_RETCODE_ERROR;
}

/* Whether the number is counted by the in-memory marks, judged before the marks move. */
void WriterHistoryOdbcPurge_uncountSn(WriterHistoryOdbc *history, WriterHistoryOdbcInstance *instance,
                                      const REDASequenceNumber *sn, QELBool nonReclaimable, QELBool protocolUnacked)
{
    if (nonReclaimable) {
        --history->nonReclaimableCount;
        --instance->nonReclaimableSampleCount;
        if (REDASequenceNumber_compare(&history->firstNonReclaimableSn, sn) == 0) {
            REDASequenceNumber_plusplus(&history->firstNonReclaimableSn);
        }
        if (REDASequenceNumber_compare(&history->firstKeepDurationSn, sn) == 0) {
            REDASequenceNumber_plusplus(&history->firstKeepDurationSn);
        }
    }
    if (protocolUnacked) {
        --history->protocolUnackedCount;
    }
}

/*
 * Drops a cached sample of the instance being purged. A sample without a row
 * is counted here, since the row delete that follows cannot see it.
 */
QELBool WriterHistoryOdbcPurge_dropCached(WriterHistoryOdbc *history, WriterHistoryOdbcInstance *instance,
                                          WriterHistoryOdbcSample *sample, QELBool correctCounts, const char *method)
{
    const REDASequenceNumber sn = sample->parent.sn;
    const QELBool stored = sample->inDatabase;
    const QELBool nonReclaimable = WriterHistoryOdbcPlugin_isSampleNonReclaimable(history, sample, QEL_FALSE);
    const QELBool protocolUnacked = WriterHistoryOdbcPlugin_isSampleNonReclaimable(history, sample, QEL_TRUE);
    if (!WriterHistoryOdbcCache_removeNode(&history->sampleCache, &sample->parent.sn)) {
        WRITERHISTORY_ODBC_FAIL(method, "remove sample from cache");
        return QEL_FALSE;
    }
    if (!stored) {
        --instance->unstoredSampleCount;
        --history->unstoredSampleCount;
        --instance->sampleCount;
        --history->sampleCount;
        history->statistics.sampleCount = history->sampleCount;
    }
    if (correctCounts) {
        WriterHistoryOdbcPurge_uncountSn(history, instance, &sn, nonReclaimable, protocolUnacked);
    }
    return QEL_TRUE;
}

/* A loaned sample would be freed under its holder: the purge is refused before anything changes. */
QELBool WriterHistoryOdbcPurge_hasLoanedSample(WriterHistoryOdbc *history, WriterHistoryOdbcInstance *instance)
{
    if (instance->loanedSampleCount > 0) {
        return QEL_TRUE;
    }
    for (REDAInlineListNode *node = REDAInlineList_getFirst(&instance->sampleInfos); node != nullptr;
         node = REDAInlineListNode_getNext(node)) {
        auto *info = reinterpret_cast<WriterHistoryOdbcSampleInfo *>(
            reinterpret_cast<char *>(node) - offsetof(WriterHistoryOdbcSampleInfo, instanceNode));
        WriterHistoryOdbcSample *sample = WriterHistoryOdbc_findCachedSample(history, &info->sn);
        if (sample != nullptr && sample->parent.loanCount > 0) {
            return QEL_TRUE;
        }
    }
    return QEL_FALSE;
}

QELBool WriterHistoryOdbcPurge_inMemorySamples(WriterHistoryOdbc *history, WriterHistoryOdbcInstance *instance,
                                               const char *method)
{
    /* From the back; each entry leaves the list, so the last one is always the next to handle. */
    REDAInlineListNode *node = nullptr;
    while ((node = REDAInlineList_getLast(&instance->sampleInfos)) != nullptr) {
        auto *info = reinterpret_cast<WriterHistoryOdbcSampleInfo *>(
            reinterpret_cast<char *>(node) - offsetof(WriterHistoryOdbcSampleInfo, instanceNode));
        const REDASequenceNumber sn = info->sn;
        WriterHistoryOdbcSample *sample = WriterHistoryOdbc_findCachedSample(history, &sn);
        if (sample != nullptr) {
            if (!WriterHistoryOdbcPurge_dropCached(history, instance, sample, QEL_TRUE, method)) {
                return QEL_FALSE;
            }
        } else {
            /* An uncached entry is counted by the marks as well; its row goes with the instance's rows. */
            const QELBool nonReclaimable = WriterHistoryOdbcPlugin_isSnNonReclaimable(history, &sn);
            WriterHistoryOdbcPurge_uncountSn(history, instance, &sn, nonReclaimable, nonReclaimable);
        }
        WriterHistoryOdbc_releaseSampleInfo(history, info);
        if (REDASequenceNumber_compare(&history->firstAvailableSn, &sn) == 0 &&
            !WriterHistoryOdbc_advanceFirstAvailableSn(history)) {
            WRITERHISTORY_ODBC_FAIL(method, "advance first available sn");
            return QEL_FALSE;
        }
    }
    return QEL_TRUE;
}

QELBool WriterHistoryOdbcPurge_cachedSamples(WriterHistoryOdbc *history, WriterHistoryOdbcInstance *instance,
                                             const char *method)
{
    if (!WriterHistoryOdbcCache_resetIteration(&history->sampleCache)) {
        WRITERHISTORY_ODBC_FAIL(method, "reset sample cache iteration");
        return QEL_FALSE;
    }
    void *next = nullptr;
    WriterHistoryOdbcCache_nextNode(&next, &history->sampleCache);
    while (next != nullptr) {
        auto *sample = static_cast<WriterHistoryOdbcSample *>(next);
        /* Step on first: the iterator must not stand on the node that goes. */
        WriterHistoryOdbcCache_nextNode(&next, &history->sampleCache);
        if (reinterpret_cast<WriterHistoryOdbcInstance *>(sample->parent.instance) != instance) {
            continue;
        }
        const REDASequenceNumber sn = sample->parent.sn;
        /* The table's counts are read again once the rows are gone. */
        if (!WriterHistoryOdbcPurge_dropCached(history, instance, sample, QEL_FALSE, method)) {
            return QEL_FALSE;
        }
        if (REDASequenceNumber_compare(&history->firstAvailableSn, &sn) == 0 &&
            !WriterHistoryOdbc_advanceFirstAvailableSn(history)) {
            WRITERHISTORY_ODBC_FAIL(method, "advance first available sn");
            return QEL_FALSE;
        }
    }
    return QEL_TRUE;
}

/* The instance's rows: its samples, then its own row; false after the rollback. */
QELBool WriterHistoryOdbcPurge_deleteRows(WriterHistoryOdbc *history, WriterHistoryOdbcInstance *instance,
                                          const char *method)
{
    HUVA_WriterHistory_InstanceHandle row;
    WriterHistoryOdbc_keyHashToRow(&row, &instance->parent.handle);
    memcpy(history->instanceKeyHashParameter, &row, WRITERHISTORY_ODBC_KEY_HASH_DATABASE_SIZE);
    history->instanceKeyHashParameterIndicator = WRITERHISTORY_ODBC_KEY_HASH_DATABASE_SIZE;
    if (instance->parent.disposed && WriterHistoryOdbcDisposedCache_isAllocated(&history->disposedInstanceCache)) {
        WriterHistoryOdbcDisposedCache_remove(&history->disposedInstanceCache,
                                              reinterpret_cast<const unsigned char *>(&row));
    }
    /*
     * The deletes run on the autocommit connection: rows of this instance still
     * pending in the regular transaction would come back after them, and on
     * SQLite that transaction's lock would refuse them. What was pending is
     * committed first. An add replacing the instance deletes in its own
     * transaction instead, so that the instance stays if the add does not.
     */
    const QELBool inAdd = history->replacingInstance;
    /*
     * The rows may be the newest, older ones of other instances left. The deletes below commit at once on their own
     * connection: the writer row must hold the last number before them, or a writer killed in between would hand
     * their numbers out again after a restart.
     */
    if (!inAdd && instance->sampleCount > 0 && !WriterHistoryOdbc_updateWriterRow(history, method)) {
        return QEL_FALSE;
    }
    /* An earlier replacement of the same add is pending in the transaction: it must not be committed alone. */
    if (!(inAdd && history->replacementPending) &&
        !WriterHistoryOdbcPlugin_commitTx(history->connection, "commit transaction")) {
        return QEL_FALSE;
    }
    DLDRIVEROdbcHandle deleteSamples =
        inAdd ? history->deleteInstanceSamplesManualStmt : history->deleteInstanceSamplesStmt;
    if (inAdd) {
        history->replacementPending = QEL_TRUE;
    }
    QELBool rowsGone = QEL_FALSE;
    if (instance->sampleCount > 0) {
        DLDRIVEROdbcLen rows = 0;
        if (!WriterHistoryOdbc_executePrepared(history, deleteSamples, method, "delete instance samples") ||
            !WriterHistoryOdbc_checkStatement(history, history->connection->driver.SQLRowCount(deleteSamples, &rows),
                                              deleteSamples, QEL_FALSE, method, "rowcount")) {
            return QEL_FALSE;
        }
        history->sampleCount -= (int32_t)rows;
        instance->sampleCount -= (int32_t)rows;
        history->statistics.sampleCount = history->sampleCount;
        if (rows > 0) {
            history->firstAvailableSn = WriterHistoryOdbcPurge_g_unknownSn;
            rowsGone = QEL_TRUE;
        }
    }
    if (!history->property.keyless && instance->inDatabase) {
        if (!WriterHistoryOdbc_executePrepared(history,
                                               inAdd ? history->deleteInstanceManualStmt : history->deleteInstanceStmt,
                                               method, "delete instance")) {
            return QEL_FALSE;
        }
        instance->inDatabase = QEL_FALSE;
    }
    /* An add's deletions share its transaction: the writer row goes with them. */
    if (rowsGone && inAdd && !WriterHistoryOdbc_updateWriterRow(history, method)) {
        return QEL_FALSE;
    }
    if (!inAdd && history->connection->autocommitMode &&
        !WriterHistoryOdbcPlugin_commitTx(history->connection, "commit transaction")) {
        return QEL_FALSE;
    }
    return QEL_TRUE;
}

} // namespace

int32_t WriterHistoryOdbcPlugin_purgeInstance(HUVA_WriterHistory_Plugin *, HUVA_WriterHistory_Handle handle,
                                              const HUVA_WriterHistory_InstanceHandle *keyHash)
{
    const char *method = "WriterHistoryOdbcPlugin_purgeInstance";
    WriterHistoryOdbc *history = static_cast<WriterHistoryOdbc *>(handle);
    if (!WriterHistoryOdbc_enter(history, method)) {
        return HUVA_WRITER_HISTORY_RETCODE_ERROR;
    }
    if (history->instanceIterationActive || history->sampleIterationActive) {
        return HUVA_WRITER_HISTORY_RETCODE_RESOURCE_CONTENTION;
    }
    WriterHistoryOdbcInstance *instance = nullptr;
    const int32_t present = WriterHistoryOdbcPlugin_instancePresent(&instance, history, keyHash);
    if (present != HUVA_WRITER_HISTORY_RETCODE_OK || instance == nullptr) {
        return HUVA_WRITER_HISTORY_RETCODE_INSTANCE_NOT_FOUND;
    }
    if (WriterHistoryOdbcPurge_hasLoanedSample(history, instance)) {
        return HUVA_WRITER_HISTORY_RETCODE_RESOURCE_CONTENTION;
    }
    const QELBool wasRegistered = instance->parent.registered;
    const QELBool droppedSamples = history->inMemoryState
                                       ? WriterHistoryOdbcPurge_inMemorySamples(history, instance, method)
                                       : WriterHistoryOdbcPurge_cachedSamples(history, instance, method);
    if (!droppedSamples) {
        return WriterHistoryOdbcPurge_fail(history, method, "remove instance samples");
    }
    if ((instance->inDatabase || instance->sampleCount > 0) &&
        !WriterHistoryOdbcPurge_deleteRows(history, instance, method)) {
        return WriterHistoryOdbcPurge_fail(history, method, "delete instance rows");
    }
    if (!history->property.keyless) {
        if (WriterHistoryOdbcCache_removeNode(&history->instanceCache, keyHash)) {
            --history->instanceCount;
            if (wasRegistered) {
                --history->registeredInstanceCount;
            }
        } else {
            WRITERHISTORY_ODBC_FAIL(method, "remove instance from cache");
        }
    }
    /*
     * Rows deleted in a pending add are still seen by the searches, which run on the autocommit connection: the
     * first number is found again once the add committed. The counts read below are right either way, as the
     * replaced instance held only reclaimable samples.
     */
    REDASequenceNumber first;
    if (history->replacementPending) {
        history->firstAvailableSn = WriterHistoryOdbcPurge_g_unknownSn;
    } else if (!WriterHistoryOdbcPlugin_computeFirstAvailableSn(&first, history)) {
        return WriterHistoryOdbcPurge_fail(history, method, "compute first available sn");
    }
    int32_t protocolUnacked = 0;
    int32_t nonReclaimable = 0;
    if (!history->inMemoryState &&
        WriterHistoryOdbcPlugin_getNonReclaimableSamplesCountI(&protocolUnacked, history, &nonReclaimable) != 0) {
        return WriterHistoryOdbcPurge_fail(history, method, "get non reclaimable sample count");
    }
    return HUVA_WRITER_HISTORY_RETCODE_OK;
}
