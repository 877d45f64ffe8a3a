#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include "writer_history/WriterHistoryOdbc.h"
#include "writer_history/WriterHistoryOdbcI.h"
#include "writer_history/WriterHistoryTime.h"

namespace {

/* Samples in states below this one still wait for the protocol. */
const int WriterHistoryOdbcCounts_g_keepIfPossible = 4;

/* A count statement: its one 32-bit result column goes to the counter. */
QELBool WriterHistoryOdbcCounts_prepareCount(WriterHistoryOdbc *history, DLDRIVEROdbcHandle *statement, const char *sql,
                                             int32_t *column, const char *bindFailure, const char *method)
{
    return WriterHistoryOdbc_prepareStatement(history, statement, sql, method) &&
           WriterHistoryOdbc_bindColumn(history, *statement, 1, WRITERHISTORY_ODBC_C_LONG, column,
                                        (DLDRIVEROdbcLen)sizeof(*column), nullptr, bindFailure, method);
}

QELBool WriterHistoryOdbcCounts_isUnknown(const REDASequenceNumber *sn)
{
    return sn->high == -1 && sn->low == 0xFFFFFFFFu;
}

QELBool WriterHistoryOdbcCounts_run(WriterHistoryOdbc *history, DLDRIVEROdbcHandle statement, const char *method,
                                    const char *selectAction, const char *fetchAction)
{
    return WriterHistoryOdbc_fetchOne(history, statement, nullptr, method, selectAction, fetchAction);
}

WriterHistoryOdbc *WriterHistoryOdbcCounts_history(HUVA_WriterHistory_Handle handle)
{
    return static_cast<WriterHistoryOdbc *>(handle);
}

} // namespace

QELBool WriterHistoryOdbc_checkStatement(WriterHistoryOdbc *history, DLDRIVEROdbcReturn result,
                                         DLDRIVEROdbcHandle statement, QELBool noDataIsSuccess, const char *method,
                                         const char *action)
{
    return WriterHistoryOdbcPlugin_handleOdbcError(nullptr, result, WRITERHISTORY_ODBC_HANDLE_STATEMENT, statement,
                                                   history->connection, noDataIsSuccess, QEL_TRUE, method, action);
}

QELBool WriterHistoryOdbc_formatSql(char *sql, size_t size, const WriterHistoryOdbc *history, const char *method,
                                    const char *format, ...)
{
    if (!WriterHistoryOdbcPlugin_isTableSuffix(history->tableSuffix)) {
        WRITERHISTORY_ODBC_FAIL(method, "invalid table suffix");
        return QEL_FALSE;
    }
    va_list arguments;
    va_start(arguments, format);
    int written = vsnprintf(sql, size, format, arguments);
    va_end(arguments);
    if (written < 0 || (size_t)written >= size) {
        WRITERHISTORY_ODBC_FAIL(method, "sql string too long");
        return QEL_FALSE;
    }
    return QEL_TRUE;
}

QELBool WriterHistoryOdbc_prepareStatementOn(WriterHistoryOdbc *history, DLDRIVEROdbcHandle *statement,
                                             DLDRIVEROdbcHandle connectionHandle, const char *sql, const char *method)
{
    WriterHistoryOdbcDatabaseConnection *connection = history->connection;
    if (!WriterHistoryOdbcPlugin_handleOdbcError(nullptr, connection->driver.SQLAllocStmt(connectionHandle, statement),
                                                 WRITERHISTORY_ODBC_HANDLE_CONNECTION, connectionHandle, connection,
                                                 QEL_FALSE, QEL_TRUE, method, "allocate statement")) {
        *statement = nullptr;
        WRITERHISTORY_ODBC_FAIL(method, "allocate statement");
        return QEL_FALSE;
    }
    const char *failure = WriterHistoryOdbc_prepareWithRetry(history, *statement, sql, method);
    if (failure != nullptr) {
        WRITERHISTORY_ODBC_FAIL(method, failure);
        return QEL_FALSE;
    }
    return QEL_TRUE;
}

