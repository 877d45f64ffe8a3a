#include <stdio.h>

#include "osapi/Heap.h"
#include "writer_history/WriterHistoryDurableSubscriptionManager.h"
#include "writer_history/WriterHistoryManagersI.h"

QEL_LOG_SITE(WriterHistoryLog_g_masks, WRITERHISTORY_SUBMODULE_MASK_MANAGERS);

/* Subscriptions order by name, byte-wise unsigned. */
static int WriterHistoryDurableSubscription_compare(const void *left, const void *right)
{
    const int result = strcmp(static_cast<const WriterHistoryDurableSubscription *>(left)->name,
                              static_cast<const WriterHistoryDurableSubscription *>(right)->name);
    return result < 0 ? -1 : (result > 0 ? 1 : 0);
}

enum {
    DSM_STEP_NONE,
    DSM_STEP_BUFFER,
    DSM_STEP_LIST_DESCRIPTION,
    DSM_STEP_LIST,
    DSM_STEP_POOL,
    DSM_STEP_VIRTUAL_WRITER_DESCRIPTION,
    DSM_STEP_VIRTUAL_WRITER_POOL,
    DSM_STEP_QUORUM_POOL,
    DSM_STEP_INTERVAL_POOL,
    DSM_STEP_INTERVAL_DESCRIPTION,
    DSM_STEP_QUORUM_WORK,
    DSM_STEP_QUORUM_PROMOTE,
    DSM_STEP_STATEMENTS
};

static const char *const WriterHistoryDurableSubscriptionManager_g_stepNames[] = {
    "",
    "ack sn interval list",
    "durable subscription list description",
    "durable subscription list",
    "durable subscription pool",
    "durable subscription virtual writer list description",
    "remote reader virtual writer pool",
    "quorum pool",
    "sequence number interval pool",
    "sn interval list description",
    "sequence number interval list",
    "sequence number interval list",
    "database stmt",
};

static QELBool WriterHistoryDurableSubscriptionManager_createStatements(WriterHistoryDurableSubscriptionManager *self)
{
    if (!WriterHistoryRemoteReaderManager_createInsertDurSubStatement(self) ||
        !WriterHistoryDurableSubscriptionManager_createUpdateDurSubStatement(self)) {
        return QEL_FALSE;
    }
    self->selectVirtualWriterStatement =
        WriterHistoryDurableSubscriptionManager_createSelectDurSubVirtualWriterStatement(self, QEL_FALSE);
    if (self->selectVirtualWriterStatement == nullptr) {
        return QEL_FALSE;
    }
    self->selectDurSubStatement =
        WriterHistoryDurableSubscriptionManager_createSelectDurSubVirtualWriterStatement(self, QEL_TRUE);
    return self->selectDurSubStatement != nullptr &&
           WriterHistoryDurableSubscriptionManager_createDeleteDurSubStatement(self) &&
           WriterHistoryDurableSubscriptionManager_createSelectAllDurSubStatement(self);
}

