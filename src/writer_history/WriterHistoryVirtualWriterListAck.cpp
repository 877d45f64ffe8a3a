#include "writer_history/WriterHistoryVirtualWriterListI.h"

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
 * Reads first SNs back from the sample table. A list only exists in database
 * mode once its statements are prepared, which this build cannot do, so in
 * either mode there is nothing to read: memory mode keeps its first SNs
 * exact as samples come and go.
 */
QELBool WriterHistoryVirtualWriterList_refreshVirtualWriterInfo(WriterHistoryVirtualWriterList *self)
{
    if (self->inMemory) {
        return QEL_TRUE;
    }
    QEL_LOG(QEL_LOG_LEVEL_ERROR, WRITERHISTORY_LOG_FAILURE_s, "select virtual writer info");
    return QEL_FALSE;
}
