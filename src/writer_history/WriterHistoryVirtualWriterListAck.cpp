#include "writer_history/WriterHistoryManagerDatabase.h"
#include "writer_history/WriterHistoryVirtualWriterListI.h"
#include "writer_history/odbc/WriterHistoryOdbcGuid.h"

QEL_LOG_SITE(WriterHistoryLog_g_masks, WRITERHISTORY_SUBMODULE_MASK_MANAGERS);

/*
 * A writer that cannot be found or made has recorded no acknowledgement, so
 * the sample is reported as not acknowledged: answering "acknowledged" would
 * let the history drop a sample its readers never confirmed.
 */
static WriterHistoryVirtualWriter *WriterHistoryVirtualWriterList_writerForQuery(WriterHistoryVirtualWriterList *self,
                                                                                 WriterHistoryVirtualWriter *writer,
                                                                                 const MIGRtpsGuid *guid)
{
    if (writer != nullptr) {
        return writer;
    }
    int32_t reason = WRITERHISTORY_VIRTUAL_WRITER_REASON_ERROR;
    writer =
        WriterHistoryVirtualWriterList_assertVirtualWriter(self, &reason, nullptr, guid, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
    if (writer == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, WRITERHISTORY_LOG_CREATE_s, "virtual writer");
    }
    return writer;
}

QELBool WriterHistoryVirtualWriterList_isSampleAppAck(WriterHistoryVirtualWriterList *self,
                                                      WriterHistoryVirtualWriter *writer, const MIGRtpsGuid *guid,
                                                      const REDASequenceNumber *virtualSn)
{
    writer = WriterHistoryVirtualWriterList_writerForQuery(self, writer, guid);
    if (writer == nullptr) {
        return QEL_FALSE;
    }
    return REDASequenceNumberIntervalList_containsSequenceNumber(
        &writer->appAckIntervalList[WRITERHISTORY_VIRTUAL_WRITER_ACKED_INTERVAL_LIST], virtualSn);
}

QELBool WriterHistoryVirtualWriterList_isSampleDurAck(WriterHistoryVirtualWriterList *self,
                                                      WriterHistoryVirtualWriter *writer, const MIGRtpsGuid *guid,
                                                      const REDASequenceNumber *virtualSn, const REDASequenceNumber *sn)
{
    writer = WriterHistoryVirtualWriterList_writerForQuery(self, writer, guid);
    if (writer == nullptr) {
        return QEL_FALSE;
    }
    if (REDASequenceNumberIntervalList_containsSequenceNumber(
            &writer->durAckIntervalList[WRITERHISTORY_VIRTUAL_WRITER_ACKED_INTERVAL_LIST], virtualSn)) {
        return QEL_TRUE;
    }
    return (sn != nullptr && self->ownVirtualWriter != nullptr &&
            REDASequenceNumber_compare(&self->ownVirtualWriter->durAckSn, sn) >= 0)
               ? QEL_TRUE
               : QEL_FALSE;
}

void WriterHistoryVirtualWriterList_markAllPending(WriterHistoryVirtualWriterList *self)
{
    for (REDAInlineListNode *node = REDAInlineList_getFirst(&self->pendingAckList); node != nullptr;
         node = REDAInlineListNode_getNext(node)) {
        WriterHistoryVirtualWriter *writer = WriterHistoryVirtualWriter_fromPendingAckNode(node);
        if (writer->refreshNode.list == nullptr) {
            REDAInlineList_addNodeToFrontEA(&self->refreshList, &writer->refreshNode);
        }
    }
}

/*
 * Reads first SNs back from the sample table for the writers whose first
 * sample went away; memory mode keeps its first SNs exact as samples come and
 * go. A writer without rows has nothing left to be acknowledged.
 */
QELBool WriterHistoryVirtualWriterList_refreshVirtualWriterInfo(WriterHistoryVirtualWriterList *self)
{
    if (self->inMemory) {
        return QEL_TRUE;
    }
    const WriterHistoryManagerDatabaseOps *ops = WriterHistoryManagerDatabase_get();
    if (ops == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, WRITERHISTORY_LOG_FAILURE_s, "select virtual writer info");
        return QEL_FALSE;
    }
    for (REDAInlineListNode *node = REDAInlineList_getFirst(&self->refreshList); node != nullptr;
         node = REDAInlineList_getFirst(&self->refreshList)) {
        WriterHistoryVirtualWriter *writer = reinterpret_cast<WriterHistoryVirtualWriter *>(
            reinterpret_cast<char *>(node) - offsetof(WriterHistoryVirtualWriter, refreshNode));
        void *statement = self->selectVirtualWriterInfoStatement;
        if (writer == self->ownVirtualWriter) {
            statement = self->selectOwnVirtualWriterInfoStatement;
        } else {
            WriterHistoryOdbcPlugin_guidToNetworkOrder(self->guidParameter, &writer->guid);
        }
        self->minSnColumn = 0;
        self->minSnIndicator = WRITERHISTORY_SQL_NULL_DATA;
        if (!ops->execute(self->connection, statement, "select virtual writer info")) {
            return QEL_FALSE;
        }
        const int32_t fetched = ops->fetch(self->connection, statement, "fetch virtual writer info");
        if (fetched == WRITERHISTORY_DATABASE_FETCH_ROW && self->minSnIndicator != WRITERHISTORY_SQL_NULL_DATA &&
            self->minSnColumn != 0) {
            writer->firstVirtualSn = REDASequenceNumber_fromInt64(self->minSnColumn);
        } else if (fetched != WRITERHISTORY_DATABASE_FETCH_ERROR) {
            if (writer->pendingAckNode.list != nullptr) {
                REDAInlineList_removeNodeEA(&writer->pendingAckNode);
            }
            writer->sampleCount = 0;
        }
        ops->closeCursor(self->connection, statement, "close cursor");
        if (fetched == WRITERHISTORY_DATABASE_FETCH_ERROR) {
            return QEL_FALSE;
        }
        REDAInlineList_removeNodeEA(&writer->refreshNode);
    }
    return QEL_TRUE;
}
