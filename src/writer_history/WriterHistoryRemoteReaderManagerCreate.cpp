#include <stdio.h>

#include "osapi/Heap.h"
#include "reda/OrderedDataType.h"
#include "writer_history/WriterHistoryManagersI.h"

QEL_LOG_SITE(WriterHistoryLog_g_masks, WRITERHISTORY_SUBMODULE_MASK_MANAGERS);

/* Creation steps, in order; deletion undoes those that were reached. */
enum {
    RRM_STEP_NONE,
    RRM_STEP_READER_DESCRIPTION,
    RRM_STEP_READER_LIST,
    RRM_STEP_READER_POOL,
    RRM_STEP_APP_ACK_DESCRIPTION,
    RRM_STEP_APP_ACK_LIST,
    RRM_STEP_VIRTUAL_WRITER_DESCRIPTION,
    RRM_STEP_VIRTUAL_WRITER_POOL,
    RRM_STEP_INTERVAL_POOL,
    RRM_STEP_INTERVAL_DESCRIPTION,
    RRM_STEP_NEWLY_ACKED_LIST,
    RRM_STEP_APP_ACK_INTERVALS,
    RRM_STEP_STATEMENT
};

static QELBool WriterHistoryRemoteReaderManager_createStep(WriterHistoryRemoteReaderManager *self, int32_t step,
                                                           const WriterHistoryRemoteReaderManagerSizes *sizes)
{
    switch (step) {
    case RRM_STEP_READER_DESCRIPTION:
        return REDASkiplist_newDefaultAllocator(&self->remoteReaderListDescription,
                                                REDASkiplist_getLevelFromCount(sizes->maxRemoteReaders), 2);
    case RRM_STEP_READER_LIST:
        return REDASkiplist_init(&self->remoteReaderList, &self->remoteReaderListDescription,
                                 REDAOrderedDataType_compareQuadUInt, nullptr, 0, 0);
    case RRM_STEP_READER_POOL:
        self->remoteReaderPool = WriterHistoryManager_newPool((int32_t)sizeof(WriterHistoryRemoteReader), 2,
                                                              sizes->maxRemoteReaders, QEL_TRUE);
        return self->remoteReaderPool != nullptr;
    case RRM_STEP_APP_ACK_DESCRIPTION:
        return REDASkiplist_newDefaultAllocator(&self->appAckRemoteReaderListDescription,
                                                REDASkiplist_getLevelFromCount(sizes->maxAppAckRemoteReaders), 2);
    case RRM_STEP_APP_ACK_LIST:
        return REDASkiplist_init(&self->appAckRemoteReaderList, &self->appAckRemoteReaderListDescription,
                                 REDAOrderedDataType_compareQuadUInt, nullptr, 0, 0);
    case RRM_STEP_VIRTUAL_WRITER_DESCRIPTION:
        return REDASkiplist_newDefaultAllocator(&self->remoteReaderVirtualWriterListDescription,
                                                REDASkiplist_getLevelFromCount(sizes->maxVirtualWriters), 2);
    case RRM_STEP_VIRTUAL_WRITER_POOL:
        self->remoteReaderVirtualWriterPool =
            WriterHistoryManager_newPool((int32_t)sizeof(WriterHistoryRemoteReaderVirtualWriter), 2, -1, QEL_TRUE);
        return self->remoteReaderVirtualWriterPool != nullptr;
    case RRM_STEP_INTERVAL_POOL:
        self->snIntervalPool =
            WriterHistoryManager_newPool((int32_t)sizeof(REDASequenceNumberInterval), 2, -1, QEL_FALSE);
        return self->snIntervalPool != nullptr;
    case RRM_STEP_INTERVAL_DESCRIPTION:
        return REDASkiplist_newDefaultAllocator(&self->snIntervalListDescription,
                                                REDASkiplist_getLevelFromCount(sizes->maxSamples), 2);
    case RRM_STEP_NEWLY_ACKED_LIST:
        return REDASequenceNumberIntervalList_initialize(&self->newlyAckedIntervals, &self->snIntervalListDescription,
                                                         self->snIntervalPool, nullptr, QEL_FALSE);
    case RRM_STEP_APP_ACK_INTERVALS:
        return REDASequenceNumberIntervalList_initialize(&self->appAckIntervals, &self->snIntervalListDescription,
                                                         self->snIntervalPool, nullptr, QEL_FALSE);
    case RRM_STEP_STATEMENT:
        return self->database == nullptr || WriterHistoryRemoteReaderManager_createGetSnFromVirtualInfoStatement(self);
    default:
        return QEL_FALSE;
    }
}

