#include "reda/OrderedDataType.h"
#include "writer_history/WriterHistoryManagersI.h"

QEL_LOG_SITE(WriterHistoryLog_g_masks, WRITERHISTORY_SUBMODULE_MASK_MANAGERS);

/* Remote readers and their per-virtual-writer records: asserting, finding and removing them. */

WriterHistoryRemoteReader *WriterHistoryRemoteReaderManager_findRemoteReader(WriterHistoryRemoteReaderManager *self,
                                                                             const MIGRtpsGuid *readerGuid,
                                                                             int32_t which)
{
    const REDASkiplist *list =
        which == WRITERHISTORY_REMOTE_READER_LIST_APP_ACK ? &self->appAckRemoteReaderList : &self->remoteReaderList;
    REDASkiplistNode *node = REDASkiplist_findNode(list, readerGuid);
    return node != nullptr ? static_cast<WriterHistoryRemoteReader *>(node->userData) : nullptr;
}

int32_t WriterHistoryRemoteReaderManager_getAppAckRemoteReaderCount(const WriterHistoryRemoteReaderManager *self)
{
    return self->appAckRemoteReaderList.nodeCount;
}

static void WriterHistoryRemoteReaderManager_refreshLogged(WriterHistoryRemoteReaderManager *self,
                                                           WriterHistoryRemoteReader *reader)
{
    if (!WriterHistoryRemoteReaderManager_refreshRemoteReaderInfo(self, reader, &reader->guid)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, WRITERHISTORY_LOG_FAILURE_s, "refresh remote reader info from database");
    }
}

static void WriterHistoryRemoteReaderManager_markFirstChanged(WriterHistoryRemoteReaderManager *self,
                                                              WriterHistoryRemoteReader *reader)
{
    if (self->firstChangedAppAckReader == nullptr ||
        WriterHistoryManager_compareGuid(&reader->guid, &self->firstChangedAppAckReader->guid) < 0) {
        self->firstChangedAppAckReader = reader;
    }
}

WriterHistoryRemoteReader *
WriterHistoryRemoteReaderManager_assertRemoteReader(WriterHistoryRemoteReaderManager *self, int32_t *failReason,
                                                    QELBool *existed, void *reserved, const MIGRtpsGuid *readerGuid,
                                                    const char *durableSubscriptionName, QELBool needsAppAck)
{
    (void)reserved;
    *failReason = WRITERHISTORY_MANAGER_REASON_ERROR;
    WriterHistoryRemoteReader *reader =
        WriterHistoryRemoteReaderManager_findRemoteReader(self, readerGuid, WRITERHISTORY_REMOTE_READER_LIST_ALL);
    if (reader != nullptr) {
        *existed = QEL_TRUE;
        ++reader->refCount;
        if (needsAppAck) {
            WriterHistoryRemoteReaderManager_refreshLogged(self, reader);
        }
        *failReason = WRITERHISTORY_MANAGER_REASON_OK;
        return reader;
    }
    if (!WriterHistoryManager_checkDurableSubscriptionName(durableSubscriptionName)) {
        return nullptr;
    }
    reader = static_cast<WriterHistoryRemoteReader *>(REDAFastBufferPool_getBuffer(self->remoteReaderPool, -1));
    if (reader == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, WRITERHISTORY_LOG_MESSAGE_s, "exceeded max remote readers");
        *failReason = WRITERHISTORY_MANAGER_REASON_OUT_OF_RESOURCES;
        return nullptr;
    }
    reader->guid = *readerGuid;
    reader->needsAppAck = needsAppAck ? 1 : 0;
    reader->refCount = 1;
    reader->hasDurableSubscription = 0;
    reader->firstNonAppAckSn = {0, 1};
    reader->firstNonAckSn = {0, 1};
    reader->statement = nullptr;
    reader->readAheadOpen = 0;
    reader->readAheadSn = {0, 0};
    if (durableSubscriptionName != nullptr) {
        strcpy(reader->durableSubscriptionName, durableSubscriptionName);
        reader->hasDurableSubscription = 1;
    }
    QELBool already = QEL_FALSE;
    if (REDASkiplist_assertNodeEA(&self->remoteReaderList, &already, reader, 0, 0) == nullptr || already) {
        REDAFastBufferPool_returnBuffer(self->remoteReaderPool, reader);
        QEL_LOG_FATAL(WRITERHISTORY_LOG_ASSERT_s, "remote reader");
        return nullptr;
    }
    if (!needsAppAck) {
        if (reader->hasDurableSubscription) {
            ++self->namedReaderCount;
        }
        *existed = QEL_FALSE;
        *failReason = WRITERHISTORY_MANAGER_REASON_OK;
        return reader;
    }
    /* Not yet listed as needing acknowledgement: a failed removal below must not touch that list. */
    reader->needsAppAck = 0;
    if (REDASkiplist_assertNodeEA(&self->appAckRemoteReaderList, &already, reader, 0, 0) == nullptr || already) {
        QEL_LOG_FATAL(WRITERHISTORY_LOG_ASSERT_s, "AppAck remote reader");
        reader->hasDurableSubscription = 0;
        WriterHistoryRemoteReaderManager_removeRemoteReader(self, readerGuid, reader, QEL_TRUE);
        return nullptr;
    }
    if (!REDASkiplist_init(&reader->virtualWriters, &self->remoteReaderVirtualWriterListDescription,
                           REDAOrderedDataType_compareQuadUInt, nullptr, 0, 0)) {
        QEL_LOG_FATAL(WRITERHISTORY_LOG_INIT_s, "AppAck remote reader virtual writer list");
        REDASkiplist_deleteNode(&self->appAckRemoteReaderList,
                                REDASkiplist_removeNodeEA(&self->appAckRemoteReaderList, reader));
        reader->hasDurableSubscription = 0;
        WriterHistoryRemoteReaderManager_removeRemoteReader(self, readerGuid, reader, QEL_TRUE);
        return nullptr;
    }
    reader->needsAppAck = 1;
    WriterHistoryRemoteReaderManager_markFirstChanged(self, reader);
    WriterHistoryRemoteReaderManager_refreshLogged(self, reader);
    *existed = QEL_FALSE;
    *failReason = WRITERHISTORY_MANAGER_REASON_OK;
    return reader;
}

