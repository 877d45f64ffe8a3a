#include <stdlib.h>
#include <string.h>

#include "log/CommonMessages.h"
#include "osapi/Heap.h"
#include "writer_history/WriterHistoryOdbcI.h"

namespace {

const char *const WriterHistoryOdbcConnection_g_method = "WriterHistoryOdbcPlugin_createDatabaseConnection";
/* SQL_DBMS_NAME is read into a buffer of this size. */
const int16_t WriterHistoryOdbcConnection_g_infoCapacity = 256;

/* A decimal attribute read as far as its leading digits go, clamped to 32 bits (no digits: 0). */
int32_t WriterHistoryOdbcConnection_parseInt(const char *text)
{
    long long value = strtoll(text, nullptr, 10);
    if (value > INT32_MAX) {
        return INT32_MAX;
    }
    if (value < INT32_MIN) {
        return INT32_MIN;
    }
    return (int32_t)value;
}

/* Copies an optional attribute (or its default) into a field; the failure text when it is too long. */
QELBool WriterHistoryOdbcConnection_copyAttribute(char *field, size_t size,
                                                  const HUVA_WriterHistory_AttributeSeq *attributes, const char *name,
                                                  const char *byDefault, const char *tooLong)
{
    const char *value = WriterHistoryOdbcPlugin_findAttributeValue(attributes, name);
    if (value == nullptr) {
        value = byDefault;
    }
    if (!WriterHistoryOdbc_copyText(field, size, value)) {
        WRITERHISTORY_ODBC_FAIL(WriterHistoryOdbcConnection_g_method, tooLong);
        return QEL_FALSE;
    }
    return QEL_TRUE;
}

QELBool WriterHistoryOdbcConnection_readAttributes(WriterHistoryOdbcDatabaseConnection *self,
                                                   const HUVA_WriterHistory_AttributeSeq *attributes)
{
    if (!WriterHistoryOdbcConnection_copyAttribute(self->dsn, sizeof(self->dsn), attributes, "dsn", "",
                                                   "DSN too long") ||
        !WriterHistoryOdbcConnection_copyAttribute(self->username, sizeof(self->username), attributes, "username", "",
                                                   "UID too long") ||
        !WriterHistoryOdbcConnection_copyAttribute(self->password, sizeof(self->password), attributes, "password", "",
                                                   "authorization string too long") ||
        !WriterHistoryOdbcConnection_copyAttribute(self->driverName, sizeof(self->driverName), attributes, "driver",
                                                   DLDRIVER_ODBC_DEFAULT_LIBRARY_NAME, "odbc library name too long")) {
        return QEL_FALSE;
    }
    self->checkpointVolume = 1;
    const char *volume = WriterHistoryOdbcPlugin_findAttributeValue(attributes, "checkpoint_volume");
    if (volume != nullptr) {
        self->checkpointVolume = WriterHistoryOdbcConnection_parseInt(volume);
        if (self->checkpointVolume <= 0) {
            WRITERHISTORY_ODBC_FAIL(WriterHistoryOdbcConnection_g_method, "checkpoint_volume must be greater than 0");
            return QEL_FALSE;
        }
    }
    const char *period = WriterHistoryOdbcPlugin_findAttributeValue(attributes, "checkpoint_period");
    if (period != nullptr) {
        int32_t milliseconds = WriterHistoryOdbcConnection_parseInt(period);
        if (milliseconds < 0) {
            WRITERHISTORY_ODBC_FAIL(WriterHistoryOdbcConnection_g_method,
                                    "checkpoint_period must be greater or equal to 0");
            return QEL_FALSE;
        }
        self->checkpointPeriod.sec = milliseconds / 1000;
        self->checkpointPeriod.frac = (uint32_t)(milliseconds % 1000) * QEL_NTP_TIME_FRAC_PER_MILLISECOND;
    }
    /*
     * A table address taken from a property would let configuration make the
     * process call any address: the attribute is refused, never read.
     */
    if (WriterHistoryOdbcPlugin_findAttributeValue(attributes, "driver_ptr") != nullptr) {
        QELLog_logWithName(WriterHistoryLog_g_masks, WRITERHISTORY_SUBMODULE_MASK_DATABASE, QEL_LOG_LEVEL_ERROR,
                           WriterHistoryOdbcConnection_g_method, WRITERHISTORY_LOG_GET_s,
                           "ODBC driver pointer from property");
        return QEL_FALSE;
    }
    return QEL_TRUE;
}

QELBool WriterHistoryOdbcConnection_check(WriterHistoryOdbcDatabaseConnection *self, DLDRIVEROdbcReturn result,
                                          int32_t handleType, DLDRIVEROdbcHandle handle, const char *action)
{
    return WriterHistoryOdbcPlugin_handleOdbcError(nullptr, result, handleType, handle, self, QEL_FALSE, QEL_TRUE,
                                                   WriterHistoryOdbcConnection_g_method, action);
}

/* Allocates a connection handle, connects it and sets its autocommit option. */
QELBool WriterHistoryOdbcConnection_open(WriterHistoryOdbcDatabaseConnection *self, DLDRIVEROdbcHandle *handle,
                                         uint64_t autocommit, const char *allocateAction, const char *connectAction,
                                         const char *autocommitAction)
{
    if (!WriterHistoryOdbcConnection_check(self, self->driver.SQLAllocConnect(self->environment, handle),
                                           WRITERHISTORY_ODBC_HANDLE_ENVIRONMENT, self->environment, allocateAction)) {
        *handle = nullptr;
        return QEL_FALSE;
    }
    DLDRIVEROdbcReturn result =
        self->driver.SQLConnect(*handle, reinterpret_cast<unsigned char *>(self->dsn), DLDRIVER_ODBC_NTS,
                                reinterpret_cast<unsigned char *>(self->username), DLDRIVER_ODBC_NTS,
                                reinterpret_cast<unsigned char *>(self->password), DLDRIVER_ODBC_NTS);
    if (!WriterHistoryOdbcConnection_check(self, result, WRITERHISTORY_ODBC_HANDLE_CONNECTION, *handle,
                                           connectAction)) {
        /* Never connected: free it here, clean-up disconnects only what it finds connected. */
        self->driver.SQLFreeConnect(*handle);
        *handle = nullptr;
        return QEL_FALSE;
    }
    return WriterHistoryOdbcConnection_check(
        self, self->driver.SQLSetConnectOption(*handle, DLDRIVER_ODBC_OPTION_AUTOCOMMIT, autocommit),
        WRITERHISTORY_ODBC_HANDLE_CONNECTION, *handle, autocommitAction);
}

QELBool WriterHistoryOdbcConnection_readDialect(WriterHistoryOdbcDatabaseConnection *self)
{
    char name[WriterHistoryOdbcConnection_g_infoCapacity + 1];
    memset(name, 0, sizeof(name));
    int16_t length = 0;
    DLDRIVEROdbcReturn result = self->driver.SQLGetInfo(self->autocommitConnection, DLDRIVER_ODBC_INFO_DBMS_NAME, name,
                                                        WriterHistoryOdbcConnection_g_infoCapacity, &length);
    if (!WriterHistoryOdbcConnection_check(self, result, WRITERHISTORY_ODBC_HANDLE_CONNECTION,
                                           self->autocommitConnection, "SQLGetInfo on DBMS name")) {
        return QEL_FALSE;
    }
    self->dbmsKind = DLDRIVEROdbcHelper_getDbmsKind(name);
    if (!DLDRIVEROdbcHelper_getDatabaseVersion(&self->dbmsVersion, &self->driver, self->autocommitConnection)) {
        WRITERHISTORY_ODBC_FAIL(WriterHistoryOdbcConnection_g_method, "DLDRIVEROdbcHelper_getDatabaseVersion");
        return QEL_FALSE;
    }
    return QEL_TRUE;
}

/* Time + period; an infinite second on either side gives an infinite time. */
QELNtpTime WriterHistoryOdbcConnection_later(const QELNtpTime &time, const QELNtpTime &period)
{
    QELNtpTime result = QEL_NTP_TIME_INFINITE_INITIALIZER;
    if (time.sec == QEL_NTP_TIME_SEC_MAX || period.sec == QEL_NTP_TIME_SEC_MAX) {
        return result;
    }
    uint64_t frac = (uint64_t)time.frac + period.frac;
    int64_t sec = (int64_t)time.sec + period.sec + (int64_t)(frac >> 32);
    if (sec >= QEL_NTP_TIME_SEC_MAX) {
        return result;
    }
    result.sec = (int32_t)sec;
    result.frac = (uint32_t)frac;
    return result;
}

QELBool WriterHistoryOdbcConnection_postCommitEvent(WriterHistoryOdbcPlugin *plugin,
                                                    WriterHistoryOdbcDatabaseConnection *self, const QELNtpTime &time)
{
    if (!WriterHistoryOdbcPlugin_startEventThread(plugin)) {
        return QEL_FALSE;
    }
    WriterHistoryOdbcEventData data = {self, self->eventToken, plugin, self->exclusiveArea};
    QELNtpTime snooze = QEL_NTP_TIME_ZERO_INITIALIZER;
    return QELEventActiveGenerator_postEvent(&plugin->eventGenerator->parent, &time, &snooze,
                                             &plugin->commitTransactionListener, &data, 0);
}

/* The connection list's order: the DSN text, then the exclusive area's address. */
int WriterHistoryOdbcConnection_compare(const void *left, const void *right)
{
    const WriterHistoryOdbcDatabaseConnection *a = static_cast<const WriterHistoryOdbcDatabaseConnection *>(left);
    const WriterHistoryOdbcDatabaseConnection *b = static_cast<const WriterHistoryOdbcDatabaseConnection *>(right);
    int order = strcmp(a->dsn, b->dsn);
    if (order != 0) {
        return order;
    }
    uintptr_t x = reinterpret_cast<uintptr_t>(a->exclusiveArea);
    uintptr_t y = reinterpret_cast<uintptr_t>(b->exclusiveArea);
    return x < y ? -1 : (x > y ? 1 : 0);
}

} // namespace

