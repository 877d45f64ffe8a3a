#include "mig/AppAck.h"
#include "writer_history/WriterHistoryManagersI.h"

QEL_LOG_SITE(WriterHistoryLog_g_masks, WRITERHISTORY_SUBMODULE_MASK_MANAGERS);

/*
 * Application acknowledgement: each APP_ACK states a reader's whole
 * acknowledged set for one virtual writer; the sets of all readers needing
 * application acknowledgement intersect, per virtual writer, into what
 * everybody acknowledged.
 */

QELBool WriterHistoryRemoteReaderManager_updateRemoteReaderAppAckState(WriterHistoryRemoteReaderManager *self,
                                                                       REDASequenceNumberIntervalList **newlyAcked,
                                                                       WriterHistoryRemoteReader *reader,
                                                                       const MIGRtpsGuid *readerGuid,
                                                                       MIGRtpsAppAckPerVirtualWriter *appAck)
{
    if (newlyAcked != nullptr) {
        *newlyAcked = nullptr;
    }
    if (reader == nullptr) {
        reader = WriterHistoryRemoteReaderManager_findRemoteReader(self, readerGuid,
                                                                   WRITERHISTORY_REMOTE_READER_LIST_APP_ACK);
        if (reader == nullptr) {
            QEL_LOG_FATAL(WRITERHISTORY_LOG_GET_s, "remote reader");
            return QEL_FALSE;
        }
    }
    int32_t reason = WRITERHISTORY_MANAGER_REASON_ERROR;
    WriterHistoryRemoteReaderVirtualWriter *record =
        WriterHistoryRemoteReaderManager_assertRemoteReaderVirtualWriter(self, &reason, reader, &appAck->virtualGuid);
    if (record == nullptr) {
        if (reason == WRITERHISTORY_MANAGER_REASON_OUT_OF_RESOURCES) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, WRITERHISTORY_LOG_ASSERT_s, "remote reader virtual writer");
        } else {
            QEL_LOG_FATAL(WRITERHISTORY_LOG_ASSERT_s, "remote reader virtual writer");
        }
        return QEL_FALSE;
    }
    WriterHistoryVirtualWriterList_markChanged(self->virtualWriterList, record->virtualWriter, QEL_FALSE);
    /*
     * A reader cannot have received what this writer has not written yet: that part of the APP_ACK is dropped, or
     * those samples would count as acknowledged the moment they are written. Samples of other original writers may
     * reach the reader by another path first, so their intervals stay whole.
     */
    REDASequenceNumber lastWritten = {0, 0};
    const REDASequenceNumber *cap = nullptr;
    if (self->nextSnSource != nullptr &&
        WriterHistoryManager_compareGuid(&appAck->virtualGuid, &self->writerGuid) == 0) {
        lastWritten = *self->nextSnSource;
        REDASequenceNumber_minusminus(&lastWritten);
        cap = &lastWritten;
    }
    if (newlyAcked != nullptr) {
        REDASequenceNumberIntervalList_clear(&self->appAckIntervals);
        REDASequenceNumberIntervalList_clear(&self->newlyAckedIntervals);
        if (!WriterHistoryManager_intervalsFromAppAck(&self->appAckIntervals, appAck, cap)) {
            QEL_LOG_FATAL(WRITERHISTORY_LOG_ASSERT_s, "sequence number interval");
            return QEL_FALSE;
        }
        if (!REDASequenceNumberIntervalList_substract(&self->newlyAckedIntervals, &self->appAckIntervals,
                                                      &record->ackedIntervals)) {
            QEL_LOG_FATAL(WRITERHISTORY_LOG_FAILURE_s, "substract sequence number interval list");
            return QEL_FALSE;
        }
        *newlyAcked = &self->newlyAckedIntervals;
        if (REDASequenceNumberIntervalList_getFirstInterval(&self->newlyAckedIntervals) == nullptr) {
            return QEL_TRUE;
        }
    }
    REDASequenceNumberIntervalList_clear(&record->ackedIntervals);
    if (!WriterHistoryManager_intervalsFromAppAck(&record->ackedIntervals, appAck, cap)) {
        QEL_LOG_FATAL(WRITERHISTORY_LOG_ASSERT_s, "sequence number interval");
        return QEL_FALSE;
    }
    record->ackedChanged = 1;
    if (self->firstChangedAppAckReader == nullptr ||
        WriterHistoryManager_compareGuid(&reader->guid, &self->firstChangedAppAckReader->guid) < 0) {
        self->firstChangedAppAckReader = reader;
    }
    return QEL_TRUE;
}

