#include <stdio.h>
#include <string.h>

#include "writer_history/WriterHistoryOdbc.h"
#include "writer_history/WriterHistoryOdbcI.h"

namespace {

/* Samples in states below this one still wait for the protocol. */
const int WriterHistoryOdbcCounts_g_keepIfPossible = 4;
const int16_t WriterHistoryOdbcCounts_g_cLong = 4;

QELBool WriterHistoryOdbcCounts_check(WriterHistoryOdbc *history, DLDRIVEROdbcReturn result,
                                      DLDRIVEROdbcHandle statement, QELBool noDataIsSuccess, const char *method,
                                      const char *action)
{
    return WriterHistoryOdbcPlugin_handleOdbcError(nullptr, result, WRITERHISTORY_ODBC_HANDLE_STATEMENT, statement,
                                                   history->connection, noDataIsSuccess, QEL_TRUE, method, action);
}

/*
 * Allocates a statement on the autocommit connection, prepares the text under
 * the lock-retry rule and binds its one 32-bit result column.
 */
QELBool WriterHistoryOdbcCounts_prepareCount(WriterHistoryOdbc *history, DLDRIVEROdbcHandle *statement, const char *sql,
                                             int32_t *column, const char *bindFailure, const char *method)
{
    WriterHistoryOdbcDatabaseConnection *connection = history->connection;
    DLDRIVEROdbc &driver = connection->driver;
    if (!WriterHistoryOdbcPlugin_handleOdbcError(nullptr,
                                                 driver.SQLAllocStmt(connection->autocommitConnection, statement),
                                                 WRITERHISTORY_ODBC_HANDLE_CONNECTION, connection->autocommitConnection,
                                                 connection, QEL_FALSE, QEL_TRUE, method, "allocate statement")) {
        *statement = nullptr;
        WRITERHISTORY_ODBC_FAIL(method, "allocate statement");
        return QEL_FALSE;
    }
    const char *failure = WriterHistoryOdbc_prepareWithRetry(history, *statement, sql, method);
    if (failure != nullptr) {
        WRITERHISTORY_ODBC_FAIL(method, failure);
        return QEL_FALSE;
    }
    DLDRIVEROdbcReturn result = driver.SQLBindCol(*statement, 1, WriterHistoryOdbcCounts_g_cLong, column,
                                                  (DLDRIVEROdbcLen)sizeof(*column), nullptr);
    if (!WriterHistoryOdbcCounts_check(history, result, *statement, QEL_FALSE, method, bindFailure)) {
        WRITERHISTORY_ODBC_FAIL(method, bindFailure);
        return QEL_FALSE;
    }
    return QEL_TRUE;
}

/* Executes a count statement and fetches its one row into the bound column. */
QELBool WriterHistoryOdbcCounts_run(WriterHistoryOdbc *history, DLDRIVEROdbcHandle statement, const char *method,
                                    const char *selectAction, const char *fetchAction)
{
    DLDRIVEROdbc &driver = history->connection->driver;
    if (!WriterHistoryOdbcCounts_check(history, driver.SQLExecute(statement), statement, QEL_FALSE, method,
                                       selectAction)) {
        WRITERHISTORY_ODBC_FAIL(method, selectAction);
        return QEL_FALSE;
    }
    QELBool ok =
        WriterHistoryOdbcCounts_check(history, driver.SQLFetch(statement), statement, QEL_FALSE, method, fetchAction);
    if (!ok) {
        WRITERHISTORY_ODBC_FAIL(method, fetchAction);
    }
    if (!WriterHistoryOdbcCounts_check(history, driver.SQLFreeStmt(statement, DLDRIVER_ODBC_CLOSE), statement,
                                       QEL_FALSE, method, "close cursor")) {
        WRITERHISTORY_ODBC_FAIL(method, "close cursor");
        ok = QEL_FALSE;
    }
    return ok;
}

WriterHistoryOdbc *WriterHistoryOdbcCounts_history(HUVA_WriterHistory_Handle handle)
{
    return static_cast<WriterHistoryOdbc *>(handle);
}

} // namespace

