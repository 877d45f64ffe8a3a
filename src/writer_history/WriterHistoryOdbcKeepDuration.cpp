#include <string.h>

#include "writer_history/WriterHistoryOdbc.h"
#include "writer_history/WriterHistoryOdbcI.h"
#include "writer_history/WriterHistoryTime.h"

QEL_LOG_SITE(WriterHistoryLog_g_masks, WRITERHISTORY_SUBMODULE_MASK_DATABASE);

namespace {

const int WriterHistoryOdbcKeepDuration_g_keep = 1;
const int WriterHistoryOdbcKeepDuration_g_elapsed = 2;
const int WriterHistoryOdbcKeepDuration_g_notElapsed = 3;
const int WriterHistoryOdbcKeepDuration_g_keepIfPossible = 4;

/* Prepares an update or delete on the regular connection, binds the limit and commits what preparing began. */
QELBool WriterHistoryOdbcKeepDuration_prepare(WriterHistoryOdbc *history, DLDRIVEROdbcHandle *statement,
                                              const char *sql, const char *method)
{
    return WriterHistoryOdbc_prepareStatementOn(history, statement, history->connection->connection, sql, method) &&
           WriterHistoryOdbc_bindParameter(history, *statement, 1, WRITERHISTORY_ODBC_C_SBIGINT,
                                           WRITERHISTORY_ODBC_SQL_BIGINT, 0, &history->keepDurationLimitParameter, 0,
                                           nullptr, "bind expiration_time parameter", method) &&
           WriterHistoryOdbcPlugin_commitTx(history->connection, "commit transaction");
}

/* A state whose keep duration is over: kept as 4 where rows are kept for someone, else deleted. */
QELBool WriterHistoryOdbcKeepDuration_toPossible(WriterHistoryOdbc *history, DLDRIVEROdbcHandle *statement,
                                                 int fromState, const char *method)
{
    char sql[1024];
    const QELBool keepRows =
        history->property.durable || history->appAck || history->property.durableSubscriptionsEnabled;
    const QELBool formatted =
        keepRows ? WriterHistoryOdbc_formatSql(
                       sql, sizeof(sql), history, method,
                       "UPDATE WS%s SET sample_state=%d WHERE sample_state=%d AND writer_timestamp <= ? ",
                       history->tableSuffix, WriterHistoryOdbcKeepDuration_g_keepIfPossible, fromState)
                 : WriterHistoryOdbc_formatSql(sql, sizeof(sql), history, method,
                                               "DELETE FROM WS%s WHERE sample_state=%d AND writer_timestamp <= ? ",
                                               history->tableSuffix, fromState);
    return formatted && WriterHistoryOdbcKeepDuration_prepare(history, statement, sql, method);
}

QELBool WriterHistoryOdbcKeepDuration_ifAck(WriterHistoryOdbc *history, DLDRIVEROdbcHandle *statement, int fromState,
                                            const char *method)
{
    char sql[1024];
    const QELBool formatted =
        history->property.durable
            ? WriterHistoryOdbc_formatSql(sql, sizeof(sql), history, method,
                                          "UPDATE WS%s SET sample_state=%d WHERE is_appack=1 AND is_durack=1 AND "
                                          "sample_state=%d AND writer_timestamp <= ? ",
                                          history->tableSuffix, WriterHistoryOdbcKeepDuration_g_keepIfPossible,
                                          fromState)
            : WriterHistoryOdbc_formatSql(sql, sizeof(sql), history, method,
                                          "DELETE FROM WS%s WHERE is_appack=1 AND is_durack=1 AND sample_state=%d AND "
                                          "writer_timestamp <= ? ",
                                          history->tableSuffix, fromState);
    return formatted && WriterHistoryOdbcKeepDuration_prepare(history, statement, sql, method);
}

/* The cached samples whose keep duration is over, oldest first, up to the first one still waiting. */
QELBool WriterHistoryOdbcKeepDuration_walkCache(WriterHistoryOdbc *history, const QELNtpTime *limit, int32_t *reclaimed,
                                                const char *method)
{
    REDASequenceNumber cursor = {0, 0};
    QELBool last = QEL_FALSE;
    for (WriterHistoryOdbcSample *sample = WriterHistoryOdbc_findCachedSampleFrom(history, &cursor);
         sample != nullptr && !last && WriterHistoryTime_compare(&sample->writerTimestamp, limit) <= 0;
         sample = WriterHistoryOdbc_findCachedSampleFrom(history, &cursor)) {
        cursor = sample->parent.sn;
        REDASequenceNumber_plusplus(&cursor);
        /* The number after the largest one wraps below every other: the walk ends with this sample. */
        last = REDASequenceNumber_compare(&cursor, &sample->parent.sn) <= 0 ? QEL_TRUE : QEL_FALSE;
        /*
         * The sample an add is making room for is not stored yet and no reader has had it: released now, it would
         * never be stored at all. Its keep duration is counted once it is.
         */
        if (!sample->inDatabase && sample->sampleState != 5 &&
            REDASequenceNumber_compare(&sample->parent.sn, &history->nextSn) == 0) {
            continue;
        }
        if (!history->property.durableSubscriptionsEnabled) {
            sample->isDurAck = 1;
        }
        const uint8_t state = sample->sampleState;
        if (state == WriterHistoryOdbcKeepDuration_g_keep && history->keepDurationWithAck) {
            sample->sampleState = WriterHistoryOdbcKeepDuration_g_elapsed;
            continue;
        }
        if (state == WriterHistoryOdbcKeepDuration_g_keep || state >= WriterHistoryOdbcKeepDuration_g_notElapsed) {
            if (!WriterHistoryOdbc_reclaimCachedSample(history, sample, reclaimed, method)) {
                WRITERHISTORY_ODBC_FAIL(method, "remove sample");
                return QEL_FALSE;
            }
        }
    }
    return QEL_TRUE;
}

/* The rows whose keep duration is over; R counts the rows reclaimed, M those out of the protocol's reach. */
QELBool WriterHistoryOdbcKeepDuration_updateRows(WriterHistoryOdbc *history, DLDRIVEROdbcLen *reclaimedRows,
                                                 DLDRIVEROdbcLen *movedRows, const char *method)
{
    const QELBool acknowledging = history->property.ackKind != 0 || history->property.durableSubscriptionsEnabled;
    DLDRIVEROdbcLen rows = 0;
    *reclaimedRows = 0;
    *movedRows = 0;
    if (history->keepDurationWithAck) {
        if (!WriterHistoryOdbc_executePrepared(history, history->changeKeepToElapsedForKeepDurationStmt, method,
                                               "change sample states from keep to elapsed")) {
            return QEL_FALSE;
        }
    } else {
        if (acknowledging) {
            if (!WriterHistoryOdbc_runCounted(history, history->changeKeepToKeepIfPossibleForKeepDurationIfAckStmt,
                                              &rows, method, "change sample states from keep to if_possible")) {
                return QEL_FALSE;
            }
            *reclaimedRows += rows;
            *movedRows += rows;
        }
        if (!WriterHistoryOdbc_runCounted(
                history, history->changeKeepToPossibleForKeepDurationStmt, &rows, method,
                "change sample states from keep to if_possible (or delete samples for volatile durability)")) {
            return QEL_FALSE;
        }
        *movedRows += rows;
        if (!acknowledging) {
            *reclaimedRows += rows;
        }
    }
    if (acknowledging) {
        if (!WriterHistoryOdbc_runCounted(history, history->changeNotElapsedToKeepIfPossibleForKeepDurationIfAckStmt,
                                          &rows, method, "change sample states from not elapsed to if_possible")) {
            return QEL_FALSE;
        }
        *reclaimedRows += rows;
        *movedRows += rows;
    }
    if (!WriterHistoryOdbc_runCounted(history, history->changeNotElapsedToPossibleForKeepDurationStmt, &rows, method,
                                      "change sample states from not elapsed to if_possible")) {
        return QEL_FALSE;
    }
    *movedRows += rows;
    if (!acknowledging) {
        *reclaimedRows += rows;
    }
    return QEL_TRUE;
}

/* The oldest sample still waiting for its keep duration, and when it ends; nextSn and infinite when none. */
QELBool WriterHistoryOdbcKeepDuration_firstWaiting(WriterHistoryOdbc *history, REDASequenceNumber *sn,
                                                   QELNtpTime *nextCheck, const char *method)
{
    QELBool found = QEL_FALSE;
    if (!WriterHistoryOdbc_fetchOne(history, history->findOldestNonExpiredSampleStmt, &found, method,
                                    "select oldest keep-duration non-elapsed sample",
                                    "fetch oldest keep-duration non-elapsed sample")) {
        return QEL_FALSE;
    }
    if (!found) {
        *sn = history->nextSn;
        *nextCheck = WriterHistoryTime_infinite();
        return QEL_TRUE;
    }
    *sn = WriterHistoryOdbc_snFromDatabase(history->snColumn);
    const QELNtpTime written = WriterHistoryTime_fromInt64(history->writerTimestampColumn);
    *nextCheck = WriterHistoryTime_isInfinite(&written) || WriterHistoryTime_isInfinite(&history->sampleKeepDuration)
                     ? WriterHistoryTime_infinite()
                     : WriterHistoryTime_add(&written, &history->sampleKeepDuration);
    return QEL_TRUE;
}

int32_t WriterHistoryOdbcKeepDuration_fail(WriterHistoryOdbc *history)
{
    WriterHistoryOdbcPlugin_rollbackTx(history->connection);
    return HUVA_WRITER_HISTORY_RETCODE_ERROR;
}

/* The keep-duration update in the form the history keeps its state in. */
int32_t WriterHistoryOdbcKeepDuration_update(WriterHistoryOdbc *history, REDASequenceNumber *firstSn,
                                             QELNtpTime *nextCheck, int32_t *reclaimed, const QELNtpTime *now)
{
    if (history->inMemoryState) {
        history->now = *now;
        return WriterHistoryOdbcPlugin_updateSampleKeepDurationWithInMemoryState(nextCheck, reclaimed, history, firstSn,
                                                                                 now);
    }
    return WriterHistoryOdbcPlugin_updateSampleKeepDuration(firstSn, now, history, reclaimed, nextCheck);
}

} // namespace