QELBool WriterHistoryOdbc_prepareStatement(WriterHistoryOdbc *history, DLDRIVEROdbcHandle *statement, const char *sql,
                                           const char *method)
{
    return WriterHistoryOdbc_prepareStatementOn(history, statement, history->connection->autocommitConnection, sql,
                                                method);
}

QELBool WriterHistoryOdbc_bindColumn(WriterHistoryOdbc *history, DLDRIVEROdbcHandle statement, uint16_t column,
                                     int16_t cType, void *buffer, DLDRIVEROdbcLen size, DLDRIVEROdbcLen *indicator,
                                     const char *failure, const char *method)
{
    DLDRIVEROdbcReturn result =
        history->connection->driver.SQLBindCol(statement, column, cType, buffer, size, indicator);
    if (!WriterHistoryOdbc_checkStatement(history, result, statement, QEL_FALSE, method, failure)) {
        WRITERHISTORY_ODBC_FAIL(method, failure);
        return QEL_FALSE;
    }
    return QEL_TRUE;
}

QELBool WriterHistoryOdbc_fetchOne(WriterHistoryOdbc *history, DLDRIVEROdbcHandle statement, QELBool *found,
                                   const char *method, const char *selectAction, const char *fetchAction)
{
    DLDRIVEROdbc &driver = history->connection->driver;
    if (!WriterHistoryOdbc_checkStatement(history, driver.SQLExecute(statement), statement, QEL_FALSE, method,
                                          selectAction)) {
        WRITERHISTORY_ODBC_FAIL(method, selectAction);
        return QEL_FALSE;
    }
    DLDRIVEROdbcReturn fetched = driver.SQLFetch(statement);
    QELBool ok = WriterHistoryOdbc_checkStatement(history, fetched, statement, found != nullptr ? QEL_TRUE : QEL_FALSE,
                                                  method, fetchAction);
    if (!ok) {
        WRITERHISTORY_ODBC_FAIL(method, fetchAction);
    } else if (found != nullptr) {
        *found = fetched == DLDRIVER_ODBC_NO_DATA ? QEL_FALSE : QEL_TRUE;
    }
    if (!WriterHistoryOdbc_checkStatement(history, driver.SQLFreeStmt(statement, DLDRIVER_ODBC_CLOSE), statement,
                                          QEL_FALSE, method, "close cursor")) {
        WRITERHISTORY_ODBC_FAIL(method, "close cursor");
        ok = QEL_FALSE;
    }
    return ok;
}

QELBool WriterHistoryOdbc_bindParameter(WriterHistoryOdbc *history, DLDRIVEROdbcHandle statement, uint16_t parameter,
                                        int16_t cType, int16_t sqlType, DLDRIVEROdbcULen columnSize, void *buffer,
                                        DLDRIVEROdbcLen bufferLength, DLDRIVEROdbcLen *indicator, const char *failure,
                                        const char *method)
{
    DLDRIVEROdbcReturn result =
        history->connection->driver.SQLBindParameter(statement, parameter, DLDRIVER_ODBC_PARAM_INPUT, cType, sqlType,
                                                     columnSize, 0, buffer, bufferLength, indicator);
    if (!WriterHistoryOdbc_checkStatement(history, result, statement, QEL_FALSE, method, failure)) {
        WRITERHISTORY_ODBC_FAIL(method, failure);
        return QEL_FALSE;
    }
    /* Kept to be bound again before each execution on SQLite (the history's variableBindings say why). */
    if (history->connection->dbmsKind != DLDRIVER_ODBC_DBMS_SQLITE || cType != WRITERHISTORY_ODBC_C_BINARY ||
        sqlType != WRITERHISTORY_ODBC_SQL_VARBINARY) {
        return QEL_TRUE;
    }
    WriterHistoryOdbcVariableBinding *kept = nullptr;
    for (int32_t i = 0; i < history->variableBindingCount; ++i) {
        WriterHistoryOdbcVariableBinding &each = history->variableBindings[i];
        if (each.statement == statement && each.parameter == parameter) {
            kept = &each;
            break;
        }
    }
    if (kept == nullptr) {
        if (history->variableBindings == nullptr || history->variableBindingCount >= history->variableBindingMax) {
            WRITERHISTORY_ODBC_FAIL(method, "no room to keep a binary parameter of varying length");
            return QEL_FALSE;
        }
        kept = &history->variableBindings[history->variableBindingCount++];
    }
    *kept = {statement, parameter, sqlType, columnSize, buffer, bufferLength, indicator};
    return QEL_TRUE;
}

