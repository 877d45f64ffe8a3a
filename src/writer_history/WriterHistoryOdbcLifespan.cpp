#include <stddef.h>
#include <string.h>

#include "writer_history/WriterHistoryOdbc.h"
#include "writer_history/WriterHistoryOdbcI.h"
#include "writer_history/WriterHistoryTime.h"

QEL_LOG_SITE(WriterHistoryLog_g_masks, WRITERHISTORY_SUBMODULE_MASK_DATABASE);

namespace {

const REDASequenceNumber WriterHistoryOdbcLifespan_g_unknownSn = {-1, 0xFFFFFFFFu};

QELBool WriterHistoryOdbcLifespan_isInfinite(const QELNtpTime *time)
{
    return WriterHistoryTime_isInfinite(time) || time->sec == QEL_NTP_TIME_SEC_MAX ? QEL_TRUE : QEL_FALSE;
}

/* Expiry is judged by the writer's own clock, the time every row and record carries alike. */
void WriterHistoryOdbcLifespan_setLimit(WriterHistoryOdbc *history)
{
    history->expirationLimit = WriterHistoryTime_subtract(&history->now, &history->property.lifespan);
    history->expirationLimitParameter = WriterHistoryTime_toInt64(&history->expirationLimit);
}

QELBool WriterHistoryOdbcLifespan_isExpired(const WriterHistoryOdbc *history, int32_t kind,
                                            const QELNtpTime *writerTimestamp)
{
    return kind == HUVA_WRITER_HISTORY_KIND_WRITE &&
                   WriterHistoryTime_compare(writerTimestamp, &history->expirationLimit) <= 0
               ? QEL_TRUE
               : QEL_FALSE;
}

QELBool WriterHistoryOdbcLifespan_rowCount(WriterHistoryOdbc *history, DLDRIVEROdbcHandle statement,
                                           DLDRIVEROdbcLen *rows, const char *method, const char *action)
{
    *rows = 0;
    if (!WriterHistoryOdbc_executePrepared(history, statement, method, action) ||
        !WriterHistoryOdbc_checkStatement(history, history->connection->driver.SQLRowCount(statement, rows), statement,
                                          QEL_FALSE, method, "rowcount")) {
        WriterHistoryOdbcPlugin_rollbackTx(history->connection);
        return QEL_FALSE;
    }
    return QEL_TRUE;
}

/*
 * After rows went: the writer row keeps the last number, for the rows gone may have been the newest, older ones left,
 * and a restart must not hand their numbers out again; autocommit mode commits.
 */
QELBool WriterHistoryOdbcLifespan_finishDelete(WriterHistoryOdbc *history, DLDRIVEROdbcLen rows, const char *method)
{
    if ((rows > 0 || history->sampleCount == history->unstoredSampleCount) &&
        !WriterHistoryOdbc_updateWriterRow(history, method)) {
        WriterHistoryOdbcPlugin_rollbackTx(history->connection);
        return QEL_FALSE;
    }
    if (history->connection->autocommitMode &&
        !WriterHistoryOdbcPlugin_commitTx(history->connection, "commit transaction")) {
        WriterHistoryOdbcPlugin_rollbackTx(history->connection);
        return QEL_FALSE;
    }
    return QEL_TRUE;
}

/*
 * The counts after rows were deleted that no record told about: recounted where the table knows better. A volatile
 * history's rows are not all waited for either: those a restart took over are reclaimable.
 */
QELBool WriterHistoryOdbcLifespan_recount(WriterHistoryOdbc *history, WriterHistoryOdbcInstance *instance,
                                          DLDRIVEROdbcLen, const char *method)
{
    int32_t protocolUnacked = 0;
    const int32_t before = history->nonReclaimableCount;
    int32_t nonReclaimable = 0;
    if (WriterHistoryOdbcPlugin_getNonReclaimableSamplesCountI(&protocolUnacked, history, &nonReclaimable) != 0) {
        history->checkStateConsistency = QEL_TRUE;
        WRITERHISTORY_ODBC_FAIL(method, "get non reclaimable sample count");
        return QEL_FALSE;
    }
    if (instance != nullptr) {
        instance->nonReclaimableSampleCount += nonReclaimable - before;
    }
    return QEL_TRUE;
}

/* Removes an expired cached sample through the counters; false when the removal failed. */
QELBool WriterHistoryOdbcLifespan_removeCached(WriterHistoryOdbc *history, WriterHistoryOdbcSample *sample,
                                               QELBool *pruned, QELBool *instancesRemoved, const char *method)
{
    auto *instance = reinterpret_cast<WriterHistoryOdbcInstance *>(sample->parent.instance);
    const QELBool counted = WriterHistoryOdbcPlugin_isSampleNonReclaimable(history, sample, QEL_FALSE);
    const QELBool protocolCounted = WriterHistoryOdbcPlugin_isSampleNonReclaimable(history, sample, QEL_TRUE);
    if (counted) {
        --history->nonReclaimableCount;
        if (instance != nullptr) {
            --instance->nonReclaimableSampleCount;
        }
    }
    if (protocolCounted) {
        --history->protocolUnackedCount;
    }
    QELBool removed = QEL_FALSE;
    QELBool instanceGone = QEL_FALSE;
    if (!WriterHistoryOdbcPlugin_checkRemoveSample(history, &removed, &instanceGone, sample, QEL_TRUE, QEL_TRUE)) {
        WRITERHISTORY_ODBC_FAIL(method, "remove sample");
        if (!removed) {
            if (counted) {
                ++history->nonReclaimableCount;
                if (instance != nullptr) {
                    ++instance->nonReclaimableSampleCount;
                }
            }
            if (protocolCounted) {
                ++history->protocolUnackedCount;
            }
        }
        return QEL_FALSE;
    }
    *pruned = *pruned || removed ? QEL_TRUE : QEL_FALSE;
    *instancesRemoved = *instancesRemoved || instanceGone ? QEL_TRUE : QEL_FALSE;
    return QEL_TRUE;
}

} // namespace

