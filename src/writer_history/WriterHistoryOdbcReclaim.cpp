#include <stddef.h>
#include <string.h>

#include "writer_history/WriterHistoryDurableSubscriptionManager.h"
#include "writer_history/WriterHistoryOdbc.h"
#include "writer_history/WriterHistoryOdbcI.h"
#include "writer_history/WriterHistoryRemoteReaderManager.h"
#include "writer_history/WriterHistoryTime.h"

QEL_LOG_SITE(WriterHistoryLog_g_masks, WRITERHISTORY_SUBMODULE_MASK_DATABASE);

namespace {

const REDASequenceNumber WriterHistoryOdbcReclaim_g_unknownSn = {-1, 0xFFFFFFFFu};

QELBool WriterHistoryOdbcReclaim_isVolatile(const WriterHistoryOdbc *history)
{
    return history->property.durable ? QEL_FALSE : QEL_TRUE;
}

WriterHistoryOdbcInstance *WriterHistoryOdbcReclaim_instance(const WriterHistoryOdbcSample *sample)
{
    return reinterpret_cast<WriterHistoryOdbcInstance *>(sample->parent.instance);
}

} // namespace

QELBool WriterHistoryOdbc_runCounted(WriterHistoryOdbc *history, DLDRIVEROdbcHandle statement, DLDRIVEROdbcLen *rows,
                                     const char *method, const char *action)
{
    *rows = 0;
    if (!WriterHistoryOdbc_executePrepared(history, statement, method, action)) {
        return QEL_FALSE;
    }
    return WriterHistoryOdbc_checkStatement(history, history->connection->driver.SQLRowCount(statement, rows),
                                            statement, QEL_FALSE, method, "rowCount");
}

namespace {

void WriterHistoryOdbcReclaim_moveMarkPast(REDASequenceNumber *mark, const REDASequenceNumber *sn)
{
    if (REDASequenceNumber_compare(mark, sn) == 0) {
        REDASequenceNumber_plusplus(mark);
    }
}

WriterHistoryOdbcSampleInfo *WriterHistoryOdbcReclaim_nextInfo(WriterHistoryOdbcSampleInfo *info)
{
    return reinterpret_cast<WriterHistoryOdbcSampleInfo *>(REDAInlineListNode_getNext(&info->historyNode));
}

QELBool WriterHistoryOdbcReclaim_commitIfAutocommit(WriterHistoryOdbc *history)
{
    if (history->connection->autocommitMode &&
        !WriterHistoryOdbcPlugin_commitTx(history->connection, "commit transaction")) {
        WriterHistoryOdbcPlugin_rollbackTx(history->connection);
        return QEL_FALSE;
    }
    return QEL_TRUE;
}

} // namespace

WriterHistoryOdbcSample *WriterHistoryOdbc_findCachedSampleFrom(WriterHistoryOdbc *history,
                                                                const REDASequenceNumber *sn)
{
    WriterHistoryOdbcSample key;
    memset(&key, 0, sizeof(key));
    key.parent.sn = *sn;
    REDASkiplistNode *node = REDASkiplist_findLargerOrEqualNode(&history->sampleCache.list, &key);
    return node != nullptr ? static_cast<WriterHistoryOdbcSample *>(node->userData) : nullptr;
}

QELBool WriterHistoryOdbc_reclaimCachedSample(WriterHistoryOdbc *history, WriterHistoryOdbcSample *sample,
                                              int32_t *reclaimed, const char *method)
{
    /* Only a sample that still counted is counted out: an unstored one was counted out when it went. */
    const QELBool counted = WriterHistoryOdbcPlugin_isSampleNonReclaimable(history, sample, QEL_FALSE);
    const QELBool protocolCounted = WriterHistoryOdbcPlugin_isSampleNonReclaimable(history, sample, QEL_TRUE);
    if (WriterHistoryOdbcReclaim_isVolatile(history) && sample->isAppAck && sample->isDurAck) {
        QELBool removed = QEL_FALSE;
        if (!WriterHistoryOdbcPlugin_checkRemoveSample(history, &removed, nullptr, sample, QEL_TRUE, QEL_TRUE)) {
            WRITERHISTORY_ODBC_FAIL(method, "check sample removal");
            return QEL_FALSE;
        }
        if (removed) {
            *reclaimed = 1;
        } else if (sample->inDatabase) {
            return QEL_TRUE;
        }
    } else {
        if (sample->sampleState < 4) {
            sample->sampleState = 4;
        }
        if (sample->inDatabase) {
            return QEL_TRUE;
        }
    }
    if (counted) {
        --history->nonReclaimableCount;
    }
    if (protocolCounted) {
        --history->protocolUnackedCount;
    }
    history->firstAvailableSn = WriterHistoryOdbcReclaim_g_unknownSn;
    return QEL_TRUE;
}

