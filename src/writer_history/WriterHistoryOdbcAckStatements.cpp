#include "writer_history/WriterHistoryOdbc.h"
#include "writer_history/WriterHistoryOdbcI.h"

/*
 * The statements that turn the acknowledgement managers' verdicts into the
 * is_appack and is_durack columns. The "if ack" forms take the rows the change
 * makes reclaimable (state 4, the other flag already 1): a durable history
 * flags them, a volatile one deletes them; the plain forms flag the rest.
 */

namespace {

const int WriterHistoryOdbcAckStatements_g_keepIfPossible = 4;

/* Keeps SQLite on the virtual writer's key instead of the flag columns' indexes. */
const char *WriterHistoryOdbcAckStatements_plus(const WriterHistoryOdbc *history)
{
    return history->connection->dbmsKind == DLDRIVER_ODBC_DBMS_SQLITE ? "+" : "";
}

/* The virtual writer and its range of virtual numbers, then the commit of what the preparation began. */
QELBool WriterHistoryOdbcAckStatements_prepareVirtual(WriterHistoryOdbc *history, DLDRIVEROdbcHandle *statement,
                                                      const char *sql, const char *method)
{
    return WriterHistoryOdbc_prepareStatementOn(history, statement, history->connection->connection, sql, method) &&
           WriterHistoryOdbc_bindParameter(history, *statement, 1, WRITERHISTORY_ODBC_C_BINARY,
                                           WRITERHISTORY_ODBC_SQL_BINARY, WRITERHISTORY_ODBC_GUID_DATABASE_SIZE,
                                           &history->odbcSample->virtualGuid, WRITERHISTORY_ODBC_GUID_DATABASE_SIZE,
                                           &history->ackVirtualGuidIndicator, "bind virtual_guid parameter", method) &&
           WriterHistoryOdbc_bindParameter(history, *statement, 2, WRITERHISTORY_ODBC_C_SBIGINT,
                                           WRITERHISTORY_ODBC_SQL_BIGINT, 0, &history->virtualSnLow, 0, nullptr,
                                           "bind virtual_sn parameter", method) &&
           WriterHistoryOdbc_bindParameter(history, *statement, 3, WRITERHISTORY_ODBC_C_SBIGINT,
                                           WRITERHISTORY_ODBC_SQL_BIGINT, 0, &history->virtualSnHigh, 0, nullptr,
                                           "bind virtual_sn parameter", method) &&
           WriterHistoryOdbcPlugin_commitTx(history->connection, "commit transaction");
}

/* The range (snParameter, snLimitParameter] of the writer's own numbers. */
QELBool WriterHistoryOdbcAckStatements_prepareProtocol(WriterHistoryOdbc *history, DLDRIVEROdbcHandle *statement,
                                                       const char *sql, const char *bindFailure, const char *method)
{
    return WriterHistoryOdbc_prepareStatementOn(history, statement, history->connection->connection, sql, method) &&
           WriterHistoryOdbc_bindParameter(history, *statement, 1, WRITERHISTORY_ODBC_C_SBIGINT,
                                           WRITERHISTORY_ODBC_SQL_BIGINT, 0, &history->snParameter, 0, nullptr,
                                           bindFailure, method) &&
           WriterHistoryOdbc_bindParameter(history, *statement, 2, WRITERHISTORY_ODBC_C_SBIGINT,
                                           WRITERHISTORY_ODBC_SQL_BIGINT, 0, &history->snLimitParameter, 0, nullptr,
                                           bindFailure, method) &&
           WriterHistoryOdbcPlugin_commitTx(history->connection, "commit transaction");
}

/* An "if ack" form: the format takes the suffix, three "+", the state and the range. */
QELBool WriterHistoryOdbcAckStatements_ifAck(WriterHistoryOdbc *history, DLDRIVEROdbcHandle *statement,
                                             const char *format, const char *range, QELBool protocol,
                                             const char *method)
{
    char sql[1024];
    const char *plus = WriterHistoryOdbcAckStatements_plus(history);
    if (!WriterHistoryOdbc_formatSql(sql, sizeof(sql), history, method, format, history->tableSuffix, plus, plus, plus,
                                     WriterHistoryOdbcAckStatements_g_keepIfPossible, range)) {
        return QEL_FALSE;
    }
    return protocol ? WriterHistoryOdbcAckStatements_prepareProtocol(history, statement, sql,
                                                                     "bind virtual_sn parameter", method)
                    : WriterHistoryOdbcAckStatements_prepareVirtual(history, statement, sql, method);
}

const char *const WriterHistoryOdbcAckStatements_g_virtualRange =
    "virtual_guid=? AND (virtual_sn >= ? AND virtual_sn <= ?)";
const char *const WriterHistoryOdbcAckStatements_g_protocolRange = "(sn > ? AND sn <= ?)";

} // namespace