QELBool WriterHistoryOdbcPlugin_pruneLifespan(WriterHistoryOdbc *history, QELBool *instancesRemoved, QELBool *pruned)
{
    const char *method = "WriterHistoryOdbcPlugin_pruneLifespan";
    *instancesRemoved = QEL_FALSE;
    *pruned = QEL_FALSE;
    if (WriterHistoryOdbcLifespan_isInfinite(&history->property.lifespan)) {
        return QEL_TRUE;
    }
    WriterHistoryOdbcLifespan_setLimit(history);
    /* The cached samples, oldest first: each found again after the one before it left. */
    REDASequenceNumber cursor = {0, 0};
    for (;;) {
        WriterHistoryOdbcSample key;
        memset(&key, 0, sizeof(key));
        key.parent.sn = cursor;
        REDASkiplistNode *node = REDASkiplist_findLargerOrEqualNode(&history->sampleCache.list, &key);
        if (node == nullptr) {
            break;
        }
        auto *sample = static_cast<WriterHistoryOdbcSample *>(node->userData);
        cursor = sample->parent.sn;
        REDASequenceNumber_plusplus(&cursor);
        if (sample->parent.kind != HUVA_WRITER_HISTORY_KIND_WRITE || sample->sampleState == 5) {
            continue;
        }
        if (!WriterHistoryOdbcLifespan_isExpired(history, sample->parent.kind, &sample->writerTimestamp)) {
            break;
        }
        if (!WriterHistoryOdbcLifespan_removeCached(history, sample, pruned, instancesRemoved, method)) {
            return QEL_FALSE;
        }
    }
    DLDRIVEROdbcLen rows = 0;
    if (!history->property.keyless) {
        WriterHistoryOdbcInstance *instance = nullptr;
        void *record = nullptr;
        WriterHistoryOdbcCache_resetIteration(&history->instanceCache);
        /* Instances may leave the cache below: the next one is taken before. */
        WriterHistoryOdbcCache_nextNode(&record, &history->instanceCache);
        while ((instance = static_cast<WriterHistoryOdbcInstance *>(record)) != nullptr) {
            record = nullptr;
            WriterHistoryOdbcCache_nextNode(&record, &history->instanceCache);
            HUVA_WriterHistory_InstanceHandle row;
            WriterHistoryOdbc_keyHashToRow(&row, &instance->parent.handle);
            memcpy(history->instanceKeyHashParameter, &row, WRITERHISTORY_ODBC_KEY_HASH_DATABASE_SIZE);
            history->instanceKeyHashParameterIndicator = WRITERHISTORY_ODBC_KEY_HASH_DATABASE_SIZE;
            if (!WriterHistoryOdbcLifespan_rowCount(history, history->pruneLifespanExpiredPerInstanceStmt, &rows,
                                                    method, "prune lifespan per instance")) {
                return QEL_FALSE;
            }
            if (rows == 0) {
                continue;
            }
            if (instance->sampleCount - (int32_t)rows == instance->unstoredSampleCount &&
                WriterHistoryTime_isInfinite(&history->property.deadlinePeriod) && history->property.durable) {
                if (!WriterHistoryOdbcPlugin_copyInstanceStateToOdbc(history, instance)) {
                    WRITERHISTORY_ODBC_FAIL(method, "copy instance");
                    WriterHistoryOdbcPlugin_rollbackTx(history->connection);
                    return QEL_FALSE;
                }
                if (!WriterHistoryOdbc_executePrepared(history, history->updateInstanceManualStmt, method,
                                                       "update instance")) {
                    WriterHistoryOdbcPlugin_rollbackTx(history->connection);
                    return QEL_FALSE;
                }
            }
            if (!WriterHistoryOdbcLifespan_finishDelete(history, rows, method)) {
                return QEL_FALSE;
            }
            history->firstAvailableSn = WriterHistoryOdbcLifespan_g_unknownSn;
            instance->sampleCount -= (int32_t)rows;
            history->sampleCount -= (int32_t)rows;
            history->statistics.sampleCount = history->sampleCount;
            *pruned = QEL_TRUE;
            WriterHistoryOdbc_noteEmptyInstance(history, instance);
            if (!WriterHistoryOdbcLifespan_recount(history, instance, rows, method) ||
                !WriterHistoryOdbc_checkInstanceGone(history, instance, instancesRemoved, method,
                                                     "check for instance removal")) {
                return QEL_FALSE;
            }
        }
    }
    if (!WriterHistoryOdbcLifespan_rowCount(history, history->pruneLifespanExpiredStmt, &rows, method,
                                            "prune lifespan") ||
        !WriterHistoryOdbcLifespan_finishDelete(history, rows, method)) {
        return QEL_FALSE;
    }
    if (rows > 0) {
        history->sampleCount -= (int32_t)rows;
        history->statistics.sampleCount = history->sampleCount;
        history->firstAvailableSn = WriterHistoryOdbcLifespan_g_unknownSn;
        *pruned = QEL_TRUE;
        WriterHistoryOdbcInstance *keylessInstance = history->property.keyless ? history->odbcInstance : nullptr;
        if (!WriterHistoryOdbcLifespan_recount(history, keylessInstance, rows, method)) {
            return QEL_FALSE;
        }
        if (keylessInstance != nullptr) {
            keylessInstance->sampleCount -= (int32_t)rows;
        }
    }
    /*
     * The delete above went by the table alone: an unregistered instance not in memory (restored, or evicted) may
     * have lost its last rows there, and its own row would stay, counted against the instance limit and restored.
     */
    if (!history->property.keyless) {
        QELBool removed = QEL_FALSE;
        if (!WriterHistoryOdbcPlugin_deleteUnusedInstances(history, &removed, QEL_FALSE)) {
            WRITERHISTORY_ODBC_FAIL(method, "delete unused instances");
            return QEL_FALSE;
        }
        *instancesRemoved = *instancesRemoved || removed ? QEL_TRUE : QEL_FALSE;
    }
    return QEL_TRUE;
}

