#include "pres/readerqueue/PsDataReaderCacheStatus.h"
#include "pres/readerqueue/PsReaderQueue.h"
#include "pres/readerqueue/VirtualWriterList.h"

void PRESPsReaderQueue_returnSampleData(PRESPsReaderQueue *self, PRESReaderQueueSample *sample)
{
    if (sample->hasData && sample->data != nullptr && self->typePlugin->return_sample != nullptr) {
        self->typePlugin->return_sample(self->typePluginEndpointData, sample->data, sample->dataHandle);
    }
    sample->data = nullptr;
    sample->hasData = QEL_FALSE;
}

static void PRESPsReaderQueue_giveBackSample(PRESPsReaderQueue *self, PRESPsReaderQueueEntry *entry,
                                             PRESReaderQueueSample *sample)
{
    PRESPsReaderQueue_returnSampleData(self, sample);
    if (sample != &entry->embeddedSample) {
        if (sample->node.list != nullptr) {
            REDAInlineList_removeNodeEA(&sample->node);
        }
        REDAFastBufferPool_returnBuffer(self->samplePool, sample);
    }
    --self->cachedSampleCount;
    if (self->cacheStatus != nullptr) {
        self->cacheStatus->sampleCount = self->cachedSampleCount;
    }
}

void PRESPsReaderQueue_returnQueueSample(PRESPsReaderQueue *self, PRESPsReaderQueueEntry *entry,
                                         PRESReaderQueueSample *sample)
{
    PRESPsReaderQueue_giveBackSample(self, entry, sample);
}

void PRESPsReaderQueue_returnQueueEntry(PRESPsReaderQueue *self, PRESPsReaderQueueEntry *entry)
{
    /* Every sample still listed goes back; the embedded one stays with its entry. */
    REDAInlineListNode *node = REDAInlineList_getFirst(&entry->sampleList.list);
    while (node != nullptr) {
        REDAInlineListNode *next = REDAInlineListNode_getNext(node);
        PRESPsReaderQueue_giveBackSample(self, entry, reinterpret_cast<PRESReaderQueueSample *>(node));
        node = next;
    }
    PRESReaderQueueEntryList_removeNode(&entry->groupSampleNode);
    if (entry->signature != nullptr && self->sampleSignaturePool != nullptr) {
        REDAFastBufferPool_returnBuffer(self->sampleSignaturePool, entry->signature);
    }
    entry->signature = nullptr;
    PRESReaderQueueVirtualWriter *virtualWriter = entry->virtualWriter;
    PRESReaderQueueVirtualWriter_setReference(&entry->virtualWriter, nullptr);
    if (virtualWriter != nullptr && PRESReaderQueueVirtualWriter_isPurgeable(virtualWriter)) {
        PRESReaderQueueVirtualWriterList_purgeVirtualWriter(virtualWriter->list, virtualWriter);
    }
    REDAFastBufferPool_returnBuffer(self->entryPool, entry);
}
