#include "pres/readerqueue/VirtualReaderOdbc.h"

#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include "osapi/Heap.h"
#include "pres/readerqueue/OdbcDatabaseConnection.h"
#include "pres/readerqueue/ReaderQueueLog.h"
#include "pres/readerqueue/VirtualWriterListI.h"
#include "writer_history/odbc/WriterHistoryOdbcGuid.h"

QEL_LOG_SITE(PRESLog_g_masks, PRES_SUBMODULE_MASK_READER_QUEUE);

namespace {

/* ODBC type codes of the bindings. */
const int16_t PRES_RQ_SQL_C_BINARY = -2;
const int16_t PRES_RQ_SQL_BINARY = -2;
const int16_t PRES_RQ_SQL_VARBINARY = -3;
const int16_t PRES_RQ_SQL_C_SBIGINT = -25;
const int16_t PRES_RQ_SQL_BIGINT = -5;
const size_t PRES_RQ_STATEMENT_CAPACITY = 1024;

struct PRESReaderQueueOdbcBinding {
    int16_t cType;
    int16_t sqlType;
    void *buffer;
    int64_t capacity;
    int64_t *indicator;
};

/* Formats a statement into the 1024-character buffer; false (fatal) when it does not fit. */
QELBool PRESReaderQueueVirtualReader_format(char *text, const char *method, const char *format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    int length = vsnprintf(text, PRES_RQ_STATEMENT_CAPACITY, format, arguments);
    va_end(arguments);
    if (length < 0 || (size_t)length >= PRES_RQ_STATEMENT_CAPACITY) {
        QELLog_logFatal(PRESLog_g_masks, PRES_SUBMODULE_MASK_READER_QUEUE, PRES_RQ_LOG_TEXT_s,
                        "SQL statement too long");
        (void)method;
        return QEL_FALSE;
    }
    return QEL_TRUE;
}

QELBool PRESReaderQueueVirtualReader_check(PRESReaderQueueVirtualReader *self, DLDRIVEROdbcReturn result,
                                           void *statement, const char *method)
{
    if (PRESOdbcDatabaseConnection_succeeded(result)) {
        return QEL_TRUE;
    }
    if (self->failuresInARow > 0) {
        PRESOdbcDatabaseConnection_logError(self->databaseConnection, statement, method, QEL_FALSE,
                                            QEL_LOG_LEVEL_LOCAL);
    } else {
        PRESOdbcDatabaseConnection_logError(self->databaseConnection, statement, method, QEL_TRUE);
    }
    if (self->failuresInARow < INT32_MAX) {
        ++self->failuresInARow;
    }
    return QEL_FALSE;
}

/* Runs a statement whose outcome does not matter (the object may or may not exist). */
void PRESReaderQueueVirtualReader_execIgnoringResult(PRESReaderQueueVirtualReader *self, const char *text)
{
    const DLDRIVEROdbc &driver = self->databaseConnection->driver;
    void *statement = self->statements[PRES_READER_QUEUE_STATEMENT_MAINTENANCE];
    driver.SQLExecDirect(statement, (unsigned char *)text, DLDRIVER_ODBC_NTS);
    driver.SQLFreeStmt(statement, DLDRIVER_ODBC_CLOSE);
}

/* Allocates, binds and prepares one statement; the column bindings are results, the others parameters. */
QELBool PRESReaderQueueVirtualReader_prepare(PRESReaderQueueVirtualReader *self, int which, const char *text,
                                             const PRESReaderQueueOdbcBinding *parameters, int parameterCount,
                                             const PRESReaderQueueOdbcBinding *column, const char *method)
{
    const DLDRIVEROdbc &driver = self->databaseConnection->driver;
    void *connection = self->databaseConnection->connection;
    if (!PRESReaderQueueVirtualReader_check(self, driver.SQLAllocStmt(connection, &self->statements[which]), nullptr,
                                            method)) {
        self->statements[which] = nullptr;
        return QEL_FALSE;
    }
    void *statement = self->statements[which];
    for (int i = 0; i < parameterCount; ++i) {
        const PRESReaderQueueOdbcBinding &p = parameters[i];
        if (!PRESReaderQueueVirtualReader_check(
                self,
                driver.SQLBindParameter(statement, (uint16_t)(i + 1), DLDRIVER_ODBC_PARAM_INPUT, p.cType, p.sqlType,
                                        (DLDRIVEROdbcULen)(p.capacity > 0 ? p.capacity : 0), 0, p.buffer, p.capacity,
                                        p.indicator),
                statement, method)) {
            return QEL_FALSE;
        }
    }
    if (column != nullptr &&
        !PRESReaderQueueVirtualReader_check(
            self, driver.SQLBindCol(statement, 1, column->cType, column->buffer, column->capacity, column->indicator),
            statement, method)) {
        return QEL_FALSE;
    }
    return PRESReaderQueueVirtualReader_check(
        self, driver.SQLPrepare(statement, (unsigned char *)text, DLDRIVER_ODBC_NTS), statement, method);
}

QELBool PRESReaderQueueVirtualReader_isAppAck(const PRESReaderQueueVirtualReader *self)
{
    return self->list->property.acknowledgmentKind > 0;
}

PRESReaderQueueVirtualWriterRef *PRESReaderQueueVirtualReader_findReference(PRESReaderQueueVirtualReader *self,
                                                                            const MIGRtpsGuid *guid)
{
    REDASkiplistNode *node = REDASkiplist_findNode(&self->references, guid);
    return node != nullptr ? static_cast<PRESReaderQueueVirtualWriterRef *>(node->userData) : nullptr;
}

/* Fetches one row of an executed select and closes the cursor: 1 row, 0 none, -1 failure (logged). */
int PRESReaderQueueVirtualReader_fetchOne(PRESReaderQueueVirtualReader *self, void *statement, const char *method)
{
    const DLDRIVEROdbc &driver = self->databaseConnection->driver;
    DLDRIVEROdbcReturn result = driver.SQLFetch(statement);
    int outcome = result == DLDRIVER_ODBC_NO_DATA ? 0 : 1;
    if (result != DLDRIVER_ODBC_NO_DATA && !PRESReaderQueueVirtualReader_check(self, result, statement, method)) {
        outcome = -1;
    }
    driver.SQLFreeStmt(statement, DLDRIVER_ODBC_CLOSE);
    return outcome;
}

void PRESReaderQueueVirtualReader_setWriterParameters(PRESReaderQueueOdbcParameters *parameters,
                                                      const PRESReaderQueueVirtualWriter *writer)
{
    WriterHistoryOdbcPlugin_guidToNetworkOrder(parameters->virtualGuid, &writer->virtualGuid);
    memcpy(parameters->keyHash, writer->instanceKeyHash, sizeof(parameters->keyHash));
    parameters->keyHashLength = writer->instanceKeyHashLength;
    parameters->guidLengthIndicator = 16;
    parameters->keyHashLengthIndicator = 16;
}

/* The instance statement's parameters from an entry; false (logged) when the statement was never prepared. */
QELBool PRESReaderQueueVirtualReader_setInstanceParameters(PRESReaderQueueVirtualReader *self, int which,
                                                           const PRESReaderQueueVirtualReaderInstanceEntry *entry,
                                                           const char *method)
{
    if (self->databaseConnection == nullptr || self->statements[which] == nullptr) {
        QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, method, PRES_RQ_LOG_PRECONDITION);
        return QEL_FALSE;
    }
    PRESReaderQueueOdbcParameters &p = self->list->odbc;
    memcpy(p.instanceKeyHash, entry->keyHash, sizeof(p.instanceKeyHash));
    p.instanceKeyHashLength = entry->keyHashLength;
    p.keyHashLengthIndicator = 16;
    return QEL_TRUE;
}