namespace {

/*
 * Rows a volatile history's statements deleted without any record telling: the cached instances take their sample
 * counts from the table again, and one that nothing keeps any more goes. Evicted instances are counted when read back.
 */
QELBool WriterHistoryOdbcReclaim_recountInstances(WriterHistoryOdbc *history, DLDRIVEROdbcLen deletedRows,
                                                  const char *method)
{
    if (history->inMemoryState) {
        return QEL_TRUE;
    }
    if (history->property.keyless) {
        history->odbcInstance->sampleCount -= (int32_t)deletedRows;
        return QEL_TRUE;
    }
    /* The count reads through the autocommit connection: it sees the deletions, and the rows added before, once
     * they are committed. */
    if (!WriterHistoryOdbcPlugin_commitTx(history->connection, "commit transaction")) {
        WriterHistoryOdbcPlugin_rollbackTx(history->connection);
        return QEL_FALSE;
    }
    /* The sample an add is making room for counts in its instance but has no row yet: no deletion took it. */
    const WriterHistoryOdbcInstance *addingInstance = WriterHistoryOdbc_roomInstance(history);
    DLDRIVEROdbcLen left = deletedRows;
    void *record = nullptr;
    WriterHistoryOdbcCache_resetIteration(&history->instanceCache);
    /* Instances may leave the cache below: the next one is taken before. */
    WriterHistoryOdbcCache_nextNode(&record, &history->instanceCache);
    WriterHistoryOdbcInstance *instance = nullptr;
    while (left > 0 && (instance = static_cast<WriterHistoryOdbcInstance *>(record)) != nullptr) {
        record = nullptr;
        WriterHistoryOdbcCache_nextNode(&record, &history->instanceCache);
        const int32_t storedBefore =
            instance->sampleCount - instance->unstoredSampleCount - (instance == addingInstance ? 1 : 0);
        if (storedBefore <= 0) {
            continue;
        }
        HUVA_WriterHistory_InstanceHandle row;
        WriterHistoryOdbc_keyHashToRow(&row, &instance->parent.handle);
        memcpy(history->instanceKeyHashParameter, &row, WRITERHISTORY_ODBC_KEY_HASH_DATABASE_SIZE);
        history->instanceKeyHashParameterIndicator = WRITERHISTORY_ODBC_KEY_HASH_DATABASE_SIZE;
        if (!WriterHistoryOdbc_fetchOne(history, history->countInstanceSamplesStmt, nullptr, method,
                                        "execute count instance samples statement", "fetch instance samples count")) {
            return QEL_FALSE;
        }
        const int32_t stored = history->odbcInstance->sampleCount;
        if (stored >= storedBefore) {
            continue;
        }
        instance->sampleCount -= storedBefore - stored;
        left -= storedBefore - stored;
        if (!WriterHistoryOdbc_checkInstanceGone(history, instance, nullptr, method, "check for instance removal")) {
            return QEL_FALSE;
        }
    }
    return QEL_TRUE;
}

} // namespace

