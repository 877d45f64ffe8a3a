#include <stdio.h>
#include <string.h>

#include "osapi/Heap.h"
#include "reda/OrderedDataType.h"
#include "writer_history/WriterHistoryManagerDatabase.h"
#include "writer_history/WriterHistoryManagersI.h"
#include "writer_history/WriterHistoryVirtualWriterListI.h"
#include "writer_history/odbc/WriterHistoryOdbcGuid.h"

QEL_LOG_SITE(WriterHistoryLog_g_masks, WRITERHISTORY_SUBMODULE_MASK_MANAGERS);

int WriterHistoryVirtualSample_compare(const void *left, const void *right)
{
    return REDASequenceNumber_compare(&static_cast<const WriterHistoryVirtualSample *>(left)->virtualSn,
                                      &static_cast<const WriterHistoryVirtualSample *>(right)->virtualSn);
}

WriterHistoryVirtualWriter *WriterHistoryVirtualWriter_fromPendingAckNode(REDAInlineListNode *node)
{
    if (node == nullptr) {
        return nullptr;
    }
    return reinterpret_cast<WriterHistoryVirtualWriter *>(reinterpret_cast<char *>(node) -
                                                          offsetof(WriterHistoryVirtualWriter, pendingAckNode));
}

WriterHistoryVirtualWriter *WriterHistoryVirtualWriter_fromChangedNode(REDAInlineListNode *node, QELBool durable)
{
    if (node == nullptr) {
        return nullptr;
    }
    const size_t offset = durable ? offsetof(WriterHistoryVirtualWriter, durAckChangedNode)
                                  : offsetof(WriterHistoryVirtualWriter, appAckChangedNode);
    return reinterpret_cast<WriterHistoryVirtualWriter *>(reinterpret_cast<char *>(node) - offset);
}

void WriterHistoryVirtualWriterList_markChanged(WriterHistoryVirtualWriterList *self,
                                                WriterHistoryVirtualWriter *writer, QELBool durable)
{
    if (durable) {
        writer->durAckChanged = 1;
        if (writer->durAckChangedNode.list == nullptr) {
            REDAInlineList_addNodeToBackEA(&self->durAckChangedList, &writer->durAckChangedNode);
        }
    } else {
        writer->appAckChanged = 1;
        if (writer->appAckChangedNode.list == nullptr) {
            REDAInlineList_addNodeToBackEA(&self->appAckChangedList, &writer->appAckChangedNode);
        }
    }
}

static REDAFastBufferPool *WriterHistoryVirtualWriterList_newPool(int32_t size, int32_t initial, int32_t maximal)
{
    REDAFastBufferPoolProperty property = REDA_FAST_BUFFER_POOL_PROPERTY_DEFAULT;
    if (maximal > 0 && initial > maximal) {
        initial = maximal;
    }
    property.growth.initial = initial < 1 ? 1 : initial;
    property.growth.maximal = maximal > 0 ? maximal : -1;
    property.growth.increment = -1;
    property.zeroBufferContent = QEL_TRUE;
    return REDAFastBufferPool_new(size, 8, &property);
}

/* Twice a sample limit, unlimited when the limit is not positive or the product overflows. */
static int32_t WriterHistoryVirtualWriterList_double(int32_t value)
{
    if (value <= 0 || value > 0x3FFFFFFF) {
        return -1;
    }
    return value * 2;
}