/*
 * Whether the row the parameters name is there: 1 yes, 0 no, -1 failure (logged). The select's result column shares
 * the parameter buffer of the value to write, which is kept.
 */
int PRESReaderQueueVirtualReader_hasRow(PRESReaderQueueVirtualReader *self, int select, int64_t *sharedColumn,
                                        const char *method)
{
    void *query = self->statements[select];
    if (query == nullptr) {
        return 0;
    }
    const int64_t kept = *sharedColumn;
    int found =
        PRESReaderQueueVirtualReader_check(self, self->databaseConnection->driver.SQLExecute(query), query, method)
            ? PRESReaderQueueVirtualReader_fetchOne(self, query, method)
            : -1;
    *sharedColumn = kept;
    return found;
}

/*
 * An update that found no row to change: the row was removed by another client of the tables, or never written (its
 * insert failed, under a lock another connection held, say). Reported done, the state would be lost to a restart.
 * A count of 0 is confirmed by the row's select (some databases count only the rows whose values changed), whose
 * result column shares the parameter buffer: the value to write is kept. -1 on a failure (logged).
 */
int PRESReaderQueueVirtualReader_updatedNoRow(PRESReaderQueueVirtualReader *self, void *statement, int select,
                                              int64_t *sharedColumn, const char *method)
{
    const DLDRIVEROdbc &driver = self->databaseConnection->driver;
    DLDRIVEROdbcLen rows = -1;
    if (driver.SQLRowCount == nullptr || !PRESOdbcDatabaseConnection_succeeded(driver.SQLRowCount(statement, &rows)) ||
        rows != 0 || self->statements[select] == nullptr) {
        return 0;
    }
    int found = PRESReaderQueueVirtualReader_hasRow(self, select, sharedColumn, method);
    return found < 0 ? -1 : found == 0 ? 1 : 0;
}

