#include <stdio.h>
#include <string.h>

#include "osapi/Utility.h"
#include "writer_history/WriterHistoryOdbcI.h"

namespace {

/* The full line, action and detail, is at most this long. */
const size_t WriterHistoryOdbcError_g_lineCapacity = 1024;
const int32_t WriterHistoryOdbcError_g_lockConflictFirst = 6001;
const int32_t WriterHistoryOdbcError_g_lockConflictLast = 6003;

} // namespace

QELBool WriterHistoryOdbcPlugin_isLockConflict(const WriterHistoryOdbcDatabaseConnection *connection,
                                               int32_t nativeError)
{
    return connection != nullptr && connection->dbmsKind == DLDRIVER_ODBC_DBMS_TIMESTEN &&
                   nativeError >= WriterHistoryOdbcError_g_lockConflictFirst &&
                   nativeError <= WriterHistoryOdbcError_g_lockConflictLast
               ? QEL_TRUE
               : QEL_FALSE;
}

QELBool WriterHistoryOdbcPlugin_getOdbcError(char *state, int32_t *nativeError, char *message, int32_t messageCapacity,
                                             int32_t result, int32_t handleType, DLDRIVEROdbcHandle handle,
                                             const WriterHistoryOdbcDatabaseConnection *connection,
                                             const char *methodName)
{
    state[0] = '\0';
    *nativeError = 0;
    message[0] = '\0';
    if (result != DLDRIVER_ODBC_SUCCESS_WITH_INFO && result != DLDRIVER_ODBC_ERROR) {
        return QEL_TRUE;
    }
    DLDRIVEROdbcHandle environment = nullptr;
    DLDRIVEROdbcHandle odbcConnection = nullptr;
    DLDRIVEROdbcHandle statement = nullptr;
    switch (handleType) {
    case WRITERHISTORY_ODBC_HANDLE_NONE:
        WriterHistoryOdbc_copyText(message, (size_t)messageCapacity, "no error information available");
        return QEL_TRUE;
    case WRITERHISTORY_ODBC_HANDLE_ENVIRONMENT:
        environment = handle;
        break;
    case WRITERHISTORY_ODBC_HANDLE_CONNECTION:
        odbcConnection = handle;
        break;
    case WRITERHISTORY_ODBC_HANDLE_STATEMENT:
        statement = handle;
        break;
    default:
        WRITERHISTORY_ODBC_FAIL(methodName, "invalid handle in SQLError");
        return QEL_FALSE;
    }
    if (connection == nullptr || connection->driver.SQLError == nullptr) {
        WRITERHISTORY_ODBC_FAIL(methodName, "retrieve error information");
        return QEL_FALSE;
    }
    unsigned char odbcState[6] = {0};
    int16_t length = 0;
    DLDRIVEROdbcReturn read = connection->driver.SQLError(environment, odbcConnection, statement, odbcState,
                                                          nativeError, reinterpret_cast<unsigned char *>(message),
                                                          (int16_t)(messageCapacity - 1), &length);
    if (read == DLDRIVER_ODBC_ERROR) {
        WRITERHISTORY_ODBC_FAIL(methodName, "retrieve error information");
        return QEL_FALSE;
    }
    if (!DLDRIVER_ODBC_SUCCEEDED(read)) {
        /* No diagnostics recorded. */
        *nativeError = 0;
        message[0] = '\0';
        return QEL_TRUE;
    }
    memcpy(state, odbcState, 5);
    state[5] = '\0';
    message[messageCapacity - 1] = '\0';
    return QEL_TRUE;
}