QELBool WriterHistoryOdbc_executePrepared(WriterHistoryOdbc *history, DLDRIVEROdbcHandle statement, const char *method,
                                          const char *action)
{
    for (int32_t i = 0; i < history->variableBindingCount; ++i) {
        const WriterHistoryOdbcVariableBinding &each = history->variableBindings[i];
        if (each.statement != statement) {
            continue;
        }
        const DLDRIVEROdbcReturn bound = history->connection->driver.SQLBindParameter(
            statement, each.parameter, DLDRIVER_ODBC_PARAM_INPUT, WRITERHISTORY_ODBC_C_BINARY, each.sqlType,
            each.columnSize, 0, each.buffer, each.bufferLength, each.indicator);
        if (!WriterHistoryOdbc_checkStatement(history, bound, statement, QEL_FALSE, method, action)) {
            WRITERHISTORY_ODBC_FAIL(method, action);
            return QEL_FALSE;
        }
    }
    if (!WriterHistoryOdbc_checkStatement(history, history->connection->driver.SQLExecute(statement), statement,
                                          QEL_TRUE, method, action)) {
        WRITERHISTORY_ODBC_FAIL(method, action);
        return QEL_FALSE;
    }
    return QEL_TRUE;
}

QELBool WriterHistoryOdbcPlugin_createCountNonReclaimableSamplesStatement(WriterHistoryOdbc *history)
{
    const char *method = "WriterHistoryOdbcPlugin_createCountNonReclaimableSamplesStatement";
    char sql[1024];
    if (!WriterHistoryOdbc_formatSql(sql, sizeof(sql), history, method,
                                     "SELECT COUNT(*) FROM WS%s WHERE %s is_durack=0 OR sample_state < %d",
                                     history->tableSuffix, history->appAck ? "is_appack = 0 OR" : "",
                                     WriterHistoryOdbcCounts_g_keepIfPossible)) {
        return QEL_FALSE;
    }
    return WriterHistoryOdbcCounts_prepareCount(history, &history->countNonReclaimableSamplesStmt, sql,
                                                &history->nonReclaimableCount, "bind nonreclaimable count column",
                                                method);
}

QELBool WriterHistoryOdbcPlugin_createCountProtocolUnackedSamplesStatement(WriterHistoryOdbc *history)
{
    const char *method = "WriterHistoryOdbcPlugin_createCountProtocolUnackedSamplesStatement";
    char sql[1024];
    if (!WriterHistoryOdbc_formatSql(sql, sizeof(sql), history, method,
                                     "SELECT COUNT(*) FROM WS%s WHERE sample_state < %d", history->tableSuffix,
                                     WriterHistoryOdbcCounts_g_keepIfPossible)) {
        return QEL_FALSE;
    }
    return WriterHistoryOdbcCounts_prepareCount(history, &history->countProtocolUnackedSamplesStmt, sql,
                                                &history->protocolUnackedCount, "bind protocol unacked count column",
                                                method);
}

int32_t WriterHistoryOdbcPlugin_getNonReclaimableSamplesCountI(int32_t *protocolUnackedCount,
                                                               WriterHistoryOdbc *history, int32_t *nonReclaimableCount)
{
    const char *method = "WriterHistoryOdbcPlugin_getNonReclaimableSamplesCountI";
    if (nonReclaimableCount != nullptr) {
        history->nonReclaimableCount = -1;
        if (!WriterHistoryOdbcCounts_run(history, history->countNonReclaimableSamplesStmt, method,
                                         "select nonreclaimable samples count", "fetch nonreclaimable samples count")) {
            history->nonReclaimableCount = -1;
            return HUVA_WRITER_HISTORY_RETCODE_ERROR;
        }
        *nonReclaimableCount = history->nonReclaimableCount;
    }
    if (protocolUnackedCount != nullptr) {
        if (history->property.ackKind != 0 || history->property.durableSubscriptionsEnabled) {
            history->protocolUnackedCount = -1;
            if (!WriterHistoryOdbcCounts_run(history, history->countProtocolUnackedSamplesStmt, method,
                                             "select protocol unacked samples count",
                                             "fetch protocol unacked samples count")) {
                history->protocolUnackedCount = -1;
                return HUVA_WRITER_HISTORY_RETCODE_ERROR;
            }
        } else {
            /* Without application or durable acknowledgement the two sets are the same. */
            history->protocolUnackedCount = history->nonReclaimableCount;
        }
        *protocolUnackedCount = history->protocolUnackedCount;
    }
    return HUVA_WRITER_HISTORY_RETCODE_OK;
}

