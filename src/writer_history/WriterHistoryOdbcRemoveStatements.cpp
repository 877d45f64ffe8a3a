#include "writer_history/WriterHistoryOdbc.h"
#include "writer_history/WriterHistoryOdbcI.h"

namespace {

/* The reclaim state of a sample that only waits for room to be needed. */
const int WriterHistoryOdbcRemoveStatements_g_keepIfPossible = 4;

/* The stored key hash as a 20-octet binary parameter. */
QELBool WriterHistoryOdbcRemoveStatements_bindKeyHash(WriterHistoryOdbc *history, DLDRIVEROdbcHandle statement,
                                                      const char *method)
{
    history->instanceKeyHashParameterIndicator = WRITERHISTORY_ODBC_KEY_HASH_DATABASE_SIZE;
    return WriterHistoryOdbc_bindParameter(history, statement, 1, WRITERHISTORY_ODBC_C_BINARY,
                                           WRITERHISTORY_ODBC_SQL_BINARY, WRITERHISTORY_ODBC_KEY_HASH_DATABASE_SIZE,
                                           history->instanceKeyHashParameter, WRITERHISTORY_ODBC_KEY_HASH_DATABASE_SIZE,
                                           &history->instanceKeyHashParameterIndicator,
                                           "bind instance_key_hash parameter", method);
}

QELBool WriterHistoryOdbcRemoveStatements_bindSnColumn(WriterHistoryOdbc *history, DLDRIVEROdbcHandle statement,
                                                       const char *method)
{
    return WriterHistoryOdbc_bindColumn(history, statement, 1, WRITERHISTORY_ODBC_C_SBIGINT, &history->snColumn,
                                        (DLDRIVEROdbcLen)sizeof(history->snColumn), &history->snIndicator,
                                        "bind sn column", method);
}

} // namespace

QELBool WriterHistoryOdbcPlugin_createDeleteSampleStatement(WriterHistoryOdbc *history)
{
    const char *method = "WriterHistoryOdbcPlugin_createDeleteSampleStatement";
    char sql[1024];
    return WriterHistoryOdbc_formatSql(sql, sizeof(sql), history, method, "DELETE FROM WS%s WHERE sn = ?",
                                       history->tableSuffix) &&
           WriterHistoryOdbc_prepareStatementOn(history, &history->deleteSampleStmt, history->connection->connection,
                                                sql, method) &&
           WriterHistoryOdbc_bindParameter(history, history->deleteSampleStmt, 1, WRITERHISTORY_ODBC_C_SBIGINT,
                                           WRITERHISTORY_ODBC_SQL_BIGINT, 0, &history->targetSn, 0, nullptr,
                                           "bind sn column", method);
}

QELBool WriterHistoryOdbcPlugin_createFindOldestInstanceSampleStatement(WriterHistoryOdbc *history)
{
    const char *method = "WriterHistoryOdbcPlugin_createFindOldestInstanceSampleStatement";
    char sql[1024];
    return WriterHistoryOdbc_formatSql(sql, sizeof(sql), history, method,
                                       "SELECT sn FROM WS%s WHERE instance_key_hash = ? ORDER BY sn ASC",
                                       history->tableSuffix) &&
           WriterHistoryOdbc_prepareStatement(history, &history->findOldestInstanceSampleStmt, sql, method) &&
           WriterHistoryOdbcRemoveStatements_bindKeyHash(history, history->findOldestInstanceSampleStmt, method) &&
           WriterHistoryOdbcRemoveStatements_bindSnColumn(history, history->findOldestInstanceSampleStmt, method);
}

QELBool WriterHistoryOdbcPlugin_createFindOldestKeepIfPossibleSampleStatement(WriterHistoryOdbc *history)
{
    const char *method = "WriterHistoryOdbcPlugin_createFindOldestKeepIfPossibleSampleStatement";
    char sql[1024];
    QELBool keyed = history->property.keyless ? QEL_FALSE : QEL_TRUE;
    if (!WriterHistoryOdbc_formatSql(sql, sizeof(sql), history, method,
                                     "SELECT sn%s FROM WS%s WHERE  %s is_durack=1 AND sample_state=%d ORDER BY sn ASC",
                                     keyed ? ", instance_key_hash" : "", history->tableSuffix,
                                     history->appAck ? "is_appack=1 AND" : "",
                                     WriterHistoryOdbcRemoveStatements_g_keepIfPossible) ||
        !WriterHistoryOdbc_prepareStatement(history, &history->findOldestKeepIfPossibleSampleStmt, sql, method) ||
        !WriterHistoryOdbcRemoveStatements_bindSnColumn(history, history->findOldestKeepIfPossibleSampleStmt, method)) {
        return QEL_FALSE;
    }
    return !keyed || WriterHistoryOdbc_bindColumn(
                         history, history->findOldestKeepIfPossibleSampleStmt, 2, WRITERHISTORY_ODBC_C_BINARY,
                         history->instanceKeyHashColumn, WRITERHISTORY_ODBC_KEY_HASH_DATABASE_SIZE,
                         &history->instanceKeyHashColumnIndicator, "bind instance_key_hash column", method);
}

