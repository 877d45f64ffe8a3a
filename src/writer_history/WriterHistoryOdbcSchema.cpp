#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include "osapi/Thread.h"
#include "writer_history/WriterHistoryOdbc.h"
#include "writer_history/WriterHistoryOdbcI.h"

namespace {

const size_t WriterHistoryOdbcSchema_g_sqlSize = 1024;
const size_t WriterHistoryOdbcSchema_g_columnsSize = 320;
const size_t WriterHistoryOdbcSchema_g_clauseSize = 256;
const int WriterHistoryOdbcSchema_g_maxExecutions = 6;
const int32_t WriterHistoryOdbcSchema_g_retryWaitMilliseconds = 100;
const int32_t WriterHistoryOdbcSchema_g_durSubNameSize = 256;
/* ODBC binding codes. */
const int16_t WriterHistoryOdbcSchema_g_cLong = 4;
const int16_t WriterHistoryOdbcSchema_g_sqlInteger = 4;
const int16_t WriterHistoryOdbcSchema_g_cBinary = -2;
const int16_t WriterHistoryOdbcSchema_g_sqlLongVarBinary = -4;
const int16_t WriterHistoryOdbcSchema_g_cBigInt = -25;
const int16_t WriterHistoryOdbcSchema_g_sqlBigInt = -5;
const char WriterHistoryOdbcSchema_g_keyedOverKeyless[] = "attempt to restore on a keyed topic with an unkeyed topic";
const char WriterHistoryOdbcSchema_g_tooManyRetries[] =
    "maximum number of retries reached when encountering locking problem";

struct OdbcDiagnostics {
    char state[6];
    int32_t nativeError;
    char message[WRITERHISTORY_ODBC_MESSAGE_CAPACITY];
};

typedef QELBool (*OdbcDiagnosticsTest)(const WriterHistoryOdbcDatabaseConnection *connection,
                                       const OdbcDiagnostics &diagnostics);

QELBool WriterHistoryOdbcSchema_stateIs(const OdbcDiagnostics &diagnostics, const char *state)
{
    return strcmp(diagnostics.state, state) == 0 ? QEL_TRUE : QEL_FALSE;
}

QELBool WriterHistoryOdbcSchema_tableExists(const WriterHistoryOdbcDatabaseConnection *connection,
                                            const OdbcDiagnostics &d)
{
    if (WriterHistoryOdbcSchema_stateIs(d, "S0001") || WriterHistoryOdbcSchema_stateIs(d, "42S01")) {
        return QEL_TRUE;
    }
    switch (connection->dbmsKind) {
    case DLDRIVER_ODBC_DBMS_SQLITE:
        return WriterHistoryOdbcSchema_stateIs(d, "S1000") && strstr(d.message, "already exists") != nullptr;
    case DLDRIVER_ODBC_DBMS_POSTGRESQL:
        return WriterHistoryOdbcSchema_stateIs(d, "42P07");
    default:
        return QEL_FALSE;
    }
}

QELBool WriterHistoryOdbcSchema_indexExists(const WriterHistoryOdbcDatabaseConnection *connection,
                                            const OdbcDiagnostics &d)
{
    if (WriterHistoryOdbcSchema_stateIs(d, "S0011") || WriterHistoryOdbcSchema_stateIs(d, "42S11")) {
        return QEL_TRUE;
    }
    switch (connection->dbmsKind) {
    case DLDRIVER_ODBC_DBMS_MYSQL:
        return d.nativeError == 1061 ? QEL_TRUE : QEL_FALSE;
    case DLDRIVER_ODBC_DBMS_SQLITE:
        return WriterHistoryOdbcSchema_stateIs(d, "S1000");
    default:
        return QEL_FALSE;
    }
}

QELBool WriterHistoryOdbcSchema_noSuchColumn(const WriterHistoryOdbcDatabaseConnection *connection,
                                             const OdbcDiagnostics &d)
{
    if (WriterHistoryOdbcSchema_stateIs(d, "S0022") || WriterHistoryOdbcSchema_stateIs(d, "42S22")) {
        return QEL_TRUE;
    }
    switch (connection->dbmsKind) {
    case DLDRIVER_ODBC_DBMS_SQLITE:
        return WriterHistoryOdbcSchema_stateIs(d, "S1000") && strstr(d.message, "no such column") != nullptr;
    case DLDRIVER_ODBC_DBMS_POSTGRESQL:
        return WriterHistoryOdbcSchema_stateIs(d, "42703");
    default:
        return QEL_FALSE;
    }
}

QELBool WriterHistoryOdbcSchema_duplicateRow(const WriterHistoryOdbcDatabaseConnection *connection,
                                             const OdbcDiagnostics &d)
{
    if (WriterHistoryOdbcSchema_stateIs(d, "23000")) {
        return QEL_TRUE;
    }
    switch (connection->dbmsKind) {
    case DLDRIVER_ODBC_DBMS_SQLITE:
        return WriterHistoryOdbcSchema_stateIs(d, "S1000") && d.nativeError == 19;
    case DLDRIVER_ODBC_DBMS_POSTGRESQL:
        return WriterHistoryOdbcSchema_stateIs(d, "23505");
    default:
        return QEL_FALSE;
    }
}

/* Formats into a buffer; false when the text does not fit. */
QELBool WriterHistoryOdbcSchema_format(char *buffer, size_t size, const char *format, ...)
{
    va_list args;
    va_start(args, format);
    int written = vsnprintf(buffer, size, format, args);
    va_end(args);
    return written >= 0 && (size_t)written < size ? QEL_TRUE : QEL_FALSE;
}

/*
 * The only text of outside origin that a statement holds is the table suffix:
 * it must be what the GUID encoding gives, never anything else.
 */
QELBool WriterHistoryOdbcSchema_checkSuffix(const WriterHistoryOdbc *history, const char *method)
{
    if (!WriterHistoryOdbcPlugin_isTableSuffix(history->tableSuffix)) {
        WRITERHISTORY_ODBC_FAIL(method, "invalid table suffix");
        return QEL_FALSE;
    }
    return QEL_TRUE;
}

QELBool WriterHistoryOdbcSchema_waitForRetry(WriterHistoryOdbc *history, DLDRIVEROdbcHandle connection,
                                             const char *method, const char *failure)
{
    DLDRIVEROdbcReturn result = history->connection->driver.SQLTransact(nullptr, connection, DLDRIVER_ODBC_ROLLBACK);
    if (!DLDRIVER_ODBC_SUCCEEDED(result)) {
        WRITERHISTORY_ODBC_FAIL(method, failure);
        return QEL_FALSE;
    }
    QELNtpTime wait = {0,
                       (uint32_t)WriterHistoryOdbcSchema_g_retryWaitMilliseconds * QEL_NTP_TIME_FRAC_PER_MILLISECOND};
    QELOsapiThread_sleep(&wait);
    return QEL_TRUE;
}

/*
 * Executes text directly on the general statement under the lock-retry rule.
 * A failure whose diagnostics pass matches sets *matched and counts as done;
 * any other result is classified with the action (reported unless report is
 * off). True when done.
 */
QELBool WriterHistoryOdbcSchema_execute(WriterHistoryOdbc *history, const char *text, const char *method,
                                        const char *action, OdbcDiagnosticsTest matches, QELBool *matched,
                                        QELBool report, const char *rollbackFailure)
{
    WriterHistoryOdbcDatabaseConnection *connection = history->connection;
    if (matched != nullptr) {
        *matched = QEL_FALSE;
    }
    for (int execution = 1; execution <= WriterHistoryOdbcSchema_g_maxExecutions; ++execution) {
        DLDRIVEROdbcReturn result = connection->driver.SQLExecDirect(
            history->hStmt, reinterpret_cast<unsigned char *>(const_cast<char *>(text)), DLDRIVER_ODBC_NTS);
        if (result == DLDRIVER_ODBC_SUCCESS) {
            return QEL_TRUE;
        }
        OdbcDiagnostics diagnostics;
        if (!WriterHistoryOdbcPlugin_getOdbcError(
                diagnostics.state, &diagnostics.nativeError, diagnostics.message, (int32_t)sizeof(diagnostics.message),
                result, WRITERHISTORY_ODBC_HANDLE_STATEMENT, history->hStmt, connection, method)) {
            if (report) {
                WRITERHISTORY_ODBC_FAIL(method, "get ODBC error");
            }
            return QEL_FALSE;
        }
        if (result == DLDRIVER_ODBC_ERROR && matches != nullptr && matches(connection, diagnostics)) {
            *matched = QEL_TRUE;
            return QEL_TRUE;
        }
        if (result == DLDRIVER_ODBC_ERROR &&
            WriterHistoryOdbcPlugin_isLockConflict(connection, diagnostics.nativeError)) {
            if (execution == WriterHistoryOdbcSchema_g_maxExecutions ||
                !WriterHistoryOdbcSchema_waitForRetry(history, connection->autocommitConnection, method,
                                                      rollbackFailure)) {
                break;
            }
            continue;
        }
        if (!report) {
            return result == DLDRIVER_ODBC_SUCCESS_WITH_INFO ? QEL_TRUE : QEL_FALSE;
        }
        return WriterHistoryOdbcPlugin_logOdbcResult(result, QEL_FALSE, method, diagnostics.state,
                                                     diagnostics.nativeError, diagnostics.message, action);
    }
    if (report) {
        WRITERHISTORY_ODBC_FAIL(method, WriterHistoryOdbcSchema_g_tooManyRetries);
    }
    return QEL_FALSE;
}

/* Creates a table; *exists tells that it was there already. */
QELBool WriterHistoryOdbcSchema_createTable(WriterHistoryOdbc *history, const char *sql, const char *method,
                                            const char *action, QELBool *exists)
{
    if (!WriterHistoryOdbcSchema_execute(history, sql, method, action, WriterHistoryOdbcSchema_tableExists, exists,
                                         QEL_TRUE, "failed to rollback transaction (locking problem)")) {
        WRITERHISTORY_ODBC_FAIL(method, action);
        return QEL_FALSE;
    }
    return QEL_TRUE;
}

/* Runs the statement once more after dropping what was there. */
QELBool WriterHistoryOdbcSchema_recreate(WriterHistoryOdbc *history, const char *sql, const char *method,
                                         const char *action)
{
    QELBool exists = QEL_FALSE;
    if (!WriterHistoryOdbcSchema_createTable(history, sql, method, action, &exists)) {
        return QEL_FALSE;
    }
    if (exists) {
        WRITERHISTORY_ODBC_FAIL(method, action);
        return QEL_FALSE;
    }
    return QEL_TRUE;
}

QELBool WriterHistoryOdbcSchema_createIndexes(WriterHistoryOdbc *history, const char *method,
                                              const char *const *templates, size_t count)
{
    char sql[WriterHistoryOdbcSchema_g_sqlSize];
    for (size_t i = 0; i < count; ++i) {
        if (!WriterHistoryOdbcSchema_format(sql, sizeof(sql), templates[i], history->tableSuffix,
                                            history->tableSuffix) ||
            !WriterHistoryOdbcPlugin_createIndexWithRetry(history, sql)) {
            WRITERHISTORY_ODBC_FAIL(method, "error creating index");
            return QEL_FALSE;
        }
    }
    return QEL_TRUE;
}

QELBool WriterHistoryOdbcSchema_drop(WriterHistoryOdbc *history, const char *format, const char *method,
                                     const char *action, QELBool quiet)
{
    if (!WriterHistoryOdbcSchema_checkSuffix(history, method)) {
        return QEL_FALSE;
    }
    char sql[WriterHistoryOdbcSchema_g_sqlSize];
    if (!WriterHistoryOdbcSchema_format(sql, sizeof(sql), format, history->tableSuffix)) {
        if (!quiet) {
            WRITERHISTORY_ODBC_FAIL(method, "sql string too long");
        }
        return QEL_FALSE;
    }
    QELBool ok =
        WriterHistoryOdbcSchema_execute(history, sql, method, action, nullptr, nullptr, quiet ? QEL_FALSE : QEL_TRUE,
                                        "rollback transaction (locking problem)");
    if (!ok && !quiet) {
        WRITERHISTORY_ODBC_FAIL(method, action);
    }
    return ok;
}

QELBool WriterHistoryOdbcSchema_isPostgres(const WriterHistoryOdbc *history)
{
    return history->connection->dbmsKind == DLDRIVER_ODBC_DBMS_POSTGRESQL ? QEL_TRUE : QEL_FALSE;
}

/* The optional per-encapsulation columns: "<prefix>_<id> VARBINARY(<size>)," (BYTEA for PostgreSQL) for every nonzero size. */
QELBool WriterHistoryOdbcSchema_encapsulationColumns(char *columns, size_t size, const WriterHistoryOdbc *history,
                                                     const char *prefix, QELBool keys)
{
    columns[0] = '\0';
    size_t used = 0;
    for (int32_t i = 0; i < history->property.encapsulationCount; ++i) {
        int32_t columnSize =
            keys ? history->property.serializedKeyMaxSizes[i].size : WriterHistoryOdbc_getSampleColumnSize(history, i);
        if (columnSize == 0) {
            continue;
        }
        int id = history->property.encapsulations[i].encapsulationId;
        QELBool fits = WriterHistoryOdbcSchema_isPostgres(history)
                           ? WriterHistoryOdbcSchema_format(columns + used, size - used, "%s_%d BYTEA,", prefix, id)
                           : WriterHistoryOdbcSchema_format(columns + used, size - used, "%s_%d VARBINARY(%u),", prefix,
                                                            id, (unsigned)columnSize);
        if (!fits) {
            return QEL_FALSE;
        }
        used += strlen(columns + used);
    }
    return QEL_TRUE;
}

QELBool WriterHistoryOdbcSchema_hashClause(char *clause, size_t size, const WriterHistoryOdbc *history,
                                           const char *column, int32_t maxRows)
{
    clause[0] = '\0';
    if (history->connection->dbmsKind != DLDRIVER_ODBC_DBMS_TIMESTEN) {
        return QEL_TRUE;
    }
    return WriterHistoryOdbcSchema_format(clause, size, " UNIQUE HASH ON (%s) PAGES =%d ", column,
                                          WriterHistoryOdbc_getHashPages(maxRows));
}

QELBool WriterHistoryOdbcSchema_bindRowParameters(WriterHistoryOdbc *history, const char *method)
{
    DLDRIVEROdbc &driver = history->connection->driver;
    history->cryptoTokensLengthParam = history->property.cryptoTokensLength;
    history->cryptoTokensIndicator =
        history->property.cryptoTokens != nullptr ? history->property.cryptoTokensLength : DLDRIVER_ODBC_NULL_DATA;
    history->destinationOrderKindParam = history->property.orderBySourceTimestamp;
    history->destinationOrderScopeParam = history->property.orderScopeTopic;
    struct Binding {
        int16_t cType;
        int16_t sqlType;
        void *buffer;
        DLDRIVEROdbcLen length;
        DLDRIVEROdbcLen *indicator;
        const char *action;
    };
    const Binding bindings[] = {
        {WriterHistoryOdbcSchema_g_cLong, WriterHistoryOdbcSchema_g_sqlInteger, &history->cryptoTokensLengthParam, 0,
         nullptr, "bind crypto_token_length parameter"},
        {WriterHistoryOdbcSchema_g_cBinary, WriterHistoryOdbcSchema_g_sqlLongVarBinary, history->property.cryptoTokens,
         history->property.cryptoTokensLength, &history->cryptoTokensIndicator, "bind crypto_token parameter"},
        {WriterHistoryOdbcSchema_g_cLong, WriterHistoryOdbcSchema_g_sqlInteger, &history->destinationOrderKindParam, 0,
         nullptr, "bind source_dst_order_kind parameter"},
        {WriterHistoryOdbcSchema_g_cLong, WriterHistoryOdbcSchema_g_sqlInteger, &history->destinationOrderScopeParam, 0,
         nullptr, "bind source_dst_order_scope parameter"},
    };
    for (size_t i = 0; i < sizeof(bindings) / sizeof(bindings[0]); ++i) {
        const Binding &b = bindings[i];
        DLDRIVEROdbcReturn result = driver.SQLBindParameter(
            history->hStmt, (uint16_t)(i + 1), DLDRIVER_ODBC_PARAM_INPUT, b.cType, b.sqlType,
            (DLDRIVEROdbcULen)(b.length > 0 ? b.length : 1), 0, b.buffer, b.length, b.indicator);
        if (!WriterHistoryOdbcPlugin_handleOdbcError(nullptr, result, WRITERHISTORY_ODBC_HANDLE_STATEMENT,
                                                     history->hStmt, history->connection, QEL_FALSE, QEL_TRUE, method,
                                                     b.action)) {
            WRITERHISTORY_ODBC_FAIL(method, b.action);
            return QEL_FALSE;
        }
    }
    return QEL_TRUE;
}

/* The writer-row parameters stay bound to the general statement only for its two uses. */
void WriterHistoryOdbcSchema_unbindParameters(WriterHistoryOdbc *history)
{
    const uint16_t resetParameters = 3;
    history->connection->driver.SQLFreeStmt(history->hStmt, resetParameters);
}

} // namespace