QELBool WriterHistoryOdbc_checkStateConsistency(WriterHistoryOdbc *history)
{
    int32_t protocol = 0;
    int32_t nonReclaimable = 0;
    if ((history->nonReclaimableCount >= 0 && history->protocolUnackedCount >= 0) ||
        WriterHistoryOdbcPlugin_getNonReclaimableSamplesCountI(&protocol, history, &nonReclaimable) ==
            HUVA_WRITER_HISTORY_RETCODE_OK) {
        history->checkStateConsistency = QEL_FALSE;
        return QEL_TRUE;
    }
    WRITERHISTORY_ODBC_FAIL("WriterHistoryOdbc_checkStateConsistency", "get non reclaimable sample count");
    history->error = QEL_TRUE;
    return QEL_FALSE;
}

void WriterHistoryOdbc_tellRefusal(WriterHistoryOdbc *history, const char *method)
{
    WRITERHISTORY_ODBC_LOG(history->refusalTold ? QEL_LOG_LEVEL_LOCAL : QEL_LOG_LEVEL_ERROR, method,
                           WRITERHISTORY_LOG_ODBC_PREVIOUS_ERROR);
    history->refusalTold = QEL_TRUE;
}

QELBool WriterHistoryOdbc_refuses(WriterHistoryOdbc *history, const char *method)
{
    if (!history->error) {
        return QEL_FALSE;
    }
    WriterHistoryOdbc_tellRefusal(history, method);
    return QEL_TRUE;
}

QELBool WriterHistoryOdbc_enter(WriterHistoryOdbc *history, const char *method)
{
    if (WriterHistoryOdbc_refuses(history, method)) {
        return QEL_FALSE;
    }
    if (history->connection != nullptr && history->connection->failed) {
        /* A commit of its connection failed: what the tables hold is unknown. */
        history->error = QEL_TRUE;
        WriterHistoryOdbc_tellRefusal(history, method);
        return QEL_FALSE;
    }
    if (history->checkStateConsistency && !WriterHistoryOdbc_checkStateConsistency(history)) {
        WRITERHISTORY_ODBC_FAIL(method, "repair inconsistent state");
        return QEL_FALSE;
    }
    return QEL_TRUE;
}

QELBool WriterHistoryOdbc_enterAt(WriterHistoryOdbc *history, const QELNtpTime *now, const char *method)
{
    if (!WriterHistoryOdbc_enter(history, method)) {
        return QEL_FALSE;
    }
    if (now != nullptr) {
        history->now = *now;
    } else if (history->clock == nullptr || !history->clock->getTime(history->clock, &history->now)) {
        WRITERHISTORY_ODBC_FAIL(method, "get time");
        return QEL_FALSE;
    }
    history->nowValue = WriterHistoryTime_toInt64(&history->now);
    return QEL_TRUE;
}

int32_t WriterHistoryOdbcPlugin_getLastAvailableSn(HUVA_WriterHistory_Plugin *, REDASequenceNumber *lastSns,
                                                   HUVA_WriterHistory_Handle handle, int32_t n, const int32_t *)
{
    WriterHistoryOdbc *history = WriterHistoryOdbcCounts_history(handle);
    if (!WriterHistoryOdbc_enter(history, "WriterHistoryOdbcPlugin_getLastAvailableSn")) {
        return HUVA_WRITER_HISTORY_RETCODE_ERROR;
    }
    /* One history serves every session alike. */
    for (int32_t i = 0; i < (n > 0 ? n : 1); ++i) {
        lastSns[i] = history->lastSn;
    }
    return HUVA_WRITER_HISTORY_RETCODE_OK;
}