void WriterHistoryRemoteReaderManager_removeRemoteReader(WriterHistoryRemoteReaderManager *self,
                                                         const MIGRtpsGuid *readerGuid,
                                                         WriterHistoryRemoteReader *reader, QELBool force)
{
    if (reader == nullptr) {
        reader =
            WriterHistoryRemoteReaderManager_findRemoteReader(self, readerGuid, WRITERHISTORY_REMOTE_READER_LIST_ALL);
        if (reader == nullptr) {
            return;
        }
    }
    --reader->refCount;
    if (!force && reader->refCount > 0) {
        return;
    }
    if (!reader->needsAppAck) {
        if (reader->hasDurableSubscription) {
            --self->namedReaderCount;
        }
    } else {
        REDASkiplistNode *node;
        while ((node = REDASkiplist_getFirstNode(&reader->virtualWriters)) != nullptr) {
            WriterHistoryRemoteReaderManager_removeRemoteReaderVirtualWriter(
                self, reader, static_cast<WriterHistoryRemoteReaderVirtualWriter *>(node->userData));
        }
        REDASkiplist_finalize(&reader->virtualWriters);
        REDASkiplistNode *own = REDASkiplist_findNode(&self->appAckRemoteReaderList, &reader->guid);
        REDASkiplistNode *next = own != nullptr ? REDASkiplistNode_getNext(own) : nullptr;
        WriterHistoryRemoteReader *successor =
            next != nullptr ? static_cast<WriterHistoryRemoteReader *>(next->userData) : nullptr;
        if (own == nullptr) {
            QEL_LOG_FATAL(WRITERHISTORY_LOG_FAILURE_s, "update remote reader state");
        } else if (self->firstChangedAppAckReader == nullptr ||
                   WriterHistoryManager_compareGuid(&reader->guid, &self->firstChangedAppAckReader->guid) <= 0) {
            /* The intersections from this reader on no longer hold: they restart at its successor. */
            self->firstChangedAppAckReader = successor;
        }
        if (own != nullptr && self->firstChangedAppAckReader == nullptr && own->backward != nullptr &&
            own->backward != self->appAckRemoteReaderList.head) {
            /*
             * The last reader leaves: what the others acknowledged may now be
             * acknowledged by all. Without a marker nothing would recompute it
             * until another APP_ACK, and a writer waiting for room would wait
             * for one that may never come.
             */
            self->firstChangedAppAckReader = static_cast<WriterHistoryRemoteReader *>(own->backward->userData);
        }
        REDASkiplist_deleteNode(&self->appAckRemoteReaderList,
                                REDASkiplist_removeNodeEA(&self->appAckRemoteReaderList, &reader->guid));
    }
    if (reader->statement != nullptr) {
        const WriterHistoryManagerDatabaseOps *ops = WriterHistoryManagerDatabase_get();
        if (ops != nullptr) {
            ops->dropStatement(self->database, reader->statement, "drop statement");
        }
        reader->statement = nullptr;
    }
    /* An unlinked node stays taken from the list's pool until deleted: readers come and go for the writer's life. */
    REDASkiplist_deleteNode(&self->remoteReaderList, REDASkiplist_removeNodeEA(&self->remoteReaderList, &reader->guid));
    REDAFastBufferPool_returnBuffer(self->remoteReaderPool, reader);
}

WriterHistoryRemoteReaderVirtualWriter *WriterHistoryRemoteReaderManager_findRemoteReaderVirtualWriter(
    WriterHistoryRemoteReaderManager *self, WriterHistoryRemoteReader *reader, const MIGRtpsGuid *virtualGuid)
{
    (void)self;
    if (!reader->needsAppAck) {
        return nullptr;
    }
    REDASkiplistNode *node = REDASkiplist_findNode(&reader->virtualWriters, virtualGuid);
    return node != nullptr ? static_cast<WriterHistoryRemoteReaderVirtualWriter *>(node->userData) : nullptr;
}

