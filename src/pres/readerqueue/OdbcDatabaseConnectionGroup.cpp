#include <string.h>

#include "osapi/Heap.h"
#include "pres/readerqueue/OdbcDatabaseConnection.h"
#include "pres/readerqueue/ReaderQueueLog.h"
#include "reda/FastBufferPool.h"
#include "reda/String.h"

QEL_LOG_SITE(PRESLog_g_masks, PRES_SUBMODULE_MASK_READER_QUEUE);

namespace {

/* The sharing key, in order: data source, user name, password, driver library; case-sensitive. */
int PRESOdbcDatabaseConnectionGroup_compareConnections(const void *left, const void *right)
{
    const PRESOdbcDatabaseConnection *a = static_cast<const PRESOdbcDatabaseConnection *>(left);
    const PRESOdbcDatabaseConnection *b = static_cast<const PRESOdbcDatabaseConnection *>(right);
    int order = REDAString_compare(a->dsn, b->dsn);
    if (order == 0) {
        order = REDAString_compare(a->usernameBuffer, b->usernameBuffer);
    }
    if (order == 0) {
        order = REDAString_compare(a->passwordBuffer, b->passwordBuffer);
    }
    if (order == 0) {
        order = REDAString_compare(a->driverName, b->driverName);
    }
    return order;
}

/* A record back to the pool leaves no secret and no stale handle behind. */
void PRESOdbcDatabaseConnectionGroup_returnConnection(PRESOdbcDatabaseConnectionGroup *self,
                                                      PRESOdbcDatabaseConnection *connection)
{
    explicit_bzero(connection->passwordBuffer, sizeof(connection->passwordBuffer));
    memset(connection, 0, sizeof(*connection));
    REDAFastBufferPool_returnBuffer(self->connectionPool, connection);
}

/* Fills the key fields of a lookup record; false (logged) when a text is too long. */
QELBool PRESOdbcDatabaseConnectionGroup_fillKey(PRESOdbcDatabaseConnection *key, const char *dsn, const char *username,
                                                const char *password, const char *driverName, const char *method)
{
    static const struct {
        size_t offset;
        size_t maxLength;
        const char *problem;
    } fields[] = {
        {offsetof(PRESOdbcDatabaseConnection, dsn), PRES_ODBC_DSN_MAX_LENGTH, "DSN too long"},
        {offsetof(PRESOdbcDatabaseConnection, usernameBuffer), PRES_ODBC_USERNAME_MAX_LENGTH, "username too long"},
        {offsetof(PRESOdbcDatabaseConnection, passwordBuffer), PRES_ODBC_PASSWORD_MAX_LENGTH, "password too long"},
        {offsetof(PRESOdbcDatabaseConnection, driverName), PRES_ODBC_DRIVER_NAME_MAX_LENGTH, "driver name too long"},
    };
    const char *values[] = {dsn, username, password, driverName};
    for (size_t i = 0; i < sizeof(fields) / sizeof(fields[0]); ++i) {
        const char *value = values[i] != nullptr ? values[i] : "";
        size_t length = strnlen(value, fields[i].maxLength + 1);
        if (length > fields[i].maxLength) {
            QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, method, PRES_RQ_LOG_TEXT_s, fields[i].problem);
            return QEL_FALSE;
        }
        memcpy(reinterpret_cast<char *>(key) + fields[i].offset, value, length + 1);
    }
    return QEL_TRUE;
}

} // namespace

PRESOdbcDatabaseConnectionGroup *PRESOdbcDatabaseConnectionGroup_new(void)
{
    PRESOdbcDatabaseConnectionGroup *self = nullptr;
    QELOsapiHeap_allocateStructure(&self, PRESOdbcDatabaseConnectionGroup);
    if (self == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_RQ_LOG_NO_HEAP_STRUCTURE_d, (int)sizeof(PRESOdbcDatabaseConnectionGroup));
        return nullptr;
    }
    memset(self, 0, sizeof(*self));
    if (!REDASkiplist_newDefaultAllocator(&self->allocator, REDA_SKIPLIST_MAX_LEVEL, 2)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_RQ_LOG_CREATE_s, "odbc connection list");
        PRESOdbcDatabaseConnectionGroup_delete(self);
        return nullptr;
    }
    self->allocatorCreated = QEL_TRUE;
    if (!REDASkiplist_init(&self->connections, &self->allocator, PRESOdbcDatabaseConnectionGroup_compareConnections,
                           nullptr, 0, 0)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_RQ_LOG_INIT_s, "odbc connection list");
        PRESOdbcDatabaseConnectionGroup_delete(self);
        return nullptr;
    }
    self->listInitialized = QEL_TRUE;
    REDAFastBufferPoolProperty property = REDA_FAST_BUFFER_POOL_PROPERTY_DEFAULT;
    property.growth.initial = 2;
    property.growth.maximal = -1;
    property.growth.increment = -1;
    self->connectionPool = REDAFastBufferPool_new((int32_t)sizeof(PRESOdbcDatabaseConnection),
                                                  (int32_t)alignof(PRESOdbcDatabaseConnection), &property);
    if (self->connectionPool == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_RQ_LOG_CREATE_s, "connection pool");
        PRESOdbcDatabaseConnectionGroup_delete(self);
        return nullptr;
    }
    return self;
}

