#include <stdio.h>
#include <string.h>

#include "writer_history/WriterHistoryOdbc.h"
#include "writer_history/WriterHistoryOdbcI.h"
#include "writer_history/WriterHistoryTime.h"

namespace {

const size_t WriterHistoryOdbcInstanceStatements_g_listSize = 320;
const char *const WriterHistoryOdbcInstanceStatements_g_fullRow =
    "instance_key_hash,registered,disposed,%snext_deadline,dispose,alive,lastSourceTimestamp";

/* Which of the instance statements a builder makes, and how. */
enum WriterHistoryOdbcInstanceStatementShape {
    WRITERHISTORY_ODBC_INSTANCE_SELECT_ALL,      /* full row, no parameter */
    WRITERHISTORY_ODBC_INSTANCE_SELECT_FROM_KEY, /* full row, key-hash parameter */
    WRITERHISTORY_ODBC_INSTANCE_SELECT_KEYS,     /* key hash column only */
    WRITERHISTORY_ODBC_INSTANCE_INSERT,          /* the row as parameters */
    WRITERHISTORY_ODBC_INSTANCE_UPDATE,          /* the state, then the key hash */
    WRITERHISTORY_ODBC_INSTANCE_DELETE_BY_KEY,   /* key-hash parameter */
};

/* The key-data columns ("key_data_<id>,") and their marks ("?,"), one per encapsulation with a key. */
QELBool WriterHistoryOdbcInstanceStatements_keyLists(WriterHistoryOdbc *history, char *columns, char *marks,
                                                     const char *method)
{
    size_t used = 0;
    size_t marksUsed = 0;
    columns[0] = '\0';
    marks[0] = '\0';
    for (int32_t i = 0; i < history->property.encapsulationCount; ++i) {
        if (history->property.serializedKeyMaxSizes[i].size == 0) {
            continue;
        }
        int written = snprintf(columns + used, WriterHistoryOdbcInstanceStatements_g_listSize - used, "key_data_%d,",
                               (int)history->property.encapsulations[i].encapsulationId);
        int markWritten = snprintf(marks + marksUsed, WriterHistoryOdbcInstanceStatements_g_listSize - marksUsed, "?,");
        if (written < 0 || used + (size_t)written >= WriterHistoryOdbcInstanceStatements_g_listSize ||
            markWritten < 0 || marksUsed + (size_t)markWritten >= WriterHistoryOdbcInstanceStatements_g_listSize) {
            WRITERHISTORY_ODBC_FAIL(method, "key_data string too long");
            return QEL_FALSE;
        }
        used += (size_t)written;
        marksUsed += (size_t)markWritten;
    }
    return QEL_TRUE;
}

QELBool WriterHistoryOdbcInstanceStatements_bigintParameter(WriterHistoryOdbc *history, DLDRIVEROdbcHandle statement,
                                                            uint16_t *number, int64_t *buffer, const char *failure,
                                                            const char *method)
{
    return WriterHistoryOdbc_bindParameter(history, statement, (*number)++, WRITERHISTORY_ODBC_C_SBIGINT,
                                           WRITERHISTORY_ODBC_SQL_BIGINT, 0, buffer, 0, nullptr, failure, method);
}

QELBool WriterHistoryOdbcInstanceStatements_keyHashParameter(WriterHistoryOdbc *history, DLDRIVEROdbcHandle statement,
                                                             uint16_t *number, void *buffer, DLDRIVEROdbcLen *indicator,
                                                             const char *method)
{
    *indicator = WRITERHISTORY_ODBC_KEY_HASH_DATABASE_SIZE;
    return WriterHistoryOdbc_bindParameter(history, statement, (*number)++, WRITERHISTORY_ODBC_C_BINARY,
                                           WRITERHISTORY_ODBC_SQL_BINARY, WRITERHISTORY_ODBC_KEY_HASH_DATABASE_SIZE,
                                           buffer, WRITERHISTORY_ODBC_KEY_HASH_DATABASE_SIZE, indicator,
                                           "bind instance_key_hash parameter", method);
}

/* registered, disposed, (key data), next_deadline, dispose, alive, lastSourceTimestamp as parameters from number. */
QELBool WriterHistoryOdbcInstanceStatements_stateParameters(WriterHistoryOdbc *history, DLDRIVEROdbcHandle statement,
                                                            uint16_t *number, QELBool withKeyData, const char *method)
{
    WriterHistoryOdbcInstance *row = history->odbcInstance;
    if (!WriterHistoryOdbc_bindParameter(history, statement, (*number)++, WRITERHISTORY_ODBC_C_LONG,
                                         WRITERHISTORY_ODBC_SQL_INTEGER, 0, &row->parent.registered, 0, nullptr,
                                         "bind registered parameter", method) ||
        !WriterHistoryOdbc_bindParameter(history, statement, (*number)++, WRITERHISTORY_ODBC_C_LONG,
                                         WRITERHISTORY_ODBC_SQL_INTEGER, 0, &row->parent.disposed, 0, nullptr,
                                         "bind disposed parameter", method)) {
        return QEL_FALSE;
    }
    for (int32_t i = 0; withKeyData && i < history->property.encapsulationCount; ++i) {
        int32_t size = history->property.serializedKeyMaxSizes[i].size;
        if (size != 0 && !WriterHistoryOdbc_bindParameter(
                             history, statement, (*number)++, WRITERHISTORY_ODBC_C_BINARY,
                             WRITERHISTORY_ODBC_SQL_VARBINARY, (DLDRIVEROdbcULen)size, row->parent.keyData[i].pointer,
                             size, &history->keyDataLengths[i], "bind key_data parameter", method)) {
            return QEL_FALSE;
        }
    }
    return WriterHistoryOdbcInstanceStatements_bigintParameter(
               history, statement, number, &history->nextDeadlineParameter, "bind next_deadline parameter", method) &&
           WriterHistoryOdbcInstanceStatements_bigintParameter(history, statement, number, &history->disposeBuffer,
                                                               "bind dispose parameter", method) &&
           WriterHistoryOdbcInstanceStatements_bigintParameter(history, statement, number, &history->aliveBuffer,
                                                               "bind alive parameter", method) &&
           WriterHistoryOdbcInstanceStatements_bigintParameter(history, statement, number,
                                                               &history->lastSourceTimestampBuffer,
                                                               "bind lastSourceTimestamp parameter", method);
}

QELBool WriterHistoryOdbcInstanceStatements_fullRowColumns(WriterHistoryOdbc *history, DLDRIVEROdbcHandle statement,
                                                           const char *method)
{
    WriterHistoryOdbcInstance *row = history->odbcInstance;
    uint16_t column = 1;
    if (!WriterHistoryOdbc_bindColumn(history, statement, column++, WRITERHISTORY_ODBC_C_BINARY, &row->parent.handle,
                                      WRITERHISTORY_ODBC_KEY_HASH_DATABASE_SIZE,
                                      &history->instanceKeyHashColumnIndicator, "bind instance_key_hash column",
                                      method) ||
        !WriterHistoryOdbc_bindColumn(history, statement, column++, WRITERHISTORY_ODBC_C_LONG, &row->parent.registered,
                                      (DLDRIVEROdbcLen)sizeof(int32_t), nullptr, "bind registered column", method) ||
        !WriterHistoryOdbc_bindColumn(history, statement, column++, WRITERHISTORY_ODBC_C_LONG, &row->parent.disposed,
                                      (DLDRIVEROdbcLen)sizeof(int32_t), nullptr, "bind disposed column", method)) {
        return QEL_FALSE;
    }
    for (int32_t i = 0; i < history->property.encapsulationCount; ++i) {
        int32_t size = history->property.serializedKeyMaxSizes[i].size;
        if (size != 0 && !WriterHistoryOdbc_bindColumn(history, statement, column++, WRITERHISTORY_ODBC_C_BINARY,
                                                       row->parent.keyData[i].pointer, size,
                                                       &history->keyDataLengths[i], "bind key_data column", method)) {
            return QEL_FALSE;
        }
    }
    struct Time {
        int64_t *buffer;
        const char *failure;
    };
    const Time times[] = {{&history->nextDeadlineColumn, "bind next_deadline column"},
                          {&history->disposeBuffer, "bind dispose column"},
                          {&history->aliveBuffer, "bind alive column"},
                          {&history->lastSourceTimestampBuffer, "bind lastSourceTimestamp column"}};
    for (const Time &time : times) {
        if (!WriterHistoryOdbc_bindColumn(history, statement, column++, WRITERHISTORY_ODBC_C_SBIGINT, time.buffer,
                                          (DLDRIVEROdbcLen)sizeof(int64_t), nullptr, time.failure, method)) {
            return QEL_FALSE;
        }
    }
    return QEL_TRUE;
}

/* Prepares one instance statement of the given shape on a connection handle and binds it. */
QELBool WriterHistoryOdbcInstanceStatements_build(WriterHistoryOdbc *history, DLDRIVEROdbcHandle *statement,
                                                  DLDRIVEROdbcHandle connectionHandle,
                                                  WriterHistoryOdbcInstanceStatementShape shape, const char *sql,
                                                  const char *method)
{
    if (!WriterHistoryOdbc_prepareStatementOn(history, statement, connectionHandle, sql, method)) {
        return QEL_FALSE;
    }
    WriterHistoryOdbcInstance *row = history->odbcInstance;
    uint16_t number = 1;
    switch (shape) {
    case WRITERHISTORY_ODBC_INSTANCE_SELECT_ALL:
        return WriterHistoryOdbcInstanceStatements_fullRowColumns(history, *statement, method);
    case WRITERHISTORY_ODBC_INSTANCE_SELECT_FROM_KEY:
        return WriterHistoryOdbcInstanceStatements_keyHashParameter(
                   history, *statement, &number, history->instanceKeyHashParameter,
                   &history->instanceKeyHashParameterIndicator, method) &&
               WriterHistoryOdbcInstanceStatements_fullRowColumns(history, *statement, method);
    case WRITERHISTORY_ODBC_INSTANCE_SELECT_KEYS:
        return WriterHistoryOdbc_bindColumn(history, *statement, 1, WRITERHISTORY_ODBC_C_BINARY, &row->parent.handle,
                                            WRITERHISTORY_ODBC_KEY_HASH_DATABASE_SIZE,
                                            &history->instanceKeyHashColumnIndicator, "bind instance_key_hash column",
                                            method);
    case WRITERHISTORY_ODBC_INSTANCE_INSERT:
        return WriterHistoryOdbcInstanceStatements_keyHashParameter(history, *statement, &number, &row->parent.handle,
                                                                    &history->rowKeyHashIndicator, method) &&
               WriterHistoryOdbcInstanceStatements_stateParameters(history, *statement, &number, QEL_TRUE, method);
    case WRITERHISTORY_ODBC_INSTANCE_UPDATE:
        return WriterHistoryOdbcInstanceStatements_stateParameters(history, *statement, &number, QEL_FALSE, method) &&
               WriterHistoryOdbcInstanceStatements_keyHashParameter(history, *statement, &number, &row->parent.handle,
                                                                    &history->rowKeyHashIndicator, method);
    case WRITERHISTORY_ODBC_INSTANCE_DELETE_BY_KEY:
        return WriterHistoryOdbcInstanceStatements_keyHashParameter(
            history, *statement, &number, history->instanceKeyHashParameter,
            &history->instanceKeyHashParameterIndicator, method);
    }
    return QEL_FALSE;
}

/* A select of the full row with the key-data list in place, then the table suffix, then a tail. */
QELBool WriterHistoryOdbcInstanceStatements_selectText(char *sql, size_t size, WriterHistoryOdbc *history,
                                                       const char *tail, const char *method)
{
    char keyData[WriterHistoryOdbcInstanceStatements_g_listSize];
    char marks[WriterHistoryOdbcInstanceStatements_g_listSize];
    char columns[1024];
    if (!WriterHistoryOdbcInstanceStatements_keyLists(history, keyData, marks, method)) {
        return QEL_FALSE;
    }
    snprintf(columns, sizeof(columns), WriterHistoryOdbcInstanceStatements_g_fullRow, keyData);
    char format[1200];
    snprintf(format, sizeof(format), "SELECT %s FROM WI%%s%s", columns, tail);
    return WriterHistoryOdbc_formatSql(sql, size, history, method, format, history->tableSuffix);
}

QELBool WriterHistoryOdbcInstanceStatements_select(WriterHistoryOdbc *history, DLDRIVEROdbcHandle *statement,
                                                   DLDRIVEROdbcHandle connectionHandle,
                                                   WriterHistoryOdbcInstanceStatementShape shape, const char *tail,
                                                   const char *method)
{
    char sql[1024];
    return WriterHistoryOdbcInstanceStatements_selectText(sql, sizeof(sql), history, tail, method) &&
           WriterHistoryOdbcInstanceStatements_build(history, statement, connectionHandle, shape, sql, method);
}

} // namespace

