#include <string.h>

#include "osapi/Heap.h"
#include "pres/readerqueue/ReaderQueueLog.h"
#include "pres/readerqueue/VirtualWriterList.h"
#include "pres/readerqueue/VirtualWriterListI.h"

QEL_LOG_SITE(PRESLog_g_masks, PRES_SUBMODULE_MASK_READER_QUEUE);

REDAFastBufferPool *PRESReaderQueueVirtualWriterList_newPool(int32_t bufferSize, int32_t alignment,
                                                             const PRESReaderQueueAllocation &allocation)
{
    REDAFastBufferPoolProperty property = REDA_FAST_BUFFER_POOL_PROPERTY_DEFAULT;
    property.growth.initial = allocation.initial < 1 ? 1 : allocation.initial;
    property.growth.maximal = allocation.maximal;
    property.growth.increment = allocation.increment;
    if (property.growth.maximal >= 0 && property.growth.initial > property.growth.maximal) {
        property.growth.initial = property.growth.maximal < 1 ? 1 : property.growth.maximal;
    }
    return REDAFastBufferPool_new(bufferSize, alignment, &property);
}

QELBool PRESReaderQueueVirtualWriterList_newAllocator(REDASkiplistDescription *allocator, QELBool *created,
                                                      const PRESReaderQueueAllocation &allocation)
{
    *created = REDASkiplist_newDefaultAllocator(
        allocator, REDASkiplist_getLevelFromCount(allocation.maximal < 0 ? INT32_MAX : allocation.maximal),
        allocation.initial);
    return *created;
}

namespace {

int PRESReaderQueueVirtualWriterList_compareRemoteWriter(const void *left, const void *right)
{
    return REDAOrderedDataType_compareQuadPointer(left, right);
}

} // namespace

int32_t PRESReaderQueue_multiplyMaximum(int32_t left, int32_t right)
{
    if (left < 0 || right < 0) {
        return -1;
    }
    int64_t product = (int64_t)left * (int64_t)right;
    return product > INT32_MAX ? -1 : (int32_t)product;
}

void PRESReaderQueueVirtualWriterListProperty_initialize(PRESReaderQueueVirtualWriterListProperty *self)
{
    memset(self, 0, sizeof(*self));
    const PRESReaderQueueAllocation standard = {32, -1, -1};
    self->physicalWriterAllocation = standard;
    self->virtualWriterAllocation = standard;
    self->virtualSampleAllocation = standard;
    self->intervalAllocation = standard;
    self->maxPhysicalSamplesPerVirtualSample = 5;
    self->accessScope = PRES_READER_QUEUE_ACCESS_SCOPE_TOPIC;
    self->orderedAccess = 1;
    self->virtualReaderAllocation = standard;
    self->remoteWriterAllocation = standard;
    self->reliabilityKind = PRES_READER_QUEUE_RELIABILITY_RELIABLE;
}