static void WriterHistoryRemoteReaderManager_releaseRecord(WriterHistoryRemoteReaderManager *self,
                                                           WriterHistoryRemoteReaderVirtualWriter *record)
{
    if (record->intervalListsCreated >= 2) {
        REDASequenceNumberIntervalList_finalize(&record->cumulativeIntervals);
    }
    if (record->intervalListsCreated >= 1) {
        REDASequenceNumberIntervalList_finalize(&record->ackedIntervals);
    }
    record->intervalListsCreated = 0;
    REDAFastBufferPool_returnBuffer(self->remoteReaderVirtualWriterPool, record);
}

WriterHistoryRemoteReaderVirtualWriter *
WriterHistoryRemoteReaderManager_assertRemoteReaderVirtualWriter(WriterHistoryRemoteReaderManager *self,
                                                                 int32_t *failReason, WriterHistoryRemoteReader *reader,
                                                                 const MIGRtpsGuid *virtualGuid)
{
    *failReason = WRITERHISTORY_MANAGER_REASON_ERROR;
    WriterHistoryRemoteReaderVirtualWriter *record =
        WriterHistoryRemoteReaderManager_findRemoteReaderVirtualWriter(self, reader, virtualGuid);
    if (record != nullptr) {
        *failReason = WRITERHISTORY_MANAGER_REASON_OK;
        return record;
    }
    if (!reader->needsAppAck) {
        QEL_LOG_FATAL(WRITERHISTORY_LOG_FAILURE_s, "precondition: reader needs no application ack");
        return nullptr;
    }
    record = static_cast<WriterHistoryRemoteReaderVirtualWriter *>(
        REDAFastBufferPool_getBuffer(self->remoteReaderVirtualWriterPool, -1));
    if (record == nullptr) {
        QEL_LOG_FATAL(WRITERHISTORY_LOG_GET_s, "remote reader virtual writer");
        return nullptr;
    }
    record->virtualGuid = *virtualGuid;
    record->seenAckedOnAddCount = 0;
    QELBool already = QEL_FALSE;
    if (REDASkiplist_assertNodeEA(&reader->virtualWriters, &already, record, 0, 0) == nullptr || already) {
        REDAFastBufferPool_returnBuffer(self->remoteReaderVirtualWriterPool, record);
        QEL_LOG_FATAL(WRITERHISTORY_LOG_ASSERT_s, "remote reader");
        return nullptr;
    }
    QELBool ok = REDASequenceNumberIntervalList_initialize(&record->ackedIntervals, &self->snIntervalListDescription,
                                                           self->snIntervalPool, nullptr, QEL_FALSE);
    if (ok) {
        record->intervalListsCreated = 1;
        ok = REDASequenceNumberIntervalList_initialize(&record->cumulativeIntervals, &self->snIntervalListDescription,
                                                       self->snIntervalPool, nullptr, QEL_FALSE);
    }
    if (!ok) {
        QEL_LOG_FATAL(WRITERHISTORY_LOG_INIT_s, "sequence number interval list");
    } else {
        record->intervalListsCreated = 2;
        QELBool found = QEL_FALSE;
        int32_t reason = WRITERHISTORY_MANAGER_REASON_ERROR;
        record->virtualWriter = WriterHistoryVirtualWriterList_assertVirtualWriter(
            self->virtualWriterList, &reason, &found, virtualGuid, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
        if (record->virtualWriter == nullptr) {
            *failReason = reason;
            if (reason == WRITERHISTORY_MANAGER_REASON_OUT_OF_RESOURCES) {
                QEL_LOG(QEL_LOG_LEVEL_ERROR, WRITERHISTORY_LOG_ASSERT_s, "virtual writer");
            } else {
                QEL_LOG_FATAL(WRITERHISTORY_LOG_ASSERT_s, "virtual writer");
            }
            ok = QEL_FALSE;
        }
    }
    if (!ok) {
        REDASkiplist_deleteNode(&reader->virtualWriters,
                                REDASkiplist_removeNodeEA(&reader->virtualWriters, &record->virtualGuid));
        WriterHistoryRemoteReaderManager_releaseRecord(self, record);
        return nullptr;
    }
    *failReason = WRITERHISTORY_MANAGER_REASON_OK;
    return record;
}

void WriterHistoryRemoteReaderManager_removeRemoteReaderVirtualWriter(WriterHistoryRemoteReaderManager *self,
                                                                      WriterHistoryRemoteReader *reader,
                                                                      WriterHistoryRemoteReaderVirtualWriter *record)
{
    /* What every reader acknowledged may grow once this reader no longer counts. */
    if (record->virtualWriter != nullptr) {
        WriterHistoryVirtualWriterList_markChanged(self->virtualWriterList, record->virtualWriter, QEL_FALSE);
    }
    REDASkiplist_deleteNode(&reader->virtualWriters,
                            REDASkiplist_removeNodeEA(&reader->virtualWriters, &record->virtualGuid));
    WriterHistoryRemoteReaderManager_releaseRecord(self, record);
}