WriterHistoryVirtualWriterList *
WriterHistoryVirtualWriterList_new(QELBool inMemory, int32_t ackKind, const MIGRtpsGuid *virtualGuid,
                                   const MIGRtpsGuid *writerGuid, const char *tableSuffix, int32_t maxSamples,
                                   int32_t initialSamples, int32_t initialVirtualWriters, int32_t maxVirtualWriters,
                                   WriterHistoryOdbcDatabaseConnection *connection, QELBool keepVirtualWriters,
                                   QELBool keepVirtualWritersForSubscriptions)
{
    WriterHistoryVirtualWriterList *self = nullptr;
    QELOsapiHeap_allocateStructure(&self, struct WriterHistoryVirtualWriterList);
    if (self == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, WRITERHISTORY_LOG_CREATE_s, "virtual writer list");
        return nullptr;
    }
    memset(self, 0, sizeof(*self));
    self->inMemory = inMemory ? QEL_TRUE : QEL_FALSE;
    self->ackKind = ackKind;
    if (virtualGuid != nullptr) {
        self->virtualGuid = *virtualGuid;
    }
    if (writerGuid != nullptr) {
        self->writerGuid = *writerGuid;
    }
    self->keepVirtualWriters = keepVirtualWriters ? QEL_TRUE : QEL_FALSE;
    self->keepVirtualWritersForSubscriptions = keepVirtualWritersForSubscriptions ? QEL_TRUE : QEL_FALSE;
    self->connection = connection;
    REDAInlineList_init(&self->pendingAckList);
    REDAInlineList_init(&self->refreshList);
    REDAInlineList_init(&self->appAckChangedList);
    REDAInlineList_init(&self->durAckChangedList);

    const char *failed = nullptr;
    const int32_t expectedWriters = initialVirtualWriters > 0 ? initialVirtualWriters : 1;
    if (!REDASkiplist_newDefaultAllocator(&self->virtualWriterDescription,
                                          REDASkiplist_getLevelFromCount(maxVirtualWriters), expectedWriters)) {
        failed = "virtual writer list description";
    } else {
        self->virtualWriterDescriptionCreated = QEL_TRUE;
        self->virtualWriters =
            REDASkiplist_new(&self->virtualWriterDescription, REDAOrderedDataType_compareQuadUInt, nullptr, 0, 0);
        if (self->virtualWriters == nullptr) {
            failed = "virtual writer list";
        }
    }
    if (failed == nullptr) {
        self->virtualWriterPool = WriterHistoryVirtualWriterList_newPool((int32_t)sizeof(WriterHistoryVirtualWriter),
                                                                         initialVirtualWriters, maxVirtualWriters);
        if (self->virtualWriterPool == nullptr) {
            failed = "virtual writer pool";
        }
    }
    if (failed == nullptr && self->inMemory) {
        const int32_t initial = WriterHistoryVirtualWriterList_double(initialSamples);
        self->virtualSamplePool = WriterHistoryVirtualWriterList_newPool(
            (int32_t)sizeof(WriterHistoryVirtualSample), initial, WriterHistoryVirtualWriterList_double(maxSamples));
        if (self->virtualSamplePool == nullptr) {
            failed = "virtual sample";
        } else if (!REDASkiplist_newDefaultAllocator(&self->sampleListDescription,
                                                     REDASkiplist_getLevelFromCount(maxSamples),
                                                     initial > 0 ? initial : 1)) {
            failed = "virtual sample list description";
        } else {
            self->sampleListDescriptionCreated = QEL_TRUE;
        }
    } else if (failed == nullptr) {
        if (tableSuffix != nullptr) {
            const size_t length = strlen(tableSuffix);
            if (length >= sizeof(self->tableSuffix)) {
                failed = "select virtual writer info statement";
            } else {
                memcpy(self->tableSuffix, tableSuffix, length + 1);
            }
        }
        if (failed == nullptr && !WriterHistoryVirtualWriterList_createSelectVirtualWriterInfoStatement(self)) {
            failed = "select virtual writer info statement";
        }
    }
    if (failed == nullptr) {
        self->snIntervalPool =
            WriterHistoryVirtualWriterList_newPool((int32_t)sizeof(REDASequenceNumberInterval), 1, -1);
        if (self->snIntervalPool == nullptr) {
            failed = "sequence number interval pool";
        } else if (!REDASkiplist_newDefaultAllocator(&self->intervalListDescription, REDA_SKIPLIST_MAX_LEVEL, 8)) {
            failed = "sn interval list description";
        } else {
            self->intervalListDescriptionCreated = QEL_TRUE;
        }
    }
    if (failed != nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, WRITERHISTORY_LOG_CREATE_s, failed);
        WriterHistoryVirtualWriterList_delete(self);
        return nullptr;
    }
    return self;
}