/* Makes sure the reader has a record per changed virtual writer (or for G); 1 go on, 0 stop with result. */
static int32_t WriterHistoryRemoteReaderManager_assertRecords(WriterHistoryRemoteReaderManager *self,
                                                              WriterHistoryRemoteReader *reader,
                                                              const MIGRtpsGuid *virtualGuid,
                                                              WriterHistoryRemoteReaderVirtualWriter **single,
                                                              QELBool *result)
{
    int32_t reason = WRITERHISTORY_MANAGER_REASON_ERROR;
    if (virtualGuid != nullptr) {
        *single = WriterHistoryRemoteReaderManager_assertRemoteReaderVirtualWriter(self, &reason, reader, virtualGuid);
        if (*single != nullptr) {
            return 1;
        }
    } else {
        WriterHistoryVirtualWriterList *list = self->virtualWriterList;
        reason = WRITERHISTORY_MANAGER_REASON_OK;
        for (REDAInlineListNode *node = REDAInlineList_getFirst(&list->appAckChangedList); node != nullptr;
             node = REDAInlineListNode_getNext(node)) {
            WriterHistoryVirtualWriter *writer = WriterHistoryVirtualWriter_fromChangedNode(node, QEL_FALSE);
            if (writer->appAckChanged && WriterHistoryRemoteReaderManager_assertRemoteReaderVirtualWriter(
                                             self, &reason, reader, &writer->guid) == nullptr) {
                break;
            }
            reason = WRITERHISTORY_MANAGER_REASON_OK;
        }
        if (reason == WRITERHISTORY_MANAGER_REASON_OK) {
            return 1;
        }
    }
    if (reason == WRITERHISTORY_MANAGER_REASON_OUT_OF_RESOURCES) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, WRITERHISTORY_LOG_ASSERT_s, "remote reader virtual writer");
        *result = QEL_TRUE;
    } else {
        QEL_LOG_FATAL(WRITERHISTORY_LOG_ASSERT_s, "remote reader virtual writer");
        *result = QEL_FALSE;
    }
    return 0;
}

/* One reader's record in the running intersection of its virtual writer. */
static QELBool WriterHistoryRemoteReaderManager_accumulate(WriterHistoryRemoteReaderVirtualWriter *record,
                                                           QELBool first, QELBool usePrevious)
{
    WriterHistoryVirtualWriter *writer = record->virtualWriter;
    REDASequenceNumberIntervalList *running =
        &writer->appAckIntervalList[WRITERHISTORY_VIRTUAL_WRITER_RUNNING_INTERVAL_LIST];
    REDASequenceNumberIntervalList *work = &writer->appAckIntervalList[WRITERHISTORY_VIRTUAL_WRITER_WORK_INTERVAL_LIST];
    if (first) {
        const REDASequenceNumberIntervalList *source =
            usePrevious ? &record->cumulativeIntervals : &record->ackedIntervals;
        if (!WriterHistoryManager_copyIntervals(running, source) ||
            (!usePrevious && !WriterHistoryManager_copyIntervals(&record->cumulativeIntervals, running))) {
            QEL_LOG_FATAL(WRITERHISTORY_LOG_FAILURE_s, "merge sequence number interval");
            return QEL_FALSE;
        }
        return QEL_TRUE;
    }
    if (!REDASequenceNumberIntervalList_intersect(work, running, &record->ackedIntervals)) {
        QEL_LOG_FATAL(WRITERHISTORY_LOG_FAILURE_s, "intersect sequence number interval list");
        return QEL_FALSE;
    }
    if (!WriterHistoryManager_copyIntervals(running, work) ||
        !WriterHistoryManager_copyIntervals(&record->cumulativeIntervals, running)) {
        QEL_LOG_FATAL(WRITERHISTORY_LOG_FAILURE_s, "merge sequence number interval");
        return QEL_FALSE;
    }
    return QEL_TRUE;
}