QELBool WriterHistoryOdbcPlugin_createChangeFromKeepToElapsedForKeepDurationUpdateStatement(WriterHistoryOdbc *history)
{
    const char *method = "WriterHistoryOdbcPlugin_createChangeFromKeepToElapsedForKeepDurationUpdateStatement";
    char sql[1024];
    return WriterHistoryOdbc_formatSql(
               sql, sizeof(sql), history, method,
               "UPDATE WS%s SET sample_state=%d WHERE sample_state=%d AND writer_timestamp <= ? ", history->tableSuffix,
               WriterHistoryOdbcKeepDuration_g_elapsed, WriterHistoryOdbcKeepDuration_g_keep) &&
           WriterHistoryOdbcKeepDuration_prepare(history, &history->changeKeepToElapsedForKeepDurationStmt, sql,
                                                 method);
}

QELBool WriterHistoryOdbcPlugin_createChangeFromKeepToPossibleForKeepDurationUpdateStatement(WriterHistoryOdbc *history)
{
    return WriterHistoryOdbcKeepDuration_toPossible(
        history, &history->changeKeepToPossibleForKeepDurationStmt, WriterHistoryOdbcKeepDuration_g_keep,
        "WriterHistoryOdbcPlugin_createChangeFromKeepToPossibleForKeepDurationUpdateStatement");
}