PRESReaderQueueVirtualWriterList *
PRESReaderQueueVirtualWriterList_new(const PRESReaderQueueVirtualWriterListProperty *property,
                                     const PRESReaderQueueAvailabilityListener *listener, void *const *listenerContext)
{
    PRESReaderQueueVirtualWriterList *self = nullptr;
    QELOsapiHeap_allocateStructure(&self, PRESReaderQueueVirtualWriterList);
    if (self == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_RQ_LOG_NO_HEAP_STRUCTURE_d, (int)sizeof(PRESReaderQueueVirtualWriterList));
        return nullptr;
    }
    memset(self, 0, sizeof(*self));
    if (listener != nullptr) {
        self->listener = *listener;
        if (listenerContext != nullptr) {
            memcpy(self->listenerContext, listenerContext, sizeof(self->listenerContext));
        }
        self->listenerPresent = QEL_TRUE;
    }
    self->property = *property;
    /* The property's groups point into the caller's storage: the list keeps its own copy below. */
    memset(&self->property.requiredEndpointGroups, 0, sizeof(self->property.requiredEndpointGroups));
    const PRESReaderQueueVirtualWriterListProperty &p = self->property;
    const QELBool appAck = p.acknowledgmentKind > 0;
    const char *failure = nullptr;
    const QELLogMessage *record = &PRES_RQ_LOG_CREATE_s;
    if (!PRESReaderQueueVirtualWriterList_newAllocator(
            &self->virtualWriterAllocator, &self->virtualWriterAllocatorCreated, p.virtualWriterAllocation)) {
        failure = "virtual writer list";
    } else if (!PRESReaderQueueVirtualWriterList_newAllocator(
                   &self->physicalWriterAllocator, &self->physicalWriterAllocatorCreated, p.physicalWriterAllocation)) {
        failure = "physical writer list";
    } else if (!PRESReaderQueueVirtualWriterList_newAllocator(
                   &self->virtualSampleAllocator, &self->virtualSampleAllocatorCreated, p.virtualSampleAllocation)) {
        failure = "virtual writer sample list";
    } else if (appAck && !PRESReaderQueueVirtualWriterList_newAllocator(
                             &self->intervalAllocator, &self->intervalAllocatorCreated, p.intervalAllocation)) {
        failure = "sequence number interval list desc";
    } else if (!(self->virtualWritersInitialized =
                     REDASkiplist_init(&self->virtualWriters, &self->virtualWriterAllocator,
                                       PRESReaderQueueVirtualWriter_compare, nullptr, 0, 0))) {
        record = &PRES_RQ_LOG_INIT_s;
        failure = "virtual writer list";
    }
    if (failure == nullptr) {
        PRESReaderQueueAllocation samples = p.virtualSampleAllocation;
        if (p.accessScope > PRES_READER_QUEUE_ACCESS_SCOPE_TOPIC) {
            samples.maximal = -1;
        }
        PRESReaderQueueAllocation physical = p.physicalWriterAllocation;
        physical.maximal =
            PRESReaderQueue_multiplyMaximum(p.physicalWriterAllocation.maximal, p.virtualWriterAllocation.maximal);
        PRESReaderQueueAllocation intervals = p.intervalAllocation;
        intervals.maximal = PRESReaderQueue_multiplyMaximum(p.intervalAllocation.maximal, p.intervalAllocation.maximal);
        int32_t arrayEntries = p.maxPhysicalSamplesPerVirtualSample < 1 ? 1 : p.maxPhysicalSamplesPerVirtualSample;
        if ((self->virtualWriterPool = PRESReaderQueueVirtualWriterList_newPool(
                 (int32_t)sizeof(PRESReaderQueueVirtualWriter), (int32_t)alignof(PRESReaderQueueVirtualWriter),
                 p.virtualWriterAllocation)) == nullptr) {
            failure = "virtualWriter pool";
        } else if ((self->virtualSamplePool = PRESReaderQueueVirtualWriterList_newPool(
                        (int32_t)sizeof(PRESReaderQueueVirtualSample), (int32_t)alignof(PRESReaderQueueVirtualSample),
                        samples)) == nullptr) {
            failure = "virtualWriterSample pool";
        } else if ((self->physicalWriterPool = PRESReaderQueueVirtualWriterList_newPool(
                        (int32_t)sizeof(PRESReaderQueuePhysicalWriter), (int32_t)alignof(PRESReaderQueuePhysicalWriter),
                        physical)) == nullptr) {
            failure = "physicalWriter pool";
        } else if (appAck && (self->intervalPool = PRESReaderQueueVirtualWriterList_newPool(
                                  (int32_t)sizeof(REDASequenceNumberInterval),
                                  (int32_t)alignof(REDASequenceNumberInterval), intervals)) == nullptr) {
            failure = "sequenceNumberInterval pool";
        } else if (appAck && p.maxResponseDataLength > 0 &&
                   (self->responseDataPool =
                        PRESReaderQueueVirtualWriterList_newPool(p.maxResponseDataLength, 8, intervals)) == nullptr) {
            failure = "sequenceNumberInterval pool";
        } else if ((self->physicalSampleArrayPool =
                        PRESReaderQueueVirtualWriterList_newPool((int32_t)(arrayEntries * (int32_t)sizeof(void *)),
                                                                 (int32_t)alignof(void *), samples)) == nullptr) {
            failure = "physicalSampleArray pool";
        }
    }
    if (failure == nullptr && property->requiredEndpointGroups.length > 0) {
        const PRESNamedValueSeq &groups = property->requiredEndpointGroups;
        PRESReaderQueueAllocation buffers = p.virtualWriterAllocation;
        if (buffers.maximal >= 0 && buffers.maximal < INT32_MAX) {
            buffers.maximal += 1;
        }
        if ((self->endpointGroupPool =
                 PRESReaderQueueVirtualWriterList_newPool((int32_t)(groups.length * (int32_t)sizeof(PRESNamedValue)),
                                                          (int32_t)alignof(PRESNamedValue), buffers)) == nullptr) {
            failure = "endpointGroupBuffer pool";
        } else if ((self->requiredEndpointGroups.elements = static_cast<PRESNamedValue *>(
                        REDAFastBufferPool_getBuffer(self->endpointGroupPool, -1))) == nullptr) {
            record = &PRES_RQ_LOG_GET_s;
            failure = "endpointGroup buffer";
        } else {
            self->requiredEndpointGroups.maximum = groups.length;
            int32_t stringBytes = groups.stringUsed > 0 ? groups.stringUsed : 1;
            QELOsapiHeap_allocateString(&self->requiredEndpointGroups.stringArea, stringBytes);
            if (self->requiredEndpointGroups.stringArea == nullptr) {
                failure = "endpointGroup string array";
            } else {
                self->requiredEndpointGroups.stringCapacity = stringBytes;
                if (!PRESCommon_copyNamedValueSequence(&self->requiredEndpointGroups, &groups)) {
                    record = &PRES_RQ_LOG_FAILURE_s;
                    failure = "copy endpointGroupSequence";
                }
            }
        }
    }
    if (failure == nullptr &&
        (self->virtualReaderPool = PRESReaderQueueVirtualWriterList_newPool(
             (int32_t)sizeof(PRESReaderQueueVirtualReader), (int32_t)alignof(PRESReaderQueueVirtualReader),
             p.virtualReaderAllocation)) == nullptr) {
        failure = "virtualReader pool";
    }
    if (failure == nullptr && p.accessScope >= PRES_READER_QUEUE_ACCESS_SCOPE_GROUP) {
        self->remoteWriterChangeCount = 0;
        if ((self->remoteWriterPool = PRESReaderQueueVirtualWriterList_newPool(
                 (int32_t)sizeof(MIGRtpsGuid), (int32_t)alignof(MIGRtpsGuid), p.remoteWriterAllocation)) == nullptr) {
            failure = "remoteWriter pool";
        } else if (!PRESReaderQueueVirtualWriterList_newAllocator(
                       &self->remoteWriterAllocator, &self->remoteWriterAllocatorCreated, p.remoteWriterAllocation)) {
            failure = "remote writer list";
        } else if (!(self->remoteWritersInitialized =
                         REDASkiplist_init(&self->remoteWriters, &self->remoteWriterAllocator,
                                           PRESReaderQueueVirtualWriterList_compareRemoteWriter, nullptr, 0, 0))) {
            record = &PRES_RQ_LOG_INIT_s;
            failure = "remote writer list";
        }
    }
    if (failure != nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, *record, failure);
        PRESReaderQueueVirtualWriterList_delete(self);
        return nullptr;
    }
    return self;
}

