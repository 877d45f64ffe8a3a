#include "writer_history/WriterHistoryManagerDatabase.h"
#include "writer_history/WriterHistoryOdbcI.h"

/*
 * The managers' statements on a history's connection: the autocommit
 * connection or the regular (transactional) one. Every result passes the
 * history's ODBC check, which logs the failure with the caller's action.
 */

static_assert(sizeof(DLDRIVEROdbcLen) == sizeof(int64_t), "the managers' length indicators are the driver's lengths");

namespace {

const char *const WriterHistoryOdbcManagerDatabase_g_method = "WriterHistoryOdbcManagerDatabase";

QELBool WriterHistoryOdbcManagerDatabase_check(WriterHistoryOdbcDatabaseConnection *connection,
                                               DLDRIVEROdbcReturn result, int32_t handleType, DLDRIVEROdbcHandle handle,
                                               QELBool noDataIsSuccess, const char *action)
{
    return WriterHistoryOdbcPlugin_handleOdbcError(nullptr, result, handleType, handle, connection, noDataIsSuccess,
                                                   QEL_TRUE, WriterHistoryOdbcManagerDatabase_g_method, action);
}

int32_t WriterHistoryOdbcManagerDatabase_getDialect(WriterHistoryOdbcDatabaseConnection *connection)
{
    return connection->dbmsKind;
}

void *WriterHistoryOdbcManagerDatabase_allocateStatement(WriterHistoryOdbcDatabaseConnection *connection,
                                                         QELBool autocommit, const char *action)
{
    DLDRIVEROdbcHandle owner = autocommit ? connection->autocommitConnection : connection->connection;
    DLDRIVEROdbcHandle statement = nullptr;
    if (!WriterHistoryOdbcManagerDatabase_check(connection, connection->driver.SQLAllocStmt(owner, &statement),
                                                WRITERHISTORY_ODBC_HANDLE_CONNECTION, owner, QEL_FALSE, action)) {
        return nullptr;
    }
    return statement;
}

QELBool WriterHistoryOdbcManagerDatabase_bindParameter(WriterHistoryOdbcDatabaseConnection *connection, void *statement,
                                                       int32_t index, int32_t cType, int32_t sqlType, void *buffer,
                                                       int32_t bufferLength, int64_t *lengthIndicator,
                                                       const char *action)
{
    DLDRIVEROdbcReturn result = connection->driver.SQLBindParameter(
        statement, (uint16_t)index, DLDRIVER_ODBC_PARAM_INPUT, (int16_t)cType, (int16_t)sqlType,
        (DLDRIVEROdbcULen)(bufferLength > 0 ? bufferLength : 1), 0, buffer, bufferLength, lengthIndicator);
    return WriterHistoryOdbcManagerDatabase_check(connection, result, WRITERHISTORY_ODBC_HANDLE_STATEMENT, statement,
                                                  QEL_FALSE, action);
}

QELBool WriterHistoryOdbcManagerDatabase_bindColumn(WriterHistoryOdbcDatabaseConnection *connection, void *statement,
                                                    int32_t index, int32_t cType, void *buffer, int32_t bufferLength,
                                                    int64_t *lengthIndicator, const char *action)
{
    DLDRIVEROdbcReturn result = connection->driver.SQLBindCol(statement, (uint16_t)index, (int16_t)cType, buffer,
                                                              bufferLength, lengthIndicator);
    return WriterHistoryOdbcManagerDatabase_check(connection, result, WRITERHISTORY_ODBC_HANDLE_STATEMENT, statement,
                                                  QEL_FALSE, action);
}

QELBool WriterHistoryOdbcManagerDatabase_prepare(WriterHistoryOdbcDatabaseConnection *connection, void *statement,
                                                 const char *text, const char *action)
{
    connection->lastLockConflict = QEL_FALSE;
    DLDRIVEROdbcReturn result = connection->driver.SQLPrepare(
        statement, reinterpret_cast<unsigned char *>(const_cast<char *>(text)), DLDRIVER_ODBC_NTS);
    if (DLDRIVER_ODBC_SUCCEEDED(result)) {
        return QEL_TRUE;
    }
    /* A TimesTen lock conflict is not reported: the caller tries again. */
    QELBool retry = QEL_FALSE;
    if (WriterHistoryOdbcPlugin_handleOdbcError(&retry, result, WRITERHISTORY_ODBC_HANDLE_STATEMENT, statement,
                                                connection, QEL_FALSE, QEL_TRUE,
                                                WriterHistoryOdbcManagerDatabase_g_method, action) &&
        retry) {
        connection->lastLockConflict = QEL_TRUE;
    }
    return QEL_FALSE;
}

QELBool WriterHistoryOdbcManagerDatabase_lockConflict(WriterHistoryOdbcDatabaseConnection *connection)
{
    return connection->lastLockConflict;
}

QELBool WriterHistoryOdbcManagerDatabase_execute(WriterHistoryOdbcDatabaseConnection *connection, void *statement,
                                                 const char *action)
{
    /* An update or delete that matched no row has done its work. */
    return WriterHistoryOdbcManagerDatabase_check(connection, connection->driver.SQLExecute(statement),
                                                  WRITERHISTORY_ODBC_HANDLE_STATEMENT, statement, QEL_TRUE, action);
}

int32_t WriterHistoryOdbcManagerDatabase_fetch(WriterHistoryOdbcDatabaseConnection *connection, void *statement,
                                               const char *action)
{
    DLDRIVEROdbcReturn result = connection->driver.SQLFetch(statement);
    if (result == DLDRIVER_ODBC_NO_DATA) {
        return WRITERHISTORY_DATABASE_FETCH_NO_ROW;
    }
    if (!WriterHistoryOdbcManagerDatabase_check(connection, result, WRITERHISTORY_ODBC_HANDLE_STATEMENT, statement,
                                                QEL_FALSE, action)) {
        return WRITERHISTORY_DATABASE_FETCH_ERROR;
    }
    return WRITERHISTORY_DATABASE_FETCH_ROW;
}

void WriterHistoryOdbcManagerDatabase_closeCursor(WriterHistoryOdbcDatabaseConnection *connection, void *statement,
                                                  const char *action)
{
    WriterHistoryOdbcManagerDatabase_check(connection, connection->driver.SQLFreeStmt(statement, DLDRIVER_ODBC_CLOSE),
                                           WRITERHISTORY_ODBC_HANDLE_STATEMENT, statement, QEL_FALSE, action);
}

void WriterHistoryOdbcManagerDatabase_dropStatement(WriterHistoryOdbcDatabaseConnection *connection, void *statement,
                                                    const char *action)
{
    WriterHistoryOdbcManagerDatabase_check(connection, connection->driver.SQLFreeStmt(statement, DLDRIVER_ODBC_DROP),
                                           WRITERHISTORY_ODBC_HANDLE_STATEMENT, statement, QEL_FALSE, action);
}

/* The autocommit connection commits every statement itself; only the regular one has a transaction to end. */
QELBool WriterHistoryOdbcManagerDatabase_commit(WriterHistoryOdbcDatabaseConnection *connection, QELBool autocommit,
                                                const char *action)
{
    return autocommit ? QEL_TRUE : WriterHistoryOdbcPlugin_commitTx(connection, action);
}

void WriterHistoryOdbcManagerDatabase_rollback(WriterHistoryOdbcDatabaseConnection *connection, QELBool, const char *)
{
    WriterHistoryOdbcPlugin_rollbackTx(connection);
}

const WriterHistoryManagerDatabaseOps WriterHistoryOdbcManagerDatabase_g_ops = {
    WriterHistoryOdbcManagerDatabase_getDialect,
    WriterHistoryOdbcManagerDatabase_allocateStatement,
    WriterHistoryOdbcManagerDatabase_bindParameter,
    WriterHistoryOdbcManagerDatabase_bindColumn,
    WriterHistoryOdbcManagerDatabase_prepare,
    WriterHistoryOdbcManagerDatabase_lockConflict,
    WriterHistoryOdbcManagerDatabase_execute,
    WriterHistoryOdbcManagerDatabase_fetch,
    WriterHistoryOdbcManagerDatabase_closeCursor,
    WriterHistoryOdbcManagerDatabase_dropStatement,
    WriterHistoryOdbcManagerDatabase_commit,
    WriterHistoryOdbcManagerDatabase_rollback,
    nullptr,
};

} // namespace

void WriterHistoryOdbcPlugin_installManagerDatabase(void)
{
    WriterHistoryManagerDatabase_install(&WriterHistoryOdbcManagerDatabase_g_ops);
}
