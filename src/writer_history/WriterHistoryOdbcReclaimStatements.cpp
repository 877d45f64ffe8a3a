#include <stdio.h>

#include "writer_history/WriterHistoryOdbc.h"
#include "writer_history/WriterHistoryOdbcI.h"

namespace {

const int WriterHistoryOdbcReclaimStatements_g_keep = 1;
const int WriterHistoryOdbcReclaimStatements_g_elapsed = 2;
const int WriterHistoryOdbcReclaimStatements_g_notElapsed = 3;
const int WriterHistoryOdbcReclaimStatements_g_keepIfPossible = 4;

/*
 * SQLite would pick the sample_state index for these ranges and walk far
 * more rows than the sn range holds: a unary plus keeps it on the key.
 */
const char *WriterHistoryOdbcReclaimStatements_plus(const WriterHistoryOdbc *history)
{
    return history->connection->dbmsKind == DLDRIVER_ODBC_DBMS_SQLITE ? "+" : "";
}

QELBool WriterHistoryOdbcReclaimStatements_bindSn(WriterHistoryOdbc *history, DLDRIVEROdbcHandle statement,
                                                  uint16_t number, int64_t *buffer, const char *method)
{
    return WriterHistoryOdbc_bindParameter(history, statement, number, WRITERHISTORY_ODBC_C_SBIGINT,
                                           WRITERHISTORY_ODBC_SQL_BIGINT, 0, buffer, 0, nullptr, "bind sn parameter",
                                           method);
}

/* Prepares on the regular connection, binds the range (from, below) and commits what the preparation began. */
QELBool WriterHistoryOdbcReclaimStatements_prepareRange(WriterHistoryOdbc *history, DLDRIVEROdbcHandle *statement,
                                                        const char *sql, const char *method)
{
    return WriterHistoryOdbc_prepareStatementOn(history, statement, history->connection->connection, sql, method) &&
           WriterHistoryOdbcReclaimStatements_bindSn(history, *statement, 1, &history->snLimitParameter, method) &&
           WriterHistoryOdbcReclaimStatements_bindSn(history, *statement, 2, &history->snParameter, method) &&
           WriterHistoryOdbcPlugin_commitTx(history->connection, "commit transaction");
}

QELBool WriterHistoryOdbcReclaimStatements_toPossible(WriterHistoryOdbc *history, DLDRIVEROdbcHandle *statement,
                                                      int fromState, const char *method)
{
    char sql[1024];
    const QELBool keepRows =
        history->property.durable || history->appAck || history->property.durableSubscriptionsEnabled;
    const char *plus = WriterHistoryOdbcReclaimStatements_plus(history);
    const QELBool formatted =
        keepRows ? WriterHistoryOdbc_formatSql(
                       sql, sizeof(sql), history, method,
                       "UPDATE WS%s SET sample_state=%d WHERE %ssample_state=%d AND (sn >= ? AND sn < ?)",
                       history->tableSuffix, WriterHistoryOdbcReclaimStatements_g_keepIfPossible, plus, fromState)
                 : WriterHistoryOdbc_formatSql(sql, sizeof(sql), history, method,
                                               "DELETE FROM WS%s WHERE %ssample_state=%d AND (sn >= ? AND sn < ?)",
                                               history->tableSuffix, plus, fromState);
    return formatted && WriterHistoryOdbcReclaimStatements_prepareRange(history, statement, sql, method);
}

QELBool WriterHistoryOdbcReclaimStatements_ifAck(WriterHistoryOdbc *history, DLDRIVEROdbcHandle *statement,
                                                 int fromState, const char *range, const char *method)
{
    char sql[1024];
    const char *plus = WriterHistoryOdbcReclaimStatements_plus(history);
    char condition[256];
    const int written =
        snprintf(condition, sizeof(condition), "%sis_appack=1 AND %sis_durack=1 AND %ssample_state=%d AND %s", plus,
                 plus, plus, fromState, range);
    if (written < 0 || (size_t)written >= sizeof(condition)) {
        WRITERHISTORY_ODBC_FAIL(method, "string too long");
        return QEL_FALSE;
    }
    const QELBool formatted =
        history->property.durable
            ? WriterHistoryOdbc_formatSql(sql, sizeof(sql), history, method, "UPDATE WS%s SET sample_state=%d WHERE %s",
                                          history->tableSuffix, WriterHistoryOdbcReclaimStatements_g_keepIfPossible,
                                          condition)
            : WriterHistoryOdbc_formatSql(sql, sizeof(sql), history, method, "DELETE FROM WS%s WHERE %s",
                                          history->tableSuffix, condition);
    return formatted && WriterHistoryOdbcReclaimStatements_prepareRange(history, statement, sql, method);
}

} // namespace