QELBool WriterHistoryOdbcPlugin_pruneLifespanWithInMemoryState(WriterHistoryOdbc *history, QELBool *instancesRemoved,
                                                               QELBool *pruned)
{
    const char *method = "WriterHistoryOdbcPlugin_pruneLifespanWithInMemoryState";
    *instancesRemoved = QEL_FALSE;
    *pruned = QEL_FALSE;
    if (!WriterHistoryOdbc_removeInvalidSampleInfo(history)) {
        WRITERHISTORY_ODBC_FAIL(method, "remove invalid sample info");
        return QEL_FALSE;
    }
    if (WriterHistoryOdbcLifespan_isInfinite(&history->property.lifespan)) {
        return QEL_TRUE;
    }
    WriterHistoryOdbcLifespan_setLimit(history);
    QELBool keptOne = QEL_FALSE;
    auto *info = reinterpret_cast<WriterHistoryOdbcSampleInfo *>(REDAInlineList_getFirst(&history->sampleInfoList));
    while (info != nullptr) {
        auto *next = reinterpret_cast<WriterHistoryOdbcSampleInfo *>(REDAInlineListNode_getNext(&info->historyNode));
        if (info->kind != HUVA_WRITER_HISTORY_KIND_WRITE) {
            if (!keptOne) {
                history->firstAvailableSn = info->sn;
                keptOne = QEL_TRUE;
            }
            info = next;
            continue;
        }
        if (!WriterHistoryOdbcLifespan_isExpired(history, info->kind, &info->writerTimestamp)) {
            break;
        }
        const REDASequenceNumber sn = info->sn;
        WriterHistoryOdbcInstance *instance = info->instance;
        WriterHistoryOdbcSample key;
        memset(&key, 0, sizeof(key));
        key.parent.sn = sn;
        void *cached = nullptr;
        if (history->firstNonReclaimableInfo == info) {
            history->firstNonReclaimableInfo = next;
        }
        if (WriterHistoryOdbcCache_findNode(&cached, &history->sampleCache, &key)) {
            auto *sample = static_cast<WriterHistoryOdbcSample *>(cached);
            /* The marks move past the sample only once it is counted out under them. */
            const QELBool counted = WriterHistoryOdbcPlugin_isSnNonReclaimable(history, &sn);
            WriterHistoryOdbc_releaseSampleInfo(history, info);
            if (!WriterHistoryOdbcLifespan_removeCached(history, sample, pruned, instancesRemoved, method)) {
                return QEL_FALSE;
            }
            if (counted) {
                if (REDASequenceNumber_compare(&history->firstNonReclaimableSn, &sn) == 0) {
                    REDASequenceNumber_plusplus(&history->firstNonReclaimableSn);
                }
                if (REDASequenceNumber_compare(&history->firstKeepDurationSn, &sn) == 0) {
                    REDASequenceNumber_plusplus(&history->firstKeepDurationSn);
                }
            }
        } else {
            /* The marks decide, in a volatile history too: the rows a restart took over are reclaimable. */
            const QELBool counted = WriterHistoryOdbcPlugin_isSnNonReclaimable(history, &sn);
            if (!WriterHistoryOdbcPlugin_deleteDatabaseSample(instance, info, history, &sn)) {
                return QEL_FALSE;
            }
            if (counted) {
                --history->nonReclaimableCount;
                --history->protocolUnackedCount;
                if (instance != nullptr) {
                    --instance->nonReclaimableSampleCount;
                }
            }
            *pruned = QEL_TRUE;
            if (!WriterHistoryOdbc_checkInstanceGone(history, instance, instancesRemoved, method,
                                                     "check for instance removal")) {
                return QEL_FALSE;
            }
        }
        info = next;
    }
    return QEL_TRUE;
}