/* Runs the state row's update or insert with the parameters set; failures logged in the method's name. */
QELBool PRESReaderQueueVirtualReader_executeState(PRESReaderQueueVirtualReader *self, QELBool update,
                                                  const char *method)
{
    void *statement =
        self->statements[update ? PRES_READER_QUEUE_STATEMENT_UPDATE_STATE : PRES_READER_QUEUE_STATEMENT_INSERT_STATE];
    const DLDRIVEROdbc &driver = self->databaseConnection->driver;
    /* Bound again before each run: the SQLite driver keeps the length of a binary parameter from its first run. */
    return PRESReaderQueueVirtualReader_check(
               self,
               driver.SQLBindParameter(statement, update ? 2 : 4, DLDRIVER_ODBC_PARAM_INPUT, PRES_RQ_SQL_C_BINARY,
                                       PRES_RQ_SQL_VARBINARY, (DLDRIVEROdbcULen)self->property.maxIntervalBufferSize, 0,
                                       self->intervalBuffer.pointer, self->property.maxIntervalBufferSize,
                                       &self->intervalLengthIndicator),
               statement, method) &&
           PRESReaderQueueVirtualReader_check(self, driver.SQLExecute(statement), statement, method);
}

} // namespace

QELBool PRESReaderQueueVirtualReader_isOdbcEnabled(const PRESReaderQueueVirtualReader *self)
{
    return self->databaseConnection != nullptr;
}