int32_t WriterHistoryOdbcPlugin_beginCoherentChanges(HUVA_WriterHistory_Plugin *, HUVA_WriterHistory_Handle handle)
{
    WriterHistoryOdbc *history = WriterHistoryOdbcCounts_history(handle);
    if (WriterHistoryOdbc_refuses(history, "WriterHistoryOdbcPlugin_beginCoherentChanges")) {
        return HUVA_WRITER_HISTORY_RETCODE_ERROR;
    }
    history->coherentSetFirstSn.high = -1;
    history->coherentSetFirstSn.low = 0xFFFFFFFFu;
    history->coherentChangesActive = QEL_TRUE;
    return HUVA_WRITER_HISTORY_RETCODE_OK;
}

QELBool WriterHistoryOdbcPlugin_createSelectSampleStatement(WriterHistoryOdbc *history)
{
    const char *method = "WriterHistoryOdbcPlugin_createSelectSampleStatement";
    char sql[1024];
    if (!WriterHistoryOdbc_formatSql(sql, sizeof(sql), history, method,
                                     "SELECT sn FROM WS%s WHERE sn >= ? ORDER BY sn ASC", history->tableSuffix) ||
        !WriterHistoryOdbc_prepareStatement(history, &history->selectSampleStmt, sql, method)) {
        return QEL_FALSE;
    }
    DLDRIVEROdbcReturn result = history->connection->driver.SQLBindParameter(
        history->selectSampleStmt, 1, DLDRIVER_ODBC_PARAM_INPUT, WRITERHISTORY_ODBC_C_SBIGINT,
        WRITERHISTORY_ODBC_SQL_BIGINT, 0, 0, &history->targetSn, 0, nullptr);
    if (!WriterHistoryOdbc_checkStatement(history, result, history->selectSampleStmt, QEL_FALSE, method,
                                          "bind sn parameter")) {
        WRITERHISTORY_ODBC_FAIL(method, "bind sn parameter");
        return QEL_FALSE;
    }
    return WriterHistoryOdbc_bindColumn(history, history->selectSampleStmt, 1, WRITERHISTORY_ODBC_C_SBIGINT,
                                        &history->snColumn, (DLDRIVEROdbcLen)sizeof(history->snColumn),
                                        &history->snIndicator, "bind sn column", method);
}

QELBool WriterHistoryOdbcPlugin_createFindOldestNonReclaimableSampleStatement(WriterHistoryOdbc *history)
{
    const char *method = "WriterHistoryOdbcPlugin_createFindOldestNonReclaimableSampleStatement";
    /*
     * The writer timestamp comes along with the sequence number: the time at
     * which the sample's keep duration ends is read from it.
     */
    const char *format = history->connection->dbmsKind == DLDRIVER_ODBC_DBMS_TIMESTEN
                             ? "SELECT FIRST 1 sn,writer_timestamp FROM WS%s WHERE  %s is_durack=0 OR sample_state < "
                               "%d  ORDER BY sn ASC"
                             : "SELECT sn,writer_timestamp FROM WS%s WHERE  %s is_durack=0 OR sample_state < %d  ORDER "
                               "BY sn ASC LIMIT 1";
    char sql[1024];
    return WriterHistoryOdbc_formatSql(sql, sizeof(sql), history, method, format, history->tableSuffix,
                                       history->appAck ? "is_appack=0 OR" : "",
                                       WriterHistoryOdbcCounts_g_keepIfPossible) &&
           WriterHistoryOdbc_prepareStatement(history, &history->findOldestNonReclaimableSampleStmt, sql, method) &&
           WriterHistoryOdbc_bindColumn(history, history->findOldestNonReclaimableSampleStmt, 1,
                                        WRITERHISTORY_ODBC_C_SBIGINT, &history->snColumn,
                                        (DLDRIVEROdbcLen)sizeof(history->snColumn), &history->snIndicator,
                                        "bind sn column", method) &&
           WriterHistoryOdbc_bindColumn(history, history->findOldestNonReclaimableSampleStmt, 2,
                                        WRITERHISTORY_ODBC_C_SBIGINT, &history->writerTimestampColumn,
                                        (DLDRIVEROdbcLen)sizeof(history->writerTimestampColumn),
                                        &history->writerTimestampIndicator, "bind writer_timestamp column", method);
}