REDAOrderedDataTypeCompareFunction WriterHistoryOdbcPlugin_g_compareConnections = WriterHistoryOdbcConnection_compare;

QELBool WriterHistoryOdbcPlugin_createDatabaseConnection(const HUVA_WriterHistory_AttributeSeq *attributes,
                                                         WriterHistoryOdbcDatabaseConnection **connection,
                                                         WriterHistoryOdbcPlugin *plugin, QELBool shared,
                                                         REDAExclusiveArea *exclusiveArea)
{
    const char *method = WriterHistoryOdbcConnection_g_method;
    *connection = nullptr;
    WriterHistoryOdbcDatabaseConnection *self =
        static_cast<WriterHistoryOdbcDatabaseConnection *>(REDAFastBufferPool_getBuffer(plugin->connectionPool, -1));
    if (self == nullptr) {
        WRITERHISTORY_ODBC_FAIL(method, "get buffer for database connection");
        return QEL_FALSE;
    }
    memset(self, 0, sizeof(*self));
    self->exclusiveArea = exclusiveArea;
    self->shared = shared;
    self->refCount = 1;
    QELBool ok = QEL_FALSE;
    self->eventToken = static_cast<char *>(REDAFastBufferPool_getBuffer(plugin->eventTokenPool, -1));
    if (self->eventToken == nullptr) {
        QELLog_logWithName(WriterHistoryLog_g_masks, WRITERHISTORY_SUBMODULE_MASK_DATABASE, QEL_LOG_LEVEL_ERROR, method,
                           WRITERHISTORY_LOG_GET_s, "event token");
        goto done;
    }
    WriterHistoryOdbc_storeToken(self->eventToken, WRITERHISTORY_ODBC_EVENT_IDLE);
    if (!WriterHistoryOdbcConnection_readAttributes(self, attributes)) {
        goto done;
    }
    if (!DLDRIVEROdbc_load(&self->driver, self->driverName)) {
        WRITERHISTORY_ODBC_FAIL(method, "load ODBC driver");
        goto done;
    }
    if (!WriterHistoryOdbcConnection_check(self, self->driver.SQLAllocEnv(&self->environment),
                                           WRITERHISTORY_ODBC_HANDLE_ENVIRONMENT, self->environment,
                                           "allocate environment handle")) {
        self->environment = nullptr;
        goto done;
    }
    if (!WriterHistoryOdbcConnection_open(self, &self->connection, DLDRIVER_ODBC_AUTOCOMMIT_OFF,
                                          "allocate regular connection handle", "connect on regular connection handle",
                                          "turn autocommit off for regular connection handle")) {
        goto done;
    }
    self->autocommitConnection = self->connection;
    self->autocommitIterationConnection = self->connection;
    if (self->checkpointPeriod.sec == 0 && self->checkpointPeriod.frac == 0 && self->checkpointVolume <= 1) {
        self->autocommitMode = QEL_TRUE;
        self->autocommitConnection = nullptr;
        self->autocommitIterationConnection = nullptr;
        if (!WriterHistoryOdbcConnection_open(
                self, &self->autocommitConnection, DLDRIVER_ODBC_AUTOCOMMIT_ON, "allocate autocommit connection handle",
                "connect on autocommit connection handle", "turn autocommit on for autocommit connection handle") ||
            !WriterHistoryOdbcConnection_open(self, &self->autocommitIterationConnection, DLDRIVER_ODBC_AUTOCOMMIT_ON,
                                              "allocate autocommit iteration connection handle",
                                              "connect on autocommit iteration connection handle",
                                              "turn autocommit on for internal iteration connection handle")) {
            goto done;
        }
    }
    /* Every connection is made: the secret is not needed again. */
    WriterHistoryOdbc_wipe(self->password, sizeof(self->password));
    if (self->checkpointPeriod.sec != 0 || self->checkpointPeriod.frac != 0) {
        QELNtpTime now = QEL_NTP_TIME_ZERO_INITIALIZER;
        if (plugin->clock == nullptr || !plugin->clock->getTime(plugin->clock, &now)) {
            WRITERHISTORY_ODBC_FAIL(method, "get time");
            goto done;
        }
        /* Marked first: the event may fire before the post returns, and must not find its token idle. */
        WriterHistoryOdbc_storeToken(self->eventToken, WRITERHISTORY_ODBC_EVENT_POSTED);
        if (!WriterHistoryOdbcConnection_postCommitEvent(
                plugin, self, WriterHistoryOdbcConnection_later(now, self->checkpointPeriod))) {
            WriterHistoryOdbc_storeToken(self->eventToken, WRITERHISTORY_ODBC_EVENT_IDLE);
            WRITERHISTORY_ODBC_FAIL(method, "post event");
            goto done;
        }
    }
    if (!WriterHistoryOdbcConnection_readDialect(self)) {
        goto done;
    }
    ok = QEL_TRUE;
done:
    WriterHistoryOdbc_wipe(self->password, sizeof(self->password));
    if (!ok) {
        /* Not listed yet: clean-up must not look for it in the list. */
        self->shared = QEL_FALSE;
        WriterHistoryOdbcPlugin_cleanupDatabaseConnection(plugin, self, QEL_TRUE, QEL_TRUE);
        return QEL_FALSE;
    }
    *connection = self;
    return QEL_TRUE;
}