QELBool PRESReaderQueueVirtualReader_initializeOdbc(PRESReaderQueueVirtualReader *self)
{
    PRESReaderQueueVirtualWriterList *list = self->list;
    PRESReaderQueueOdbcParameters &p = list->odbc;
    const QELBool appAck = PRESReaderQueueVirtualReader_isAppAck(self);
    const QELBool bySource = self->property.destinationOrderKind == PRES_READER_QUEUE_DESTINATION_ORDER_BY_SOURCE;
    if (!appAck) {
        self->intervalBuffer.pointer = reinterpret_cast<char *>(p.singleInterval);
        self->property.maxIntervalBufferSize = (int32_t)sizeof(p.singleInterval);
    } else {
        if (self->property.maxIntervalBufferSize < REDA_SEQUENCE_NUMBER_INTERVAL_BUFFER_ENTRY_SIZE) {
            self->property.maxIntervalBufferSize = PRES_READER_QUEUE_MAX_INTERVAL_BUFFER_SIZE;
        }
        QELOsapiHeap_allocateArray(&self->intervalBuffer.pointer, self->property.maxIntervalBufferSize, char);
        if (self->intervalBuffer.pointer == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_RQ_LOG_NO_HEAP_ARRAY_dd, self->property.maxIntervalBufferSize, 1);
            return QEL_FALSE;
        }
        self->intervalBufferAllocated = QEL_TRUE;
    }
    self->intervalBuffer.length = 0;
    char suffix[WRITERHISTORY_ODBC_TABLE_SUFFIX_LENGTH + 1] = {0};
    WriterHistoryOdbcPlugin_guidToTableSuffix(&self->guid, suffix);
    snprintf(p.stateTableName, sizeof(p.stateTableName), "RS%s", suffix);
    snprintf(p.instanceTableName, sizeof(p.instanceTableName), "RI%s", suffix);
    const DLDRIVEROdbc &driver = self->databaseConnection->driver;
    const int32_t dialect = self->databaseConnection->dialect;
    const unsigned n = (unsigned)self->property.maxIntervalBufferSize;
    char text[PRES_RQ_STATEMENT_CAPACITY];
    QELBool ok = PRESReaderQueueVirtualReader_check(
        self,
        driver.SQLAllocStmt(self->databaseConnection->connection,
                            &self->statements[PRES_READER_QUEUE_STATEMENT_MAINTENANCE]),
        nullptr, __func__);
    if (!ok) {
        self->statements[PRES_READER_QUEUE_STATEMENT_MAINTENANCE] = nullptr;
    }
    if (ok && (!self->property.restore || !bySource)) {
        if (!self->property.restore) {
            ok = PRESReaderQueueVirtualReader_format(text, __func__, "DROP TABLE %s", p.stateTableName);
            if (ok) {
                PRESReaderQueueVirtualReader_execIgnoringResult(self, text);
            }
        }
        ok = ok && PRESReaderQueueVirtualReader_format(text, __func__, "DROP INDEX I1%s", p.instanceTableName);
        if (ok) {
            PRESReaderQueueVirtualReader_execIgnoringResult(self, text);
        }
        ok = ok && PRESReaderQueueVirtualReader_format(text, __func__, "DROP TABLE %s", p.instanceTableName);
        if (ok) {
            PRESReaderQueueVirtualReader_execIgnoringResult(self, text);
        }
    }
    if (ok) {
        if (dialect == 1) {
            ok = PRESReaderQueueVirtualReader_format(
                text, __func__,
                "CREATE TABLE %s (     virtual_guid BINARY(%d),    instance_key_hash BINARY(%d),    "
                "last_sequence_number TT_BIGINT,    sequence_number_intervals VARBINARY(%u),    "
                "PRIMARY KEY(virtual_guid, instance_key_hash))",
                p.stateTableName, 16, 16, n);
        } else if (dialect == 2) {
            /* PostgreSQL has no VARBINARY: its binary type is BYTEA. */
            ok = PRESReaderQueueVirtualReader_format(
                text, __func__,
                "CREATE TABLE %s (     virtual_guid BYTEA,    instance_key_hash BYTEA,    "
                "last_sequence_number BIGINT,    sequence_number_intervals BYTEA,    "
                "PRIMARY KEY(virtual_guid, instance_key_hash))",
                p.stateTableName);
        } else {
            ok = PRESReaderQueueVirtualReader_format(
                text, __func__,
                "CREATE TABLE %s (     virtual_guid BINARY(%d),    instance_key_hash BINARY(%d),    "
                "last_sequence_number BIGINT,    sequence_number_intervals VARBINARY(%u),    "
                "PRIMARY KEY(virtual_guid, instance_key_hash))",
                p.stateTableName, 16, 16, n);
        }
        if (ok) {
            PRESReaderQueueVirtualReader_execIgnoringResult(self, text);
        }
    }
    if (ok && bySource) {
        if (dialect == 1) {
            ok = PRESReaderQueueVirtualReader_format(
                text, __func__,
                "CREATE TABLE %s (     instance_key_hash BINARY(%d),    last_source_timestamp TT_BIGINT,    "
                "PRIMARY KEY(instance_key_hash))",
                p.instanceTableName, 16);
        } else if (dialect == 2) {
            ok = PRESReaderQueueVirtualReader_format(
                text, __func__,
                "CREATE TABLE %s (     instance_key_hash BYTEA,    last_source_timestamp BIGINT,    "
                "PRIMARY KEY(instance_key_hash))",
                p.instanceTableName);
        } else {
            ok = PRESReaderQueueVirtualReader_format(
                text, __func__,
                "CREATE TABLE %s (     instance_key_hash BINARY(%d),    last_source_timestamp BIGINT,    "
                "PRIMARY KEY(instance_key_hash))",
                p.instanceTableName, 16);
        }
        if (ok) {
            PRESReaderQueueVirtualReader_execIgnoringResult(self, text);
            ok = PRESReaderQueueVirtualReader_format(text, __func__, "CREATE INDEX I1%s ON %s (last_source_timestamp) ",
                                                     p.instanceTableName, p.instanceTableName);
        }
        if (ok) {
            PRESReaderQueueVirtualReader_execIgnoringResult(self, text);
        }
    }
    const PRESReaderQueueOdbcBinding guid = {PRES_RQ_SQL_C_BINARY, PRES_RQ_SQL_BINARY, p.virtualGuid, 16,
                                             &p.guidLengthIndicator};
    const PRESReaderQueueOdbcBinding key = {PRES_RQ_SQL_C_BINARY, PRES_RQ_SQL_BINARY, p.keyHash, 16,
                                            &p.keyHashLengthIndicator};
    const PRESReaderQueueOdbcBinding sn = {PRES_RQ_SQL_C_SBIGINT, PRES_RQ_SQL_BIGINT, &p.lastSequenceNumber, 0,
                                           nullptr};
    const PRESReaderQueueOdbcBinding intervals = {PRES_RQ_SQL_C_BINARY, PRES_RQ_SQL_VARBINARY,
                                                  self->intervalBuffer.pointer, self->property.maxIntervalBufferSize,
                                                  &self->intervalLengthIndicator};
    const PRESReaderQueueOdbcBinding instanceKey = {PRES_RQ_SQL_C_BINARY, PRES_RQ_SQL_BINARY, p.instanceKeyHash, 16,
                                                    &p.keyHashLengthIndicator};
    const PRESReaderQueueOdbcBinding timestamp = {PRES_RQ_SQL_C_SBIGINT, PRES_RQ_SQL_BIGINT, &p.lastSourceTimestamp, 0,
                                                  nullptr};
    if (ok) {
        const PRESReaderQueueOdbcBinding update[] = {sn, intervals, guid, key};
        ok = PRESReaderQueueVirtualReader_format(
                 text, __func__,
                 "UPDATE %s SET last_sequence_number=?, sequence_number_intervals=? WHERE virtual_guid=? and "
                 "instance_key_hash=?",
                 p.stateTableName) &&
             PRESReaderQueueVirtualReader_prepare(self, PRES_READER_QUEUE_STATEMENT_UPDATE_STATE, text, update, 4,
                                                  nullptr, __func__);
    }
    if (ok) {
        const PRESReaderQueueOdbcBinding insert[] = {guid, key, sn, intervals};
        ok = PRESReaderQueueVirtualReader_format(text, __func__, "INSERT INTO %s VALUES (?,?,?,?)", p.stateTableName) &&
             PRESReaderQueueVirtualReader_prepare(self, PRES_READER_QUEUE_STATEMENT_INSERT_STATE, text, insert, 4,
                                                  nullptr, __func__);
    }
    if (ok) {
        const PRESReaderQueueOdbcBinding select[] = {guid, key};
        ok = PRESReaderQueueVirtualReader_format(
                 text, __func__, "SELECT last_sequence_number FROM %s WHERE virtual_guid=? and instance_key_hash=?",
                 p.stateTableName) &&
             PRESReaderQueueVirtualReader_prepare(self, PRES_READER_QUEUE_STATEMENT_SELECT_STATE, text, select, 2, &sn,
                                                  __func__);
    }
    if (ok && bySource) {
        /* The maximum over an empty table is SQL NULL, which a driver fetches only into a column with an indicator. */
        const PRESReaderQueueOdbcBinding newestTimestamp = {PRES_RQ_SQL_C_SBIGINT, PRES_RQ_SQL_BIGINT,
                                                            &p.lastSourceTimestamp, 0, &p.newestTimestampIndicator};
        const PRESReaderQueueOdbcBinding update[] = {timestamp, instanceKey};
        const PRESReaderQueueOdbcBinding insert[] = {instanceKey, timestamp};
        ok = PRESReaderQueueVirtualReader_format(text, __func__,
                                                 "UPDATE %s SET last_source_timestamp=? WHERE instance_key_hash=?",
                                                 p.instanceTableName) &&
             PRESReaderQueueVirtualReader_prepare(self, PRES_READER_QUEUE_STATEMENT_UPDATE_INSTANCE, text, update, 2,
                                                  nullptr, __func__) &&
             PRESReaderQueueVirtualReader_format(text, __func__, "INSERT INTO %s VALUES (?,?)", p.instanceTableName) &&
             PRESReaderQueueVirtualReader_prepare(self, PRES_READER_QUEUE_STATEMENT_INSERT_INSTANCE, text, insert, 2,
                                                  nullptr, __func__) &&
             PRESReaderQueueVirtualReader_format(text, __func__,
                                                 "SELECT last_source_timestamp FROM %s WHERE instance_key_hash=?",
                                                 p.instanceTableName) &&
             PRESReaderQueueVirtualReader_prepare(self, PRES_READER_QUEUE_STATEMENT_SELECT_INSTANCE, text, &instanceKey,
                                                  1, &timestamp, __func__) &&
             PRESReaderQueueVirtualReader_format(text, __func__, "SELECT MAX(last_source_timestamp) FROM %s",
                                                 p.instanceTableName) &&
             PRESReaderQueueVirtualReader_prepare(self, PRES_READER_QUEUE_STATEMENT_SELECT_MAX_TIMESTAMP, text, nullptr,
                                                  0, &newestTimestamp, __func__);
    }
    p.guidLengthIndicator = 16;
    p.keyHashLengthIndicator = 16;
    if (!ok) {
        PRESReaderQueueVirtualReader_finalizeOdbc(self);
    }
    return ok;
}