void WriterHistoryOdbc_keyHashToDatabase(unsigned char *column, const MIGRtpsKeyHash *keyHash)
{
    memcpy(column, keyHash->value, MIG_RTPS_KEY_HASH_MAX_LENGTH);
    uint32_t length = keyHash->length;
    column[16] = (unsigned char)(length >> 24);
    column[17] = (unsigned char)(length >> 16);
    column[18] = (unsigned char)(length >> 8);
    column[19] = (unsigned char)length;
}

void WriterHistoryOdbc_keyHashFromDatabase(MIGRtpsKeyHash *keyHash, const unsigned char *column)
{
    memcpy(keyHash->value, column, MIG_RTPS_KEY_HASH_MAX_LENGTH);
    uint32_t length = ((uint32_t)column[16] << 24) | ((uint32_t)column[17] << 16) | ((uint32_t)column[18] << 8) |
                      (uint32_t)column[19];
    /* A stored length beyond the hash is damage: keep within the value. */
    keyHash->length = (uint8_t)(length > MIG_RTPS_KEY_HASH_MAX_LENGTH ? MIG_RTPS_KEY_HASH_MAX_LENGTH : length);
    keyHash->kind = 0;
}

int32_t WriterHistoryOdbc_getSampleColumnSize(const WriterHistoryOdbc *history, int32_t encapsulationIndex)
{
    int32_t size = history->property.serializedSampleMaxSizes[encapsulationIndex].size;
    if (history->databaseSampleBufferMaxSize > 0 && size > history->databaseSampleBufferMaxSize) {
        size = history->databaseSampleBufferMaxSize;
    }
    return size;
}