QELBool WriterHistoryOdbcPlugin_getDatabaseConnection(const HUVA_WriterHistory_AttributeSeq *attributes,
                                                      WriterHistoryOdbcDatabaseConnection **connection,
                                                      WriterHistoryOdbcPlugin *plugin, QELBool shared,
                                                      REDAExclusiveArea *exclusiveArea)
{
    const char *method = "WriterHistoryOdbcPlugin_getDatabaseConnection";
    *connection = nullptr;
    if (!shared) {
        if (!WriterHistoryOdbcPlugin_createDatabaseConnection(attributes, connection, plugin, QEL_FALSE,
                                                              exclusiveArea)) {
            WRITERHISTORY_ODBC_FAIL(method, "create database connection");
            return QEL_FALSE;
        }
        return QEL_TRUE;
    }
    /* The key: only its DSN and exclusive area are compared. */
    WriterHistoryOdbcDatabaseConnection *key =
        static_cast<WriterHistoryOdbcDatabaseConnection *>(REDAFastBufferPool_getBuffer(plugin->connectionPool, -1));
    if (key == nullptr) {
        WRITERHISTORY_ODBC_FAIL(method, "get buffer for database connection");
        return QEL_FALSE;
    }
    memset(key, 0, sizeof(*key));
    const char *dsn = WriterHistoryOdbcPlugin_findAttributeValue(attributes, "dsn");
    QELBool ok = QEL_FALSE;
    if (dsn == nullptr || !WriterHistoryOdbc_copyText(key->dsn, sizeof(key->dsn), dsn)) {
        WRITERHISTORY_ODBC_FAIL(method, "DSN too long");
    } else {
        key->exclusiveArea = exclusiveArea;
        REDASkiplistNode *node = REDASkiplist_findNode(plugin->connectionList, key);
        if (node != nullptr) {
            *connection = static_cast<WriterHistoryOdbcDatabaseConnection *>(node->userData);
            ++(*connection)->refCount;
            ok = QEL_TRUE;
        } else if (!WriterHistoryOdbcPlugin_createDatabaseConnection(attributes, connection, plugin, QEL_TRUE,
                                                                     exclusiveArea)) {
            WRITERHISTORY_ODBC_FAIL(method, "create database connection");
        } else {
            QELBool existed = QEL_FALSE;
            if (REDASkiplist_assertNodeEA(plugin->connectionList, &existed, *connection, 0, 0) == nullptr || existed) {
                WRITERHISTORY_ODBC_FAIL(method, "REDASkiplist_assertNodeEA on database connection");
                (*connection)->shared = QEL_FALSE;
                WriterHistoryOdbcPlugin_cleanupDatabaseConnection(plugin, *connection, QEL_TRUE, QEL_TRUE);
                *connection = nullptr;
            } else {
                ok = QEL_TRUE;
            }
        }
    }
    REDAFastBufferPool_returnBuffer(plugin->connectionPool, key);
    return ok;
}