void PRESReaderQueueVirtualReader_finalizeOdbc(PRESReaderQueueVirtualReader *self)
{
    if (self->databaseConnection != nullptr) {
        const DLDRIVEROdbc &driver = self->databaseConnection->driver;
        for (void *&statement : self->statements) {
            if (statement == nullptr) {
                continue;
            }
            PRESReaderQueueVirtualReader_check(self, driver.SQLFreeStmt(statement, DLDRIVER_ODBC_DROP), statement,
                                               __func__);
            statement = nullptr;
        }
    }
    self->databaseConnection = nullptr;
    if (self->intervalBufferAllocated) {
        QELOsapiHeap_freeArray(self->intervalBuffer.pointer);
        self->intervalBufferAllocated = QEL_FALSE;
    }
    self->intervalBuffer.pointer = nullptr;
    self->intervalBuffer.length = 0;
}

QELBool PRESReaderQueueVirtualReader_persistVirtualWriter(PRESReaderQueueVirtualReader *self,
                                                          PRESReaderQueueVirtualWriter *virtualWriter, QELBool update)
{
    PRESReaderQueueVirtualWriterRef *ref =
        PRESReaderQueueVirtualReader_findReference(self, &virtualWriter->virtualGuid);
    if (ref == nullptr || self->databaseConnection == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_RQ_LOG_PRECONDITION);
        return QEL_FALSE;
    }
    if (update) {
        if (++ref->persistCounter < self->property.checkpointFrequency) {
            return QEL_TRUE;
        }
        ref->persistCounter = 0;
    }
    PRESReaderQueueOdbcParameters &p = self->list->odbc;
    PRESReaderQueueVirtualReader_setWriterParameters(&p, virtualWriter);
    REDASequenceNumber last = {0, 0};
    if (!PRESReaderQueueVirtualReader_isAppAck(self)) {
        const REDASequenceNumber &durable = virtualWriter->durableVirtualSn;
        if (!(durable.high == -1 && durable.low == 0xFFFFFFFFu)) {
            last = durable;
        }
        self->intervalBuffer.length = 0;
        if (last.high != 0 || last.low != 0) {
            const uint32_t words[4] = {0u, 1u, (uint32_t)last.high, last.low};
            memcpy(self->intervalBuffer.pointer, words, sizeof(words));
            self->intervalBuffer.length = (int32_t)sizeof(words);
        }
    } else {
        if (!REDASequenceNumberIntervalList_toBuffer(&virtualWriter->persistAppAckIntervals, &self->intervalBuffer,
                                                     self->property.maxIntervalBufferSize, QEL_TRUE, QEL_FALSE)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_RQ_LOG_FAILURE_s, "copy acknowledge intervals to buffer");
            return QEL_FALSE;
        }
        REDASequenceNumberIntervalList_getContiguousEnd(&virtualWriter->persistAppAckIntervals, &last);
    }
    self->intervalLengthIndicator = self->intervalBuffer.length;
    p.lastSequenceNumber = REDASequenceNumber_toInt64(&last);
    QELBool overwrite = QEL_FALSE;
    if (!update) {
        /*
         * A writer the list forgot (the autopurge of its virtual GUID) and meets again still has its row: inserted
         * again, the row would be refused for good and the writer never accepted again. The row takes the state the
         * list starts the writer with, as the list's memory does.
         */
        const int present = PRESReaderQueueVirtualReader_hasRow(self, PRES_READER_QUEUE_STATEMENT_SELECT_STATE,
                                                                &p.lastSequenceNumber, __func__);
        if (present < 0) {
            return QEL_FALSE;
        }
        overwrite = present > 0 ? QEL_TRUE : QEL_FALSE;
    }
    if (!PRESReaderQueueVirtualReader_executeState(self, update || overwrite, __func__)) {
        return QEL_FALSE;
    }
    if (update) {
        const int absent = PRESReaderQueueVirtualReader_updatedNoRow(
            self, self->statements[PRES_READER_QUEUE_STATEMENT_UPDATE_STATE], PRES_READER_QUEUE_STATEMENT_SELECT_STATE,
            &p.lastSequenceNumber, __func__);
        if (absent < 0 || (absent > 0 && !PRESReaderQueueVirtualReader_executeState(self, QEL_FALSE, __func__))) {
            return QEL_FALSE;
        }
    }
    self->failuresInARow = 0;
    return QEL_TRUE;
}