QELBool WriterHistoryOdbcPlugin_createSelectInstanceStatement(WriterHistoryOdbc *history)
{
    return WriterHistoryOdbcInstanceStatements_select(
        history, &history->selectInstanceStmt, history->connection->autocommitConnection,
        WRITERHISTORY_ODBC_INSTANCE_SELECT_ALL, " ORDER BY instance_key_hash",
        "WriterHistoryOdbcPlugin_createSelectInstanceStatement");
}

QELBool WriterHistoryOdbcPlugin_createSelectInstanceIterationStatement(WriterHistoryOdbc *history)
{
    WriterHistoryOdbcDatabaseConnection *connection = history->connection;
    /* An iteration keeps its cursor open while the writer goes on: it has a connection of its own. */
    DLDRIVEROdbcHandle handle = connection->autocommitIterationConnection != nullptr
                                    ? connection->autocommitIterationConnection
                                    : connection->autocommitConnection;
    return WriterHistoryOdbcInstanceStatements_select(history, &history->selectInstanceIterationStmt, handle,
                                                      WRITERHISTORY_ODBC_INSTANCE_SELECT_FROM_KEY,
                                                      " WHERE instance_key_hash >= ? ORDER BY instance_key_hash",
                                                      "WriterHistoryOdbcPlugin_createSelectInstanceIterationStatement");
}