void WriterHistoryVirtualWriterList_delete(WriterHistoryVirtualWriterList *self)
{
    if (self == nullptr) {
        return;
    }
    if (self->virtualWriters != nullptr) {
        REDASkiplistNode *node = REDASkiplist_getFirstNode(self->virtualWriters);
        while (node != nullptr) {
            REDASkiplistNode *next = REDASkiplistNode_getNext(node);
            WriterHistoryVirtualWriterList_deleteVirtualWriter(
                self, static_cast<WriterHistoryVirtualWriter *>(node->userData));
            node = next;
        }
        REDASkiplist_delete(self->virtualWriters);
    }
    if (self->virtualWriterDescriptionCreated) {
        REDASkiplist_deleteDefaultAllocator(&self->virtualWriterDescription);
    }
    if (self->sampleListDescriptionCreated) {
        REDASkiplist_deleteDefaultAllocator(&self->sampleListDescription);
    }
    if (self->intervalListDescriptionCreated) {
        REDASkiplist_deleteDefaultAllocator(&self->intervalListDescription);
    }
    if (self->virtualWriterPool != nullptr) {
        REDAFastBufferPool_delete(self->virtualWriterPool);
    }
    if (self->virtualSamplePool != nullptr) {
        REDAFastBufferPool_delete(self->virtualSamplePool);
    }
    if (self->snIntervalPool != nullptr) {
        REDAFastBufferPool_delete(self->snIntervalPool);
    }
    void *const statements[] = {self->selectVirtualWriterInfoStatement, self->selectOwnVirtualWriterInfoStatement};
    for (void *statement : statements) {
        if (statement != nullptr) {
            WriterHistoryManagerDatabase_get()->dropStatement(self->connection, statement, "drop statement");
        }
    }
    QELOsapiHeap_freeStructure(self);
}

namespace {

QELBool WriterHistoryVirtualWriterList_bindCountAndMinimum(WriterHistoryVirtualWriterList *self, void *statement,
                                                           const char *countAction, const char *minimumAction)
{
    const WriterHistoryManagerDatabaseOps *ops = WriterHistoryManagerDatabase_get();
    return ops->bindColumn(self->connection, statement, 1, WRITERHISTORY_SQL_C_LONG, &self->countColumn,
                           (int32_t)sizeof(self->countColumn), nullptr, countAction) &&
           ops->bindColumn(self->connection, statement, 2, WRITERHISTORY_SQL_C_SBIGINT, &self->minSnColumn,
                           (int32_t)sizeof(self->minSnColumn), &self->minSnIndicator, minimumAction);
}

QELBool WriterHistoryVirtualWriterList_bindWriterInfo(void *owner, void *statement)
{
    WriterHistoryVirtualWriterList *self = static_cast<WriterHistoryVirtualWriterList *>(owner);
    self->guidParameterLength = (int64_t)sizeof(self->guidParameter);
    return WriterHistoryManagerDatabase_get()->bindParameter(
               self->connection, statement, 1, WRITERHISTORY_SQL_C_BINARY, WRITERHISTORY_SQL_BINARY,
               self->guidParameter, (int32_t)sizeof(self->guidParameter), &self->guidParameterLength,
               "bind virtual_guid parameter") &&
           WriterHistoryVirtualWriterList_bindCountAndMinimum(self, statement, "bind sampleCount column",
                                                              "bind MIN(virtual_sn) column");
}

QELBool WriterHistoryVirtualWriterList_bindOwnWriterInfo(void *owner, void *statement)
{
    return WriterHistoryVirtualWriterList_bindCountAndMinimum(static_cast<WriterHistoryVirtualWriterList *>(owner),
                                                              statement, "bind COUNT(*) column", "bind MIN(sn) column");
}

} // namespace