uint32_t PRESReaderQueueVirtualReader_persistFailureLevel(const PRESReaderQueueVirtualReader *self)
{
    return self != nullptr && self->failuresInARow > 1 ? QEL_LOG_LEVEL_LOCAL : QEL_LOG_LEVEL_ERROR;
}

QELBool PRESReaderQueueVirtualReader_restoreVirtualWriter(PRESReaderQueueVirtualReader *self,
                                                          PRESReaderQueueVirtualWriter *virtualWriter, QELBool *found)
{
    *found = QEL_FALSE;
    if (self->databaseConnection == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_RQ_LOG_PRECONDITION);
        return QEL_FALSE;
    }
    PRESReaderQueueOdbcParameters &p = self->list->odbc;
    PRESReaderQueueVirtualReader_setWriterParameters(&p, virtualWriter);
    void *statement = self->statements[PRES_READER_QUEUE_STATEMENT_SELECT_STATE];
    if (!PRESReaderQueueVirtualReader_check(self, self->databaseConnection->driver.SQLExecute(statement), statement,
                                            __func__)) {
        return QEL_FALSE;
    }
    int row = PRESReaderQueueVirtualReader_fetchOne(self, statement, __func__);
    if (row < 0) {
        return QEL_FALSE;
    }
    if (row > 0) {
        *found = QEL_TRUE;
        REDASequenceNumber stored = REDASequenceNumber_fromInt64(p.lastSequenceNumber);
        if (REDASequenceNumber_compare(&stored, &virtualWriter->durableVirtualSn) > 0) {
            virtualWriter->durableVirtualSn = stored;
            virtualWriter->lastCommittedVirtualSn = stored;
        }
    }
    self->failuresInARow = 0;
    return QEL_TRUE;
}