QELBool WriterHistoryOdbcPlugin_createSelectUnregisteredInstanceStatement(WriterHistoryOdbc *history)
{
    const char *method = "WriterHistoryOdbcPlugin_createSelectUnregisteredInstanceStatement";
    char sql[1024];
    return WriterHistoryOdbc_formatSql(sql, sizeof(sql), history, method,
                                       "SELECT instance_key_hash,registered FROM WI%s WHERE registered=%d ORDER BY "
                                       "instance_key_hash",
                                       history->tableSuffix, 0) &&
           WriterHistoryOdbcInstanceStatements_build(history, &history->selectUnregisteredInstanceStmt,
                                                     history->connection->autocommitConnection,
                                                     WRITERHISTORY_ODBC_INSTANCE_SELECT_KEYS, sql, method);
}

QELBool WriterHistoryOdbcPlugin_createSelectAliveOrDisposedInstancesStatement(WriterHistoryOdbc *history)
{
    const char *method = "WriterHistoryOdbcPlugin_createSelectAliveOrDisposedInstancesStatement";
    char sql[1024];
    /* A disposed row may be unregistered: dropping one that is not in memory must know whether to count it out. */
    return WriterHistoryOdbc_formatSql(sql, sizeof(sql), history, method,
                                       "SELECT instance_key_hash,registered FROM WI%s WHERE registered=1 OR disposed=1 "
                                       "ORDER BY instance_key_hash",
                                       history->tableSuffix) &&
           WriterHistoryOdbcInstanceStatements_build(history, &history->selectAliveOrDisposedInstanceStmt,
                                                     history->connection->autocommitConnection,
                                                     WRITERHISTORY_ODBC_INSTANCE_SELECT_KEYS, sql, method) &&
           WriterHistoryOdbc_bindColumn(history, history->selectAliveOrDisposedInstanceStmt, 2,
                                        WRITERHISTORY_ODBC_C_LONG, &history->aliveOrDisposedRowRegistered,
                                        (DLDRIVEROdbcLen)sizeof(history->aliveOrDisposedRowRegistered), nullptr,
                                        "bind registered column", method);
}