QELBool WriterHistoryOdbc_countReclaimedRows(WriterHistoryOdbc *history, DLDRIVEROdbcLen reclaimedRows,
                                             DLDRIVEROdbcLen movedRows, int32_t *reclaimed, const char *method)
{
    const QELBool volatileHistory = WriterHistoryOdbcReclaim_isVolatile(history);
    /* The rows deleted may be the newest, older ones left: the writer row keeps where the numbers go on. */
    if (volatileHistory && (reclaimedRows > 0 || history->sampleCount == history->unstoredSampleCount) &&
        !WriterHistoryOdbc_updateWriterRow(history, method)) {
        return QEL_FALSE;
    }
    if (volatileHistory && reclaimedRows > 0 && history->uncachedSetEnds &&
        !WriterHistoryOdbc_releaseSetsOfGoneEnds(history, method)) {
        return QEL_FALSE;
    }
    if (reclaimedRows > 0) {
        *reclaimed = 1;
        if (volatileHistory) {
            history->sampleCount -= (int32_t)reclaimedRows;
            history->statistics.sampleCount = history->sampleCount;
            history->firstAvailableSn = WriterHistoryOdbcReclaim_g_unknownSn;
            if (!WriterHistoryOdbcReclaim_recountInstances(history, reclaimedRows, method)) {
                return QEL_FALSE;
            }
        }
        history->nonReclaimableCount -= (int32_t)reclaimedRows;
    }
    if (movedRows > 0) {
        history->protocolUnackedCount -= (int32_t)movedRows;
    }
    return QEL_TRUE;
}

int32_t WriterHistoryOdbcPlugin_changeFirstNonReclaimableSnI(WriterHistoryOdbc *history, int32_t *reclaimed,
                                                             const REDASequenceNumber *newSn, int32_t,
                                                             const QELNtpTime *)
{
    const char *method = "WriterHistoryOdbcPlugin_changeFirstNonReclaimableSnI";
    const QELBool acknowledging = history->property.ackKind != 0 || history->property.durableSubscriptionsEnabled;
    /* The cached samples below the new mark: their records change here, their rows below. */
    REDASequenceNumber cursor = {0, 0};
    for (WriterHistoryOdbcSample *sample = WriterHistoryOdbc_findCachedSampleFrom(history, &cursor);
         sample != nullptr && REDASequenceNumber_compare(&sample->parent.sn, newSn) < 0;
         sample = WriterHistoryOdbc_findCachedSampleFrom(history, &cursor)) {
        cursor = sample->parent.sn;
        REDASequenceNumber_plusplus(&cursor);
        if (!history->property.durableSubscriptionsEnabled) {
            sample->isDurAck = 1;
        }
        const uint8_t state = sample->sampleState;
        const QELBool becomes = (state == 1 && !history->keepDurationEnabled) || state == 2 || state > 3;
        if (!becomes) {
            if (state == 1) {
                sample->sampleState = 3;
            }
            continue;
        }
        if (!WriterHistoryOdbc_reclaimCachedSample(history, sample, reclaimed, method)) {
            return HUVA_WRITER_HISTORY_RETCODE_ERROR;
        }
    }
    REDASequenceNumber first;
    if (!WriterHistoryOdbcPlugin_computeFirstAvailableSn(&first, history)) {
        WRITERHISTORY_ODBC_FAIL(method, "get first available sn");
        return HUVA_WRITER_HISTORY_RETCODE_OK;
    }
    history->snParameter = WriterHistoryOdbc_snToDatabase(newSn);
    history->snLimitParameter = WriterHistoryOdbc_snToDatabase(&history->previousFirstNonReclaimableSn);
    DLDRIVEROdbcLen reclaimedRows = 0;
    DLDRIVEROdbcLen movedRows = 0;
    DLDRIVEROdbcLen rows = 0;
    if (history->keepDurationUsed) {
        if (history->keepDurationEnabled) {
            if (!WriterHistoryOdbc_executePrepared(history, history->changeKeepToNotElapsedForReclaimSnStmt, method,
                                                   "change sample states from keep to not elapsed")) {
                return HUVA_WRITER_HISTORY_RETCODE_ERROR;
            }
        } else {
            if (acknowledging) {
                if (!WriterHistoryOdbc_runCounted(history, history->changeKeepToKeepIfPossibleIfAckStmt, &rows, method,
                                                  "change sample states from keep to if_possible")) {
                    return HUVA_WRITER_HISTORY_RETCODE_ERROR;
                }
                reclaimedRows += rows;
                movedRows += rows;
            }
            if (!WriterHistoryOdbc_runCounted(
                    history, history->changeKeepToPossibleForReclaimSnStmt, &rows, method,
                    "change sample states from keep to if_possible (or delete samples for volatile durability)")) {
                return HUVA_WRITER_HISTORY_RETCODE_ERROR;
            }
            movedRows += rows;
            if (!acknowledging) {
                reclaimedRows += rows;
            }
        }
    }
    if (acknowledging) {
        if (!WriterHistoryOdbc_runCounted(history, history->changeElapsedToKeepIfPossibleIfAckStmt, &rows, method,
                                          "change sample states from elapsed to if_possible")) {
            return HUVA_WRITER_HISTORY_RETCODE_ERROR;
        }
        reclaimedRows += rows;
        movedRows += rows;
    }
    if (!WriterHistoryOdbc_runCounted(history, history->changeElapsedToPossibleForReclaimSnStmt, &rows, method,
                                      "change sample states from elapsed to if_possible")) {
        return HUVA_WRITER_HISTORY_RETCODE_ERROR;
    }
    movedRows += rows;
    if (!acknowledging) {
        reclaimedRows += rows;
    }
    if (!WriterHistoryOdbc_countReclaimedRows(history, reclaimedRows, movedRows, reclaimed, method)) {
        return HUVA_WRITER_HISTORY_RETCODE_ERROR;
    }
    history->previousFirstNonReclaimableSn = *newSn;
    return HUVA_WRITER_HISTORY_RETCODE_OK;
}