QELBool PRESReaderQueueVirtualReader_restoreIntervals(PRESReaderQueueVirtualWriter *virtualWriter,
                                                      const unsigned char *column, int64_t length)
{
    if (!virtualWriter->intervalListsCreated || length < 0 || length > INT32_MAX ||
        length % REDA_SEQUENCE_NUMBER_INTERVAL_BUFFER_ENTRY_SIZE != 0 || (length > 0 && column == nullptr)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_RQ_LOG_FAILURE_s, "create acknowledge intervals from buffer");
        return QEL_FALSE;
    }
    for (int64_t offset = 0; offset < length; offset += REDA_SEQUENCE_NUMBER_INTERVAL_BUFFER_ENTRY_SIZE) {
        uint32_t words[4];
        memcpy(words, column + offset, sizeof(words));
        const REDASequenceNumber first = {(int32_t)words[0], words[1]};
        const REDASequenceNumber last = {(int32_t)words[2], words[3]};
        if (REDASequenceNumber_compare(&first, &last) > 0) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_RQ_LOG_FAILURE_s, "create acknowledge intervals from buffer");
            return QEL_FALSE;
        }
    }
    REDABuffer buffer = {(int32_t)length, reinterpret_cast<char *>(const_cast<unsigned char *>(column))};
    if (!REDASequenceNumberIntervalList_fromBuffer(&virtualWriter->persistAppAckIntervals, &buffer)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_RQ_LOG_FAILURE_s, "create acknowledge intervals from buffer");
        return QEL_FALSE;
    }
    QELBool changed = QEL_FALSE;
    if (!REDASequenceNumberIntervalList_merge(&virtualWriter->appAckIntervals, &changed,
                                              &virtualWriter->persistAppAckIntervals)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_RQ_LOG_ADD_s, "merge sequence number interval lists");
        return QEL_FALSE;
    }
    REDASequenceNumberInterval *first =
        REDASequenceNumberIntervalList_getFirstInterval(&virtualWriter->persistAppAckIntervals);
    if (first != nullptr) {
        virtualWriter->highestAcknowledgedVirtualSn = first->last;
    }
    return QEL_TRUE;
}

QELBool PRESReaderQueueVirtualReader_restore(PRESReaderQueueVirtualReader *self)
{
    if (self->databaseConnection == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_RQ_LOG_PRECONDITION);
        return QEL_FALSE;
    }
    PRESReaderQueueVirtualWriterList *list = self->list;
    PRESReaderQueueOdbcParameters &p = list->odbc;
    const DLDRIVEROdbc &driver = self->databaseConnection->driver;
    const QELBool appAck = PRESReaderQueueVirtualReader_isAppAck(self);
    void *statement = self->statements[PRES_READER_QUEUE_STATEMENT_MAINTENANCE];
    char text[PRES_RQ_STATEMENT_CAPACITY];
    if (!PRESReaderQueueVirtualReader_format(
            text, __func__,
            appAck ? "SELECT virtual_guid, last_sequence_number, sequence_number_intervals FROM %s"
                   : "SELECT virtual_guid, MIN(last_sequence_number) FROM %s GROUP BY virtual_guid",
            p.stateTableName)) {
        return QEL_FALSE;
    }
    QELBool ok =
        PRESReaderQueueVirtualReader_check(
            self, driver.SQLExecDirect(statement, (unsigned char *)text, DLDRIVER_ODBC_NTS), statement, __func__) &&
        PRESReaderQueueVirtualReader_check(
            self, driver.SQLBindCol(statement, 1, PRES_RQ_SQL_C_BINARY, p.virtualGuid, 16, &p.guidLengthIndicator),
            statement, __func__) &&
        PRESReaderQueueVirtualReader_check(
            self, driver.SQLBindCol(statement, 2, PRES_RQ_SQL_C_SBIGINT, &p.lastSequenceNumber, 0, nullptr), statement,
            __func__) &&
        (!appAck || PRESReaderQueueVirtualReader_check(
                        self,
                        driver.SQLBindCol(statement, 3, PRES_RQ_SQL_C_BINARY, self->intervalBuffer.pointer,
                                          self->property.maxIntervalBufferSize, &self->intervalLengthIndicator),
                        statement, __func__));
    while (ok) {
        memset(p.virtualGuid, 0, sizeof(p.virtualGuid));
        self->intervalLengthIndicator = 0;
        DLDRIVEROdbcReturn result = driver.SQLFetch(statement);
        if (result == DLDRIVER_ODBC_NO_DATA) {
            break;
        }
        if (!PRESReaderQueueVirtualReader_check(self, result, statement, __func__)) {
            ok = QEL_FALSE;
            break;
        }
        MIGRtpsGuid guid;
        memcpy(&guid, p.virtualGuid, sizeof(guid));
        WriterHistoryOdbcPlugin_guidFromNetworkOrder(&guid);
        int32_t reason = 0;
        PRESReaderQueueVirtualWriter *writer =
            PRESReaderQueueVirtualWriterList_assertVirtualWriter(list, self, &reason, &guid, QEL_FALSE);
        if (writer == nullptr) {
            QEL_LOG(reason == PRES_READER_QUEUE_FAIL_REASON_OUT_OF_RESOURCES ? QEL_LOG_LEVEL_WARNING
                                                                             : QEL_LOG_LEVEL_ERROR,
                    PRES_RQ_LOG_ASSERT_s, "virtual writer");
            ok = QEL_FALSE;
            break;
        }
        REDASequenceNumber stored = REDASequenceNumber_fromInt64(p.lastSequenceNumber);
        if (REDASequenceNumber_compare(&stored, &writer->durableVirtualSn) > 0) {
            writer->durableVirtualSn = stored;
            writer->lastCommittedVirtualSn = stored;
        }
        if (appAck) {
            /* A NULL column reads as empty; one longer than the buffer was cut short by the driver. */
            int64_t length = self->intervalLengthIndicator < 0 ? 0 : self->intervalLengthIndicator;
            if (length > self->property.maxIntervalBufferSize ||
                !PRESReaderQueueVirtualReader_restoreIntervals(
                    writer, reinterpret_cast<const unsigned char *>(self->intervalBuffer.pointer), length)) {
                if (length > self->property.maxIntervalBufferSize) {
                    QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_RQ_LOG_FAILURE_s, "create acknowledge intervals from buffer");
                }
                ok = QEL_FALSE;
                break;
            }
        }
    }
    driver.SQLFreeStmt(statement, DLDRIVER_ODBC_CLOSE);
    p.guidLengthIndicator = 16;
    p.keyHashLengthIndicator = 16;
    return ok;
}

