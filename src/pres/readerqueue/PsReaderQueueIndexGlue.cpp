#include "pres/readerqueue/PsReaderQueue.h"
#include "pres/readerqueue/ReaderQueueLog.h"

QEL_LOG_SITE(PRESLog_g_masks, PRES_SUBMODULE_MASK_READER_QUEUE);

void PRESPsReaderQueue_getIndexSampleKey(const PRESPsReaderQueue *self, PRESReaderQueueIndexSampleKey *key,
                                         const PRESReaderQueueSample *sample)
{
    const PRESPsReaderQueueEntry *entry = sample->entry;
    key->sampleState = (uint32_t)sample->sampleState;
    key->viewState = (uint32_t)self->viewState;
    key->instanceState = (uint32_t)self->instanceState;
    key->publicationSequenceNumber = entry->sequenceNumber;
    key->receptionSequenceNumber = entry->receptionSequenceNumber;
    key->virtualWriterGuid = entry->virtualWriterGuid;
    key->virtualSequenceNumber = sample->writerSn;
    key->originalVirtualWriterGuid = entry->originalVirtualWriterGuid;
    key->originalVirtualSequenceNumber = sample->virtualSn;
    key->relatedOriginalVirtualWriterGuid = sample->relatedOriginalVirtualWriterGuid;
    key->relatedOriginalVirtualSequenceNumber = sample->relatedOriginalVirtualSn;
    key->relatedReaderGuid = sample->relatedReaderGuid;
    key->relatedSourceGuid = sample->relatedSourceGuid;
    key->sourceGuid = sample->sourceGuid;
}

static PRESReaderQueueSample *PRESPsReaderQueue_sampleOf(REDAInlineListNode *node)
{
    /* A sample begins with its list node. */
    return reinterpret_cast<PRESReaderQueueSample *>(node);
}

QELBool PRESPsReaderQueue_addEntryToIndexManager(PRESPsReaderQueue *self, PRESPsReaderQueueEntry *entry)
{
    PRESReaderQueueIndexSampleKey key;
    for (REDAInlineListNode *node = REDAInlineList_getFirst(&entry->sampleList.list); node != nullptr;
         node = REDAInlineListNode_getNext(node)) {
        PRESReaderQueueSample *sample = PRESPsReaderQueue_sampleOf(node);
        PRESPsReaderQueue_getIndexSampleKey(self, &key, sample);
        if (PRESReaderQueueIndexManager_addSample(self->indexManager, sample, &key)) {
            continue;
        }
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_RQ_LOG_ADD_s, "index sample");
        for (REDAInlineListNode *added = REDAInlineList_getFirst(&entry->sampleList.list); added != node;
             added = REDAInlineListNode_getNext(added)) {
            PRESPsReaderQueue_getIndexSampleKey(self, &key, PRESPsReaderQueue_sampleOf(added));
            PRESReaderQueueIndexManager_removeSample(self->indexManager, &key);
        }
        return QEL_FALSE;
    }
    return QEL_TRUE;
}

void PRESPsReaderQueue_removeSampleFromIndexManager(PRESReaderQueueSample *sample, PRESPsReaderQueue *self)
{
    PRESReaderQueueIndexSampleKey key;
    PRESPsReaderQueue_getIndexSampleKey(self, &key, sample);
    PRESReaderQueueIndexManager_removeSample(self->indexManager, &key);
}

void PRESPsReaderQueue_removeEntryFromIndexManager(PRESPsReaderQueue *self, PRESPsReaderQueueEntry *entry)
{
    for (REDAInlineListNode *node = REDAInlineList_getFirst(&entry->sampleList.list); node != nullptr;
         node = REDAInlineListNode_getNext(node)) {
        PRESPsReaderQueue_removeSampleFromIndexManager(PRESPsReaderQueue_sampleOf(node), self);
    }
}

void PRESPsReaderQueue_updateIndexManager(PRESPsReaderQueue *self)
{
    if (!self->hasIndexUpdates) {
        return;
    }
    PRESReaderQueueIndexSampleKey key;
    for (PRESPsReaderQueueEntry *entry = self->entryListHead; entry != nullptr; entry = entry->queueNext) {
        for (REDAInlineListNode *node = REDAInlineList_getFirst(&entry->sampleList.list); node != nullptr;
             node = REDAInlineListNode_getNext(node)) {
            PRESPsReaderQueue_getIndexSampleKey(self, &key, PRESPsReaderQueue_sampleOf(node));
            PRESReaderQueueIndexManager_updateSample(self->indexManager, &key);
        }
    }
}