QELBool WriterHistoryOdbcPlugin_logOdbcResult(int32_t result, QELBool noDataIsSuccess, const char *methodName,
                                              const char *state, int32_t nativeError, const char *message,
                                              const char *action)
{
    char detail[WriterHistoryOdbcError_g_lineCapacity];
    QELBool outcome = QEL_FALSE;
    QELBool warn = QEL_FALSE;
    switch (result) {
    case DLDRIVER_ODBC_SUCCESS:
        return QEL_TRUE;
    case DLDRIVER_ODBC_SUCCESS_WITH_INFO:
        snprintf(detail, sizeof(detail), "warning: %s %d %s", state, nativeError, message);
        outcome = QEL_TRUE;
        warn = QEL_TRUE;
        break;
    case DLDRIVER_ODBC_NO_DATA:
        if (noDataIsSuccess) {
            return QEL_TRUE;
        }
        snprintf(detail, sizeof(detail), "no data found");
        break;
    case DLDRIVER_ODBC_STILL_EXECUTING:
        snprintf(detail, sizeof(detail), "still executing");
        break;
    case DLDRIVER_ODBC_NEED_DATA:
        snprintf(detail, sizeof(detail), "need data");
        break;
    case DLDRIVER_ODBC_INVALID_HANDLE:
        snprintf(detail, sizeof(detail), "invalid handle");
        break;
    case DLDRIVER_ODBC_ERROR:
        snprintf(detail, sizeof(detail), "error: %s %d %s", state, nativeError, message);
        break;
    default:
        snprintf(detail, sizeof(detail), "unknown return code");
        break;
    }
    /* A longer line is cut, never overrun. */
    char line[WriterHistoryOdbcError_g_lineCapacity];
    int used = snprintf(line, sizeof(line), "%s - ODBC: ", action != nullptr ? action : "");
    if (used >= 0 && (size_t)used < sizeof(line) - 1) {
        size_t room = sizeof(line) - 1 - (size_t)used;
        size_t length = strlen(detail);
        memcpy(line + used, detail, length < room ? length : room);
        line[used + (length < room ? length : room)] = '\0';
    }
    if (warn) {
        WRITERHISTORY_ODBC_LOG(QEL_LOG_LEVEL_WARNING, methodName, WRITERHISTORY_LOG_FAILURE_s, line);
    } else {
        WRITERHISTORY_ODBC_FAIL(methodName, line);
    }
    return outcome;
}

QELBool WriterHistoryOdbcPlugin_handleOdbcError(QELBool *retry, int32_t result, int32_t handleType,
                                                DLDRIVEROdbcHandle handle,
                                                const WriterHistoryOdbcDatabaseConnection *connection,
                                                QELBool noDataIsSuccess, QELBool report, const char *methodName,
                                                const char *action)
{
    if (retry != nullptr) {
        *retry = QEL_FALSE;
    }
    char state[6];
    int32_t nativeError = 0;
    char message[WRITERHISTORY_ODBC_MESSAGE_CAPACITY];
    if (!WriterHistoryOdbcPlugin_getOdbcError(state, &nativeError, message, (int32_t)sizeof(message), result,
                                              handleType, handle, connection, methodName)) {
        WRITERHISTORY_ODBC_FAIL(methodName, "get ODBC error");
        return QEL_FALSE;
    }
    if (retry != nullptr && WriterHistoryOdbcPlugin_isLockConflict(connection, nativeError)) {
        *retry = QEL_TRUE;
        return QEL_TRUE;
    }
    if (!report) {
        return QEL_TRUE;
    }
    return WriterHistoryOdbcPlugin_logOdbcResult(result, noDataIsSuccess, methodName, state, nativeError, message,
                                                 action);
}

QELBool WriterHistoryOdbc_copyText(char *destination, size_t size, const char *text)
{
    size_t length = strlen(text);
    if (length >= size) {
        return QEL_FALSE;
    }
    memcpy(destination, text, length + 1);
    return QEL_TRUE;
}

void WriterHistoryOdbc_wipe(void *memory, size_t size)
{
    volatile unsigned char *bytes = static_cast<volatile unsigned char *>(memory);
    for (size_t i = 0; i < size; ++i) {
        bytes[i] = 0;
    }
}