int32_t WriterHistoryOdbc_getHashPages(int32_t maxRows)
{
    if (maxRows < 0) {
        return 7812;
    }
    int32_t pages = maxRows / 256;
    if (pages > 390) {
        pages /= 5;
    }
    return pages;
}

QELBool WriterHistoryOdbc_usesTimesTenTypes(const WriterHistoryOdbcDatabaseConnection *connection)
{
    return connection->dbmsKind == DLDRIVER_ODBC_DBMS_TIMESTEN && connection->dbmsVersion.major > 10 &&
                   connection->dbmsVersion.minor > 1
               ? QEL_TRUE
               : QEL_FALSE;
}

QELBool WriterHistoryOdbcPlugin_createWriterHistoryTable(WriterHistoryOdbc *history)
{
    const char *method = "WriterHistoryOdbcPlugin_createWriterHistoryTable";
    char sql[WriterHistoryOdbcSchema_g_sqlSize];
    char crypto[WriterHistoryOdbcSchema_g_columnsSize];
    if (!WriterHistoryOdbcSchema_format(crypto, sizeof(crypto), "crypto_tokens %s,",
                                        WriterHistoryOdbcSchema_isPostgres(history) ? "BYTEA" : "BLOB")) {
        WRITERHISTORY_ODBC_FAIL(method, "crypto_tokens string too long");
        return QEL_FALSE;
    }
    const char *format =
        WriterHistoryOdbc_usesTimesTenTypes(history->connection)
            ? "CREATE TABLE WH (id CHAR(%d),last_available_sn TT_BIGINT NOT NULL,last_source_timestamp TT_BIGINT NOT "
              "NULL,crypto_tokens_length TT_INT,%ssource_dst_order_kind TT_INT NOT NULL,source_dst_order_scope TT_INT "
              "NOT NULL,primary key (id))"
            : "CREATE TABLE WH (id CHAR(%d),last_available_sn BIGINT NOT NULL,last_source_timestamp BIGINT NOT "
              "NULL,crypto_tokens_length INT, %ssource_dst_order_kind INT NOT NULL,source_dst_order_scope INT NOT "
              "NULL,primary key (id))";
    if (!WriterHistoryOdbcSchema_format(sql, sizeof(sql), format, WRITERHISTORY_ODBC_TABLE_SUFFIX_LENGTH, crypto)) {
        WRITERHISTORY_ODBC_FAIL(method, "sql string too long");
        return QEL_FALSE;
    }
    QELBool exists = QEL_FALSE;
    return WriterHistoryOdbcSchema_createTable(history, sql, method, "create writer history table", &exists);
}