QELBool WriterHistoryRemoteReaderManager_updateAppAckState(WriterHistoryRemoteReaderManager *self,
                                                           const MIGRtpsGuid *virtualGuid)
{
    WriterHistoryRemoteReader *changed = self->firstChangedAppAckReader;
    if (changed == nullptr) {
        return QEL_TRUE;
    }
    REDASkiplistNode *node = REDASkiplist_findNode(&self->appAckRemoteReaderList, &changed->guid);
    if (node == nullptr) {
        QEL_LOG_FATAL(WRITERHISTORY_LOG_FAILURE_s, "find remote reader");
        return QEL_FALSE;
    }
    /* Every record keeps the intersection up to its reader: start from the predecessor's. */
    QELBool usePrevious = QEL_FALSE;
    if (node->backward != nullptr && node->backward != self->appAckRemoteReaderList.head) {
        node = node->backward;
        usePrevious = QEL_TRUE;
    }
    WriterHistoryVirtualWriter *single = nullptr;
    for (QELBool first = QEL_TRUE; node != nullptr; node = REDASkiplistNode_getNext(node), first = QEL_FALSE) {
        WriterHistoryRemoteReader *reader = static_cast<WriterHistoryRemoteReader *>(node->userData);
        WriterHistoryRemoteReaderVirtualWriter *record = nullptr;
        QELBool result = QEL_FALSE;
        if (!WriterHistoryRemoteReaderManager_assertRecords(self, reader, virtualGuid, &record, &result)) {
            return result;
        }
        if (virtualGuid != nullptr) {
            single = record->virtualWriter;
            if (!WriterHistoryRemoteReaderManager_accumulate(record, first, usePrevious)) {
                return QEL_FALSE;
            }
            continue;
        }
        for (REDASkiplistNode *recordNode = REDASkiplist_getFirstNode(&reader->virtualWriters); recordNode != nullptr;
             recordNode = REDASkiplistNode_getNext(recordNode)) {
            record = static_cast<WriterHistoryRemoteReaderVirtualWriter *>(recordNode->userData);
            if (record->virtualWriter->appAckChanged &&
                !WriterHistoryRemoteReaderManager_accumulate(record, first, usePrevious)) {
                return QEL_FALSE;
            }
        }
    }
    if (virtualGuid != nullptr) {
        if (single != nullptr && !WriterHistoryManager_publishIntervals(single->appAckIntervalList)) {
            return QEL_FALSE;
        }
    } else {
        for (REDAInlineListNode *listNode = REDAInlineList_getFirst(&self->virtualWriterList->appAckChangedList);
             listNode != nullptr; listNode = REDAInlineListNode_getNext(listNode)) {
            WriterHistoryVirtualWriter *writer = WriterHistoryVirtualWriter_fromChangedNode(listNode, QEL_FALSE);
            if (!writer->appAckChanged) {
                continue;
            }
            if (!WriterHistoryManager_publishIntervals(writer->appAckIntervalList)) {
                return QEL_FALSE;
            }
            writer->appAckChanged = 0;
        }
    }
    self->firstChangedAppAckReader = nullptr;
    return QEL_TRUE;
}