static QELBool
WriterHistoryDurableSubscriptionManager_createStep(WriterHistoryDurableSubscriptionManager *self, int32_t step,
                                                   const WriterHistoryDurableSubscriptionManagerSettings *settings)
{
    switch (step) {
    case DSM_STEP_BUFFER:
        if (self->maxIntervals >= 1) {
            QELOsapiHeap_allocateArray(&self->intervalsBuffer, self->maxIntervals * 8, unsigned char);
            return self->intervalsBuffer != nullptr;
        }
        return QEL_TRUE;
    case DSM_STEP_LIST_DESCRIPTION:
        return REDASkiplist_newDefaultAllocator(&self->durableSubscriptionListDescription, REDA_SKIPLIST_MAX_LEVEL, 2);
    case DSM_STEP_LIST:
        return REDASkiplist_init(&self->durableSubscriptionList, &self->durableSubscriptionListDescription,
                                 WriterHistoryDurableSubscription_compare, nullptr, 0, 0);
    case DSM_STEP_POOL:
        self->durableSubscriptionPool =
            WriterHistoryManager_newPool((int32_t)sizeof(WriterHistoryDurableSubscription), 2, -1, QEL_TRUE);
        return self->durableSubscriptionPool != nullptr;
    case DSM_STEP_VIRTUAL_WRITER_DESCRIPTION:
        return REDASkiplist_newDefaultAllocator(&self->durableSubscriptionVirtualWriterListDescription,
                                                REDASkiplist_getLevelFromCount(settings->maxVirtualWriters), 2);
    case DSM_STEP_VIRTUAL_WRITER_POOL:
        self->durableSubscriptionVirtualWriterPool = WriterHistoryManager_newPool(
            (int32_t)sizeof(WriterHistoryDurableSubscriptionVirtualWriter), 2, -1, QEL_TRUE);
        return self->durableSubscriptionVirtualWriterPool != nullptr;
    case DSM_STEP_QUORUM_POOL:
        self->quorumPool =
            WriterHistoryManager_newPool((int32_t)sizeof(WriterHistoryDurableSubscriptionQuorum), 2, -1, QEL_TRUE);
        return self->quorumPool != nullptr;
    case DSM_STEP_INTERVAL_POOL:
        self->snIntervalPool =
            WriterHistoryManager_newPool((int32_t)sizeof(REDASequenceNumberInterval), 2, -1, QEL_FALSE);
        return self->snIntervalPool != nullptr;
    case DSM_STEP_INTERVAL_DESCRIPTION:
        return REDASkiplist_newDefaultAllocator(&self->snIntervalListDescription,
                                                REDASkiplist_getLevelFromCount(settings->maxSamples), 2);
    case DSM_STEP_QUORUM_WORK:
        return REDASequenceNumberIntervalList_initialize(&self->quorumWork, &self->snIntervalListDescription,
                                                         self->snIntervalPool, nullptr, QEL_FALSE);
    case DSM_STEP_QUORUM_PROMOTE:
        return REDASequenceNumberIntervalList_initialize(&self->quorumPromote, &self->snIntervalListDescription,
                                                         self->snIntervalPool, nullptr, QEL_FALSE);
    case DSM_STEP_STATEMENTS:
        return self->maxIntervals < 1 || WriterHistoryDurableSubscriptionManager_createStatements(self);
    default:
        return QEL_FALSE;
    }
}

WriterHistoryDurableSubscriptionManager *
WriterHistoryDurableSubscriptionManager_new(const WriterHistoryDurableSubscriptionManagerSettings *settings,
                                            WriterHistoryVirtualWriterList *virtualWriterList,
                                            const char *tableNameSuffix, WriterHistoryOdbcDatabaseConnection *database)
{
    WriterHistoryDurableSubscriptionManager *self = nullptr;
    QELOsapiHeap_allocateStructure(&self, struct WriterHistoryDurableSubscriptionManager);
    if (self == nullptr) {
        QEL_LOG_FATAL(WRITERHISTORY_LOG_CREATE_s, "durable subscription manager");
        return nullptr;
    }
    memset(self, 0, sizeof(*self));
    self->writerGuid = settings->writerGuid;
    self->virtualWriterList = virtualWriterList;
    self->tableNameSuffix = tableNameSuffix;
    self->database = database;
    self->maxIntervals =
        settings->maxIntervals > 0 && settings->maxIntervals <= 0x0FFFFFFF ? settings->maxIntervals : 0;
    self->virtualGuidParameterLength = 16;
    self->virtualGuidColumnLength = 16;
    self->intervalsParameterLength = self->maxIntervals * 8;
    self->intervalsColumnLength = self->maxIntervals * 8;
    for (int32_t step = DSM_STEP_BUFFER; step <= DSM_STEP_STATEMENTS; ++step) {
        if (!WriterHistoryDurableSubscriptionManager_createStep(self, step, settings)) {
            const char *name = WriterHistoryDurableSubscriptionManager_g_stepNames[step];
            if (step == DSM_STEP_LIST || step == DSM_STEP_QUORUM_WORK || step == DSM_STEP_QUORUM_PROMOTE) {
                QEL_LOG_FATAL(WRITERHISTORY_LOG_INIT_s, name);
            } else {
                QEL_LOG_FATAL(WRITERHISTORY_LOG_CREATE_s, name);
            }
            WriterHistoryDurableSubscriptionManager_delete(self);
            return nullptr;
        }
        self->createdStep = step;
    }
    return self;
}