static const char *const WriterHistoryRemoteReaderManager_g_stepNames[] = {
    "",
    "remote reader list description",
    "remote reader list",
    "remote reader pool",
    "AppAck remote reader list description",
    "AppAck remote reader list",
    "remote reader virtual writer list description",
    "remote reader virtual writer pool",
    "sequence number interval pool",
    "sn interval list description",
    "sequence number interval list",
    "sequence number interval list",
    "create database stmt",
};

WriterHistoryRemoteReaderManager *
WriterHistoryRemoteReaderManager_new(const WriterHistoryRemoteReaderManagerSizes *sizes,
                                     WriterHistoryVirtualWriterList *virtualWriterList, const char *tableNameSuffix,
                                     const MIGRtpsGuid *writerGuid, WriterHistoryOdbcDatabaseConnection *database,
                                     const REDASequenceNumber *nextSnSource)
{
    WriterHistoryRemoteReaderManager *self = nullptr;
    QELOsapiHeap_allocateStructure(&self, struct WriterHistoryRemoteReaderManager);
    if (self == nullptr) {
        QEL_LOG_FATAL(WRITERHISTORY_LOG_CREATE_s, "remote reader manager");
        return nullptr;
    }
    memset(self, 0, sizeof(*self));
    self->virtualWriterList = virtualWriterList;
    self->tableNameSuffix = tableNameSuffix;
    if (writerGuid != nullptr) {
        self->writerGuid = *writerGuid;
    }
    self->database = database;
    self->nextSnSource = nextSnSource;
    self->skipOwnVirtualWriter = 1;
    self->virtualGuidLength = 16;
    for (int32_t step = RRM_STEP_READER_DESCRIPTION; step <= RRM_STEP_STATEMENT; ++step) {
        if (!WriterHistoryRemoteReaderManager_createStep(self, step, sizes)) {
            const char *name = WriterHistoryRemoteReaderManager_g_stepNames[step];
            if (step == RRM_STEP_READER_LIST || step == RRM_STEP_APP_ACK_LIST || step == RRM_STEP_NEWLY_ACKED_LIST ||
                step == RRM_STEP_APP_ACK_INTERVALS) {
                QEL_LOG_FATAL(WRITERHISTORY_LOG_INIT_s, name);
            } else {
                QEL_LOG_FATAL(WRITERHISTORY_LOG_CREATE_s, name);
            }
            WriterHistoryRemoteReaderManager_delete(self);
            return nullptr;
        }
        self->createdStep = step;
    }
    return self;
}