QELBool WriterHistoryOdbcPlugin_computeFirstAvailableSn(REDASequenceNumber *sn, WriterHistoryOdbc *history)
{
    const char *method = "WriterHistoryOdbcPlugin_computeFirstAvailableSn";
    if (!WriterHistoryOdbcCounts_isUnknown(&history->firstAvailableSn)) {
        *sn = history->firstAvailableSn;
        return QEL_TRUE;
    }
    if (!history->inMemoryState && history->virtualWriterList != nullptr) {
        /* The table may have lost rows since the virtual writers' first numbers were read. */
        WriterHistoryVirtualWriterList_markAllPending(history->virtualWriterList);
    }
    history->targetSn = 1;
    QELBool found = QEL_FALSE;
    if (!WriterHistoryOdbc_fetchOne(history, history->selectSampleStmt, &found, method, "select sample",
                                    "fetch sample")) {
        return QEL_FALSE;
    }
    history->firstAvailableSn = found ? WriterHistoryOdbc_snFromDatabase(history->snColumn) : history->nextSn;
    *sn = history->firstAvailableSn;
    return QEL_TRUE;
}

int32_t WriterHistoryOdbcPlugin_getFirstAvailableSn(HUVA_WriterHistory_Plugin *, REDASequenceNumber *firstSns,
                                                    REDASequenceNumber *secondSns, HUVA_WriterHistory_Handle handle,
                                                    int32_t n, const int32_t *)
{
    const char *method = "WriterHistoryOdbcPlugin_getFirstAvailableSn";
    WriterHistoryOdbc *history = WriterHistoryOdbcCounts_history(handle);
    if (!WriterHistoryOdbc_enter(history, method)) {
        return HUVA_WRITER_HISTORY_RETCODE_ERROR;
    }
    REDASequenceNumber first;
    if (!WriterHistoryOdbcPlugin_computeFirstAvailableSn(&first, history)) {
        WRITERHISTORY_ODBC_FAIL(method, "compute first available sn");
        history->error = QEL_TRUE;
        return HUVA_WRITER_HISTORY_RETCODE_ERROR;
    }
    for (int32_t i = 0; i < (n > 0 ? n : 1); ++i) {
        firstSns[i] = first;
        if (secondSns != nullptr) {
            secondSns[i] = first;
        }
    }
    return HUVA_WRITER_HISTORY_RETCODE_OK;
}

int32_t WriterHistory_getFirstNonReclaimableSn(HUVA_WriterHistory_Plugin *, REDASequenceNumber *sns,
                                               QELNtpTime *keepUntil, HUVA_WriterHistory_Handle handle, int32_t n,
                                               const int32_t *)
{
    const char *method = "WriterHistory_getFirstNonReclaimableSn";
    WriterHistoryOdbc *history = WriterHistoryOdbcCounts_history(handle);
    if (!WriterHistoryOdbc_enter(history, method)) {
        return HUVA_WRITER_HISTORY_RETCODE_ERROR;
    }
    REDASequenceNumber sn = history->nextSn;
    QELNtpTime until = WriterHistoryTime_infinite();
    if (history->inMemoryState) {
        /*
         * The infos hold what the rows' states do not (a durable history keeps its acknowledged rows as written):
         * the first info still waited for is the answer. Told that nothing waits, a writer without positive
         * acknowledgements did not wake when the oldest sample's keep duration ended, and a keep-duration check
         * never saw the first waited-for number move, so acknowledgement waiters were not told.
         */
        if (!WriterHistoryOdbc_removeInvalidSampleInfo(history)) {
            WRITERHISTORY_ODBC_FAIL(method, "remove invalid sample info");
            history->error = QEL_TRUE;
            return HUVA_WRITER_HISTORY_RETCODE_ERROR;
        }
        const WriterHistoryOdbcSampleInfo *info = history->firstNonReclaimableInfo;
        if (info != nullptr) {
            sn = info->sn;
            until = WriterHistoryTime_add(&info->writerTimestamp, &history->property.minSampleKeepDuration);
        }
    } else {
        QELBool found = QEL_FALSE;
        if (!WriterHistoryOdbc_fetchOne(history, history->findOldestNonReclaimableSampleStmt, &found, method,
                                        "select oldest nonreclaimable sample", "fetch oldest nonreclaimable sample")) {
            history->error = QEL_TRUE;
            return HUVA_WRITER_HISTORY_RETCODE_ERROR;
        }
        if (found) {
            sn = WriterHistoryOdbc_snFromDatabase(history->snColumn);
            QELNtpTime written = WriterHistoryTime_fromInt64(history->writerTimestampColumn);
            until = WriterHistoryTime_add(&written, &history->property.minSampleKeepDuration);
        }
    }
    for (int32_t i = 0; i < (n > 0 ? n : 1); ++i) {
        sns[i] = sn;
        if (keepUntil != nullptr) {
            keepUntil[i] = until;
        }
    }
    return HUVA_WRITER_HISTORY_RETCODE_OK;
}