QELBool WriterHistoryOdbcPlugin_createFindOldestKeepIfPossibleInstanceSampleStatement(WriterHistoryOdbc *history)
{
    const char *method = "WriterHistoryOdbcPlugin_createFindOldestKeepIfPossibleInstanceSampleStatement";
    char sql[1024];
    return WriterHistoryOdbc_formatSql(
               sql, sizeof(sql), history, method,
               "SELECT sn FROM WS%s WHERE %s is_durack=1 AND sample_state=%d AND instance_key_hash=? ORDER BY sn ASC",
               history->tableSuffix, history->appAck ? "is_appack=1 AND" : "",
               WriterHistoryOdbcRemoveStatements_g_keepIfPossible) &&
           WriterHistoryOdbc_prepareStatement(history, &history->findOldestKeepIfPossibleInstanceSampleStmt, sql,
                                              method) &&
           WriterHistoryOdbcRemoveStatements_bindKeyHash(history, history->findOldestKeepIfPossibleInstanceSampleStmt,
                                                         method) &&
           WriterHistoryOdbcRemoveStatements_bindSnColumn(history, history->findOldestKeepIfPossibleInstanceSampleStmt,
                                                          method);
}

QELBool WriterHistoryOdbcPlugin_createSelectNextRelevantStatement(WriterHistoryOdbc *history)
{
    const char *method = "WriterHistoryOdbcPlugin_createSelectNextRelevantStatement";
    char sql[1024];
    const char *format = history->connection->dbmsKind == 1
                             ? "SELECT FIRST 1 sn FROM WS%s WHERE sn >= ? ORDER BY sn ASC"
                             : "SELECT sn FROM WS%s WHERE sn >= ? ORDER BY sn ASC LIMIT 1";
    return WriterHistoryOdbc_formatSql(sql, sizeof(sql), history, method, format, history->tableSuffix) &&
           WriterHistoryOdbc_prepareStatement(history, &history->selectNextRelevantStmt, sql, method) &&
           WriterHistoryOdbc_bindParameter(history, history->selectNextRelevantStmt, 1, WRITERHISTORY_ODBC_C_SBIGINT,
                                           WRITERHISTORY_ODBC_SQL_BIGINT, 0, &history->targetSn, 0, nullptr,
                                           "bind sn parameter", method) &&
           WriterHistoryOdbcRemoveStatements_bindSnColumn(history, history->selectNextRelevantStmt, method);
}

QELBool WriterHistoryOdbcPlugin_createGetSampleInstanceStatement(WriterHistoryOdbc *history)
{
    const char *method = "WriterHistoryOdbcPlugin_createGetSampleInstanceStatement";
    char sql[1024];
    return WriterHistoryOdbc_formatSql(sql, sizeof(sql), history, method,
                                       "SELECT instance_key_hash  FROM WS%s WHERE sn = ? ", history->tableSuffix) &&
           WriterHistoryOdbc_prepareStatement(history, &history->getSampleInstanceStmt, sql, method) &&
           WriterHistoryOdbc_bindParameter(history, history->getSampleInstanceStmt, 1, WRITERHISTORY_ODBC_C_SBIGINT,
                                           WRITERHISTORY_ODBC_SQL_BIGINT, 0, &history->targetSn, 0, nullptr,
                                           "bind sn parameter", method) &&
           WriterHistoryOdbc_bindColumn(history, history->getSampleInstanceStmt, 1, WRITERHISTORY_ODBC_C_BINARY,
                                        history->instanceKeyHashParameter, WRITERHISTORY_ODBC_KEY_HASH_DATABASE_SIZE,
                                        &history->instanceKeyHashColumnIndicator, "bind instance_key_hash column",
                                        method);
}