void PRESOdbcDatabaseConnectionGroup_delete(PRESOdbcDatabaseConnectionGroup *self)
{
    if (self == nullptr) {
        return;
    }
    if (self->listInitialized) {
        REDASkiplistNode *node = REDASkiplist_getFirstNode(&self->connections);
        while (node != nullptr) {
            REDASkiplistNode *next = REDASkiplistNode_getNext(node);
            PRESOdbcDatabaseConnection *connection = static_cast<PRESOdbcDatabaseConnection *>(node->userData);
            if (!PRESOdbcDatabaseConnection_close(connection)) {
                QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_RQ_LOG_TEXT_s, "error closing database connection");
            }
            PRESOdbcDatabaseConnectionGroup_returnConnection(self, connection);
            node = next;
        }
        REDASkiplist_finalize(&self->connections);
    }
    if (self->allocatorCreated) {
        REDASkiplist_deleteDefaultAllocator(&self->allocator);
    }
    if (self->connectionPool != nullptr) {
        REDAFastBufferPool_delete(self->connectionPool);
    }
    QELOsapiHeap_freeStructure(self);
}

PRESOdbcDatabaseConnection *
PRESOdbcDatabaseConnectionGroup_assertDatabaseConnection(PRESOdbcDatabaseConnectionGroup *self, const char *dsn,
                                                         const char *username, const char *password,
                                                         const DLDRIVEROdbc *driverTable, const char *driverName)
{
    if (self == nullptr || dsn == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_RQ_LOG_PRECONDITION);
        return nullptr;
    }
    if (driverName == nullptr) {
        driverName = DLDRIVER_ODBC_DEFAULT_LIBRARY_NAME;
    }
    PRESOdbcDatabaseConnection *found = nullptr;
    {
        PRESOdbcDatabaseConnection key;
        memset(&key, 0, sizeof(key));
        if (!PRESOdbcDatabaseConnectionGroup_fillKey(&key, dsn, username, password, driverName, __func__)) {
            explicit_bzero(key.passwordBuffer, sizeof(key.passwordBuffer));
            return nullptr;
        }
        REDASkiplistNode *node = REDASkiplist_findNode(&self->connections, &key);
        explicit_bzero(key.passwordBuffer, sizeof(key.passwordBuffer));
        if (node != nullptr) {
            found = static_cast<PRESOdbcDatabaseConnection *>(node->userData);
        }
    }
    if (found != nullptr) {
        return found;
    }
    PRESOdbcDatabaseConnection *connection =
        static_cast<PRESOdbcDatabaseConnection *>(REDAFastBufferPool_getBuffer(self->connectionPool, -1));
    if (connection == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_RQ_LOG_GET_s, "connection");
        return nullptr;
    }
    memset(connection, 0, sizeof(*connection));
    if (!PRESOdbcDatabaseConnection_open(driverName, dsn, connection, username, password, driverTable)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_RQ_LOG_TEXT_s, "error opening database connection");
        PRESOdbcDatabaseConnectionGroup_returnConnection(self, connection);
        return nullptr;
    }
    QELBool existed = QEL_FALSE;
    if (REDASkiplist_assertNodeEA(&self->connections, &existed, connection, 0, 0) == nullptr || existed) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_RQ_LOG_ADD_s, "connection");
        PRESOdbcDatabaseConnection_close(connection);
        PRESOdbcDatabaseConnectionGroup_returnConnection(self, connection);
        return nullptr;
    }
    return connection;
}