QELBool WriterHistoryOdbcPlugin_cleanupDatabaseConnection(WriterHistoryOdbcPlugin *plugin,
                                                          WriterHistoryOdbcDatabaseConnection *connection,
                                                          QELBool quiet, QELBool mutexHeld)
{
    const char *method = "WriterHistoryOdbcPlugin_cleanupDatabaseConnection";
    /*
     * The count and the list change under the plug-in mutex, as history creation finds a shared connection and
     * counts one more user under it: a connection is either found (and stays) or out of the list before it closes.
     */
    if (!mutexHeld && QELOsapiSemaphore_take(plugin->mutex, &plugin->mutexTimeout) != QEL_OSAPI_SEMAPHORE_STATUS_OK) {
        WRITERHISTORY_ODBC_FAIL(method, "take plugin mutex");
        return QEL_FALSE;
    }
    const bool last = --connection->refCount <= 0;
    if (last && connection->shared) {
        REDASkiplistNode *node = REDASkiplist_removeNodeEA(plugin->connectionList, connection);
        if (node != nullptr) {
            REDASkiplist_deleteNode(plugin->connectionList, node);
        }
    }
    QELBool ok = QEL_TRUE;
    if (!mutexHeld && QELOsapiSemaphore_give(plugin->mutex) != QEL_OSAPI_SEMAPHORE_STATUS_OK) {
        WRITERHISTORY_ODBC_FAIL(method, "give plugin mutex");
        ok = QEL_FALSE;
    }
    if (!last) {
        return ok;
    }
    if (connection->eventToken != nullptr) {
        if (WriterHistoryOdbc_loadToken(connection->eventToken) == WRITERHISTORY_ODBC_EVENT_POSTED) {
            /*
             * The pending commit event owns the token now: its next firing sees it idle and releases it. Posting
             * another event to hurry that could make two firings release one token when the event is firing
             * already.
             */
            WriterHistoryOdbc_storeToken(connection->eventToken, WRITERHISTORY_ODBC_EVENT_IDLE);
        } else {
            REDAFastBufferPool_returnBuffer(plugin->eventTokenPool, connection->eventToken);
        }
        connection->eventToken = nullptr;
    }
    DLDRIVEROdbc *driver = &connection->driver;
    if (driver->SQLTransact != nullptr) {
        QELBool report = quiet ? QEL_FALSE : QEL_TRUE;
        auto check = [&](DLDRIVEROdbcReturn result, int32_t type, DLDRIVEROdbcHandle handle, const char *action) {
            if (!WriterHistoryOdbcPlugin_handleOdbcError(nullptr, result, type, handle, connection, QEL_FALSE, report,
                                                         method, action)) {
                ok = QEL_FALSE;
            }
        };
        if (!connection->autocommitMode && connection->connection != nullptr) {
            check(driver->SQLTransact(nullptr, connection->connection, DLDRIVER_ODBC_COMMIT),
                  WRITERHISTORY_ODBC_HANDLE_CONNECTION, connection->connection, "commit transaction");
        }
        if (connection->connection != nullptr && connection->connection != connection->autocommitConnection) {
            check(driver->SQLDisconnect(connection->connection), WRITERHISTORY_ODBC_HANDLE_CONNECTION,
                  connection->connection, "disconnect (manual commit connection)");
            check(driver->SQLFreeConnect(connection->connection), WRITERHISTORY_ODBC_HANDLE_CONNECTION,
                  connection->connection, "free manual connection handle");
        }
        if (connection->autocommitIterationConnection != nullptr &&
            connection->autocommitIterationConnection != connection->autocommitConnection) {
            check(driver->SQLDisconnect(connection->autocommitIterationConnection),
                  WRITERHISTORY_ODBC_HANDLE_CONNECTION, connection->autocommitIterationConnection,
                  "disconnect (autocommit iteration connection)");
            check(driver->SQLFreeConnect(connection->autocommitIterationConnection),
                  WRITERHISTORY_ODBC_HANDLE_CONNECTION, connection->autocommitIterationConnection,
                  "free autocommit iteration connection handle");
        }
        if (connection->autocommitConnection != nullptr) {
            check(driver->SQLDisconnect(connection->autocommitConnection), WRITERHISTORY_ODBC_HANDLE_CONNECTION,
                  connection->autocommitConnection, "disconnect (autocommit connection)");
            check(driver->SQLFreeConnect(connection->autocommitConnection), WRITERHISTORY_ODBC_HANDLE_CONNECTION,
                  connection->autocommitConnection, "free autocommit connection handle");
        }
        if (connection->environment != nullptr) {
            check(driver->SQLFreeEnv(connection->environment), WRITERHISTORY_ODBC_HANDLE_ENVIRONMENT,
                  connection->environment, "free environment handle");
        }
        if (!DLDRIVEROdbc_unload(driver)) {
            if (!quiet) {
                WRITERHISTORY_ODBC_FAIL(method, "unload ODBC driver");
            }
            ok = QEL_FALSE;
        }
    }
    WriterHistoryOdbc_wipe(connection->password, sizeof(connection->password));
    if (!mutexHeld && QELOsapiSemaphore_take(plugin->mutex, &plugin->mutexTimeout) != QEL_OSAPI_SEMAPHORE_STATUS_OK) {
        WRITERHISTORY_ODBC_FAIL(method, "take plugin mutex");
        return QEL_FALSE;
    }
    REDAFastBufferPool_returnBuffer(plugin->connectionPool, connection);
    if (!mutexHeld && QELOsapiSemaphore_give(plugin->mutex) != QEL_OSAPI_SEMAPHORE_STATUS_OK) {
        ok = QEL_FALSE;
    }
    return ok;
}