namespace {

/* Counts a sample out once its number became reclaimable, in a walk of the in-memory infos. */
void WriterHistoryOdbcReclaim_countOut(WriterHistoryOdbc *history, WriterHistoryOdbcInstance *instance)
{
    --history->nonReclaimableCount;
    --history->protocolUnackedCount;
    if (instance != nullptr) {
        --instance->nonReclaimableSampleCount;
    }
}

void WriterHistoryOdbcReclaim_countIn(WriterHistoryOdbc *history, WriterHistoryOdbcInstance *instance)
{
    ++history->nonReclaimableCount;
    ++history->protocolUnackedCount;
    if (instance != nullptr) {
        ++instance->nonReclaimableSampleCount;
    }
}

/* A volatile history's uncached sample whose number became reclaimable: its row and info go. */
QELBool WriterHistoryOdbcReclaim_deleteUncached(WriterHistoryOdbc *history, WriterHistoryOdbcSampleInfo *info,
                                                const char *method)
{
    WriterHistoryOdbcInstance *instance = info->instance;
    const REDASequenceNumber sn = info->sn;
    if (!WriterHistoryOdbcPlugin_deleteDatabaseSample(instance, info, history, &sn)) {
        return QEL_FALSE;
    }
    WriterHistoryOdbcReclaim_countOut(history, instance);
    return WriterHistoryOdbc_checkInstanceGone(history, instance, nullptr, method, "check for instance removal");
}

} // namespace