void PRESReaderQueueVirtualWriterList_delete(PRESReaderQueueVirtualWriterList *self)
{
    if (self == nullptr) {
        return;
    }
    if (self->virtualWritersInitialized) {
        REDASkiplistNode *node = REDASkiplist_getFirstNode(&self->virtualWriters);
        while (node != nullptr) {
            REDASkiplistNode *next = REDASkiplistNode_getNext(node);
            PRESReaderQueueVirtualWriter *writer = PRESReaderQueueVirtualWriter_fromNode(node);
            PRESReaderQueueVirtualWriterList_finalizeVirtualWriter(self, writer);
            REDAFastBufferPool_returnBuffer(self->virtualWriterPool, writer);
            node = next;
        }
        REDASkiplist_finalize(&self->virtualWriters);
    }
    PRESReaderQueueEntryList_deleteIterators(&self->groupSamples);
    while (REDAInlineList_getFirst(&self->virtualReaders) != nullptr) {
        PRESReaderQueueVirtualWriterList_removeVirtualReader(
            self, reinterpret_cast<PRESReaderQueueVirtualReader *>(REDAInlineList_getFirst(&self->virtualReaders)));
    }
    if (self->remoteWritersInitialized) {
        REDASkiplistNode *node = REDASkiplist_getFirstNode(&self->remoteWriters);
        while (node != nullptr) {
            REDAFastBufferPool_returnBuffer(self->remoteWriterPool, node->userData);
            node = REDASkiplistNode_getNext(node);
        }
        REDASkiplist_finalize(&self->remoteWriters);
    }
    REDASkiplistDescription *allocators[] = {&self->virtualWriterAllocator, &self->physicalWriterAllocator,
                                             &self->virtualSampleAllocator, &self->intervalAllocator,
                                             &self->remoteWriterAllocator};
    QELBool created[] = {self->virtualWriterAllocatorCreated, self->physicalWriterAllocatorCreated,
                         self->virtualSampleAllocatorCreated, self->intervalAllocatorCreated,
                         self->remoteWriterAllocatorCreated};
    for (size_t i = 0; i < sizeof(allocators) / sizeof(allocators[0]); ++i) {
        if (created[i]) {
            REDASkiplist_deleteDefaultAllocator(allocators[i]);
        }
    }
    if (self->requiredEndpointGroups.stringArea != nullptr) {
        QELOsapiHeap_freeString(self->requiredEndpointGroups.stringArea);
    }
    if (self->requiredEndpointGroups.elements != nullptr) {
        REDAFastBufferPool_returnBuffer(self->endpointGroupPool, self->requiredEndpointGroups.elements);
    }
    REDAFastBufferPool *pools[] = {self->virtualWriterPool,       self->physicalWriterPool, self->virtualSamplePool,
                                   self->physicalSampleArrayPool, self->virtualReaderPool,  self->intervalPool,
                                   self->responseDataPool,        self->endpointGroupPool,  self->remoteWriterPool};
    for (REDAFastBufferPool *pool : pools) {
        if (pool != nullptr) {
            REDAFastBufferPool_delete(pool);
        }
    }
    QELOsapiHeap_freeStructure(self);
}