void WriterHistoryDurableSubscriptionManager_delete(WriterHistoryDurableSubscriptionManager *self)
{
    if (self == nullptr) {
        return;
    }
    const int32_t step = self->createdStep;
    if (step >= DSM_STEP_QUORUM_PROMOTE) {
        REDASkiplistNode *node;
        while ((node = REDASkiplist_getFirstNode(&self->durableSubscriptionList)) != nullptr) {
            WriterHistoryDurableSubscriptionManager_removeDurSub(
                self, nullptr, static_cast<WriterHistoryDurableSubscription *>(node->userData));
        }
        REDASequenceNumberIntervalList_finalize(&self->quorumPromote);
    }
    if (step >= DSM_STEP_QUORUM_WORK) {
        REDASequenceNumberIntervalList_finalize(&self->quorumWork);
    }
    if (step >= DSM_STEP_INTERVAL_DESCRIPTION) {
        REDASkiplist_deleteDefaultAllocator(&self->snIntervalListDescription);
    }
    if (step >= DSM_STEP_INTERVAL_POOL) {
        REDAFastBufferPool_delete(self->snIntervalPool);
    }
    if (step >= DSM_STEP_QUORUM_POOL) {
        REDAFastBufferPool_delete(self->quorumPool);
    }
    if (step >= DSM_STEP_VIRTUAL_WRITER_POOL) {
        REDAFastBufferPool_delete(self->durableSubscriptionVirtualWriterPool);
    }
    if (step >= DSM_STEP_VIRTUAL_WRITER_DESCRIPTION) {
        REDASkiplist_deleteDefaultAllocator(&self->durableSubscriptionVirtualWriterListDescription);
    }
    if (step >= DSM_STEP_POOL) {
        REDAFastBufferPool_delete(self->durableSubscriptionPool);
    }
    if (step >= DSM_STEP_LIST) {
        REDASkiplist_finalize(&self->durableSubscriptionList);
    }
    if (step >= DSM_STEP_LIST_DESCRIPTION) {
        REDASkiplist_deleteDefaultAllocator(&self->durableSubscriptionListDescription);
    }
    /* Statements are made in the last step, but a failure there may leave some of them. */
    const WriterHistoryManagerDatabaseOps *ops = WriterHistoryManagerDatabase_get();
    void *statements[] = {self->insertStatement,       self->updateStatement, self->selectVirtualWriterStatement,
                          self->selectDurSubStatement, self->deleteStatement, self->selectAllStatement};
    for (void *statement : statements) {
        if (statement != nullptr && ops != nullptr) {
            ops->dropStatement(self->database, statement, "drop statement");
        }
    }
    if (self->intervalsBuffer != nullptr) {
        QELOsapiHeap_freeArray(self->intervalsBuffer);
    }
    QELOsapiHeap_freeStructure(self);
}

/* Statements: the suffix is the database history's configuration; names, GUIDs and SNs are always bound. */

static QELBool WriterHistoryDurableSubscriptionManager_formatText(WriterHistoryDurableSubscriptionManager *self,
                                                                  char *text, size_t size, const char *format,
                                                                  const char *first, const char *second)
{
    const char *suffix = self->tableNameSuffix != nullptr ? self->tableNameSuffix : "";
    const int length =
        first != nullptr ? snprintf(text, size, format, first, suffix, second) : snprintf(text, size, format, suffix);
    return length >= 0 && (size_t)length < size;
}

static QELBool WriterHistoryDurableSubscriptionManager_bindName(WriterHistoryDurableSubscriptionManager *self,
                                                                void *statement, int32_t index)
{
    return WriterHistoryManagerDatabase_get()->bindParameter(
        self->database, statement, index, WRITERHISTORY_SQL_C_CHAR, WRITERHISTORY_SQL_VARCHAR, self->dsNameBuffer,
        WRITERHISTORY_DURABLE_SUBSCRIPTION_NAME_SIZE, nullptr, "bind ds_name parameter");
}

static QELBool WriterHistoryDurableSubscriptionManager_bindGuid(WriterHistoryDurableSubscriptionManager *self,
                                                                void *statement, int32_t index)
{
    return WriterHistoryManagerDatabase_get()->bindParameter(
        self->database, statement, index, WRITERHISTORY_SQL_C_BINARY, WRITERHISTORY_SQL_BINARY, self->virtualGuidBuffer,
        16, &self->virtualGuidParameterLength, "bind dw_virtual_guid parameter");
}

static QELBool WriterHistoryDurableSubscriptionManager_bindSn(WriterHistoryDurableSubscriptionManager *self,
                                                              void *statement, int32_t index)
{
    return WriterHistoryManagerDatabase_get()->bindParameter(
        self->database, statement, index, WRITERHISTORY_SQL_C_SBIGINT, WRITERHISTORY_SQL_BIGINT,
        &self->lastProtoAckSnBuffer, 0, nullptr, "bind last_proto_ack_sn parameter");
}

