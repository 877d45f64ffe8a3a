#include <string.h>

#include "pres/readerqueue/PsDataReaderCacheStatus.h"
#include "pres/readerqueue/PsReaderQueue.h"
#include "pres/readerqueue/ReaderQueueLog.h"
#include "pres/readerqueue/VirtualWriterList.h"

QEL_LOG_SITE(PRESLog_g_masks, PRES_SUBMODULE_MASK_READER_QUEUE);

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
    if (entry->autoAcknowledge && sample->sampleState == PRES_PS_READER_QUEUE_SAMPLE_STATE_NOT_READ) {
        /* A sample the application never saw (replaced, dropped, expired) must not hold its writer back. */
        if (!PRESPsReaderQueue_acknowledgeVirtualSample(self, nullptr, entry->virtualWriter,
                                                        &entry->originalVirtualWriterGuid, &sample->virtualSn, nullptr,
                                                        QEL_TRUE)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_RQ_LOG_FAILURE_s, "automatically acknowledge sample");
        }
        if (memcmp(&entry->originalVirtualWriterGuid, &entry->virtualWriterGuid, sizeof(MIGRtpsGuid)) != 0 &&
            !PRESPsReaderQueue_acknowledgeVirtualSample(self, nullptr, nullptr, &entry->virtualWriterGuid,
                                                        &sample->writerSn, nullptr, QEL_TRUE)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_RQ_LOG_FAILURE_s, "automatically acknowledge sample");
        }
    }
    PRESPsReaderQueue_returnSampleData(self, sample);
    for (int32_t k = 0; k < sample->furtherIdentityCount; ++k) {
        PRESReaderQueueVirtualWriter *virtualWriter = sample->furtherIdentities[k].virtualWriter;
        PRESReaderQueueVirtualWriter_setReference(&sample->furtherIdentities[k].virtualWriter, nullptr);
        if (virtualWriter != nullptr && PRESReaderQueueVirtualWriter_isPurgeable(virtualWriter)) {
            PRESReaderQueueVirtualWriterList_purgeVirtualWriter(virtualWriter->list, virtualWriter);
        }
    }
    sample->furtherIdentityCount = 0;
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