int32_t WriterHistoryOdbcPlugin_adjustFirstNonReclaimableSnWithInMemoryState(
    REDASequenceNumber *snOut, QELNtpTime *timeOut, WriterHistoryOdbc *history, int32_t *reclaimed,
    const REDASequenceNumber *newSn, const QELNtpTime *)
{
    const char *method = "WriterHistoryOdbcPlugin_adjustFirstNonReclaimableSnWithInMemoryState";
    *reclaimed = 0;
    if (!WriterHistoryOdbc_removeInvalidSampleInfo(history)) {
        WRITERHISTORY_ODBC_FAIL(method, "remove invalid sample info");
        return HUVA_WRITER_HISTORY_RETCODE_ERROR;
    }
    /*
     * The mark never goes back: the samples below it were counted out already. A restored history puts it past
     * every stored sample while its readers, acknowledging again, may still report lower numbers.
     */
    if (newSn != nullptr && REDASequenceNumber_compare(newSn, &history->firstNonReclaimableSn) > 0) {
        history->firstNonReclaimableSn = *newSn;
    }
    QELNtpTime keepUntil = WriterHistoryTime_infinite();
    if (history->keepDurationEnabled && history->firstNonReclaimableInfo != nullptr) {
        const QELNtpTime limit = WriterHistoryTime_isInfinite(&history->sampleKeepDuration)
                                     ? QELNtpTime{0, 0}
                                     : WriterHistoryTime_subtract(&history->now, &history->sampleKeepDuration);
        WriterHistoryOdbcSampleInfo *info = history->firstNonReclaimableInfo;
        /* The sample at the mark is the oldest not yet elapsed: only its time may let it go. */
        while (info != nullptr && (REDASequenceNumber_compare(&info->sn, &history->firstKeepDurationSn) < 0 ||
                                   WriterHistoryTime_compare(&info->writerTimestamp, &limit) <= 0)) {
            info = WriterHistoryOdbcReclaim_nextInfo(info);
        }
        if (info != nullptr) {
            history->firstKeepDurationSn = info->sn;
            keepUntil = WriterHistoryTime_add(&info->writerTimestamp, &history->sampleKeepDuration);
        } else {
            history->firstKeepDurationSn = history->nextSn;
        }
    } else {
        history->firstKeepDurationSn = history->nextSn;
    }
    if (snOut != nullptr) {
        *snOut = history->firstKeepDurationSn;
    }
    if (timeOut != nullptr) {
        *timeOut = keepUntil;
    }
    const QELBool volatileHistory = WriterHistoryOdbcReclaim_isVolatile(history);
    WriterHistoryOdbcSampleInfo *info = history->firstNonReclaimableInfo;
    while (info != nullptr && !WriterHistoryOdbcPlugin_isSnNonReclaimable(history, &info->sn)) {
        WriterHistoryOdbcSampleInfo *next = WriterHistoryOdbcReclaim_nextInfo(info);
        WriterHistoryOdbcSample *sample = WriterHistoryOdbc_findCachedSample(history, &info->sn);
        WriterHistoryOdbcInstance *instance = info->instance;
        const REDASequenceNumber sn = info->sn;
        if (sample != nullptr) {
            WriterHistoryOdbcReclaim_countOut(history, instance);
            if (!volatileHistory) {
                if (sample->parent.loanCount == 0) {
                    *reclaimed = 1;
                }
                info = next;
                continue;
            }
            /* The walk passes on: the info goes before the sample, which may leave with the removal. */
            history->firstNonReclaimableInfo = next;
            WriterHistoryOdbc_releaseSampleInfo(history, info);
            QELBool removed = QEL_FALSE;
            if (!WriterHistoryOdbcPlugin_checkRemoveSample(history, &removed, nullptr, sample, QEL_FALSE, QEL_FALSE)) {
                WRITERHISTORY_ODBC_FAIL(method, "remove sample");
                if (!removed && WriterHistoryOdbcPlugin_isSnNonReclaimable(history, &sn)) {
                    WriterHistoryOdbcReclaim_countIn(history, instance);
                }
                return HUVA_WRITER_HISTORY_RETCODE_ERROR;
            }
            WriterHistoryOdbcReclaim_moveMarkPast(&history->firstNonReclaimableSn, &sn);
            WriterHistoryOdbcReclaim_moveMarkPast(&history->firstKeepDurationSn, &sn);
            if (REDASequenceNumber_compare(&history->firstAvailableSn, &sn) == 0 &&
                !WriterHistoryOdbc_advanceFirstAvailableSn(history)) {
                WRITERHISTORY_ODBC_LOG(QEL_LOG_LEVEL_ERROR, method, WRITERHISTORY_LOG_FAILURE_s,
                                       "advance first available sn");
            }
            if (instance != nullptr && !history->property.keyless && instance->sampleCount == 0) {
                QELBool instanceRemoved = QEL_FALSE;
                if (!WriterHistoryOdbcPlugin_checkRemoveInstance(&instanceRemoved, history, instance, QEL_FALSE)) {
                    WRITERHISTORY_ODBC_FAIL(method, "remove instance");
                    return HUVA_WRITER_HISTORY_RETCODE_ERROR;
                }
            }
            if (removed) {
                *reclaimed = 1;
            }
        } else {
            *reclaimed = 1;
            if (!volatileHistory) {
                WriterHistoryOdbcReclaim_countOut(history, instance);
                info = next;
                continue;
            }
            history->firstNonReclaimableInfo = next;
            if (!WriterHistoryOdbcReclaim_deleteUncached(history, info, method)) {
                return HUVA_WRITER_HISTORY_RETCODE_ERROR;
            }
        }
        info = next;
    }
    history->firstNonReclaimableInfo = info;
    return HUVA_WRITER_HISTORY_RETCODE_OK;
}