QELBool WriterHistoryRemoteReaderManager_refreshRemoteReaderInfo(WriterHistoryRemoteReaderManager *self,
                                                                 WriterHistoryRemoteReader *reader,
                                                                 const MIGRtpsGuid *readerGuid)
{
    if (reader == nullptr) {
        reader =
            WriterHistoryRemoteReaderManager_findRemoteReader(self, readerGuid, WRITERHISTORY_REMOTE_READER_LIST_ALL);
        if (reader == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, WRITERHISTORY_LOG_GET_s, "remote reader");
            return QEL_FALSE;
        }
    }
    WriterHistoryVirtualWriterList *list = self->virtualWriterList;
    REDASequenceNumber minimum = {0x7FFFFFFF, 0xFFFFFFFFu};
    QELBool taken = QEL_FALSE;
    for (REDAInlineListNode *node = REDAInlineList_getFirst(&list->pendingAckList); node != nullptr;
         node = REDAInlineListNode_getNext(node)) {
        WriterHistoryVirtualWriter *writer = WriterHistoryVirtualWriter_fromPendingAckNode(node);
        const QELBool own = writer == list->ownVirtualWriter ? QEL_TRUE : QEL_FALSE;
        if (self->skipOwnVirtualWriter && own) {
            continue;
        }
        WriterHistoryRemoteReaderVirtualWriter *record =
            WriterHistoryRemoteReaderManager_findRemoteReaderVirtualWriter(self, reader, &writer->guid);
        if (record == nullptr) {
            return QEL_TRUE; /* nothing acknowledged for that writer: the reader's first SN cannot move */
        }
        taken = QEL_TRUE;
        REDASequenceNumberInterval *firstInterval =
            REDASequenceNumberIntervalList_getFirstInterval(&record->ackedIntervals);
        const REDASequenceNumber one = {0, 1};
        const QELBool cached = (!record->ackedChanged && record->seenAckedOnAddCount == writer->ackedOnAddCount) ||
                               firstInterval == nullptr || REDASequenceNumber_compare(&firstInterval->first, &one) > 0;
        if (!cached) {
            REDASequenceNumber next = firstInterval->last;
            REDASequenceNumber_plusplus(&next);
            if (own) {
                record->firstNonAckSn = next;
            } else if (self->database == nullptr) {
                QELBool exact = QEL_FALSE;
                WriterHistoryVirtualSample *sample =
                    WriterHistoryVirtualWriterList_findVirtualSample(list, writer, QEL_FALSE, QEL_FALSE, &next, &exact);
                record->firstNonAckSn = sample != nullptr ? sample->sn : *self->nextSnSource;
            } else {
                const WriterHistoryManagerDatabaseOps *ops = WriterHistoryManagerDatabase_get();
                const uint32_t words[4] = {writer->guid.prefix.hostId, writer->guid.prefix.appId,
                                           writer->guid.prefix.instanceId, writer->guid.objectId};
                for (int i = 0; i < 4; ++i) {
                    self->virtualGuidParameter[4 * i] = (unsigned char)(words[i] >> 24);
                    self->virtualGuidParameter[4 * i + 1] = (unsigned char)(words[i] >> 16);
                    self->virtualGuidParameter[4 * i + 2] = (unsigned char)(words[i] >> 8);
                    self->virtualGuidParameter[4 * i + 3] = (unsigned char)words[i];
                }
                self->virtualGuidLength = 16;
                self->virtualSnParameter = REDASequenceNumber_toInt64(&firstInterval->last);
                if (!ops->execute(self->database, self->getSnFromVirtualInfoStatement, "execute statement")) {
                    QEL_LOG(QEL_LOG_LEVEL_ERROR, WRITERHISTORY_LOG_GET_s, "first non appack sequence number");
                } else {
                    const int32_t fetched =
                        ops->fetch(self->database, self->getSnFromVirtualInfoStatement, "fetch statement");
                    if (fetched == WRITERHISTORY_DATABASE_FETCH_ROW) {
                        record->firstNonAckSn = REDASequenceNumber_fromInt64(self->snColumn);
                    } else if (fetched == WRITERHISTORY_DATABASE_FETCH_NO_ROW) {
                        record->firstNonAckSn = *self->nextSnSource;
                    }
                    ops->closeCursor(self->database, self->getSnFromVirtualInfoStatement, "close cursor");
                }
            }
            record->ackedChanged = 0;
        }
        record->seenAckedOnAddCount = writer->ackedOnAddCount;
        if (REDASequenceNumber_compare(&record->firstNonAckSn, &minimum) < 0) {
            minimum = record->firstNonAckSn;
        }
    }
    if (!taken) {
        minimum = *self->nextSnSource;
    }
    if (minimum.high != 0 || minimum.low != 0) {
        reader->firstNonAppAckSn = minimum;
    }
    return QEL_TRUE;
}

void WriterHistoryRemoteReaderManager_advanceFirstNonAckedSn(WriterHistoryRemoteReaderManager *self, QELBool *changed,
                                                             REDASequenceNumberInterval *interval,
                                                             const REDASequenceNumber *sn,
                                                             WriterHistoryRemoteReader *reader)
{
    (void)self;
    const REDASequenceNumber old = reader->firstNonAckSn;
    if (interval != nullptr) {
        interval->first = old;
    }
    const QELBool moved = REDASequenceNumber_compare(&old, sn) < 0 ? QEL_TRUE : QEL_FALSE;
    REDASequenceNumber last = moved ? *sn : old;
    REDASequenceNumber_minusminus(&last);
    if (moved) {
        reader->firstNonAckSn = *sn;
    }
    if (interval != nullptr) {
        interval->last = last;
    }
    if (changed != nullptr) {
        *changed = moved;
    }
}