QELBool
WriterHistoryOdbcPlugin_createChangeFromNotElapsedToPossibleForKeepDurationUpdateStatement(WriterHistoryOdbc *history)
{
    return WriterHistoryOdbcKeepDuration_toPossible(
        history, &history->changeNotElapsedToPossibleForKeepDurationStmt, WriterHistoryOdbcKeepDuration_g_notElapsed,
        "WriterHistoryOdbcPlugin_createChangeFromNotElapsedToPossibleForKeepDurationUpdateStatement");
}

QELBool
WriterHistoryOdbcPlugin_createChangeFromKeepToKeepIfPossibleForKeepDurationIfAckStatement(WriterHistoryOdbc *history)
{
    return WriterHistoryOdbcKeepDuration_ifAck(
        history, &history->changeKeepToKeepIfPossibleForKeepDurationIfAckStmt, WriterHistoryOdbcKeepDuration_g_keep,
        "WriterHistoryOdbcPlugin_createChangeFromKeepToKeepIfPossibleForKeepDurationIfAckStatement");
}

QELBool WriterHistoryOdbcPlugin_createChangeFromNotElapsedToKeepIfPossibleForKeepDurationIfAckStatement(
    WriterHistoryOdbc *history)
{
    return WriterHistoryOdbcKeepDuration_ifAck(
        history, &history->changeNotElapsedToKeepIfPossibleForKeepDurationIfAckStmt,
        WriterHistoryOdbcKeepDuration_g_notElapsed,
        "WriterHistoryOdbcPlugin_createChangeFromNotElapsedToKeepIfPossibleForKeepDurationIfAckStatement");
}