QELBool WriterHistoryOdbcPlugin_createWriterHistoryRow(WriterHistoryOdbc *history)
{
    const char *method = "WriterHistoryOdbcPlugin_createWriterHistoryRow";
    if (!WriterHistoryOdbcSchema_checkSuffix(history, method)) {
        return QEL_FALSE;
    }
    char sql[WriterHistoryOdbcSchema_g_sqlSize];
    if (!WriterHistoryOdbcSchema_format(sql, sizeof(sql), "INSERT INTO WH VALUES ('%s',0,0,?,?,?,?)",
                                        history->tableSuffix)) {
        WRITERHISTORY_ODBC_FAIL(method, "sql string too long");
        return QEL_FALSE;
    }
    if (!WriterHistoryOdbcSchema_bindRowParameters(history, method)) {
        WriterHistoryOdbcSchema_unbindParameters(history);
        return QEL_FALSE;
    }
    QELBool duplicate = QEL_FALSE;
    QELBool ok =
        WriterHistoryOdbcSchema_execute(history, sql, method, "insert wh row", WriterHistoryOdbcSchema_duplicateRow,
                                        &duplicate, QEL_TRUE, "failed to rollback transaction (locking problem)");
    if (!ok) {
        WRITERHISTORY_ODBC_FAIL(method, "insert wh row");
    } else if (duplicate && history->restore) {
        history->restoring = QEL_TRUE;
    } else if (duplicate) {
        /* Another writer of this GUID left its row: start it afresh. */
        ok = WriterHistoryOdbcSchema_format(
                 sql, sizeof(sql),
                 "UPDATE WH SET last_available_sn=0,last_source_timestamp=0,crypto_tokens_length=?,crypto_tokens=?,"
                 "source_dst_order_kind=?,source_dst_order_scope=? WHERE id='%s'",
                 history->tableSuffix) &&
             WriterHistoryOdbcSchema_bindRowParameters(history, method);
        if (ok) {
            DLDRIVEROdbcReturn result = history->connection->driver.SQLExecDirect(
                history->hStmt, reinterpret_cast<unsigned char *>(sql), DLDRIVER_ODBC_NTS);
            ok = WriterHistoryOdbcPlugin_handleOdbcError(nullptr, result, WRITERHISTORY_ODBC_HANDLE_STATEMENT,
                                                         history->hStmt, history->connection, QEL_FALSE, QEL_TRUE,
                                                         method, "update writer history record");
        }
        if (!ok) {
            WRITERHISTORY_ODBC_FAIL(method, "update writer history record");
        }
        history->restoring = QEL_FALSE;
    }
    WriterHistoryOdbcSchema_unbindParameters(history);
    return ok;
}