QELBool WriterHistoryOdbcPlugin_createSetReclaimableStatement(WriterHistoryOdbc *history)
{
    const char *method = "WriterHistoryOdbcPlugin_createSetReclaimableStatement";
    char sql[1024];
    const QELBool formatted = history->property.durable || history->appAck
                                  ? WriterHistoryOdbc_formatSql(
                                        sql, sizeof(sql), history, method, "UPDATE WS%s SET sample_state=%d WHERE sn=?",
                                        history->tableSuffix, WriterHistoryOdbcReclaimStatements_g_keepIfPossible)
                                  : WriterHistoryOdbc_formatSql(sql, sizeof(sql), history, method,
                                                                "DELETE FROM WS%s WHERE sn=?", history->tableSuffix);
    return formatted &&
           WriterHistoryOdbc_prepareStatementOn(history, &history->setReclaimableStmt, history->connection->connection,
                                                sql, method) &&
           WriterHistoryOdbcReclaimStatements_bindSn(history, history->setReclaimableStmt, 1, &history->snParameter,
                                                     method) &&
           WriterHistoryOdbcPlugin_commitTx(history->connection, "commit transaction");
}

QELBool
WriterHistoryOdbcPlugin_createChangeFromKeepToNotElapsedForReclaimableSnUpdateStatement(WriterHistoryOdbc *history)
{
    const char *method = "WriterHistoryOdbcPlugin_createChangeFromKeepToNotElapsedForReclaimableSnUpdateStatement";
    char sql[1024];
    return WriterHistoryOdbc_formatSql(
               sql, sizeof(sql), history, method,
               "UPDATE WS%s SET sample_state=%d WHERE %ssample_state=%d AND (sn >= ? AND sn < ?) ",
               history->tableSuffix, WriterHistoryOdbcReclaimStatements_g_notElapsed,
               WriterHistoryOdbcReclaimStatements_plus(history), WriterHistoryOdbcReclaimStatements_g_keep) &&
           WriterHistoryOdbcReclaimStatements_prepareRange(history, &history->changeKeepToNotElapsedForReclaimSnStmt,
                                                           sql, method);
}

QELBool
WriterHistoryOdbcPlugin_createChangeFromKeepToPossibleForReclaimableSnUpdateStatement(WriterHistoryOdbc *history)
{
    return WriterHistoryOdbcReclaimStatements_toPossible(
        history, &history->changeKeepToPossibleForReclaimSnStmt, WriterHistoryOdbcReclaimStatements_g_keep,
        "WriterHistoryOdbcPlugin_createChangeFromKeepToPossibleForReclaimableSnUpdateStatement");
}

QELBool
WriterHistoryOdbcPlugin_createChangeFromElapsedToPossibleForReclaimableSnUpdateStatement(WriterHistoryOdbc *history)
{
    return WriterHistoryOdbcReclaimStatements_toPossible(
        history, &history->changeElapsedToPossibleForReclaimSnStmt, WriterHistoryOdbcReclaimStatements_g_elapsed,
        "WriterHistoryOdbcPlugin_createChangeFromElapsedToPossibleForReclaimableSnUpdateStatement");
}

QELBool WriterHistoryOdbcPlugin_createChangeFromKeepToKeepIfPossibleIfAckStatement(WriterHistoryOdbc *history)
{
    return WriterHistoryOdbcReclaimStatements_ifAck(
        history, &history->changeKeepToKeepIfPossibleIfAckStmt, WriterHistoryOdbcReclaimStatements_g_keep,
        "(sn >=? AND sn < ?)", "WriterHistoryOdbcPlugin_createChangeFromKeepToKeepIfPossibleIfAckStatement");
}

QELBool WriterHistoryOdbcPlugin_createChangeFromElapsedToKeepIfPossibleIfAckStatement(WriterHistoryOdbc *history)
{
    return WriterHistoryOdbcReclaimStatements_ifAck(
        history, &history->changeElapsedToKeepIfPossibleIfAckStmt, WriterHistoryOdbcReclaimStatements_g_elapsed,
        "(sn>= ? AND sn < ?)", "WriterHistoryOdbcPlugin_createChangeFromElapsedToKeepIfPossibleIfAckStatement");
}