/*
 * The two reads of the sample table: a virtual writer's count and first
 * virtual SN, and the history's own count and first SN. They run where the
 * history writes its samples: on the autocommit connection, which is the
 * regular one when the history commits in batches. A read on the regular
 * connection would hold a transaction open there.
 */
QELBool WriterHistoryVirtualWriterList_createSelectVirtualWriterInfoStatement(WriterHistoryVirtualWriterList *self)
{
    if (self->connection == nullptr || WriterHistoryManagerDatabase_get() == nullptr ||
        !WriterHistoryOdbcPlugin_isTableSuffix(self->tableSuffix)) {
        return QEL_FALSE;
    }
    char text[1024];
    const int length = snprintf(text, sizeof(text), "SELECT COUNT(*), MIN(virtual_sn) FROM WS%s WHERE virtual_guid=?",
                                self->tableSuffix);
    if (length < 0 || (size_t)length >= sizeof(text)) {
        return QEL_FALSE;
    }
    self->selectVirtualWriterInfoStatement = WriterHistoryManager_prepareStatement(
        self->connection, QEL_TRUE, text, "sql string too long", WriterHistoryVirtualWriterList_bindWriterInfo, self);
    if (self->selectVirtualWriterInfoStatement == nullptr) {
        return QEL_FALSE;
    }
    snprintf(text, sizeof(text), "SELECT COUNT(*), MIN(sn) FROM WS%s", self->tableSuffix);
    self->selectOwnVirtualWriterInfoStatement =
        WriterHistoryManager_prepareStatement(self->connection, QEL_TRUE, text, "sql string too long",
                                              WriterHistoryVirtualWriterList_bindOwnWriterInfo, self);
    return self->selectOwnVirtualWriterInfoStatement != nullptr ? QEL_TRUE : QEL_FALSE;
}

WriterHistoryVirtualWriter *WriterHistoryVirtualWriterList_findVirtualWriter(WriterHistoryVirtualWriterList *self,
                                                                             const MIGRtpsGuid *guid)
{
    REDASkiplistNode *node = REDASkiplist_findNode(self->virtualWriters, guid);
    return node != nullptr ? static_cast<WriterHistoryVirtualWriter *>(node->userData) : nullptr;
}

WriterHistoryVirtualWriter *WriterHistoryVirtualWriterList_getFirstVirtualWriter(WriterHistoryVirtualWriterList *self)
{
    self->virtualWriterCursor = REDASkiplist_getFirstNode(self->virtualWriters);
    return self->virtualWriterCursor != nullptr
               ? static_cast<WriterHistoryVirtualWriter *>(self->virtualWriterCursor->userData)
               : nullptr;
}

WriterHistoryVirtualWriter *WriterHistoryVirtualWriterList_getNextVirtualWriter(WriterHistoryVirtualWriterList *self)
{
    if (self->virtualWriterCursor == nullptr) {
        return nullptr;
    }
    self->virtualWriterCursor = REDASkiplistNode_getNext(self->virtualWriterCursor);
    return self->virtualWriterCursor != nullptr
               ? static_cast<WriterHistoryVirtualWriter *>(self->virtualWriterCursor->userData)
               : nullptr;
}