namespace {

QELBool WriterHistoryOdbcLifespan_prune(WriterHistoryOdbc *history, QELBool *pruned)
{
    QELBool instancesRemoved = QEL_FALSE;
    return history->inMemoryState
               ? WriterHistoryOdbcPlugin_pruneLifespanWithInMemoryState(history, &instancesRemoved, pruned)
               : WriterHistoryOdbcPlugin_pruneLifespan(history, &instancesRemoved, pruned);
}

} // namespace

int32_t WriterHistoryOdbcPlugin_pruneExpiredSamples(HUVA_WriterHistory_Plugin *, int32_t *prunedOut,
                                                    HUVA_WriterHistory_Handle handle, const QELNtpTime *now, int32_t)
{
    const char *method = "WriterHistoryOdbcPlugin_pruneExpiredSamples";
    auto *history = static_cast<WriterHistoryOdbc *>(handle);
    if (prunedOut != nullptr) {
        *prunedOut = 0;
    }
    if (!WriterHistoryOdbc_enterAt(history, now, method)) {
        return HUVA_WRITER_HISTORY_RETCODE_ERROR;
    }
    if (WriterHistoryOdbc_isAutopurgeAtOnce(history) &&
        !WriterHistoryOdbcPlugin_purgeReclaimableDisposedInstances(nullptr, history)) {
        WRITERHISTORY_ODBC_FAIL(method, "prune expired");
        history->error = QEL_TRUE;
        return HUVA_WRITER_HISTORY_RETCODE_ERROR;
    }
    if (WriterHistoryOdbcLifespan_isInfinite(&history->property.lifespan)) {
        return HUVA_WRITER_HISTORY_RETCODE_OK;
    }
    QELBool pruned = QEL_FALSE;
    if (!WriterHistoryOdbcLifespan_prune(history, &pruned)) {
        WRITERHISTORY_ODBC_FAIL(method, "prune lifespan");
        history->error = QEL_TRUE;
        return HUVA_WRITER_HISTORY_RETCODE_ERROR;
    }
    if (prunedOut != nullptr) {
        *prunedOut = pruned;
    }
    return HUVA_WRITER_HISTORY_RETCODE_OK;
}