QELBool WriterHistoryOdbcPlugin_createInstanceTable(WriterHistoryOdbc *history)
{
    const char *method = "WriterHistoryOdbcPlugin_createInstanceTable";
    if (!WriterHistoryOdbcSchema_checkSuffix(history, method)) {
        return QEL_FALSE;
    }
    char keyData[WriterHistoryOdbcSchema_g_columnsSize];
    char hash[WriterHistoryOdbcSchema_g_clauseSize];
    char sql[WriterHistoryOdbcSchema_g_sqlSize];
    if (!WriterHistoryOdbcSchema_encapsulationColumns(keyData, sizeof(keyData), history, "key_data", QEL_TRUE)) {
        WRITERHISTORY_ODBC_FAIL(method, "key_data string too long");
        return QEL_FALSE;
    }
    if (!WriterHistoryOdbcSchema_hashClause(hash, sizeof(hash), history, "instance_key_hash",
                                            history->property.maxInstances)) {
        WRITERHISTORY_ODBC_FAIL(method, "uniqueHash string too long");
        return QEL_FALSE;
    }
    QELBool fits;
    if (WriterHistoryOdbcSchema_isPostgres(history)) {
        fits = WriterHistoryOdbcSchema_format(
            sql, sizeof(sql),
            "CREATE TABLE WI%s (instance_key_hash BYTEA NOT NULL,registered INT NOT NULL,disposed SMALLINT NOT "
            "NULL,%snext_deadline BIGINT NOT NULL,dispose BIGINT NOT NULL,alive BIGINT NOT NULL,lastSourceTimestamp "
            "BIGINT NOT NULL,primary key (instance_key_hash)) %s",
            history->tableSuffix, keyData, hash);
    } else {
        const char *keyType = history->connection->dbmsKind == DLDRIVER_ODBC_DBMS_MYSQL ? "VARBINARY" : "BINARY";
        const char *format =
            WriterHistoryOdbc_usesTimesTenTypes(history->connection)
                ? "CREATE TABLE WI%s (instance_key_hash %s(%d) NOT NULL,registered TT_INT NOT NULL,disposed "
                  "TT_TINYINT NOT NULL,%snext_deadline TT_BIGINT NOT NULL,dispose TT_BIGINT NOT NULL,alive TT_BIGINT "
                  "NOT NULL,lastSourceTimestamp TT_BIGINT NOT NULL,primary key (instance_key_hash)) %s"
                : "CREATE TABLE WI%s (instance_key_hash %s(%d) NOT NULL,registered INT NOT NULL,disposed TINYINT NOT "
                  "NULL,%snext_deadline BIGINT NOT NULL,dispose BIGINT NOT NULL,alive BIGINT NOT "
                  "NULL,lastSourceTimestamp BIGINT NOT NULL,primary key (instance_key_hash)) %s";
        fits = WriterHistoryOdbcSchema_format(sql, sizeof(sql), format, history->tableSuffix, keyType,
                                              WRITERHISTORY_ODBC_KEY_HASH_DATABASE_SIZE, keyData, hash);
    }
    if (!fits) {
        WRITERHISTORY_ODBC_FAIL(method, "sql string too long");
        return QEL_FALSE;
    }
    QELBool exists = QEL_FALSE;
    if (!WriterHistoryOdbcSchema_createTable(history, sql, method, "create instance table", &exists)) {
        return QEL_FALSE;
    }
    if (exists && history->restore) {
        history->restoring = QEL_TRUE;
    } else if (exists) {
        if (!WriterHistoryOdbcPlugin_dropInstanceTable(history, QEL_FALSE)) {
            WRITERHISTORY_ODBC_FAIL(method, "drop instance table");
            return QEL_FALSE;
        }
        if (!WriterHistoryOdbcSchema_recreate(history, sql, method, "create instance table")) {
            return QEL_FALSE;
        }
        history->restoring = QEL_FALSE;
    }
    static const char *const indexes[] = {"CREATE INDEX I3%s ON WI%s (registered) "};
    return WriterHistoryOdbcSchema_createIndexes(history, method, indexes, 1);
}