int32_t WriterHistoryOdbcPlugin_getNonReclaimableSamplesCount(HUVA_WriterHistory_Plugin *, int32_t *counts,
                                                              HUVA_WriterHistory_Handle handle, int32_t n,
                                                              const int32_t *sessionIndexes)
{
    WriterHistoryOdbc *history = WriterHistoryOdbcCounts_history(handle);
    if (!WriterHistoryOdbc_enter(history, "WriterHistoryOdbcPlugin_getNonReclaimableSamplesCount")) {
        return HUVA_WRITER_HISTORY_RETCODE_ERROR;
    }
    if (history->nonReclaimableCount >= 0) {
        /* Session -1 is the writer's own count; every other session waits for the protocol only. */
        for (int32_t i = 0; i < n; ++i) {
            counts[i] = sessionIndexes[i] == -1 ? history->nonReclaimableCount : history->protocolUnackedCount;
        }
        return HUVA_WRITER_HISTORY_RETCODE_OK;
    }
    if (n == 0) {
        history->error = QEL_TRUE;
        return HUVA_WRITER_HISTORY_RETCODE_ERROR;
    }
    int32_t result = sessionIndexes[0] == -1
                         ? WriterHistoryOdbcPlugin_getNonReclaimableSamplesCountI(nullptr, history, &counts[0])
                         : WriterHistoryOdbcPlugin_getNonReclaimableSamplesCountI(&counts[0], history, nullptr);
    if (result != HUVA_WRITER_HISTORY_RETCODE_OK) {
        history->checkStateConsistency = QEL_TRUE;
        if (result == HUVA_WRITER_HISTORY_RETCODE_ERROR || result == 1) {
            history->error = QEL_TRUE;
        }
    }
    return result;
}

int32_t WriterHistoryOdbcPlugin_getLastAvailableVirtualSn(HUVA_WriterHistory_Plugin *, REDASequenceNumber *lastSn,
                                                          HUVA_WriterHistory_Handle handle,
                                                          const HUVA_WriterHistory_VirtualWriterInfo *virtualWriter)
{
    WriterHistoryOdbc *history = WriterHistoryOdbcCounts_history(handle);
    if (!WriterHistoryOdbc_enter(history, "WriterHistoryOdbcPlugin_getLastAvailableVirtualSn")) {
        return HUVA_WRITER_HISTORY_RETCODE_ERROR;
    }
    WriterHistoryVirtualWriter *writer =
        history->virtualWriterList != nullptr
            ? WriterHistoryVirtualWriterList_findVirtualWriter(history->virtualWriterList, &virtualWriter->guid)
            : nullptr;
    if (writer != nullptr) {
        *lastSn = writer->lastVirtualSn;
    } else {
        lastSn->high = 0;
        lastSn->low = 0;
    }
    return HUVA_WRITER_HISTORY_RETCODE_OK;
}