void WriterHistoryOdbcPlugin_rollbackTx(WriterHistoryOdbcDatabaseConnection *connection)
{
    if (connection->connection == connection->autocommitConnection) {
        return;
    }
    DLDRIVEROdbcReturn result = connection->driver.SQLTransact(nullptr, connection->connection, DLDRIVER_ODBC_ROLLBACK);
    WriterHistoryOdbcPlugin_handleOdbcError(nullptr, result, WRITERHISTORY_ODBC_HANDLE_CONNECTION,
                                            connection->connection, connection, QEL_FALSE, QEL_FALSE,
                                            "WriterHistoryOdbcPlugin_rollbackTx", "rollback transaction");
}

QELBool WriterHistoryOdbcPlugin_commitTx(WriterHistoryOdbcDatabaseConnection *connection, const char *action)
{
    DLDRIVEROdbcReturn result = connection->driver.SQLTransact(nullptr, connection->connection, DLDRIVER_ODBC_COMMIT);
    if (!WriterHistoryOdbcPlugin_handleOdbcError(nullptr, result, WRITERHISTORY_ODBC_HANDLE_CONNECTION,
                                                 connection->connection, connection, QEL_FALSE, QEL_TRUE,
                                                 "WriterHistoryOdbcPlugin_commitTx", action)) {
        /* What the database kept of the open transaction is unknown from now on. */
        connection->failed = QEL_TRUE;
        return QEL_FALSE;
    }
    return QEL_TRUE;
}