QELBool WriterHistoryOdbcPlugin_createSampleTable(WriterHistoryOdbc *history)
{
    const char *method = "WriterHistoryOdbcPlugin_createSampleTable";
    if (!WriterHistoryOdbcSchema_checkSuffix(history, method)) {
        return QEL_FALSE;
    }
    QELBool keyed = history->property.keyless ? QEL_FALSE : QEL_TRUE;
    QELBool postgres = WriterHistoryOdbcSchema_isPostgres(history);
    char keyColumn[WriterHistoryOdbcSchema_g_clauseSize];
    char userData[WriterHistoryOdbcSchema_g_columnsSize];
    char hash[WriterHistoryOdbcSchema_g_clauseSize];
    char sql[WriterHistoryOdbcSchema_g_sqlSize];
    keyColumn[0] = '\0';
    if (keyed &&
        !(postgres
              ? WriterHistoryOdbcSchema_format(keyColumn, sizeof(keyColumn), "instance_key_hash BYTEA NOT NULL,")
              : WriterHistoryOdbcSchema_format(keyColumn, sizeof(keyColumn), "instance_key_hash BINARY(%d) NOT NULL,",
                                               WRITERHISTORY_ODBC_KEY_HASH_DATABASE_SIZE))) {
        WRITERHISTORY_ODBC_FAIL(method, "sqlKeyHashType string too long");
        return QEL_FALSE;
    }
    if (!WriterHistoryOdbcSchema_encapsulationColumns(userData, sizeof(userData), history, "user_data", QEL_FALSE)) {
        WRITERHISTORY_ODBC_FAIL(method, "user_data string too long");
        return QEL_FALSE;
    }
    if (!WriterHistoryOdbcSchema_hashClause(hash, sizeof(hash), history, "sn", history->property.maxSamples)) {
        WRITERHISTORY_ODBC_FAIL(method, "uniqueHash string too long");
        return QEL_FALSE;
    }
    QELBool fits;
    unsigned protocolSize = (unsigned)history->property.sampleInfoSize;
    const int guid = WRITERHISTORY_ODBC_GUID_DATABASE_SIZE;
    if (postgres) {
        fits = WriterHistoryOdbcSchema_format(
            sql, sizeof(sql),
            "CREATE TABLE WS%s (sn BIGINT NOT NULL,set_first_sn BIGINT NOT NULL,virtual_sn BIGINT NOT "
            "NULL,virtual_guid BYTEA,%ssource_timestamp BIGINT NOT NULL,writer_timestamp BIGINT NOT NULL,deadline "
            "BIGINT NOT NULL,flags SMALLINT NOT NULL,%sprotocol_parameters BYTEA,signature_offset INT NOT NULL,bitmap "
            "INT NOT NULL,kind SMALLINT NOT NULL,sample_state SMALLINT NOT NULL, priority INT,status_info_flags "
            "INT,source_guid BYTEA,related_source_guid BYTEA,related_reader_guid BYTEA,is_appack SMALLINT NOT "
            "NULL,is_durack SMALLINT NOT NULL,primary key (sn)) %s",
            history->tableSuffix, keyColumn, userData, hash);
    } else if (WriterHistoryOdbc_usesTimesTenTypes(history->connection)) {
        fits = WriterHistoryOdbcSchema_format(
            sql, sizeof(sql),
            "CREATE TABLE WS%s (sn TT_BIGINT NOT NULL,set_first_sn TT_BIGINT NOT NULL,virtual_sn TT_BIGINT NOT "
            "NULL,virtual_guid BINARY(%d) NOT NULL,%ssource_timestamp TT_BIGINT NOT NULL,writer_timestamp TT_BIGINT "
            "NOT NULL,deadline TT_BIGINT NOT NULL,flags TT_TINYINT NOT NULL,%sprotocol_parameters "
            "VARBINARY(%u),signature_offset TT_INT NOT NULL,bitmap TT_INT NOT NULL,kind TT_TINYINT NOT "
            "NULL,sample_state TT_TINYINT NOT NULL, priority TT_INT, status_info_flags TT_INT,source_guid "
            "BINARY(%d),related_source_guid BINARY(%d),related_reader_guid BINARY(%d),is_appack TT_TINYINT NOT "
            "NULL,is_durack TT_TINYINT NOT NULL,primary key (sn)) %s",
            history->tableSuffix, guid, keyColumn, userData, protocolSize, guid, guid, guid, hash);
    } else {
        fits = WriterHistoryOdbcSchema_format(
            sql, sizeof(sql),
            "CREATE TABLE WS%s (sn BIGINT NOT NULL,set_first_sn BIGINT NOT NULL,virtual_sn BIGINT NOT "
            "NULL,virtual_guid BINARY(%d),%ssource_timestamp BIGINT NOT NULL,writer_timestamp BIGINT NOT "
            "NULL,deadline BIGINT NOT NULL,flags TINYINT NOT NULL,%sprotocol_parameters VARBINARY(%u),signature_offset "
            "INT NOT NULL,bitmap INT NOT NULL,kind TINYINT NOT NULL,sample_state TINYINT NOT NULL, priority INT NOT "
            "NULL, status_info_flags INT NOT NULL,source_guid BINARY(%d),related_source_guid "
            "BINARY(%d),related_reader_guid BINARY(%d),is_appack TINYINT NOT NULL,is_durack TINYINT NOT "
            "NULL,primary key (sn)) %s",
            history->tableSuffix, guid, keyColumn, userData, protocolSize, guid, guid, guid, hash);
    }
    if (!fits) {
        WRITERHISTORY_ODBC_FAIL(method, "sql string too long");
        return QEL_FALSE;
    }
    QELBool exists = QEL_FALSE;
    if (!WriterHistoryOdbcSchema_createTable(history, sql, method, "create sample table", &exists)) {
        return QEL_FALSE;
    }
    if (exists && history->restore) {
        /* The table found must have been made for a topic of the same kind. */
        char select[WriterHistoryOdbcSchema_g_sqlSize];
        QELBool keyless = QEL_FALSE;
        if (!WriterHistoryOdbcSchema_format(select, sizeof(select), "SELECT instance_key_hash FROM WS%s",
                                            history->tableSuffix)) {
            WRITERHISTORY_ODBC_FAIL(method, "sql string too long");
            return QEL_FALSE;
        }
        if (!WriterHistoryOdbcSchema_execute(history, select, method, "create sample table",
                                             WriterHistoryOdbcSchema_noSuchColumn, &keyless, QEL_TRUE,
                                             "failed to rollback transaction (locking problem)")) {
            WRITERHISTORY_ODBC_FAIL(method, "log and check ODBC error");
            return QEL_FALSE;
        }
        if (!keyless) {
            DLDRIVEROdbcReturn result = history->connection->driver.SQLFreeStmt(history->hStmt, DLDRIVER_ODBC_CLOSE);
            if (!WriterHistoryOdbcPlugin_handleOdbcError(nullptr, result, WRITERHISTORY_ODBC_HANDLE_STATEMENT,
                                                         history->hStmt, history->connection, QEL_FALSE, QEL_TRUE,
                                                         method, "close cursor")) {
                WRITERHISTORY_ODBC_FAIL(method, "close cursor");
                return QEL_FALSE;
            }
        }
        if (keyless == keyed) {
            WRITERHISTORY_ODBC_FAIL(method, WriterHistoryOdbcSchema_g_keyedOverKeyless);
            return QEL_FALSE;
        }
    } else if (exists) {
        if (!WriterHistoryOdbcPlugin_dropSampleTable(history, QEL_FALSE)) {
            WRITERHISTORY_ODBC_FAIL(method, "drop sample table");
            return QEL_FALSE;
        }
        if (!WriterHistoryOdbcSchema_recreate(history, sql, method, "create sample table")) {
            return QEL_FALSE;
        }
    }
    static const char *const keyedIndexes[] = {"CREATE INDEX I1%s ON WS%s (sample_state) ",
                                               "CREATE INDEX I2%s ON WS%s (instance_key_hash) ",
                                               "CREATE INDEX I4%s ON WS%s (virtual_guid, virtual_sn) ",
                                               "CREATE INDEX I6%s ON WS%s (is_appack,is_durack,sample_state) "};
    static const char *const keylessIndexes[] = {"CREATE INDEX I1%s ON WS%s (sample_state) ",
                                                 "CREATE INDEX I4%s ON WS%s (virtual_guid, virtual_sn) ",
                                                 "CREATE INDEX I6%s ON WS%s (is_appack,is_durack,sample_state) "};
    return keyed ? WriterHistoryOdbcSchema_createIndexes(history, method, keyedIndexes, 4)
                 : WriterHistoryOdbcSchema_createIndexes(history, method, keylessIndexes, 3);
}