QELBool WriterHistoryOdbcPlugin_createFindInstanceStatement(WriterHistoryOdbc *history)
{
    return WriterHistoryOdbcInstanceStatements_select(
        history, &history->findInstanceStmt, history->connection->autocommitConnection,
        WRITERHISTORY_ODBC_INSTANCE_SELECT_FROM_KEY, " WHERE instance_key_hash = ? ",
        "WriterHistoryOdbcPlugin_createFindInstanceStatement");
}

QELBool WriterHistoryOdbcPlugin_createGetInstancesStatement(WriterHistoryOdbc *history)
{
    return WriterHistoryOdbcInstanceStatements_select(
        history, &history->getInstancesStmt, history->connection->autocommitConnection,
        WRITERHISTORY_ODBC_INSTANCE_SELECT_ALL, "", "WriterHistoryOdbcPlugin_createGetInstancesStatement");
}

namespace {

/* The instance-row insert and deletes, on the connection of the caller's choice. */
QELBool WriterHistoryOdbcInstanceStatements_insert(WriterHistoryOdbc *history, DLDRIVEROdbcHandle *statement,
                                                   DLDRIVEROdbcHandle connectionHandle, const char *method)
{
    char keyData[WriterHistoryOdbcInstanceStatements_g_listSize];
    char marks[WriterHistoryOdbcInstanceStatements_g_listSize];
    char sql[1024];
    return WriterHistoryOdbcInstanceStatements_keyLists(history, keyData, marks, method) &&
           WriterHistoryOdbc_formatSql(sql, sizeof(sql), history, method,
                                       "INSERT INTO WI%s (instance_key_hash,registered,disposed,%snext_deadline,"
                                       "dispose,alive,lastSourceTimestamp) VALUES (?,?,?,%s?,?,?,?)",
                                       history->tableSuffix, keyData, marks) &&
           WriterHistoryOdbcInstanceStatements_build(history, statement, connectionHandle,
                                                     WRITERHISTORY_ODBC_INSTANCE_INSERT, sql, method);
}

QELBool WriterHistoryOdbcInstanceStatements_deleteByKey(WriterHistoryOdbc *history, DLDRIVEROdbcHandle *statement,
                                                        DLDRIVEROdbcHandle connectionHandle, char table,
                                                        const char *method)
{
    char sql[1024];
    return WriterHistoryOdbc_formatSql(sql, sizeof(sql), history, method,
                                       "DELETE FROM W%c%s WHERE instance_key_hash = ?", table, history->tableSuffix) &&
           WriterHistoryOdbcInstanceStatements_build(history, statement, connectionHandle,
                                                     WRITERHISTORY_ODBC_INSTANCE_DELETE_BY_KEY, sql, method);
}

} // namespace