void WriterHistoryVirtualWriterList_deleteVirtualWriter(WriterHistoryVirtualWriterList *self,
                                                        WriterHistoryVirtualWriter *writer)
{
    if (writer == nullptr) {
        return;
    }
    if (self->virtualWriterCursor != nullptr && self->virtualWriterCursor->userData == writer) {
        /* An iteration over the writers goes on from the one before. */
        self->virtualWriterCursor = self->virtualWriterCursor->backward;
    }
    if (writer->sampleListsCreated) {
        for (REDASkiplistNode *node = REDASkiplist_getFirstNode(&writer->sampleList); node != nullptr;
             node = REDASkiplistNode_getNext(node)) {
            REDAFastBufferPool_returnBuffer(self->virtualSamplePool, node->userData);
        }
        REDASkiplist_finalize(&writer->sampleList);
        REDASkiplist_finalize(&writer->appAckPendingList);
        REDASkiplist_finalize(&writer->durAckPendingList);
        writer->sampleListsCreated = QEL_FALSE;
    }
    for (int32_t i = 0; i < writer->intervalListsCreated; ++i) {
        if (i < WRITERHISTORY_VIRTUAL_WRITER_INTERVAL_LIST_COUNT) {
            REDASequenceNumberIntervalList_finalize(&writer->appAckIntervalList[i]);
        } else {
            REDASequenceNumberIntervalList_finalize(
                &writer->durAckIntervalList[i - WRITERHISTORY_VIRTUAL_WRITER_INTERVAL_LIST_COUNT]);
        }
    }
    writer->intervalListsCreated = 0;
    if (writer->refreshNode.list != nullptr) {
        REDAInlineList_removeNodeEA(&writer->refreshNode);
    }
    if (writer->appAckChangedNode.list != nullptr) {
        REDAInlineList_removeNodeEA(&writer->appAckChangedNode);
    }
    if (writer->durAckChangedNode.list != nullptr) {
        REDAInlineList_removeNodeEA(&writer->durAckChangedNode);
    }
    if (writer->pendingAckNode.list != nullptr) {
        REDAInlineList_removeNodeEA(&writer->pendingAckNode);
    }
    if (self->ownVirtualWriter == writer) {
        self->ownVirtualWriter = nullptr;
    }
    if (writer->self == writer) {
        /* Linked in the writer skiplist. */
        REDASkiplistNode *node = REDASkiplist_removeNodeEA(self->virtualWriters, &writer->guid);
        REDASkiplist_deleteNode(self->virtualWriters, node);
    }
    REDAFastBufferPool_returnBuffer(self->virtualWriterPool, writer);
}

static QELBool WriterHistoryVirtualWriter_createLists(WriterHistoryVirtualWriterList *self,
                                                      WriterHistoryVirtualWriter *writer, int32_t *reason)
{
    if (self->inMemory) {
        static const char *const names[3] = {"sample list", "app ack sample list", "dur ack sample list"};
        REDASkiplist *lists[3] = {&writer->sampleList, &writer->appAckPendingList, &writer->durAckPendingList};
        for (int i = 0; i < 3; ++i) {
            if (!REDASkiplist_init(lists[i], &self->sampleListDescription, WriterHistoryVirtualSample_compare, nullptr,
                                   0, 0)) {
                for (int j = 0; j < i; ++j) {
                    REDASkiplist_finalize(lists[j]);
                }
                QEL_LOG(QEL_LOG_LEVEL_ERROR, WRITERHISTORY_LOG_CREATE_s, names[i]);
                *reason = WRITERHISTORY_VIRTUAL_WRITER_REASON_OUT_OF_RESOURCES;
                return QEL_FALSE;
            }
        }
        writer->sampleListsCreated = QEL_TRUE;
    }
    for (int32_t i = 0; i < 2 * WRITERHISTORY_VIRTUAL_WRITER_INTERVAL_LIST_COUNT; ++i) {
        REDASequenceNumberIntervalList *list =
            i < WRITERHISTORY_VIRTUAL_WRITER_INTERVAL_LIST_COUNT
                ? &writer->appAckIntervalList[i]
                : &writer->durAckIntervalList[i - WRITERHISTORY_VIRTUAL_WRITER_INTERVAL_LIST_COUNT];
        if (!REDASequenceNumberIntervalList_initialize(list, &self->intervalListDescription, self->snIntervalPool,
                                                       nullptr, QEL_FALSE)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, WRITERHISTORY_LOG_CREATE_s, "sequence number interval list");
            *reason = WRITERHISTORY_VIRTUAL_WRITER_REASON_OUT_OF_RESOURCES;
            return QEL_FALSE;
        }
        writer->intervalListsCreated = i + 1;
    }
    return QEL_TRUE;
}

