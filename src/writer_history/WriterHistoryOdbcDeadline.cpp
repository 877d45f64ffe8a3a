#include <string.h>

#include "writer_history/WriterHistoryOdbc.h"
#include "writer_history/WriterHistoryOdbcI.h"
#include "writer_history/WriterHistoryTime.h"

QEL_LOG_SITE(WriterHistoryLog_g_masks, WRITERHISTORY_SUBMODULE_MASK_DATABASE);

namespace {

QELBool WriterHistoryOdbcDeadline_isInfinite(const QELNtpTime *time)
{
    return WriterHistoryTime_isInfinite(time) || time->sec == QEL_NTP_TIME_SEC_MAX ? QEL_TRUE : QEL_FALSE;
}

QELNtpTime WriterHistoryOdbcDeadline_after(const QELNtpTime *base, const QELNtpTime *period)
{
    if (WriterHistoryOdbcDeadline_isInfinite(base) || WriterHistoryOdbcDeadline_isInfinite(period)) {
        return WriterHistoryTime_infinite();
    }
    return WriterHistoryTime_add(base, period);
}

QELBool WriterHistoryOdbcDeadline_isDue(const WriterHistoryOdbcInstance *instance, const QELNtpTime *now)
{
    return instance->parent.registered && !instance->parent.disposed &&
                   WriterHistoryTime_compare(now, &instance->nextDeadline) >= 0
               ? QEL_TRUE
               : QEL_FALSE;
}

int32_t WriterHistoryOdbcDeadline_fail(WriterHistoryOdbc *history)
{
    history->error = QEL_TRUE;
    return HUVA_WRITER_HISTORY_RETCODE_ERROR;
}

/* A stored next deadline under the old period, moved to the new one (an infinite one stays infinite). */
QELNtpTime WriterHistoryOdbcDeadline_rebase(const QELNtpTime *stored, const QELNtpTime *oldPeriod,
                                            const QELNtpTime *newPeriod)
{
    if (WriterHistoryOdbcDeadline_isInfinite(oldPeriod)) {
        return WriterHistoryOdbcDeadline_after(stored, newPeriod);
    }
    if (WriterHistoryOdbcDeadline_isInfinite(stored)) {
        return WriterHistoryTime_infinite();
    }
    if (WriterHistoryOdbcDeadline_isInfinite(newPeriod)) {
        return WriterHistoryTime_subtract(stored, oldPeriod);
    }
    const QELNtpTime moved = WriterHistoryTime_add(stored, newPeriod);
    return WriterHistoryTime_subtract(&moved, oldPeriod);
}

} // namespace

int32_t WriterHistoryOdbcPlugin_setDeadline(HUVA_WriterHistory_Plugin *, HUVA_WriterHistory_Handle handle,
                                            const QELNtpTime *period, const QELNtpTime *now)
{
    const char *method = "WriterHistoryOdbcPlugin_setDeadline";
    auto *history = static_cast<WriterHistoryOdbc *>(handle);
    if (!WriterHistoryOdbc_enterAt(history, now, method)) {
        return HUVA_WRITER_HISTORY_RETCODE_ERROR;
    }
    const QELNtpTime oldPeriod = history->property.deadlinePeriod;
    if (WriterHistoryTime_compare(period, &oldPeriod) == 0) {
        return HUVA_WRITER_HISTORY_RETCODE_OK;
    }
    if (history->property.keyless) {
        if (history->odbcInstance != nullptr) {
            history->odbcInstance->nextDeadline =
                WriterHistoryOdbcDeadline_rebase(&history->odbcInstance->nextDeadline, &oldPeriod, period);
        }
        history->property.deadlinePeriod = *period;
        return HUVA_WRITER_HISTORY_RETCODE_OK;
    }
    DLDRIVEROdbc &driver = history->connection->driver;
    DLDRIVEROdbcHandle select = history->getInstancesStmt;
    if (!WriterHistoryOdbc_checkStatement(history, driver.SQLExecute(select), select, QEL_FALSE, method,
                                          "select instances")) {
        WriterHistoryOdbcPlugin_rollbackTx(history->connection);
        return WriterHistoryOdbcDeadline_fail(history);
    }
    QELBool ok = QEL_TRUE;
    for (;;) {
        const DLDRIVEROdbcReturn fetched = driver.SQLFetch(select);
        if (fetched == DLDRIVER_ODBC_NO_DATA) {
            break;
        }
        if (!WriterHistoryOdbc_checkStatement(history, fetched, select, QEL_FALSE, method, "fetch instance")) {
            ok = QEL_FALSE;
            break;
        }
        /* The row image now holds the row: only its next deadline changes in the update. */
        const QELNtpTime stored = WriterHistoryTime_fromInt64(history->nextDeadlineColumn);
        const QELNtpTime next = WriterHistoryOdbcDeadline_rebase(&stored, &oldPeriod, period);
        history->odbcInstance->nextDeadline = next;
        history->nextDeadlineParameter = WriterHistoryTime_toInt64(&next);
        if (!WriterHistoryOdbc_executePrepared(history, history->updateInstanceManualStmt, method, "update instance")) {
            ok = QEL_FALSE;
            break;
        }
    }
    ok = WriterHistoryOdbc_checkStatement(history, driver.SQLFreeStmt(select, DLDRIVER_ODBC_CLOSE), select, QEL_FALSE,
                                          method, "close cursor") &&
         ok;
    if (ok && history->connection->autocommitMode &&
        !WriterHistoryOdbcPlugin_commitTx(history->connection, "commit transaction")) {
        ok = QEL_FALSE;
    }
    if (!ok) {
        WriterHistoryOdbcPlugin_rollbackTx(history->connection);
        return WriterHistoryOdbcDeadline_fail(history);
    }
    void *record = nullptr;
    WriterHistoryOdbcCache_resetIteration(&history->instanceCache);
    while (WriterHistoryOdbcCache_nextNode(&record, &history->instanceCache) && record != nullptr) {
        auto *instance = static_cast<WriterHistoryOdbcInstance *>(record);
        instance->nextDeadline = WriterHistoryOdbcDeadline_rebase(&instance->nextDeadline, &oldPeriod, period);
    }
    history->property.deadlinePeriod = *period;
    return HUVA_WRITER_HISTORY_RETCODE_OK;
}