QELBool WriterHistoryOdbcPlugin_createInsertInstanceStatement(WriterHistoryOdbc *history)
{
    return WriterHistoryOdbcInstanceStatements_insert(history, &history->insertInstanceStmt,
                                                      history->connection->autocommitConnection,
                                                      "WriterHistoryOdbcPlugin_createInsertInstanceStatement");
}

QELBool WriterHistoryOdbcPlugin_createUpdateInstanceStatement(WriterHistoryOdbc *history, QELBool manualCommit)
{
    const char *method = "WriterHistoryOdbcPlugin_createUpdateInstanceStatement";
    WriterHistoryOdbcDatabaseConnection *connection = history->connection;
    char sql[1024];
    QELBool ok = WriterHistoryOdbc_formatSql(sql, sizeof(sql), history, method,
                                             "UPDATE WI%s SET registered = ?,disposed = ?,next_deadline = ?,dispose = "
                                             "?,alive = ?,lastSourceTimestamp = ? WHERE instance_key_hash = ?",
                                             history->tableSuffix) &&
                 WriterHistoryOdbcInstanceStatements_build(
                     history, manualCommit ? &history->updateInstanceManualStmt : &history->updateInstanceAutoStmt,
                     manualCommit ? connection->connection : connection->autocommitConnection,
                     WRITERHISTORY_ODBC_INSTANCE_UPDATE, sql, method);
    if (!manualCommit) {
        return ok;
    }
    return WriterHistoryOdbcPlugin_finishPreparingTx(connection, ok, method);
}

