#include <string.h>

#include "pres/readerqueue/Collator.h"
#include "pres/readerqueue/ReaderQueueLog.h"

QEL_LOG_SITE(PRESLog_g_masks, PRES_SUBMODULE_MASK_READER_QUEUE);

namespace {

PRESCstReaderCollatorSample *PRESCstReaderCollatorIndex_sampleOf(REDAInlineListNode *node)
{
    /* A sample begins with its list node. */
    return reinterpret_cast<PRESCstReaderCollatorSample *>(node);
}

} // namespace

void PRESCstReaderCollator_getIndexSampleKey(PRESReaderQueueIndexSampleKey *key,
                                             const PRESCstReaderCollatorSample *sample)
{
    memset(key, 0, sizeof(*key));
    const PRESCstReaderCollatorEntry *entry = sample->entry;
    const PRESCstReaderCollatorInstanceEntry *instance = entry->instanceEntry;
    key->sampleState = (uint32_t)sample->sampleState;
    if (instance != nullptr) {
        key->viewState = (uint32_t)instance->viewState;
        key->instanceState = (uint32_t)instance->instanceState;
    }
    key->publicationSequenceNumber = entry->sn;
    key->receptionSequenceNumber.high = (int32_t)(entry->arrivalNumber >> 32);
    key->receptionSequenceNumber.low = (uint32_t)entry->arrivalNumber;
    key->virtualWriterGuid = entry->writerVirtualGuid;
    key->virtualSequenceNumber = sample->sn;
    key->originalVirtualWriterGuid = entry->originalWriterGuid;
    key->originalVirtualSequenceNumber = sample->virtualSn;
    key->relatedOriginalVirtualWriterGuid = sample->relatedWriterGuid;
    key->relatedOriginalVirtualSequenceNumber = sample->relatedSn;
    key->relatedReaderGuid = sample->relatedReaderGuid;
    key->relatedSourceGuid = sample->relatedSourceGuid;
    key->sourceGuid = sample->sourceGuid;
}

QELBool PRESCstReaderCollator_addSampleToIndexManager(PRESCstReaderCollatorSample *sample,
                                                      PRESReaderQueueIndexManager *indexManager)
{
    PRESReaderQueueIndexSampleKey key;
    PRESCstReaderCollator_getIndexSampleKey(&key, sample);
    if (!PRESReaderQueueIndexManager_addSample(indexManager, sample, &key)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_RQ_LOG_ADD_s, "index sample");
        return QEL_FALSE;
    }
    return QEL_TRUE;
}

QELBool PRESCstReaderCollator_addEntryToIndexManager(PRESReaderQueueIndexManager *indexManager,
                                                     PRESCstReaderCollatorEntry *entry)
{
    PRESReaderQueueIndexSampleKey key;
    for (REDAInlineListNode *node = REDAInlineList_getFirst(&entry->samples); node != nullptr;
         node = REDAInlineListNode_getNext(node)) {
        PRESCstReaderCollatorSample *sample = PRESCstReaderCollatorIndex_sampleOf(node);
        PRESCstReaderCollator_getIndexSampleKey(&key, sample);
        if (PRESReaderQueueIndexManager_addSample(indexManager, sample, &key)) {
            continue;
        }
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_RQ_LOG_ADD_s, "index sample");
        /* All or nothing: a half-indexed entry would be read through some indexes and not others. */
        for (REDAInlineListNode *added = REDAInlineList_getFirst(&entry->samples); added != node;
             added = REDAInlineListNode_getNext(added)) {
            PRESCstReaderCollator_removeSampleFromIndexManager(indexManager,
                                                               PRESCstReaderCollatorIndex_sampleOf(added));
        }
        return QEL_FALSE;
    }
    return QEL_TRUE;
}

void PRESCstReaderCollator_removeSampleFromIndexManager(PRESReaderQueueIndexManager *indexManager,
                                                        PRESCstReaderCollatorSample *sample)
{
    PRESReaderQueueIndexSampleKey key;
    PRESCstReaderCollator_getIndexSampleKey(&key, sample);
    PRESReaderQueueIndexManager_removeSample(indexManager, &key);
}

void PRESCstReaderCollator_removeEntryFromIndexManager(PRESReaderQueueIndexManager *indexManager,
                                                       PRESCstReaderCollatorEntry *entry)
{
    for (REDAInlineListNode *node = REDAInlineList_getFirst(&entry->samples); node != nullptr;
         node = REDAInlineListNode_getNext(node)) {
        PRESCstReaderCollator_removeSampleFromIndexManager(indexManager, PRESCstReaderCollatorIndex_sampleOf(node));
    }
}

void PRESCstReaderCollator_updateIndexManager(PRESCstReaderCollatorInstanceEntry *instance, PRESCstReaderCollator *self)
{
    if (!self->hasIndexes) {
        return;
    }
    PRESReaderQueueIndexSampleKey key;
    for (REDAInlineListNode *entryNode = REDAInlineList_getFirst(&instance->entries); entryNode != nullptr;
         entryNode = REDAInlineListNode_getNext(entryNode)) {
        /* An entry begins with its node in the instance's list. */
        PRESCstReaderCollatorEntry *entry = reinterpret_cast<PRESCstReaderCollatorEntry *>(entryNode);
        for (REDAInlineListNode *node = REDAInlineList_getFirst(&entry->samples); node != nullptr;
             node = REDAInlineListNode_getNext(node)) {
            PRESCstReaderCollator_getIndexSampleKey(&key, PRESCstReaderCollatorIndex_sampleOf(node));
            PRESReaderQueueIndexManager_updateSample(self->indexManager, &key);
        }
    }
}

void PRESCstReaderCollator_getIndexConditionLists(PRESCstReaderCollator *self, REDAInlineList **triggered,
                                                  REDAInlineList **untriggered)
{
    PRESReaderQueueIndexManager_getIndexConditionLists(self->indexManager, triggered, untriggered);
}