QELBool WriterHistoryOdbcPlugin_createCountNonReclaimableSamplesStatement(WriterHistoryOdbc *history)
{
    const char *method = "WriterHistoryOdbcPlugin_createCountNonReclaimableSamplesStatement";
    if (!WriterHistoryOdbcPlugin_isTableSuffix(history->tableSuffix)) {
        WRITERHISTORY_ODBC_FAIL(method, "invalid table suffix");
        return QEL_FALSE;
    }
    char sql[1024];
    int written = snprintf(sql, sizeof(sql), "SELECT COUNT(*) FROM WS%s WHERE %s is_durack=0 OR sample_state < %d",
                           history->tableSuffix, history->appAck ? "is_appack = 0 OR" : "",
                           WriterHistoryOdbcCounts_g_keepIfPossible);
    if (written < 0 || (size_t)written >= sizeof(sql)) {
        WRITERHISTORY_ODBC_FAIL(method, "sql string too long");
        return QEL_FALSE;
    }
    return WriterHistoryOdbcCounts_prepareCount(history, &history->countNonReclaimableSamplesStmt, sql,
                                                &history->nonReclaimableCount, "bind nonreclaimable count column",
                                                method);
}

QELBool WriterHistoryOdbcPlugin_createCountProtocolUnackedSamplesStatement(WriterHistoryOdbc *history)
{
    const char *method = "WriterHistoryOdbcPlugin_createCountProtocolUnackedSamplesStatement";
    if (!WriterHistoryOdbcPlugin_isTableSuffix(history->tableSuffix)) {
        WRITERHISTORY_ODBC_FAIL(method, "invalid table suffix");
        return QEL_FALSE;
    }
    char sql[1024];
    int written = snprintf(sql, sizeof(sql), "SELECT COUNT(*) FROM WS%s WHERE sample_state < %d", history->tableSuffix,
                           WriterHistoryOdbcCounts_g_keepIfPossible);
    if (written < 0 || (size_t)written >= sizeof(sql)) {
        WRITERHISTORY_ODBC_FAIL(method, "sql string too long");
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
        if (history->appAck || history->property.durableSubscriptionsEnabled) {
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

QELBool WriterHistoryOdbc_enter(WriterHistoryOdbc *history, const char *method)
{
    if (history->error) {
        WRITERHISTORY_ODBC_LOG(QEL_LOG_LEVEL_ERROR, method, WRITERHISTORY_LOG_ODBC_PREVIOUS_ERROR);
        return QEL_FALSE;
    }
    if (history->connection != nullptr && history->connection->failed) {
        /* A commit of its connection failed: what the tables hold is unknown. */
        history->error = QEL_TRUE;
        WRITERHISTORY_ODBC_LOG(QEL_LOG_LEVEL_ERROR, method, WRITERHISTORY_LOG_ODBC_PREVIOUS_ERROR);
        return QEL_FALSE;
    }
    if (history->checkStateConsistency && !WriterHistoryOdbc_checkStateConsistency(history)) {
        WRITERHISTORY_ODBC_FAIL(method, "repair inconsistent state");
        return QEL_FALSE;
    }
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
    if (history->error) {
        WRITERHISTORY_ODBC_LOG(QEL_LOG_LEVEL_ERROR, "WriterHistoryOdbcPlugin_beginCoherentChanges",
                               WRITERHISTORY_LOG_ODBC_PREVIOUS_ERROR);
        return HUVA_WRITER_HISTORY_RETCODE_ERROR;
    }
    history->coherentSetFirstSn.high = -1;
    history->coherentSetFirstSn.low = 0xFFFFFFFFu;
    history->coherentChangesActive = QEL_TRUE;
    return HUVA_WRITER_HISTORY_RETCODE_OK;
}