int32_t WriterHistoryOdbcPlugin_checkDeadline(HUVA_WriterHistory_Plugin *, int32_t *missedCount,
                                              HUVA_WriterHistory_InstanceHandle *keyHash, QELNtpTime *nextDeadline,
                                              HUVA_WriterHistory_Handle handle, const QELNtpTime *now)
{
    const char *method = "WriterHistoryOdbcPlugin_checkDeadline";
    auto *history = static_cast<WriterHistoryOdbc *>(handle);
    if (!WriterHistoryOdbc_enterAt(history, now, method)) {
        return HUVA_WRITER_HISTORY_RETCODE_ERROR;
    }
    *missedCount = 0;
    memset(keyHash, 0, sizeof(*keyHash));
    keyHash->length = 16;
    *nextDeadline = WriterHistoryTime_infinite();
    const QELNtpTime &period = history->property.deadlinePeriod;
    if (history->instanceCount == 0 || WriterHistoryOdbcDeadline_isInfinite(&period)) {
        return HUVA_WRITER_HISTORY_RETCODE_OK;
    }
    if (history->property.keyless) {
        WriterHistoryOdbcInstance *instance = history->odbcInstance;
        if (WriterHistoryOdbcDeadline_isDue(instance, &history->now)) {
            *keyHash = instance->parent.handle;
            *missedCount = 1;
            instance->nextDeadline = WriterHistoryOdbcDeadline_after(&history->now, &period);
        }
        *nextDeadline = instance->nextDeadline;
        return HUVA_WRITER_HISTORY_RETCODE_OK;
    }
    history->deadlineNowParameter = WriterHistoryTime_toInt64(&history->now);
    QELBool found = QEL_FALSE;
    if (!WriterHistoryOdbc_fetchOne(history, history->lastInstanceDeadlineExpiredStmt, &found, method,
                                    "execute select last instance deadline expired statement",
                                    "fetch last instance with deadline expired")) {
        return WriterHistoryOdbcDeadline_fail(history);
    }
    if (found) {
        HUVA_WriterHistory_InstanceHandle row;
        memset(&row, 0, sizeof(row));
        memcpy(&row, history->instanceKeyHashColumn, WRITERHISTORY_ODBC_KEY_HASH_DATABASE_SIZE);
        WriterHistoryOdbc_keyHashFromRow(keyHash, &row);
        const QELNtpTime next = WriterHistoryOdbcDeadline_after(&history->now, &period);
        history->deadlineNextParameter = WriterHistoryTime_toInt64(&next);
        DLDRIVEROdbcLen rows = 0;
        if (!WriterHistoryOdbc_executePrepared(history, history->updateNextDeadlineStmt, method,
                                               "update next deadlines") ||
            !WriterHistoryOdbc_checkStatement(
                history, history->connection->driver.SQLRowCount(history->updateNextDeadlineStmt, &rows),
                history->updateNextDeadlineStmt, QEL_FALSE, method, "rowcount")) {
            return WriterHistoryOdbcDeadline_fail(history);
        }
        *missedCount = (int32_t)rows;
        void *record = nullptr;
        WriterHistoryOdbcCache_resetIteration(&history->instanceCache);
        while (WriterHistoryOdbcCache_nextNode(&record, &history->instanceCache) && record != nullptr) {
            auto *instance = static_cast<WriterHistoryOdbcInstance *>(record);
            if (WriterHistoryOdbcDeadline_isDue(instance, &history->now)) {
                instance->nextDeadline = next;
            }
        }
    }
    found = QEL_FALSE;
    if (!WriterHistoryOdbc_fetchOne(history, history->earliestDeadlineStmt, &found, method,
                                    "select the earliest deadline", "fetch earliest deadline")) {
        return WriterHistoryOdbcDeadline_fail(history);
    }
    /* Without a registered alive instance nothing is due: the next deadline is infinite. */
    *nextDeadline = found ? WriterHistoryTime_fromInt64(history->nextDeadlineColumn) : WriterHistoryTime_infinite();
    return HUVA_WRITER_HISTORY_RETCODE_OK;
}