QELBool WriterHistoryOdbcPlugin_createFindOldestNonExpiredSampleStatement(WriterHistoryOdbc *history)
{
    const char *method = "WriterHistoryOdbcPlugin_createFindOldestNonExpiredSampleStatement";
    char sql[1024];
    const char *format =
        history->connection->dbmsKind == DLDRIVER_ODBC_DBMS_TIMESTEN
            ? "SELECT FIRST 1 sn,writer_timestamp  FROM WS%s WHERE  (sample_state = %d OR  sample_state = %d) AND "
              "writer_timestamp > ?  ORDER BY sn ASC"
            : "SELECT sn,writer_timestamp  FROM WS%s WHERE (sample_state = %d OR  sample_state = %d) AND "
              "writer_timestamp > ?  ORDER BY sn ASC  LIMIT 1";
    DLDRIVEROdbcHandle *statement = &history->findOldestNonExpiredSampleStmt;
    return WriterHistoryOdbc_formatSql(sql, sizeof(sql), history, method, format, history->tableSuffix,
                                       WriterHistoryOdbcKeepDuration_g_notElapsed,
                                       WriterHistoryOdbcKeepDuration_g_keep) &&
           WriterHistoryOdbc_prepareStatement(history, statement, sql, method) &&
           WriterHistoryOdbc_bindParameter(history, *statement, 1, WRITERHISTORY_ODBC_C_SBIGINT,
                                           WRITERHISTORY_ODBC_SQL_BIGINT, 0, &history->keepDurationLimitParameter, 0,
                                           nullptr, "bind expiration_time parameter", method) &&
           WriterHistoryOdbc_bindColumn(history, *statement, 1, WRITERHISTORY_ODBC_C_SBIGINT, &history->snColumn,
                                        (DLDRIVEROdbcLen)sizeof(int64_t), nullptr, "bind sn column", method) &&
           WriterHistoryOdbc_bindColumn(history, *statement, 2, WRITERHISTORY_ODBC_C_SBIGINT,
                                        &history->writerTimestampColumn, (DLDRIVEROdbcLen)sizeof(int64_t), nullptr,
                                        "bind writer_timestamp column", method);
}