int32_t WriterHistoryOdbcPlugin_setLifespan(HUVA_WriterHistory_Plugin *, HUVA_WriterHistory_Handle handle,
                                            const QELNtpTime *lifespan, const QELNtpTime *now)
{
    const char *method = "WriterHistoryOdbcPlugin_setLifespan";
    auto *history = static_cast<WriterHistoryOdbc *>(handle);
    if (!WriterHistoryOdbc_enterAt(history, now, method)) {
        return HUVA_WRITER_HISTORY_RETCODE_ERROR;
    }
    const int order = WriterHistoryTime_compare(lifespan, &history->property.lifespan);
    if (order == 0) {
        return HUVA_WRITER_HISTORY_RETCODE_OK;
    }
    QELBool pruned = QEL_FALSE;
    if (order > 0) {
        /* What expired under the old lifespan goes before the longer one would keep it. */
        if (!WriterHistoryOdbcLifespan_prune(history, &pruned)) {
            WRITERHISTORY_ODBC_FAIL(method, "prune lifespan expired samples (lifespan has not been set)");
            history->error = QEL_TRUE;
            return HUVA_WRITER_HISTORY_RETCODE_ERROR;
        }
        history->property.lifespan = *lifespan;
        return HUVA_WRITER_HISTORY_RETCODE_OK;
    }
    history->property.lifespan = *lifespan;
    if (!WriterHistoryOdbcLifespan_prune(history, &pruned)) {
        WRITERHISTORY_ODBC_LOG(QEL_LOG_LEVEL_ERROR, method, WRITERHISTORY_LOG_FAILURE_s,
                               "prune lifespan expired samples (lifespan has been set)");
    }
    return HUVA_WRITER_HISTORY_RETCODE_OK;
}

namespace {

void WriterHistoryOdbcLifespan_setExcess(WriterHistoryOdbc *history)
{
    const QELNtpTime &minimum = history->property.minSampleKeepDuration;
    if (WriterHistoryOdbcLifespan_isInfinite(&minimum)) {
        history->sampleKeepDurationExcess = {0, 0};
    } else {
        history->sampleKeepDurationExcess = WriterHistoryTime_subtract(&history->sampleKeepDuration, &minimum);
    }
}

} // namespace

int32_t WriterHistoryOdbcPlugin_setSampleKeepDuration(HUVA_WriterHistory_Plugin *, HUVA_WriterHistory_Handle handle,
                                                      const QELNtpTime *minimum, const QELNtpTime *maximum)
{
    auto *history = static_cast<WriterHistoryOdbc *>(handle);
    if (WriterHistoryOdbc_refuses(history, "WriterHistoryOdbcPlugin_setSampleKeepDuration")) {
        return HUVA_WRITER_HISTORY_RETCODE_ERROR;
    }
    history->property.minSampleKeepDuration = *minimum;
    history->property.maxSampleKeepDuration = *maximum;
    if (WriterHistoryTime_compare(&history->sampleKeepDuration, minimum) <= 0) {
        history->sampleKeepDuration = *minimum;
    } else if (WriterHistoryTime_compare(&history->sampleKeepDuration, maximum) > 0) {
        history->sampleKeepDuration = *maximum;
    }
    WriterHistoryOdbcLifespan_setExcess(history);
    return HUVA_WRITER_HISTORY_RETCODE_OK;
}