QELBool WriterHistoryOdbcPlugin_createDurSubTable(WriterHistoryOdbc *history)
{
    const char *method = "WriterHistoryOdbcPlugin_createDurSubTable";
    if (!WriterHistoryOdbcSchema_checkSuffix(history, method)) {
        return QEL_FALSE;
    }
    char sql[WriterHistoryOdbcSchema_g_sqlSize];
    QELBool fits;
    const int guid = WRITERHISTORY_ODBC_GUID_DATABASE_SIZE;
    if (WriterHistoryOdbcSchema_isPostgres(history)) {
        fits = WriterHistoryOdbcSchema_format(
            sql, sizeof(sql),
            "CREATE TABLE DS%s (ds_name VARCHAR(%d),dw_virtual_guid BYTEA,last_proto_ack_sn "
            "BIGINT,ack_sn_interval_list BYTEA,primary key (ds_name, dw_virtual_guid))",
            history->tableSuffix, WriterHistoryOdbcSchema_g_durSubNameSize);
    } else {
        const char *format = WriterHistoryOdbc_usesTimesTenTypes(history->connection)
                                 ? "CREATE TABLE DS%s (ds_name TT_VARCHAR(%d),dw_virtual_guid BINARY(%d),"
                                   "last_proto_ack_sn TT_BIGINT,ack_sn_interval_list VARBINARY(%u),primary key "
                                   "(ds_name, dw_virtual_guid))"
                                 : "CREATE TABLE DS%s (ds_name VARCHAR(%d),dw_virtual_guid BINARY(%d),"
                                   "last_proto_ack_sn BIGINT,ack_sn_interval_list VARBINARY(%u),primary key "
                                   "(ds_name, dw_virtual_guid))";
        fits = WriterHistoryOdbcSchema_format(sql, sizeof(sql), format, history->tableSuffix,
                                              WriterHistoryOdbcSchema_g_durSubNameSize, guid,
                                              (unsigned)history->durSubMaxIntervals);
    }
    if (!fits) {
        WRITERHISTORY_ODBC_FAIL(method, "sql string too long");
        return QEL_FALSE;
    }
    QELBool exists = QEL_FALSE;
    if (!WriterHistoryOdbcSchema_createTable(history, sql, method, "create durable subscription table", &exists)) {
        return QEL_FALSE;
    }
    if (exists && !history->restore) {
        if (!WriterHistoryOdbcPlugin_dropDurSubTable(history, QEL_FALSE)) {
            WRITERHISTORY_ODBC_FAIL(method, "drop durable subscription table");
            return QEL_FALSE;
        }
        return WriterHistoryOdbcSchema_recreate(history, sql, method, "create durable subscription table");
    }
    return QEL_TRUE;
}

QELBool WriterHistoryOdbcPlugin_createIndexWithRetry(WriterHistoryOdbc *history, const char *statement)
{
    const char *method = "WriterHistoryOdbcPlugin_createIndexWithRetry";
    int32_t kind = history->connection->dbmsKind;
    if (kind != DLDRIVER_ODBC_DBMS_TIMESTEN && kind != DLDRIVER_ODBC_DBMS_MYSQL && kind != DLDRIVER_ODBC_DBMS_SQLITE) {
        return QEL_TRUE;
    }
    QELBool exists = QEL_FALSE;
    if (!WriterHistoryOdbcSchema_execute(history, statement, method, "create index",
                                         WriterHistoryOdbcSchema_indexExists, &exists, QEL_TRUE,
                                         "failed to rollback transaction (locking problem)")) {
        WRITERHISTORY_ODBC_FAIL(method, "create index");
        return QEL_FALSE;
    }
    return QEL_TRUE;
}