int32_t WriterHistoryOdbcPlugin_updateSampleKeepDuration(REDASequenceNumber *firstSn, const QELNtpTime *now,
                                                         WriterHistoryOdbc *history, int32_t *reclaimed,
                                                         QELNtpTime *nextCheck)
{
    const char *method = "WriterHistoryOdbcPlugin_updateSampleKeepDuration";
    *reclaimed = 0;
    if (!history->keepDurationEnabled) {
        return HUVA_WRITER_HISTORY_RETCODE_OK;
    }
    history->keepDurationLimit = WriterHistoryTime_isInfinite(&history->sampleKeepDuration)
                                     ? QELNtpTime{0, 0}
                                     : WriterHistoryTime_subtract(now, &history->sampleKeepDuration);
    history->keepDurationLimitParameter = WriterHistoryTime_toInt64(&history->keepDurationLimit);
    if (!WriterHistoryOdbcKeepDuration_walkCache(history, &history->keepDurationLimit, reclaimed, method)) {
        return WriterHistoryOdbcKeepDuration_fail(history);
    }
    DLDRIVEROdbcLen reclaimedRows = 0;
    DLDRIVEROdbcLen movedRows = 0;
    if (!WriterHistoryOdbcKeepDuration_updateRows(history, &reclaimedRows, &movedRows, method) ||
        !WriterHistoryOdbc_countReclaimedRows(history, reclaimedRows, movedRows, reclaimed, method)) {
        return WriterHistoryOdbcKeepDuration_fail(history);
    }
    if (history->connection->autocommitMode &&
        !WriterHistoryOdbcPlugin_commitTx(history->connection, "commit transaction")) {
        return WriterHistoryOdbcKeepDuration_fail(history);
    }
    QELBool removed = QEL_FALSE;
    if (!history->property.keyless && !WriterHistoryOdbcPlugin_deleteUnusedInstances(history, &removed, QEL_FALSE)) {
        WRITERHISTORY_ODBC_FAIL(method, "delete unused instances");
        return HUVA_WRITER_HISTORY_RETCODE_ERROR;
    }
    if (firstSn != nullptr) {
        QELNtpTime ignored;
        if (!WriterHistoryOdbcKeepDuration_firstWaiting(history, firstSn, nextCheck != nullptr ? nextCheck : &ignored,
                                                        method)) {
            return HUVA_WRITER_HISTORY_RETCODE_ERROR;
        }
    }
    return HUVA_WRITER_HISTORY_RETCODE_OK;
}

int32_t WriterHistoryOdbcPlugin_updateSampleKeepDurationWithInMemoryState(QELNtpTime *nextCheck, int32_t *reclaimed,
                                                                          WriterHistoryOdbc *history,
                                                                          REDASequenceNumber *firstSn,
                                                                          const QELNtpTime *now)
{
    if (WriterHistoryOdbcPlugin_adjustFirstNonReclaimableSnWithInMemoryState(
            firstSn, nextCheck, history, reclaimed, nullptr, now) != HUVA_WRITER_HISTORY_RETCODE_OK) {
        WRITERHISTORY_ODBC_FAIL("WriterHistoryOdbcPlugin_updateSampleKeepDurationWithInMemoryState",
                                "adjust first non reclaimable sn");
        return HUVA_WRITER_HISTORY_RETCODE_ERROR;
    }
    return HUVA_WRITER_HISTORY_RETCODE_OK;
}

int32_t WriterHistoryOdbcPlugin_pruneAllSampleKeepDurations(WriterHistoryOdbc *history, int32_t, int32_t,
                                                            const QELNtpTime *now)
{
    int32_t reclaimed = 0;
    return WriterHistoryOdbcKeepDuration_update(history, nullptr, nullptr, &reclaimed, now);
}

