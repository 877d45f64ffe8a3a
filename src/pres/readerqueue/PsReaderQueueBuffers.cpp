#include <string.h>

#include "osapi/Heap.h"
#include "pres/readerqueue/PsReaderQueue.h"
#include "pres/readerqueue/ReaderQueueLog.h"
#include "pres/readerqueue/VirtualWriter.h"

QEL_LOG_SITE(PRESLog_g_masks, PRES_SUBMODULE_MASK_READER_QUEUE);

QELBool PRESPsReaderQueue_addFurtherIdentity(PRESReaderQueueSample *sample, PRESReaderQueueVirtualWriter *virtualWriter,
                                             const REDASequenceNumber *sn)
{
    if (sample->furtherIdentityCount >= PRES_PS_READER_QUEUE_FURTHER_IDENTITY_MAX) {
        return QEL_FALSE;
    }
    PRESPsReaderQueueFurtherIdentity &identity = sample->furtherIdentities[sample->furtherIdentityCount++];
    identity.virtualWriter = nullptr;
    PRESReaderQueueVirtualWriter_setReference(&identity.virtualWriter, virtualWriter);
    identity.sn = *sn;
    return QEL_TRUE;
}

PRESReaderQueueSample *PRESPsReaderQueue_findSampleByVirtualSn(const PRESPsReaderQueue *self,
                                                               const MIGRtpsGuid *virtualGuid,
                                                               const REDASequenceNumber *sn)
{
    for (PRESPsReaderQueueEntry *entry = self->entryListHead; entry != nullptr; entry = entry->queueNext) {
        if (memcmp(&entry->originalVirtualWriterGuid, virtualGuid, sizeof(*virtualGuid)) != 0) {
            continue;
        }
        for (REDAInlineListNode *node = REDAInlineList_getFirst(&entry->sampleList.list); node != nullptr;
             node = REDAInlineListNode_getNext(node)) {
            PRESReaderQueueSample *sample = reinterpret_cast<PRESReaderQueueSample *>(node);
            if (sample->virtualSn.high == sn->high && sample->virtualSn.low == sn->low) {
                return sample;
            }
        }
    }
    return nullptr;
}

QELBool PRESPsReaderQueue_getSampleArray(PRESPsReaderQueue *self, void ***infoArray, void ***dataArray)
{
    *dataArray = static_cast<void **>(REDAFastBufferPool_getBuffer(self->ptrArrayPool, -1));
    *infoArray =
        *dataArray == nullptr ? nullptr : static_cast<void **>(REDAFastBufferPool_getBuffer(self->ptrArrayPool, -1));
    if (*dataArray != nullptr && *infoArray != nullptr) {
        return QEL_TRUE;
    }
    QEL_LOG(QEL_LOG_LEVEL_WARNING, PRES_RQ_LOG_CREATE_s, *dataArray == nullptr ? "data array" : "info array");
    PRESPsReaderQueue_returnSampleArray(self, infoArray, dataArray);
    return QEL_FALSE;
}

void PRESPsReaderQueue_returnSampleArray(PRESPsReaderQueue *self, void ***infoArray, void ***dataArray)
{
    if (*infoArray != nullptr) {
        REDAFastBufferPool_returnBuffer(self->ptrArrayPool, *infoArray);
    }
    if (*dataArray != nullptr) {
        REDAFastBufferPool_returnBuffer(self->ptrArrayPool, *dataArray);
    }
    *infoArray = nullptr;
    *dataArray = nullptr;
}

unsigned char *PRESPsReaderQueue_getDecodeBuffer(int32_t length, PRESPsReaderQueue *self)
{
    if (length < 0) {
        return nullptr;
    }
    /* The queue's buffer has the configured size, or the type's maximum when security asked for it. */
    int32_t size =
        self->serializedSampleBufferSize > 0 ? self->serializedSampleBufferSize : self->serializedSampleMaxSize;
    if (self->serializedSampleBuffer != nullptr && size >= length) {
        return self->serializedSampleBuffer;
    }
    unsigned char *buffer = nullptr;
    QELOsapiHeap_allocateBufferAligned(&buffer, length, 4);
    return buffer;
}
