#include <string.h>

#include "writer_history/WriterHistoryVirtualWriterListI.h"

QEL_LOG_SITE(WriterHistoryLog_g_masks, WRITERHISTORY_SUBMODULE_MASK_MANAGERS);

static const REDASequenceNumber WRITERHISTORY_VIRTUAL_SN_UNKNOWN = {-1, 0xFFFFFFFFu};

static REDASkiplist *WriterHistoryVirtualWriter_chooseList(WriterHistoryVirtualWriter *writer,
                                                           QELBool inAppAckPendingList, QELBool inDurAckPendingList)
{
    if (inAppAckPendingList) {
        return &writer->appAckPendingList;
    }
    if (inDurAckPendingList) {
        return &writer->durAckPendingList;
    }
    return &writer->sampleList;
}

/* Unlinks the sample from one list; an iteration standing on it goes on from the node before. */
static void WriterHistoryVirtualWriter_unlinkSample(WriterHistoryVirtualWriter *writer, REDASkiplist *list,
                                                    WriterHistoryVirtualSample *sample)
{
    if (list->magic != REDA_SKIPLIST_MAGIC) {
        return;
    }
    if (writer->iterationList == list && writer->iterationCursor != nullptr &&
        writer->iterationCursor->userData == sample) {
        writer->iterationCursor =
            writer->iterationCursor->backward != nullptr ? writer->iterationCursor->backward : list->head;
    }
    REDASkiplistNode *node = REDASkiplist_removeNodeEA(list, sample);
    if (node != nullptr) {
        REDASkiplist_deleteNode(list, node);
    }
}

static void WriterHistoryVirtualWriterList_refreshIfNeeded(WriterHistoryVirtualWriterList *self)
{
    if (!self->inMemory && REDAInlineList_getSize(&self->refreshList) > 0) {
        WriterHistoryVirtualWriterList_refreshVirtualWriterInfo(self);
    }
}

QELBool WriterHistoryVirtualWriterList_addVirtualSample(WriterHistoryVirtualWriterList *self,
                                                        WriterHistoryVirtualSample **virtualSample,
                                                        const REDASequenceNumber *sn,
                                                        const REDASequenceNumber *virtualSn,
                                                        const MIGRtpsGuid *virtualWriterGuid, QELBool appAcked,
                                                        QELBool durAcked, void *entry)
{
    if (virtualSample != nullptr) {
        *virtualSample = nullptr;
    }
    int32_t reason = WRITERHISTORY_VIRTUAL_WRITER_REASON_ERROR;
    QELBool found = QEL_FALSE;
    WriterHistoryVirtualWriter *writer = WriterHistoryVirtualWriterList_assertVirtualWriter(
        self, &reason, &found, virtualWriterGuid, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
    if (writer == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, WRITERHISTORY_LOG_CREATE_s, "virtual writer");
        return QEL_FALSE;
    }
    /* A writer made for this sample goes again when the sample cannot be kept. */
    WriterHistoryVirtualWriter *const madeHere = found ? nullptr : writer;

    if (self->inMemory) {
        WriterHistoryVirtualSample *sample = static_cast<WriterHistoryVirtualSample *>(
            REDAFastBufferPool_getBuffer(self->virtualSamplePool, REDA_FAST_BUFFER_POOL_BUFFER_SIZE_DEFAULT));
        if (sample == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, WRITERHISTORY_LOG_CREATE_s, "new virtual sample");
            WriterHistoryVirtualWriterList_deleteVirtualWriter(self, madeHere);
            return QEL_FALSE;
        }
        memset(sample, 0, sizeof(*sample));
        sample->sn = *sn;
        sample->virtualSn = *virtualSn;
        sample->virtualWriter = writer;
        sample->entry = entry;
        QELBool existed = QEL_FALSE;
        QELBool ok = REDASkiplist_assertNodeEA(&writer->sampleList, &existed, sample, 0, 0) != nullptr && !existed;
        QELBool inSampleList = ok;
        QELBool inAppList = QEL_FALSE;
        if (ok && !appAcked) {
            ok = REDASkiplist_assertNodeEA(&writer->appAckPendingList, &existed, sample, 0, 0) != nullptr && !existed;
            inAppList = ok;
        }
        if (ok && !durAcked) {
            ok = REDASkiplist_assertNodeEA(&writer->durAckPendingList, &existed, sample, 0, 0) != nullptr && !existed;
        }
        if (!ok) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, WRITERHISTORY_LOG_ADD_s, "virtual sample");
            /* A duplicate leaves the sample already stored where it was. */
            if (inSampleList) {
                WriterHistoryVirtualWriter_unlinkSample(writer, &writer->sampleList, sample);
            }
            if (inAppList) {
                WriterHistoryVirtualWriter_unlinkSample(writer, &writer->appAckPendingList, sample);
            }
            REDAFastBufferPool_returnBuffer(self->virtualSamplePool, sample);
            WriterHistoryVirtualWriterList_deleteVirtualWriter(self, madeHere);
            return QEL_FALSE;
        }
        if (virtualSample != nullptr) {
            *virtualSample = sample;
        }
    }

    WriterHistoryVirtualWriterList_refreshIfNeeded(self);

    if (writer->sampleCount == 0) {
        writer->firstVirtualSn = *virtualSn;
        if (self->inMemory) {
            writer->firstSn = *sn;
        }
        if (writer->pendingAckNode.list == nullptr && WriterHistoryVirtualWriterList_mayBePending(self, writer)) {
            REDAInlineList_addNodeToBackEA(&self->pendingAckList, &writer->pendingAckNode);
        }
    }
    writer->lastVirtualSn = *virtualSn;
    writer->lastSn = *sn;
    ++writer->sampleCount;
    return QEL_TRUE;
}