int32_t WriterHistoryOdbcPlugin_checkSampleKeepDuration(HUVA_WriterHistory_Plugin *, int32_t *reclaimed,
                                                        REDASequenceNumber *firstSn, QELNtpTime *nextCheck,
                                                        HUVA_WriterHistory_Handle handle, int32_t, const int32_t *,
                                                        const QELNtpTime *now)
{
    const char *method = "WriterHistoryOdbcPlugin_checkSampleKeepDuration";
    auto *history = static_cast<WriterHistoryOdbc *>(handle);
    if (!WriterHistoryOdbc_enterAt(history, now, method)) {
        return HUVA_WRITER_HISTORY_RETCODE_ERROR;
    }
    int32_t ignored = 0;
    int32_t *reclaimedOut = reclaimed != nullptr ? reclaimed : &ignored;
    *reclaimedOut = 0;
    if (!history->keepDurationEnabled) {
        return HUVA_WRITER_HISTORY_RETCODE_OK;
    }
    if (WriterHistoryOdbcKeepDuration_update(history, firstSn, nextCheck, reclaimedOut, &history->now) !=
        HUVA_WRITER_HISTORY_RETCODE_OK) {
        WRITERHISTORY_ODBC_FAIL(method, "prune sample keep duration");
        history->error = QEL_TRUE;
        return HUVA_WRITER_HISTORY_RETCODE_ERROR;
    }
    return HUVA_WRITER_HISTORY_RETCODE_OK;
}

/*
 * The slot's two flags come in the table's order, as every history takes them: first whether the keep duration is on
 * (a reader without positive acknowledgements), then whether acknowledgements are still expected beside it. Read the
 * other way round, a writer whose readers all acknowledge kept its samples only for the keep duration, without waiting
 * for them: a full keep-all history dropped what its readers had not acknowledged instead of blocking.
 */
int32_t WriterHistoryOdbcPlugin_setSampleKeepDurationMode(HUVA_WriterHistory_Plugin *, HUVA_WriterHistory_Handle handle,
                                                          int32_t, const int32_t *, int32_t enabled,
                                                          int32_t withAcknowledgement)
{
    const char *method = "WriterHistoryOdbcPlugin_setSampleKeepDurationMode";
    auto *history = static_cast<WriterHistoryOdbc *>(handle);
    if (!WriterHistoryOdbc_enter(history, method)) {
        return HUVA_WRITER_HISTORY_RETCODE_ERROR;
    }
    /* Switching off releases at once every sample still waiting for its keep duration. */
    const QELBool released = !enabled && history->keepDurationEnabled ? QEL_TRUE : QEL_FALSE;
    if (released) {
        const QELNtpTime infinite = WriterHistoryTime_infinite();
        if (WriterHistoryOdbcPlugin_pruneAllSampleKeepDurations(history, 0, 0, &infinite) !=
            HUVA_WRITER_HISTORY_RETCODE_OK) {
            WRITERHISTORY_ODBC_FAIL(method, "prune sample keep duration");
            history->error = QEL_TRUE;
            return HUVA_WRITER_HISTORY_RETCODE_ERROR;
        }
    }
    history->keepDurationEnabled = enabled ? QEL_TRUE : QEL_FALSE;
    if (enabled) {
        history->keepDurationUsed = QEL_TRUE;
    }
    history->keepDurationWithAck = withAcknowledgement ? QEL_TRUE : QEL_FALSE;
    if (!WriterHistoryOdbc_enterAt(history, nullptr, method)) {
        return HUVA_WRITER_HISTORY_RETCODE_ERROR;
    }
    if (released) {
        return HUVA_WRITER_HISTORY_RETCODE_OK;
    }
    int32_t reclaimed = 0;
    if (WriterHistoryOdbcKeepDuration_update(history, nullptr, nullptr, &reclaimed, &history->now) !=
        HUVA_WRITER_HISTORY_RETCODE_OK) {
        WRITERHISTORY_ODBC_FAIL(method, "prune sample keep duration");
        history->error = QEL_TRUE;
        return HUVA_WRITER_HISTORY_RETCODE_ERROR;
    }
    return HUVA_WRITER_HISTORY_RETCODE_OK;
}