int32_t WriterHistory_changeFirstNonReclaimableSn(HUVA_WriterHistory_Plugin *, int32_t *reclaimed,
                                                  REDASequenceNumber *snOut, HUVA_WriterHistory_Handle handle,
                                                  int32_t sessionIndex, const MIGRtpsGuid *remoteReaderGuid,
                                                  int32_t acknowledgementOnly, const REDASequenceNumber *newSn,
                                                  const QELNtpTime *now)
{
    const char *method = "WriterHistory_changeFirstNonReclaimableSn";
    auto *history = static_cast<WriterHistoryOdbc *>(handle);
    int32_t ignored = 0;
    int32_t *reclaimedOut = reclaimed != nullptr ? reclaimed : &ignored;
    *reclaimedOut = 0;
    if (WriterHistoryOdbc_refuses(history, method)) {
        return HUVA_WRITER_HISTORY_RETCODE_ERROR;
    }
    if (newSn == nullptr || (newSn->high == 0 && newSn->low == 0)) {
        return HUVA_WRITER_HISTORY_RETCODE_OK;
    }
    if (!WriterHistoryOdbc_enterAt(history, now, method)) {
        return HUVA_WRITER_HISTORY_RETCODE_ERROR;
    }
    int32_t result = HUVA_WRITER_HISTORY_RETCODE_OK;
    const QELBool immediate = history->ackPeriod.sec == 0 && history->ackPeriod.frac == 0 ? QEL_TRUE : QEL_FALSE;
    QELBool durableReader = QEL_FALSE;
    if (!history->inMemoryState && history->property.durableSubscriptionsEnabled && remoteReaderGuid != nullptr &&
        history->remoteReaderManager != nullptr && history->durSubManager != nullptr) {
        /* A durable subscription's reader that acknowledges by protocol: its subscription moves with it. */
        WriterHistoryRemoteReader *reader = WriterHistoryRemoteReaderManager_findRemoteReader(
            history->remoteReaderManager, remoteReaderGuid, WRITERHISTORY_REMOTE_READER_LIST_ALL);
        if (reader != nullptr && reader->hasDurableSubscription && !reader->needsAppAck) {
            durableReader = QEL_TRUE;
            QELBool moved = QEL_FALSE;
            REDASequenceNumberInterval interval;
            memset(&interval, 0, sizeof(interval));
            WriterHistoryRemoteReaderManager_advanceFirstNonAckedSn(history->remoteReaderManager, &moved, &interval,
                                                                    newSn, reader);
            const char *failure = nullptr;
            if (moved && !WriterHistoryDurableSubscriptionManager_updateDurSubAckState(
                             history->durSubManager, nullptr, reader, &history->writerGuid, &interval, nullptr)) {
                failure = "update durable subscription app ack state";
            } else if (moved && immediate &&
                       !WriterHistoryDurableSubscriptionManager_updateDurAckState(history->durSubManager,
                                                                                  &history->writerGuid)) {
                failure = "update dur ack state";
            }
            if (failure != nullptr) {
                WRITERHISTORY_ODBC_FAIL(method, failure);
                history->error = QEL_TRUE;
                return HUVA_WRITER_HISTORY_RETCODE_ERROR;
            }
        }
    }
    if (history->inMemoryState) {
        result = WriterHistoryOdbcPlugin_adjustFirstNonReclaimableSnWithInMemoryState(nullptr, nullptr, history,
                                                                                      reclaimedOut, newSn, now);
    } else if (!acknowledgementOnly) {
        result = WriterHistoryOdbcPlugin_changeFirstNonReclaimableSnI(history, reclaimedOut, newSn, sessionIndex, now);
    } else if (durableReader && immediate) {
        result = WriterHistoryOdbcPlugin_changeDurAckState(history, reclaimedOut, QEL_TRUE, QEL_FALSE);
    }
    if (result != HUVA_WRITER_HISTORY_RETCODE_OK) {
        WRITERHISTORY_ODBC_FAIL(method, "adjust first non reclaimable sn");
        history->error = QEL_TRUE;
        return HUVA_WRITER_HISTORY_RETCODE_ERROR;
    }
    if (!history->inMemoryState && !WriterHistoryOdbcReclaim_commitIfAutocommit(history)) {
        history->error = QEL_TRUE;
        return HUVA_WRITER_HISTORY_RETCODE_ERROR;
    }
    if (snOut != nullptr) {
        *snOut = *newSn;
    }
    if (WriterHistoryOdbc_isAutopurgeAtOnce(history) &&
        !WriterHistoryOdbcPlugin_purgeReclaimableDisposedInstances(nullptr, history)) {
        WRITERHISTORY_ODBC_FAIL(method, "purge reclaimable disposed instances");
        WriterHistoryOdbcPlugin_rollbackTx(history->connection);
        history->error = QEL_TRUE;
        return HUVA_WRITER_HISTORY_RETCODE_ERROR;
    }
    return HUVA_WRITER_HISTORY_RETCODE_OK;
}