void WriterHistoryRemoteReaderManager_delete(WriterHistoryRemoteReaderManager *self)
{
    if (self == nullptr) {
        return;
    }
    const int32_t step = self->createdStep;
    if (step >= RRM_STEP_APP_ACK_INTERVALS) {
        REDASkiplistNode *node;
        while ((node = REDASkiplist_getFirstNode(&self->remoteReaderList)) != nullptr) {
            WriterHistoryRemoteReaderManager_removeRemoteReader(
                self, nullptr, static_cast<WriterHistoryRemoteReader *>(node->userData), QEL_TRUE);
        }
    }
    if (step >= RRM_STEP_STATEMENT && self->getSnFromVirtualInfoStatement != nullptr) {
        const WriterHistoryManagerDatabaseOps *ops = WriterHistoryManagerDatabase_get();
        if (ops != nullptr) {
            ops->dropStatement(self->database, self->getSnFromVirtualInfoStatement, "drop statement");
        }
    }
    if (step >= RRM_STEP_APP_ACK_INTERVALS) {
        REDASequenceNumberIntervalList_finalize(&self->appAckIntervals);
    }
    if (step >= RRM_STEP_NEWLY_ACKED_LIST) {
        REDASequenceNumberIntervalList_finalize(&self->newlyAckedIntervals);
    }
    if (step >= RRM_STEP_INTERVAL_DESCRIPTION) {
        REDASkiplist_deleteDefaultAllocator(&self->snIntervalListDescription);
    }
    if (step >= RRM_STEP_INTERVAL_POOL) {
        REDAFastBufferPool_delete(self->snIntervalPool);
    }
    if (step >= RRM_STEP_VIRTUAL_WRITER_POOL) {
        REDAFastBufferPool_delete(self->remoteReaderVirtualWriterPool);
    }
    if (step >= RRM_STEP_VIRTUAL_WRITER_DESCRIPTION) {
        REDASkiplist_deleteDefaultAllocator(&self->remoteReaderVirtualWriterListDescription);
    }
    if (step >= RRM_STEP_APP_ACK_LIST) {
        REDASkiplist_finalize(&self->appAckRemoteReaderList);
    }
    if (step >= RRM_STEP_APP_ACK_DESCRIPTION) {
        REDASkiplist_deleteDefaultAllocator(&self->appAckRemoteReaderListDescription);
    }
    if (step >= RRM_STEP_READER_POOL) {
        REDAFastBufferPool_delete(self->remoteReaderPool);
    }
    if (step >= RRM_STEP_READER_LIST) {
        REDASkiplist_finalize(&self->remoteReaderList);
    }
    if (step >= RRM_STEP_READER_DESCRIPTION) {
        REDASkiplist_deleteDefaultAllocator(&self->remoteReaderListDescription);
    }
    QELOsapiHeap_freeStructure(self);
}

static QELBool WriterHistoryRemoteReaderManager_bindGetSn(void *owner, void *statement)
{
    WriterHistoryRemoteReaderManager *self = static_cast<WriterHistoryRemoteReaderManager *>(owner);
    const WriterHistoryManagerDatabaseOps *ops = WriterHistoryManagerDatabase_get();
    return ops->bindParameter(self->database, statement, 1, WRITERHISTORY_SQL_C_BINARY, WRITERHISTORY_SQL_BINARY,
                              self->virtualGuidParameter, 16, &self->virtualGuidLength,
                              "bind virtual_guid parameter") &&
           ops->bindParameter(self->database, statement, 2, WRITERHISTORY_SQL_C_SBIGINT, WRITERHISTORY_SQL_BIGINT,
                              &self->virtualSnParameter, 0, nullptr, "bind virtual_sn parameter") &&
           ops->bindColumn(self->database, statement, 1, WRITERHISTORY_SQL_C_SBIGINT, &self->snColumn, 0, nullptr,
                           "bind sn column");
}

/* The table suffix is the database history's own configuration, not outside input: it may shape the text. */
QELBool WriterHistoryRemoteReaderManager_createGetSnFromVirtualInfoStatement(WriterHistoryRemoteReaderManager *self)
{
    const WriterHistoryManagerDatabaseOps *ops = WriterHistoryManagerDatabase_get();
    const QELBool firstSyntax =
        ops != nullptr && ops->getDialect(self->database) == WRITERHISTORY_DATABASE_DIALECT_TIMESTEN;
    char text[1024];
    const int length = snprintf(text, sizeof(text),
                                firstSyntax ? "SELECT FIRST 1 sn FROM WS%s WHERE virtual_guid=? AND virtual_sn > ?"
                                            : "SELECT sn FROM WS%s WHERE virtual_guid=? AND virtual_sn > ? LIMIT 1",
                                self->tableNameSuffix != nullptr ? self->tableNameSuffix : "");
    self->getSnFromVirtualInfoStatement = WriterHistoryManager_prepareStatement(
        self->database, QEL_TRUE, (length < 0 || length >= (int)sizeof(text)) ? nullptr : text, "string too long",
        WriterHistoryRemoteReaderManager_bindGetSn, self);
    return self->getSnFromVirtualInfoStatement != nullptr;
}