QELBool WriterHistoryVirtualWriterList_removeVirtualSample(WriterHistoryVirtualWriterList *self,
                                                           const MIGRtpsGuid *virtualWriterGuid,
                                                           const REDASequenceNumber *virtualSn,
                                                           WriterHistoryVirtualSample *virtualSample)
{
    WriterHistoryVirtualWriter *writer = virtualSample != nullptr ? virtualSample->virtualWriter : nullptr;
    if (writer == nullptr) {
        int32_t reason = WRITERHISTORY_VIRTUAL_WRITER_REASON_ERROR;
        writer = WriterHistoryVirtualWriterList_assertVirtualWriter(self, &reason, nullptr, virtualWriterGuid, 0, 0, 0,
                                                                    0, 0, 0, 0, 0, 0, 0);
        if (writer == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, WRITERHISTORY_LOG_CREATE_s, "virtual writer");
            return QEL_FALSE;
        }
    }
    if (self->inMemory) {
        if (virtualSample == nullptr) {
            WriterHistoryVirtualSample probe;
            memset(&probe, 0, sizeof(probe));
            probe.virtualSn = *virtualSn;
            REDASkiplistNode *node = REDASkiplist_findNode(&writer->sampleList, &probe);
            if (node == nullptr) {
                QEL_LOG(QEL_LOG_LEVEL_ERROR, WRITERHISTORY_LOG_VIRTUAL_SAMPLE_NOT_FOUND);
                return QEL_FALSE;
            }
            virtualSample = static_cast<WriterHistoryVirtualSample *>(node->userData);
        }
        WriterHistoryVirtualWriter_unlinkSample(writer, &writer->sampleList, virtualSample);
        WriterHistoryVirtualWriter_unlinkSample(writer, &writer->appAckPendingList, virtualSample);
        WriterHistoryVirtualWriter_unlinkSample(writer, &writer->durAckPendingList, virtualSample);
        REDAFastBufferPool_returnBuffer(self->virtualSamplePool, virtualSample);
    }

    WriterHistoryVirtualWriterList_refreshIfNeeded(self);
    if (writer->sampleCount > 0) {
        --writer->sampleCount;
    }

    if (writer->sampleCount > 0) {
        if (self->inMemory) {
            REDASkiplistNode *last = writer->sampleList.last;
            REDASkiplistNode *first = REDASkiplist_getFirstNode(&writer->sampleList);
            if (last == nullptr || last == writer->sampleList.head) {
                QEL_LOG(QEL_LOG_LEVEL_ERROR, WRITERHISTORY_LOG_GET_s, "last sample");
                return QEL_FALSE;
            }
            if (first == nullptr) {
                QEL_LOG(QEL_LOG_LEVEL_ERROR, WRITERHISTORY_LOG_GET_s, "first sample");
                return QEL_FALSE;
            }
            const WriterHistoryVirtualSample *lastSample = static_cast<WriterHistoryVirtualSample *>(last->userData);
            const WriterHistoryVirtualSample *firstSample = static_cast<WriterHistoryVirtualSample *>(first->userData);
            writer->lastVirtualSn = lastSample->virtualSn;
            writer->lastSn = lastSample->sn;
            writer->firstVirtualSn = firstSample->virtualSn;
            writer->firstSn = firstSample->sn;
        } else if (REDASequenceNumber_compare(virtualSn, &writer->firstVirtualSn) == 0) {
            writer->firstVirtualSn = WRITERHISTORY_VIRTUAL_SN_UNKNOWN;
            if (writer->refreshNode.list == nullptr) {
                REDAInlineList_addNodeToBackEA(&self->refreshList, &writer->refreshNode);
            }
        }
        return QEL_TRUE;
    }

    if (writer->refreshNode.list != nullptr) {
        REDAInlineList_removeNodeEA(&writer->refreshNode);
    }
    if (WriterHistoryVirtualWriterList_mayBePending(self, writer)) {
        if (writer->pendingAckNode.list == nullptr) {
            /* Nothing waits on it: kept as it is. */
            return QEL_TRUE;
        }
        if (self->ackKind == WRITERHISTORY_VIRTUAL_WRITER_ACK_KIND_APPLICATION_EXPLICIT) {
            /* Readers still acknowledge up to its last SNs: it stays pending, emptied. */
            writer->firstVirtualSn = writer->lastVirtualSn;
            REDASequenceNumber_plusplus(&writer->firstVirtualSn);
            writer->firstSn = writer->lastSn;
            REDASequenceNumber_plusplus(&writer->firstSn);
            return QEL_TRUE;
        }
        REDAInlineList_removeNodeEA(&writer->pendingAckNode);
    }
    memset(&writer->firstVirtualSn, 0, sizeof(writer->firstVirtualSn));
    memset(&writer->lastVirtualSn, 0, sizeof(writer->lastVirtualSn));
    memset(&writer->firstSn, 0, sizeof(writer->firstSn));
    memset(&writer->lastSn, 0, sizeof(writer->lastSn));
    if (!self->keepVirtualWriters && !self->keepVirtualWritersForSubscriptions) {
        WriterHistoryVirtualWriterList_deleteVirtualWriter(self, writer);
    }
    return QEL_TRUE;
}