QELBool WriterHistoryOdbcPlugin_createChangeAppAckStateIfAckStatement(WriterHistoryOdbc *history)
{
    const char *method = "WriterHistoryOdbcPlugin_createChangeAppAckStateIfAckStatement";
    return WriterHistoryOdbcAckStatements_ifAck(
        history, &history->changeAppAckStateIfAckStmt,
        history->property.durable
            ? "UPDATE WS%s SET is_appack=1 WHERE %sis_appack=0 AND %sis_durack=1 AND %ssample_state>=%d AND %s"
            : "DELETE FROM WS%s WHERE %sis_appack=0 AND %sis_durack=1 AND %ssample_state>=%d AND %s",
        WriterHistoryOdbcAckStatements_g_virtualRange, QEL_FALSE, method);
}

QELBool WriterHistoryOdbcPlugin_createChangeAppAckStateStatement(WriterHistoryOdbc *history)
{
    const char *method = "WriterHistoryOdbcPlugin_createChangeAppAckStateStatement";
    char sql[1024];
    return WriterHistoryOdbc_formatSql(sql, sizeof(sql), history, method,
                                       "UPDATE WS%s SET is_appack=1 WHERE %sis_appack=0 AND %s", history->tableSuffix,
                                       WriterHistoryOdbcAckStatements_plus(history),
                                       WriterHistoryOdbcAckStatements_g_virtualRange) &&
           WriterHistoryOdbcAckStatements_prepareVirtual(history, &history->changeAppAckStateStmt, sql, method);
}

QELBool WriterHistoryOdbcPlugin_createChangeDurAckStateIfAckStatement(WriterHistoryOdbc *history)
{
    const char *method = "WriterHistoryOdbcPlugin_createChangeDurAckStateIfAckStatement";
    return WriterHistoryOdbcAckStatements_ifAck(
        history, &history->changeDurAckStateIfAckStmt,
        history->property.durable
            ? "UPDATE WS%s SET is_durack=1 WHERE %sis_appack=1 AND %sis_durack=0 AND %ssample_state>=%d AND %s"
            : "DELETE FROM WS%s WHERE %sis_appack=1 AND %sis_durack=0 AND %ssample_state>=%d AND %s",
        WriterHistoryOdbcAckStatements_g_virtualRange, QEL_FALSE, method);
}

QELBool WriterHistoryOdbcPlugin_createChangeDurAckStateStatement(WriterHistoryOdbc *history)
{
    const char *method = "WriterHistoryOdbcPlugin_createChangeDurAckStateStatement";
    char sql[1024];
    return WriterHistoryOdbc_formatSql(sql, sizeof(sql), history, method,
                                       "UPDATE WS%s SET is_durack=1 WHERE %sis_durack=0 AND %s", history->tableSuffix,
                                       WriterHistoryOdbcAckStatements_plus(history),
                                       WriterHistoryOdbcAckStatements_g_virtualRange) &&
           WriterHistoryOdbcAckStatements_prepareVirtual(history, &history->changeDurAckStateStmt, sql, method);
}

QELBool WriterHistoryOdbcPlugin_createChangeDurAckStateIfAckForProtocolStatement(WriterHistoryOdbc *history)
{
    const char *method = "WriterHistoryOdbcPlugin_createChangeDurAckStateIfAckForProtocolStatement";
    return WriterHistoryOdbcAckStatements_ifAck(
        history, &history->changeDurAckStateIfAckForProtocolStmt,
        history->property.durable
            ? "UPDATE WS%s SET is_durack=1 WHERE %sis_appack=1 AND %sis_durack=0 AND %ssample_state>=%d AND %s"
            : "DELETE FROM WS%s WHERE %sis_appack=1 AND %sis_durack=0 AND %ssample_state>=%d AND %s",
        WriterHistoryOdbcAckStatements_g_protocolRange, QEL_TRUE, method);
}

QELBool WriterHistoryOdbcPlugin_createChangeDurAckStateForProtocolStatement(WriterHistoryOdbc *history)
{
    const char *method = "WriterHistoryOdbcPlugin_createChangeDurAckStateForProtocolStatement";
    char sql[1024];
    return WriterHistoryOdbc_formatSql(sql, sizeof(sql), history, method,
                                       "UPDATE WS%s SET is_durack=1 WHERE is_durack=0 AND %s", history->tableSuffix,
                                       WriterHistoryOdbcAckStatements_g_protocolRange) &&
           WriterHistoryOdbcAckStatements_prepareProtocol(history, &history->changeDurAckStateForProtocolStmt, sql,
                                                          "bind sn parameter", method);
}