QELBool WriterHistoryOdbcPlugin_finishPreparingTx(WriterHistoryOdbcDatabaseConnection *connection, QELBool prepared,
                                                  const char *method)
{
    QELBool ok = prepared;
    if (ok && !WriterHistoryOdbcPlugin_commitTx(connection, "failed to commit transaction")) {
        WRITERHISTORY_ODBC_FAIL(method, "failed to commit transaction");
        ok = QEL_FALSE;
    }
    if (!ok) {
        WriterHistoryOdbcPlugin_rollbackTx(connection);
    }
    return ok;
}

int32_t HistoryOdbcPlugin_onCommitTransactionEvent(const QELEventListener *listener, QELNtpTime *newTime,
                                                   QELNtpTime *newSnooze, const QELNtpTime *now, const QELNtpTime *time,
                                                   const QELNtpTime *snooze, void *storage, REDAWorker *worker)
{
    (void)listener;
    (void)time;
    (void)snooze;
    const char *method = "HistoryOdbcPlugin_onCommitTransactionEvent";
    WriterHistoryOdbcEventData *data = static_cast<WriterHistoryOdbcEventData *>(storage);
    WriterHistoryOdbcDatabaseConnection *connection = static_cast<WriterHistoryOdbcDatabaseConnection *>(data->target);
    if (WriterHistoryOdbc_loadToken(data->token) == WRITERHISTORY_ODBC_EVENT_IDLE) {
        /* The connection is gone (or going): this firing only releases the token. */
        REDAFastBufferPool_returnBuffer(data->plugin->eventTokenPool, data->token);
        return 0;
    }
    int32_t failReason = 0;
    if (!REDAWorker_enterExclusiveArea(worker, &failReason, data->exclusiveArea)) {
        WRITERHISTORY_ODBC_FAIL(method, "enter EA");
        return 0;
    }
    if (WriterHistoryOdbc_loadToken(data->token) == WRITERHISTORY_ODBC_EVENT_IDLE) {
        REDAWorker_leaveExclusiveArea(worker, &failReason, data->exclusiveArea);
        REDAFastBufferPool_returnBuffer(data->plugin->eventTokenPool, data->token);
        return 0;
    }
    WriterHistoryOdbcPlugin_commitTx(connection, "commit transaction");
    connection->uncommittedCount = 0;
    QELNtpTime period = connection->checkpointPeriod;
    if (!REDAWorker_leaveExclusiveArea(worker, &failReason, data->exclusiveArea)) {
        WRITERHISTORY_ODBC_FAIL(method, "leave EA");
        return 0;
    }
    *newTime = WriterHistoryOdbcConnection_later(*now, period);
    newSnooze->sec = 0;
    newSnooze->frac = 0;
    return 1;
}