QELBool WriterHistoryOdbcPlugin_createDeleteInstanceStatement(WriterHistoryOdbc *history)
{
    return WriterHistoryOdbcInstanceStatements_deleteByKey(history, &history->deleteInstanceStmt,
                                                           history->connection->autocommitConnection, 'I',
                                                           "WriterHistoryOdbcPlugin_createDeleteInstanceStatement");
}

QELBool WriterHistoryOdbcPlugin_createDeleteInstanceSamplesStatement(WriterHistoryOdbc *history)
{
    return WriterHistoryOdbcInstanceStatements_deleteByKey(
        history, &history->deleteInstanceSamplesStmt, history->connection->autocommitConnection, 'S',
        "WriterHistoryOdbcPlugin_createDeleteInstanceSamplesStatement");
}

QELBool WriterHistoryOdbcPlugin_createReplacementInstanceStatements(WriterHistoryOdbc *history)
{
    const char *method = "WriterHistoryOdbcPlugin_createReplacementInstanceStatements";
    WriterHistoryOdbcDatabaseConnection *connection = history->connection;
    QELBool ok = WriterHistoryOdbcInstanceStatements_deleteByKey(history, &history->deleteInstanceSamplesManualStmt,
                                                                 connection->connection, 'S', method) &&
                 WriterHistoryOdbcInstanceStatements_deleteByKey(history, &history->deleteInstanceManualStmt,
                                                                 connection->connection, 'I', method) &&
                 WriterHistoryOdbcInstanceStatements_insert(history, &history->insertInstanceManualStmt,
                                                            connection->connection, method);
    return WriterHistoryOdbcPlugin_finishPreparingTx(connection, ok, method);
}

QELBool WriterHistoryOdbcPlugin_createCountInstanceSamplesStatement(WriterHistoryOdbc *history)
{
    const char *method = "WriterHistoryOdbcPlugin_createCountInstanceSamplesStatement";
    const QELBool keyed = history->property.keyless ? QEL_FALSE : QEL_TRUE;
    char sql[1024];
    uint16_t number = 1;
    return WriterHistoryOdbc_formatSql(sql, sizeof(sql), history, method, "SELECT COUNT(*) FROM WS%s%s",
                                       history->tableSuffix, keyed ? " WHERE instance_key_hash = ?" : "") &&
           WriterHistoryOdbc_prepareStatement(history, &history->countInstanceSamplesStmt, sql, method) &&
           (!keyed || WriterHistoryOdbcInstanceStatements_keyHashParameter(
                          history, history->countInstanceSamplesStmt, &number, history->instanceKeyHashParameter,
                          &history->instanceKeyHashParameterIndicator, method)) &&
           WriterHistoryOdbc_bindColumn(history, history->countInstanceSamplesStmt, 1, WRITERHISTORY_ODBC_C_LONG,
                                        &history->odbcInstance->sampleCount, (DLDRIVEROdbcLen)sizeof(int32_t), nullptr,
                                        "bind count column", method);
}

QELBool WriterHistoryOdbcPlugin_copyInstanceStateToOdbc(WriterHistoryOdbc *history,
                                                        const WriterHistoryOdbcInstance *instance)
{
    WriterHistoryOdbcInstance *row = history->odbcInstance;
    row->parent.registered = instance->parent.registered;
    row->parent.lastSourceTimestamp = instance->parent.lastSourceTimestamp;
    row->parent.disposed = instance->parent.disposed;
    row->nextDeadline = instance->nextDeadline;
    row->disposeTime = instance->disposeTime;
    row->aliveTime = instance->aliveTime;
    WriterHistoryOdbc_keyHashToRow(&row->parent.handle, &instance->parent.handle);
    history->nextDeadlineParameter = WriterHistoryTime_toInt64(&row->nextDeadline);
    history->disposeBuffer = WriterHistoryTime_toInt64(&row->disposeTime);
    history->aliveBuffer = WriterHistoryTime_toInt64(&row->aliveTime);
    history->lastSourceTimestampBuffer = WriterHistoryTime_toInt64(&row->parent.lastSourceTimestamp);
    return QEL_TRUE;
}