int32_t WriterHistoryOdbcPlugin_scaleSampleKeepDuration(HUVA_WriterHistory_Plugin *, HUVA_WriterHistory_Handle handle,
                                                        int32_t, const QELNtpTime *duration)
{
    auto *history = static_cast<WriterHistoryOdbc *>(handle);
    if (WriterHistoryOdbc_refuses(history, "WriterHistoryOdbcPlugin_scaleSampleKeepDuration")) {
        return HUVA_WRITER_HISTORY_RETCODE_ERROR;
    }
    history->sampleKeepDuration = *duration;
    WriterHistoryOdbcLifespan_setExcess(history);
    return HUVA_WRITER_HISTORY_RETCODE_OK;
}

QELBool WriterHistoryOdbcPlugin_createPruneLifespanExpiredStatement(WriterHistoryOdbc *history)
{
    const char *method = "WriterHistoryOdbcPlugin_createPruneLifespanExpiredStatement";
    char sql[1024];
    return WriterHistoryOdbc_formatSql(sql, sizeof(sql), history, method,
                                       "DELETE FROM WS%s WHERE kind = %d AND writer_timestamp <= ?",
                                       history->tableSuffix, HUVA_WRITER_HISTORY_KIND_WRITE) &&
           WriterHistoryOdbc_prepareStatementOn(history, &history->pruneLifespanExpiredStmt,
                                                history->connection->connection, sql, method) &&
           WriterHistoryOdbc_bindParameter(history, history->pruneLifespanExpiredStmt, 1, WRITERHISTORY_ODBC_C_SBIGINT,
                                           WRITERHISTORY_ODBC_SQL_BIGINT, 0, &history->expirationLimitParameter, 0,
                                           nullptr, "bind marker parameter", method) &&
           WriterHistoryOdbcPlugin_commitTx(history->connection, "commit transaction");
}

QELBool WriterHistoryOdbcPlugin_pruneLifespanExpiredPerInstanceStatement(WriterHistoryOdbc *history)
{
    const char *method = "WriterHistoryOdbcPlugin_pruneLifespanExpiredPerInstanceStatement";
    char sql[1024];
    DLDRIVEROdbcHandle *statement = &history->pruneLifespanExpiredPerInstanceStmt;
    return WriterHistoryOdbc_formatSql(sql, sizeof(sql), history, method,
                                       "DELETE FROM WS%s WHERE instance_key_hash = ? AND kind=%d AND writer_timestamp "
                                       "<= ?",
                                       history->tableSuffix, HUVA_WRITER_HISTORY_KIND_WRITE) &&
           WriterHistoryOdbc_prepareStatementOn(history, statement, history->connection->connection, sql, method) &&
           WriterHistoryOdbc_bindParameter(history, *statement, 1, WRITERHISTORY_ODBC_C_BINARY,
                                           WRITERHISTORY_ODBC_SQL_BINARY, WRITERHISTORY_ODBC_KEY_HASH_DATABASE_SIZE,
                                           history->instanceKeyHashParameter, WRITERHISTORY_ODBC_KEY_HASH_DATABASE_SIZE,
                                           &history->instanceKeyHashParameterIndicator,
                                           "bind instance_key_hash parameter", method) &&
           WriterHistoryOdbc_bindParameter(history, *statement, 2, WRITERHISTORY_ODBC_C_SBIGINT,
                                           WRITERHISTORY_ODBC_SQL_BIGINT, 0, &history->expirationLimitParameter, 0,
                                           nullptr, "bind marker parameter", method) &&
           WriterHistoryOdbcPlugin_commitTx(history->connection, "commit transaction");
}