static QELBool WriterHistoryDurableSubscriptionManager_bindIntervals(WriterHistoryDurableSubscriptionManager *self,
                                                                     void *statement, int32_t index)
{
    return WriterHistoryManagerDatabase_get()->bindParameter(
        self->database, statement, index, WRITERHISTORY_SQL_C_BINARY, WRITERHISTORY_SQL_VARBINARY,
        self->intervalsBuffer, self->maxIntervals * 8, &self->intervalsParameterLength,
        "bind ack_sn_interval_list parameter");
}

/* Where the interval list sits among the insert's and the update's parameters. */
static const int32_t WriterHistoryDurableSubscriptionManager_g_insertIntervalsIndex = 4;
static const int32_t WriterHistoryDurableSubscriptionManager_g_updateIntervalsIndex = 2;

/*
 * SQLite's ODBC driver reads a binary parameter's length indicator only at a prepared statement's first execution
 * and stores that many octets at every later one: a longer list was cut, a shorter one padded with the buffer's
 * leftovers. Binding the list again before each run makes it read the length of this one.
 */
QELBool WriterHistoryDurableSubscriptionManager_bindIntervalsAgain(WriterHistoryDurableSubscriptionManager *self,
                                                                   void *statement)
{
    return WriterHistoryDurableSubscriptionManager_bindIntervals(
        self, statement,
        statement == self->insertStatement ? WriterHistoryDurableSubscriptionManager_g_insertIntervalsIndex
                                           : WriterHistoryDurableSubscriptionManager_g_updateIntervalsIndex);
}

static void *WriterHistoryDurableSubscriptionManager_prepare(WriterHistoryDurableSubscriptionManager *self,
                                                             const char *text, QELBool formatted,
                                                             WriterHistoryManagerBindFunction bind)
{
    return WriterHistoryManager_prepareStatement(self->database, QEL_FALSE, formatted ? text : nullptr,
                                                 "sql string too long", bind, self);
}

QELBool WriterHistoryRemoteReaderManager_createInsertDurSubStatement(WriterHistoryDurableSubscriptionManager *self)
{
    char text[1024];
    const QELBool formatted = WriterHistoryDurableSubscriptionManager_formatText(
        self, text, sizeof(text),
        "INSERT INTO DS%s (ds_name,dw_virtual_guid,last_proto_ack_sn,ack_sn_interval_list) VALUES (?,?,?,?)", nullptr,
        nullptr);
    self->insertStatement =
        WriterHistoryDurableSubscriptionManager_prepare(self, text, formatted, [](void *owner, void *statement) {
            WriterHistoryDurableSubscriptionManager *m = static_cast<WriterHistoryDurableSubscriptionManager *>(owner);
            return (QELBool)(WriterHistoryDurableSubscriptionManager_bindName(m, statement, 1) &&
                             WriterHistoryDurableSubscriptionManager_bindGuid(m, statement, 2) &&
                             WriterHistoryDurableSubscriptionManager_bindSn(m, statement, 3) &&
                             WriterHistoryDurableSubscriptionManager_bindIntervals(
                                 m, statement, WriterHistoryDurableSubscriptionManager_g_insertIntervalsIndex));
        });
    return self->insertStatement != nullptr;
}

QELBool
WriterHistoryDurableSubscriptionManager_createUpdateDurSubStatement(WriterHistoryDurableSubscriptionManager *self)
{
    char text[1024];
    const QELBool formatted = WriterHistoryDurableSubscriptionManager_formatText(
        self, text, sizeof(text),
        "UPDATE DS%s SET last_proto_ack_sn = ?,ack_sn_interval_list = ? WHERE ds_name = ? AND dw_virtual_guid = ?",
        nullptr, nullptr);
    self->updateStatement =
        WriterHistoryDurableSubscriptionManager_prepare(self, text, formatted, [](void *owner, void *statement) {
            WriterHistoryDurableSubscriptionManager *m = static_cast<WriterHistoryDurableSubscriptionManager *>(owner);
            return (QELBool)(WriterHistoryDurableSubscriptionManager_bindSn(m, statement, 1) &&
                             WriterHistoryDurableSubscriptionManager_bindIntervals(
                                 m, statement, WriterHistoryDurableSubscriptionManager_g_updateIntervalsIndex) &&
                             WriterHistoryDurableSubscriptionManager_bindName(m, statement, 3) &&
                             WriterHistoryDurableSubscriptionManager_bindGuid(m, statement, 4));
        });
    return self->updateStatement != nullptr;
}