QELBool WriterHistoryOdbcPlugin_copyInstanceToOdbc(WriterHistoryOdbc *history,
                                                   const WriterHistoryOdbcInstance *instance)
{
    WriterHistoryOdbcPlugin_copyInstanceStateToOdbc(history, instance);
    WriterHistoryOdbcInstance *row = history->odbcInstance;
    for (int32_t i = 0; i < history->property.encapsulationCount; ++i) {
        const REDABuffer &key = instance->parent.keyData[i];
        int32_t capacity = history->property.serializedKeyMaxSizes[i].size;
        if (key.pointer != nullptr && key.length > 0 && row->parent.keyData[i].pointer != nullptr) {
            if (key.length > capacity) {
                return QEL_FALSE;
            }
            memcpy(row->parent.keyData[i].pointer, key.pointer, (size_t)key.length);
            history->keyDataLengths[i] = key.length;
        } else {
            history->keyDataLengths[i] = DLDRIVER_ODBC_NULL_DATA;
        }
    }
    return QEL_TRUE;
}

QELBool WriterHistoryOdbcPlugin_copyInstanceFromOdbc(WriterHistoryOdbc *history, WriterHistoryOdbcInstance *instance)
{
    const WriterHistoryOdbcInstance *row = history->odbcInstance;
    instance->parent.registered = row->parent.registered;
    instance->parent.lastSourceTimestamp = WriterHistoryTime_fromInt64(history->lastSourceTimestampBuffer);
    instance->parent.disposed = row->parent.disposed;
    instance->nextDeadline = WriterHistoryTime_fromInt64(history->nextDeadlineColumn);
    instance->disposeTime = WriterHistoryTime_fromInt64(history->disposeBuffer);
    instance->aliveTime = WriterHistoryTime_fromInt64(history->aliveBuffer);
    instance->sampleCount = row->sampleCount;
    WriterHistoryOdbc_keyHashFromRow(&instance->parent.handle, &row->parent.handle);
    instance->inDatabase = QEL_TRUE;
    for (int32_t i = 0; i < history->property.encapsulationCount; ++i) {
        REDABuffer &key = instance->parent.keyData[i];
        if (history->keyDataLengths[i] == DLDRIVER_ODBC_NULL_DATA || row->parent.keyData[i].pointer == nullptr) {
            if (key.pointer != nullptr && history->keyDataPools[i] != nullptr) {
                REDAFastBufferPool_returnBuffer(history->keyDataPools[i], key.pointer);
            }
            key.pointer = nullptr;
            key.length = 0;
            continue;
        }
        int32_t length = (int32_t)history->keyDataLengths[i];
        if (key.pointer == nullptr || length < 0 || length > history->property.serializedKeyMaxSizes[i].size) {
            return QEL_FALSE;
        }
        memcpy(key.pointer, row->parent.keyData[i].pointer, (size_t)length);
        key.length = length;
    }
    return QEL_TRUE;
}

void WriterHistoryOdbc_keyHashToRow(HUVA_WriterHistory_InstanceHandle *row,
                                    const HUVA_WriterHistory_InstanceHandle *keyHash)
{
    memcpy(row->keyHash, keyHash->keyHash, sizeof(row->keyHash));
    unsigned char *length = reinterpret_cast<unsigned char *>(&row->length);
    length[0] = (unsigned char)(keyHash->length >> 24);
    length[1] = (unsigned char)(keyHash->length >> 16);
    length[2] = (unsigned char)(keyHash->length >> 8);
    length[3] = (unsigned char)keyHash->length;
    row->kind = keyHash->kind;
}

void WriterHistoryOdbc_keyHashFromRow(HUVA_WriterHistory_InstanceHandle *keyHash,
                                      const HUVA_WriterHistory_InstanceHandle *row)
{
    memcpy(keyHash->keyHash, row->keyHash, sizeof(keyHash->keyHash));
    const unsigned char *length = reinterpret_cast<const unsigned char *>(&row->length);
    keyHash->length =
        ((uint32_t)length[0] << 24) | ((uint32_t)length[1] << 16) | ((uint32_t)length[2] << 8) | length[3];
    keyHash->kind = row->kind;
}