QELBool PRESReaderQueueVirtualReader_persistInstanceEntry(
    PRESReaderQueueVirtualReader *self, const PRESReaderQueueVirtualReaderInstanceEntry *instanceEntry, QELBool update)
{
    int which = update ? PRES_READER_QUEUE_STATEMENT_UPDATE_INSTANCE : PRES_READER_QUEUE_STATEMENT_INSERT_INSTANCE;
    if (!PRESReaderQueueVirtualReader_setInstanceParameters(self, which, instanceEntry, __func__)) {
        return QEL_FALSE;
    }
    PRESReaderQueueOdbcParameters &p = self->list->odbc;
    p.lastSourceTimestamp =
        (int64_t)(((uint64_t)(uint32_t)instanceEntry->sourceTimestamp.sec << 32) | instanceEntry->sourceTimestamp.frac);
    void *statement = self->statements[which];
    if (!PRESReaderQueueVirtualReader_check(self, self->databaseConnection->driver.SQLExecute(statement), statement,
                                            __func__)) {
        return QEL_FALSE;
    }
    const int absent =
        update ? PRESReaderQueueVirtualReader_updatedNoRow(self, statement, PRES_READER_QUEUE_STATEMENT_SELECT_INSTANCE,
                                                           &p.lastSourceTimestamp, __func__)
               : 0;
    if (absent < 0) {
        return QEL_FALSE;
    }
    if (absent > 0) {
        if (!PRESReaderQueueVirtualReader_setInstanceParameters(self, PRES_READER_QUEUE_STATEMENT_INSERT_INSTANCE,
                                                                instanceEntry, __func__)) {
            return QEL_FALSE;
        }
        statement = self->statements[PRES_READER_QUEUE_STATEMENT_INSERT_INSTANCE];
        if (!PRESReaderQueueVirtualReader_check(self, self->databaseConnection->driver.SQLExecute(statement), statement,
                                                __func__)) {
            return QEL_FALSE;
        }
    }
    self->failuresInARow = 0;
    return QEL_TRUE;
}

QELBool PRESReaderQueueVirtualReader_restoreInstanceEntry(PRESReaderQueueVirtualReader *self,
                                                          PRESReaderQueueVirtualReaderInstanceEntry *instanceEntry,
                                                          QELBool *found)
{
    *found = QEL_FALSE;
    int which = instanceEntry->keyHashLength == 0 ? PRES_READER_QUEUE_STATEMENT_SELECT_MAX_TIMESTAMP
                                                  : PRES_READER_QUEUE_STATEMENT_SELECT_INSTANCE;
    if (!PRESReaderQueueVirtualReader_setInstanceParameters(self, which, instanceEntry, __func__)) {
        return QEL_FALSE;
    }
    PRESReaderQueueOdbcParameters &p = self->list->odbc;
    void *statement = self->statements[which];
    if (!PRESReaderQueueVirtualReader_check(self, self->databaseConnection->driver.SQLExecute(statement), statement,
                                            __func__)) {
        return QEL_FALSE;
    }
    p.lastSourceTimestamp = 0;
    int row = PRESReaderQueueVirtualReader_fetchOne(self, statement, __func__);
    if (row < 0) {
        return QEL_FALSE;
    }
    /* No instance row yet: the newest stamp of none is NULL, not a stamp of zero. */
    if (row > 0 && (which != PRES_READER_QUEUE_STATEMENT_SELECT_MAX_TIMESTAMP ||
                    p.newestTimestampIndicator != DLDRIVER_ODBC_NULL_DATA)) {
        *found = QEL_TRUE;
        instanceEntry->sourceTimestamp.sec = (int32_t)(uint32_t)((uint64_t)p.lastSourceTimestamp >> 32);
        instanceEntry->sourceTimestamp.frac = (uint32_t)(uint64_t)p.lastSourceTimestamp;
    }
    self->failuresInARow = 0;
    return QEL_TRUE;
}