QELBool WriterHistoryOdbcPlugin_createLastInstanceDeadlineExpiredStatement(WriterHistoryOdbc *history)
{
    const char *method = "WriterHistoryOdbcPlugin_createLastInstanceDeadlineExpiredStatement";
    char sql[1024];
    DLDRIVEROdbcHandle *statement = &history->lastInstanceDeadlineExpiredStmt;
    return WriterHistoryOdbc_formatSql(sql, sizeof(sql), history, method,
                                       "SELECT instance_key_hash FROM WI%s WHERE registered = 1 AND disposed = 0 AND "
                                       "next_deadline <= ? ORDER BY instance_key_hash DESC",
                                       history->tableSuffix) &&
           WriterHistoryOdbc_prepareStatement(history, statement, sql, method) &&
           WriterHistoryOdbc_bindParameter(history, *statement, 1, WRITERHISTORY_ODBC_C_SBIGINT,
                                           WRITERHISTORY_ODBC_SQL_BIGINT, 0, &history->deadlineNowParameter, 0, nullptr,
                                           "bind now parameter", method) &&
           WriterHistoryOdbc_bindColumn(history, *statement, 1, WRITERHISTORY_ODBC_C_BINARY,
                                        history->instanceKeyHashColumn, WRITERHISTORY_ODBC_KEY_HASH_DATABASE_SIZE,
                                        &history->instanceKeyHashColumnIndicator, "bind instance_key_hash column",
                                        method);
}

QELBool WriterHistoryOdbcPlugin_createUpdateNextDeadlineStatement(WriterHistoryOdbc *history)
{
    const char *method = "WriterHistoryOdbcPlugin_createUpdateNextDeadlineStatement";
    char sql[1024];
    DLDRIVEROdbcHandle *statement = &history->updateNextDeadlineStmt;
    return WriterHistoryOdbc_formatSql(sql, sizeof(sql), history, method,
                                       "UPDATE WI%s SET next_deadline=? WHERE registered = 1 AND disposed = 0 AND "
                                       "next_deadline <= ?",
                                       history->tableSuffix) &&
           WriterHistoryOdbc_prepareStatement(history, statement, sql, method) &&
           WriterHistoryOdbc_bindParameter(history, *statement, 1, WRITERHISTORY_ODBC_C_SBIGINT,
                                           WRITERHISTORY_ODBC_SQL_BIGINT, 0, &history->deadlineNextParameter, 0,
                                           nullptr, "bind next_deadline parameter", method) &&
           WriterHistoryOdbc_bindParameter(history, *statement, 2, WRITERHISTORY_ODBC_C_SBIGINT,
                                           WRITERHISTORY_ODBC_SQL_BIGINT, 0, &history->deadlineNowParameter, 0, nullptr,
                                           "bind now parameter", method);
}

QELBool WriterHistoryOdbcPlugin_createEarliestDeadlineStatement(WriterHistoryOdbc *history)
{
    const char *method = "WriterHistoryOdbcPlugin_createEarliestDeadlineStatement";
    char sql[1024];
    DLDRIVEROdbcHandle *statement = &history->earliestDeadlineStmt;
    return WriterHistoryOdbc_formatSql(
               sql, sizeof(sql), history, method,
               "SELECT next_deadline FROM WI%s WHERE registered = 1 AND disposed = 0 ORDER BY next_deadline ASC",
               history->tableSuffix) &&
           WriterHistoryOdbc_prepareStatement(history, statement, sql, method) &&
           WriterHistoryOdbc_bindColumn(history, *statement, 1, WRITERHISTORY_ODBC_C_SBIGINT,
                                        &history->nextDeadlineColumn, (DLDRIVEROdbcLen)sizeof(int64_t), nullptr,
                                        "bind next_deadline column", method);
}