int32_t WriterHistoryOdbcPlugin_makeSampleReclaimable(HUVA_WriterHistory_Plugin *, int32_t *reclaimed,
                                                      HUVA_WriterHistory_Handle handle,
                                                      HUVA_WriterHistory_Sample *given, int32_t,
                                                      const REDASequenceNumber *snArgument, const QELNtpTime *now)
{
    const char *method = "WriterHistoryOdbcPlugin_makeSampleReclaimable";
    auto *history = static_cast<WriterHistoryOdbc *>(handle);
    int32_t ignored = 0;
    int32_t *reclaimedOut = reclaimed != nullptr ? reclaimed : &ignored;
    *reclaimedOut = 0;
    if (!WriterHistoryOdbc_enterAt(history, now, method)) {
        return HUVA_WRITER_HISTORY_RETCODE_ERROR;
    }
    auto *sample = reinterpret_cast<WriterHistoryOdbcSample *>(given);
    if (sample == nullptr && snArgument == nullptr) {
        return HUVA_WRITER_HISTORY_RETCODE_ERROR;
    }
    const REDASequenceNumber sn = sample != nullptr ? sample->parent.sn : *snArgument;
    history->odbcSample->parent.sn = sn;
    history->snParameter = WriterHistoryOdbc_snToDatabase(&sn);
    const QELBool lookedUp = sample == nullptr ? QEL_TRUE : QEL_FALSE;
    if (sample == nullptr) {
        sample = WriterHistoryOdbc_findCachedSample(history, &sn);
    }
    const QELBool volatileHistory = WriterHistoryOdbcReclaim_isVolatile(history);
    if (sample != nullptr) {
        if (sample->parent.loanCount == 0) {
            *reclaimedOut = 1;
        }
        if (WriterHistoryOdbcPlugin_isSampleNonReclaimable(history, sample, QEL_TRUE)) {
            WriterHistoryOdbcInstance *instance = WriterHistoryOdbcReclaim_instance(sample);
            if (volatileHistory) {
                /* The row goes too: the table keeps no row the counters no longer count. */
                WriterHistoryOdbcReclaim_countOut(history, instance);
                QELBool removed = QEL_FALSE;
                if (!WriterHistoryOdbcPlugin_checkRemoveSample(history, &removed, nullptr, sample, QEL_TRUE,
                                                               QEL_TRUE)) {
                    WRITERHISTORY_ODBC_FAIL(method, "check sample removal");
                    if (lookedUp && !removed && WriterHistoryOdbcPlugin_isSnNonReclaimable(history, &sn)) {
                        WriterHistoryOdbcReclaim_countIn(history, instance);
                    }
                    history->error = QEL_TRUE;
                    return HUVA_WRITER_HISTORY_RETCODE_ERROR;
                }
                if (history->inMemoryState) {
                    WriterHistoryOdbcReclaim_moveMarkPast(&history->firstNonReclaimableSn, &sn);
                    WriterHistoryOdbcReclaim_moveMarkPast(&history->firstKeepDurationSn, &sn);
                }
            } else {
                sample->sampleState = 4;
                if (!history->inMemoryState) {
                    if (!WriterHistoryOdbcPlugin_copyChangeableToODBCSample(history, sample)) {
                        WRITERHISTORY_ODBC_FAIL(method, "copy to ODBC sample for update");
                        WriterHistoryOdbcPlugin_rollbackTx(history->connection);
                        history->error = QEL_TRUE;
                        return HUVA_WRITER_HISTORY_RETCODE_ERROR;
                    }
                    if (!WriterHistoryOdbc_executePrepared(history, history->updateSampleStmt, method,
                                                           "update sample") ||
                        !WriterHistoryOdbcPlugin_storeChangeableSampleFields(history, sample)) {
                        WriterHistoryOdbcPlugin_rollbackTx(history->connection);
                        history->error = QEL_TRUE;
                        return HUVA_WRITER_HISTORY_RETCODE_ERROR;
                    }
                }
                WriterHistoryOdbcReclaim_countOut(history, instance);
            }
        }
    } else {
        WriterHistoryOdbcInstance *instance = nullptr;
        if (history->property.keyless) {
            instance = history->odbcInstance;
        } else if (history->property.instanceReplacement != 0 || history->inMemoryState) {
            /*
             * The instance's own count decides its replacement, and with the state in memory its purge once disposed:
             * still counting the sample, a disposed instance would stay for good.
             */
            history->targetSn = history->snParameter;
            QELBool found = QEL_FALSE;
            if (!WriterHistoryOdbc_fetchOne(history, history->getSampleInstanceStmt, &found, method,
                                            "get sample instance", "fetch instance")) {
                history->error = QEL_TRUE;
                return HUVA_WRITER_HISTORY_RETCODE_ERROR;
            }
            if (found) {
                HUVA_WriterHistory_InstanceHandle row;
                HUVA_WriterHistory_InstanceHandle keyHash;
                memset(&row, 0, sizeof(row));
                memcpy(&row, history->instanceKeyHashParameter, WRITERHISTORY_ODBC_KEY_HASH_DATABASE_SIZE);
                WriterHistoryOdbc_keyHashFromRow(&keyHash, &row);
                if (WriterHistoryOdbcPlugin_instancePresent(&instance, history, &keyHash) !=
                    HUVA_WRITER_HISTORY_RETCODE_OK) {
                    WRITERHISTORY_ODBC_FAIL(method, "instance present");
                    history->error = QEL_TRUE;
                    return HUVA_WRITER_HISTORY_RETCODE_ERROR;
                }
            }
        }
        DLDRIVEROdbcLen rows = 0;
        /* The row deleted may be the newest, older ones left: the writer row keeps where the numbers go on. */
        if (!WriterHistoryOdbc_runCounted(history, history->setReclaimableStmt, &rows, method,
                                          "set sample to reclaimable") ||
            (volatileHistory && rows > 0 && !WriterHistoryOdbc_updateWriterRow(history, method)) ||
            !WriterHistoryOdbcReclaim_commitIfAutocommit(history)) {
            WriterHistoryOdbcPlugin_rollbackTx(history->connection);
            history->error = QEL_TRUE;
            return HUVA_WRITER_HISTORY_RETCODE_ERROR;
        }
        *reclaimedOut = rows > 0 ? 1 : 0;
        if (volatileHistory) {
            history->sampleCount -= (int32_t)rows;
            history->statistics.sampleCount = history->sampleCount;
        }
        history->nonReclaimableCount -= (int32_t)rows;
        history->protocolUnackedCount -= (int32_t)rows;
        if (instance != nullptr) {
            instance->nonReclaimableSampleCount -= (int32_t)rows;
        }
    }
    if (volatileHistory && REDASequenceNumber_compare(&history->firstAvailableSn, &sn) == 0 &&
        !WriterHistoryOdbc_advanceFirstAvailableSn(history)) {
        WRITERHISTORY_ODBC_LOG(QEL_LOG_LEVEL_ERROR, method, WRITERHISTORY_LOG_FAILURE_s, "advance first available sn");
    }
    if (history->inMemoryState && history->firstNonReclaimableInfo != nullptr) {
        /*
         * The walk goes on past the sample given up, only if it still starts there: a volatile history's sample took
         * its info along, which moved the walk on already, and one more step would pass a sample still waiting.
         */
        WriterHistoryOdbcSampleInfo *first = history->firstNonReclaimableInfo;
        if (REDASequenceNumber_compare(&first->sn, &sn) <= 0) {
            first = WriterHistoryOdbcReclaim_nextInfo(first);
            history->firstNonReclaimableInfo = first;
        }
        const REDASequenceNumber mark = first != nullptr ? first->sn : history->nextSn;
        if (REDASequenceNumber_compare(&history->firstNonReclaimableSn, &mark) < 0) {
            history->firstNonReclaimableSn = mark;
        }
    }
    return HUVA_WRITER_HISTORY_RETCODE_OK;
}