QELBool WriterHistoryOdbcPlugin_createFindDisposedInstancesStatement(WriterHistoryOdbc *history)
{
    const char *method = "WriterHistoryOdbcPlugin_createFindDisposedInstancesStatement";
    WriterHistoryOdbcDatabaseConnection *connection = history->connection;
    /* The purge deletes while this cursor is open: it reads on a connection of its own when there is one. */
    DLDRIVEROdbcHandle handle = connection->autocommitIterationConnection != nullptr
                                    ? connection->autocommitIterationConnection
                                    : connection->autocommitConnection;
    char sql[1024];
    return WriterHistoryOdbc_formatSql(sql, sizeof(sql), history, method,
                                       "SELECT instance_key_hash FROM WI%s WHERE disposed=1", history->tableSuffix) &&
           WriterHistoryOdbcInstanceStatements_build(history, &history->findDisposedInstancesStmt, handle,
                                                     WRITERHISTORY_ODBC_INSTANCE_SELECT_KEYS, sql, method);
}

namespace {

/* The key hash into the row image, the stored time into its bind buffer. */
QELBool WriterHistoryOdbcInstanceStatements_oldest(WriterHistoryOdbc *history, DLDRIVEROdbcHandle *statement,
                                                   const char *format, int64_t *time, const char *failure,
                                                   const char *method)
{
    char sql[1024];
    return WriterHistoryOdbc_formatSql(sql, sizeof(sql), history, method, format, history->tableSuffix) &&
           WriterHistoryOdbcInstanceStatements_build(history, statement, history->connection->autocommitConnection,
                                                     WRITERHISTORY_ODBC_INSTANCE_SELECT_KEYS, sql, method) &&
           WriterHistoryOdbc_bindColumn(history, *statement, 2, WRITERHISTORY_ODBC_C_SBIGINT, time,
                                        (DLDRIVEROdbcLen)sizeof(int64_t), nullptr, failure, method);
}

} // namespace

QELBool WriterHistoryOdbcPlugin_createFindOldestDisposedInstanceStatement(WriterHistoryOdbc *history)
{
    return WriterHistoryOdbcInstanceStatements_oldest(
        history, &history->findOldestDisposedInstanceStmt,
        "SELECT instance_key_hash, dispose FROM WI%s WHERE disposed=1 ORDER BY dispose ASC", &history->disposeBuffer,
        "bind dispose column", "WriterHistoryOdbcPlugin_createFindOldestDisposedInstanceStatement");
}

QELBool WriterHistoryOdbcPlugin_createFindOldestAliveInstanceStatement(WriterHistoryOdbc *history)
{
    return WriterHistoryOdbcInstanceStatements_oldest(
        history, &history->findOldestAliveInstanceStmt,
        "SELECT instance_key_hash, alive FROM WI%s WHERE registered=1 AND disposed=0 ORDER BY alive ASC",
        &history->aliveBuffer, "bind alive column", "WriterHistoryOdbcPlugin_createFindOldestAliveInstanceStatement");
}

QELBool WriterHistoryOdbcPlugin_createCountInstanceNonReclaimableSamplesStatement(WriterHistoryOdbc *history)
{
    const char *method = "WriterHistoryOdbcPlugin_createCountInstanceNonReclaimableSamplesStatement";
    char sql[1024];
    uint16_t number = 1;
    return WriterHistoryOdbc_formatSql(
               sql, sizeof(sql), history, method,
               "SELECT COUNT(*) FROM WS%s WHERE (%s is_durack=0 OR sample_state < %d) AND instance_key_hash = ? ",
               history->tableSuffix, history->property.ackKind != 0 ? "is_appack = 0 OR " : "", 4) &&
           WriterHistoryOdbc_prepareStatement(history, &history->countInstanceNonReclaimableSamplesStmt, sql, method) &&
           WriterHistoryOdbcInstanceStatements_keyHashParameter(
               history, history->countInstanceNonReclaimableSamplesStmt, &number, history->instanceKeyHashParameter,
               &history->instanceKeyHashParameterIndicator, method) &&
           WriterHistoryOdbc_bindColumn(history, history->countInstanceNonReclaimableSamplesStmt, 1,
                                        WRITERHISTORY_ODBC_C_LONG, &history->odbcInstance->nonReclaimableSampleCount,
                                        (DLDRIVEROdbcLen)sizeof(int32_t), nullptr,
                                        "bind instance nonreclaimable count column", method);
}