static QELBool WriterHistoryDurableSubscriptionManager_bindStateColumns(WriterHistoryDurableSubscriptionManager *m,
                                                                        void *statement)
{
    const WriterHistoryManagerDatabaseOps *ops = WriterHistoryManagerDatabase_get();
    return ops->bindColumn(m->database, statement, 1, WRITERHISTORY_SQL_C_SBIGINT, &m->lastProtoAckSnBuffer, 0, nullptr,
                           "bind last_proto_ack_sn column") &&
           ops->bindColumn(m->database, statement, 2, WRITERHISTORY_SQL_C_BINARY, m->intervalsBuffer,
                           m->maxIntervals * 8, &m->intervalsColumnLength, "bind ack_sn_interval_list column");
}

void *WriterHistoryDurableSubscriptionManager_createSelectDurSubVirtualWriterStatement(
    WriterHistoryDurableSubscriptionManager *self, QELBool allVirtualWriters)
{
    char text[1024];
    const QELBool formatted = WriterHistoryDurableSubscriptionManager_formatText(
        self, text, sizeof(text), "SELECT last_proto_ack_sn, ack_sn_interval_list %s FROM DS%s WHERE ds_name = ? %s",
        allVirtualWriters ? ",dw_virtual_guid" : "", allVirtualWriters ? "" : "AND dw_virtual_guid = ?");
    if (allVirtualWriters) {
        return WriterHistoryDurableSubscriptionManager_prepare(self, text, formatted, [](void *owner, void *statement) {
            WriterHistoryDurableSubscriptionManager *m = static_cast<WriterHistoryDurableSubscriptionManager *>(owner);
            return (QELBool)(WriterHistoryDurableSubscriptionManager_bindName(m, statement, 1) &&
                             WriterHistoryDurableSubscriptionManager_bindStateColumns(m, statement) &&
                             WriterHistoryManagerDatabase_get()->bindColumn(
                                 m->database, statement, 3, WRITERHISTORY_SQL_C_BINARY, m->virtualGuidBuffer, 16,
                                 &m->virtualGuidColumnLength, "bind dw_virtual_guid column"));
        });
    }
    return WriterHistoryDurableSubscriptionManager_prepare(self, text, formatted, [](void *owner, void *statement) {
        WriterHistoryDurableSubscriptionManager *m = static_cast<WriterHistoryDurableSubscriptionManager *>(owner);
        return (QELBool)(WriterHistoryDurableSubscriptionManager_bindName(m, statement, 1) &&
                         WriterHistoryDurableSubscriptionManager_bindGuid(m, statement, 2) &&
                         WriterHistoryDurableSubscriptionManager_bindStateColumns(m, statement));
    });
}

QELBool
WriterHistoryDurableSubscriptionManager_createDeleteDurSubStatement(WriterHistoryDurableSubscriptionManager *self)
{
    char text[1024];
    const QELBool formatted = WriterHistoryDurableSubscriptionManager_formatText(
        self, text, sizeof(text), "DELETE FROM DS%s WHERE ds_name = ?", nullptr, nullptr);
    self->deleteStatement =
        WriterHistoryDurableSubscriptionManager_prepare(self, text, formatted, [](void *owner, void *statement) {
            return WriterHistoryDurableSubscriptionManager_bindName(
                static_cast<WriterHistoryDurableSubscriptionManager *>(owner), statement, 1);
        });
    return self->deleteStatement != nullptr;
}

QELBool
WriterHistoryDurableSubscriptionManager_createSelectAllDurSubStatement(WriterHistoryDurableSubscriptionManager *self)
{
    char text[1024];
    const QELBool formatted = WriterHistoryDurableSubscriptionManager_formatText(
        self, text, sizeof(text), "SELECT DISTINCT ds_name FROM DS%s ", nullptr, nullptr);
    self->selectAllStatement =
        WriterHistoryDurableSubscriptionManager_prepare(self, text, formatted, [](void *owner, void *statement) {
            WriterHistoryDurableSubscriptionManager *m = static_cast<WriterHistoryDurableSubscriptionManager *>(owner);
            return WriterHistoryManagerDatabase_get()->bindColumn(
                m->database, statement, 1, WRITERHISTORY_SQL_C_CHAR, m->dsNameBuffer,
                WRITERHISTORY_DURABLE_SUBSCRIPTION_NAME_SIZE, &m->dsNameColumnLength, "bind ds_name column");
        });
    return self->selectAllStatement != nullptr;
}