QELBool WriterHistoryOdbcPlugin_dropInstanceTable(WriterHistoryOdbc *history, QELBool quiet)
{
    return WriterHistoryOdbcSchema_drop(history, "DROP TABLE WI%s", "WriterHistoryOdbcPlugin_dropInstanceTable",
                                        "drop instance table", quiet);
}

QELBool WriterHistoryOdbcPlugin_dropSampleTable(WriterHistoryOdbc *history, QELBool quiet)
{
    return WriterHistoryOdbcSchema_drop(history, "DROP TABLE WS%s", "WriterHistoryOdbcPlugin_dropSampleTable",
                                        "drop sample table", quiet);
}

QELBool WriterHistoryOdbcPlugin_dropDurSubTable(WriterHistoryOdbc *history, QELBool quiet)
{
    return WriterHistoryOdbcSchema_drop(history, "DROP TABLE DS%s", "WriterHistoryOdbcPlugin_dropDurSubTable",
                                        "drop durable subscription table", quiet);
}

QELBool WriterHistoryOdbcPlugin_deleteWriterHistoryRow(WriterHistoryOdbc *history, QELBool quiet)
{
    return WriterHistoryOdbcSchema_drop(history, "DELETE FROM WH WHERE id='%s'",
                                        "WriterHistoryOdbcPlugin_deleteWriterHistoryRow", "delete writer history row",
                                        quiet);
}

const char *WriterHistoryOdbc_prepareWithRetry(WriterHistoryOdbc *history, DLDRIVEROdbcHandle statement,
                                               const char *sql, const char *method)
{
    WriterHistoryOdbcDatabaseConnection *connection = history->connection;
    for (int execution = 1;; ++execution) {
        DLDRIVEROdbcReturn result = connection->driver.SQLPrepare(
            statement, reinterpret_cast<unsigned char *>(const_cast<char *>(sql)), DLDRIVER_ODBC_NTS);
        QELBool retry = QEL_FALSE;
        if (!WriterHistoryOdbcPlugin_handleOdbcError(&retry, result, WRITERHISTORY_ODBC_HANDLE_STATEMENT, statement,
                                                     connection, QEL_FALSE, QEL_TRUE, method, "prepare statement")) {
            return "prepare statement";
        }
        if (!retry) {
            return nullptr;
        }
        if (execution == WriterHistoryOdbcSchema_g_maxExecutions) {
            return WriterHistoryOdbcSchema_g_tooManyRetries;
        }
        if (!WriterHistoryOdbcSchema_waitForRetry(history, connection->connection, method,
                                                  "failed to rollback transaction (locking problem)")) {
            return "failed to rollback transaction (locking problem)";
        }
    }
}

QELBool WriterHistoryOdbcPlugin_createUpdateWriterHistoryRowStatement(WriterHistoryOdbc *history)
{
    const char *method = "WriterHistoryOdbcPlugin_createUpdateWriterHistoryRowStatement";
    if (!WriterHistoryOdbcSchema_checkSuffix(history, method)) {
        return QEL_FALSE;
    }
    WriterHistoryOdbcDatabaseConnection *connection = history->connection;
    DLDRIVEROdbc &driver = connection->driver;
    DLDRIVEROdbcReturn result = driver.SQLAllocStmt(connection->connection, &history->updateWriterHistoryRowStmt);
    if (!WriterHistoryOdbcPlugin_handleOdbcError(nullptr, result, WRITERHISTORY_ODBC_HANDLE_CONNECTION,
                                                 connection->connection, connection, QEL_FALSE, QEL_TRUE, method,
                                                 "allocate statement")) {
        history->updateWriterHistoryRowStmt = nullptr;
        WRITERHISTORY_ODBC_FAIL(method, "allocate statement");
        return QEL_FALSE;
    }
    DLDRIVEROdbcHandle statement = history->updateWriterHistoryRowStmt;
    char sql[WriterHistoryOdbcSchema_g_sqlSize];
    const char *failure = nullptr;
    struct Binding {
        int64_t *buffer;
        const char *action;
    };
    const Binding bindings[] = {{&history->lastAvailableSnParam, "bind last_available_sn parameter"},
                                {&history->lastSourceTimestampParam, "bind last_source_timestamp parameter"}};
    for (size_t i = 0; i < 2 && failure == nullptr; ++i) {
        result = driver.SQLBindParameter(statement, (uint16_t)(i + 1), DLDRIVER_ODBC_PARAM_INPUT,
                                         WriterHistoryOdbcSchema_g_cBigInt, WriterHistoryOdbcSchema_g_sqlBigInt, 0, 0,
                                         bindings[i].buffer, 0, nullptr);
        if (!WriterHistoryOdbcPlugin_handleOdbcError(nullptr, result, WRITERHISTORY_ODBC_HANDLE_STATEMENT, statement,
                                                     connection, QEL_FALSE, QEL_TRUE, method, bindings[i].action)) {
            failure = bindings[i].action;
        }
    }
    if (failure == nullptr &&
        !WriterHistoryOdbcSchema_format(sql, sizeof(sql),
                                        "UPDATE WH SET last_available_sn=?,last_source_timestamp=? WHERE id='%s'",
                                        history->tableSuffix)) {
        failure = "sql string too long";
    }
    if (failure == nullptr) {
        failure = WriterHistoryOdbc_prepareWithRetry(history, statement, sql, method);
    }
    if (failure == nullptr && !WriterHistoryOdbcPlugin_commitTx(connection, "commit transaction")) {
        failure = "failed to commit transaction";
    }
    if (failure != nullptr) {
        WRITERHISTORY_ODBC_FAIL(method, failure);
        result = driver.SQLTransact(nullptr, connection->connection, DLDRIVER_ODBC_ROLLBACK);
        if (!DLDRIVER_ODBC_SUCCEEDED(result)) {
            WRITERHISTORY_ODBC_FAIL(method, "failed to rollback transaction");
        }
        return QEL_FALSE;
    }
    return QEL_TRUE;
}