WriterHistoryVirtualWriter *WriterHistoryVirtualWriterList_assertVirtualWriter(
    WriterHistoryVirtualWriterList *self, int32_t *reason, QELBool *found, const MIGRtpsGuid *guid,
    uint32_t sampleCountLow, int32_t sampleCountHigh, uint32_t firstVirtualSnLow, int32_t firstVirtualSnHigh,
    uint32_t lastVirtualSnLow, int32_t lastVirtualSnHigh, uint32_t firstSnLow, int32_t firstSnHigh, uint32_t lastSnLow,
    int32_t lastSnHigh)
{
    int32_t localReason = WRITERHISTORY_VIRTUAL_WRITER_REASON_ERROR;
    QELBool localFound = QEL_FALSE;
    if (reason == nullptr) {
        reason = &localReason;
    }
    if (found == nullptr) {
        found = &localFound;
    }
    *reason = WRITERHISTORY_VIRTUAL_WRITER_REASON_ERROR;
    *found = QEL_FALSE;
    WriterHistoryVirtualWriter *writer = WriterHistoryVirtualWriterList_findVirtualWriter(self, guid);
    if (writer != nullptr) {
        *found = QEL_TRUE;
        *reason = WRITERHISTORY_VIRTUAL_WRITER_REASON_OK;
        return writer;
    }
    writer = static_cast<WriterHistoryVirtualWriter *>(
        REDAFastBufferPool_getBuffer(self->virtualWriterPool, REDA_FAST_BUFFER_POOL_BUFFER_SIZE_DEFAULT));
    if (writer == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_WARNING, WRITERHISTORY_LOG_EXCEEDED_MAX_VIRTUAL_WRITERS);
        *reason = WRITERHISTORY_VIRTUAL_WRITER_REASON_OUT_OF_RESOURCES;
        return nullptr;
    }
    memset(writer, 0, sizeof(*writer));
    writer->guid = *guid;
    writer->sampleCount = (int64_t)(((uint64_t)(uint32_t)sampleCountHigh << 32) | sampleCountLow);
    writer->firstVirtualSn.high = firstVirtualSnHigh;
    writer->firstVirtualSn.low = firstVirtualSnLow;
    writer->lastVirtualSn.high = lastVirtualSnHigh;
    writer->lastVirtualSn.low = lastVirtualSnLow;
    writer->firstSn.high = firstSnHigh;
    writer->firstSn.low = firstSnLow;
    writer->lastSn.high = lastSnHigh;
    writer->lastSn.low = lastSnLow;
    if (!self->inMemory) {
        /* Read back from the sample table when first needed. */
        writer->firstSn.high = 0;
        writer->firstSn.low = 1;
    }
    if (!WriterHistoryVirtualWriter_createLists(self, writer, reason)) {
        WriterHistoryVirtualWriterList_deleteVirtualWriter(self, writer);
        return nullptr;
    }
    QELBool existed = QEL_FALSE;
    if (REDASkiplist_assertNodeEA(self->virtualWriters, &existed, writer, 0, 0) == nullptr || existed) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, WRITERHISTORY_LOG_ADD_s, "virtual writer");
        WriterHistoryVirtualWriterList_deleteVirtualWriter(self, writer);
        *reason = WRITERHISTORY_VIRTUAL_WRITER_REASON_OUT_OF_RESOURCES;
        return nullptr;
    }
    writer->self = writer;
    if (memcmp(&writer->guid, &self->writerGuid, sizeof(MIGRtpsGuid)) == 0) {
        self->ownVirtualWriter = writer;
    }
    if (writer->sampleCount > 0 && WriterHistoryVirtualWriterList_mayBePending(self, writer)) {
        REDAInlineList_addNodeToBackEA(&self->pendingAckList, &writer->pendingAckNode);
    }
    *reason = WRITERHISTORY_VIRTUAL_WRITER_REASON_OK;
    return writer;
}