WriterHistoryVirtualSample *WriterHistoryVirtualWriterList_findVirtualSample(
    WriterHistoryVirtualWriterList *self, WriterHistoryVirtualWriter *writer, QELBool inAppAckPendingList,
    QELBool inDurAckPendingList, const REDASequenceNumber *virtualSn, QELBool *exact)
{
    if (exact != nullptr) {
        *exact = QEL_FALSE;
    }
    if (!self->inMemory || writer == nullptr || !writer->sampleListsCreated) {
        return nullptr;
    }
    REDASkiplist *list = WriterHistoryVirtualWriter_chooseList(writer, inAppAckPendingList, inDurAckPendingList);
    WriterHistoryVirtualSample probe;
    memset(&probe, 0, sizeof(probe));
    probe.virtualSn = *virtualSn;
    REDASkiplistNode *node = REDASkiplist_findLargerOrEqualNode(list, &probe);
    writer->iterationList = list;
    writer->iterationCursor = node;
    if (node == nullptr) {
        return nullptr;
    }
    WriterHistoryVirtualSample *sample = static_cast<WriterHistoryVirtualSample *>(node->userData);
    if (exact != nullptr) {
        *exact = REDASequenceNumber_compare(&sample->virtualSn, virtualSn) == 0 ? QEL_TRUE : QEL_FALSE;
    }
    return sample;
}

void WriterHistoryVirtualWriterList_beginVirtualSampleIteration(WriterHistoryVirtualWriterList *self,
                                                                WriterHistoryVirtualWriter *writer,
                                                                QELBool inAppAckPendingList,
                                                                QELBool inDurAckPendingList)
{
    if (!self->inMemory || writer == nullptr || !writer->sampleListsCreated) {
        return;
    }
    writer->iterationList = WriterHistoryVirtualWriter_chooseList(writer, inAppAckPendingList, inDurAckPendingList);
    writer->iterationCursor = writer->iterationList->head;
}

WriterHistoryVirtualSample *WriterHistoryVirtualWriterList_nextVirtualSample(WriterHistoryVirtualWriterList *self,
                                                                             WriterHistoryVirtualWriter *writer)
{
    (void)self;
    if (writer == nullptr || writer->iterationCursor == nullptr) {
        return nullptr;
    }
    writer->iterationCursor = REDASkiplistNode_getNext(writer->iterationCursor);
    return writer->iterationCursor != nullptr
               ? static_cast<WriterHistoryVirtualSample *>(writer->iterationCursor->userData)
               : nullptr;
}

void WriterHistoryVirtualWriterList_removeAppAckPendingSample(WriterHistoryVirtualWriterList *self,
                                                              WriterHistoryVirtualWriter *writer,
                                                              WriterHistoryVirtualSample *sample)
{
    if (!self->inMemory || writer == nullptr || sample == nullptr || !writer->sampleListsCreated) {
        return;
    }
    WriterHistoryVirtualWriter_unlinkSample(writer, &writer->appAckPendingList, sample);
}

void WriterHistoryVirtualWriterList_removeDurAckPendingSample(WriterHistoryVirtualWriterList *self,
                                                              WriterHistoryVirtualWriter *writer,
                                                              WriterHistoryVirtualSample *sample)
{
    if (!self->inMemory || writer == nullptr || sample == nullptr || !writer->sampleListsCreated) {
        return;
    }
    WriterHistoryVirtualWriter_unlinkSample(writer, &writer->durAckPendingList, sample);
}
