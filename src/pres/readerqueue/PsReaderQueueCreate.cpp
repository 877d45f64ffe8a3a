#include <arpa/inet.h>
#include <stddef.h>
#include <string.h>

#include "cdr/Stream.h"
#include "osapi/Heap.h"
#include "pres/common/SampleSignature.h"
#include "pres/readerqueue/PsDataReaderCacheStatus.h"
#include "pres/readerqueue/PsReaderQueueI.h"
#include "pres/readerqueue/ReaderQueueLog.h"
#include "pres/readerqueue/ReaderQueueSampleInfo.h"
#include "pres/readerqueue/VirtualReaderOdbc.h"
#include "pres/readerqueue/VirtualWriterListI.h"

QEL_LOG_SITE(PRESLog_g_masks, PRES_SUBMODULE_MASK_READER_QUEUE);

namespace {

QELBool PRESPsReaderQueue_createPool(REDAFastBufferPool **pool, const char *name, int32_t bufferSize,
                                     const PRESReaderQueueAllocation &allocation)
{
    *pool = PRESReaderQueueVirtualWriterList_newPool(bufferSize, 8, allocation);
    if (*pool == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_RQ_LOG_CREATE_s, name);
        return QEL_FALSE;
    }
    return QEL_TRUE;
}

QELBool PRESPsReaderQueue_initializeInfo(void *buffer, void *queue)
{
    const PRESReaderQueueSampleInfoInitializer &initializer =
        static_cast<PRESPsReaderQueue *>(queue)->sampleInfoInitializer;
    return initializer.initialize(static_cast<PRESReaderQueueSampleInfo *>(buffer)->userArea,
                                  initializer.initializeParameter);
}

void PRESPsReaderQueue_finalizeInfo(void *buffer, void *queue)
{
    const PRESReaderQueueSampleInfoInitializer &initializer =
        static_cast<PRESPsReaderQueue *>(queue)->sampleInfoInitializer;
    if (initializer.finalize != nullptr) {
        initializer.finalize(static_cast<PRESReaderQueueSampleInfo *>(buffer)->userArea, initializer.finalizeParameter);
    }
}

QELBool PRESPsReaderQueue_isZeroGuid(const MIGRtpsGuid &guid)
{
    static const MIGRtpsGuid zero = {};
    return memcmp(&guid, &zero, sizeof(zero)) == 0 ? QEL_TRUE : QEL_FALSE;
}

QELBool PRESPsReaderQueue_createPools(PRESPsReaderQueue *self)
{
    PRESPsReaderQueueProperty &p = self->property;
    self->maxSamples = p.sampleAllocation.maximal;
    p.sampleAllocation.maximal = -1;
    if (p.sampleAllocation.increment == 0) {
        p.sampleAllocation.increment = 1;
    }
    const PRESReaderQueueAllocation samples = p.sampleAllocation;
    if (!PRESPsReaderQueue_createPool(&self->entryPool, "entryPool", (int32_t)sizeof(PRESPsReaderQueueEntry),
                                      samples) ||
        (p.deserializeSampleSignature &&
         !PRESPsReaderQueue_createPool(&self->sampleSignaturePool, "sampleSignaturePool",
                                       (int32_t)sizeof(PRESSampleSignature), samples))) {
        return QEL_FALSE;
    }
    /* The not-alive marker lists itself in the group's order like a sample of this queue. */
    PRESReaderQueueGroupNode &marker = self->notAliveSample.groupSampleNode;
    marker.queueWords[0] = self;
    marker.queueWords[1] = self->reader;
    marker.runKey = self;
    marker.sampleState = &self->notAliveSample.sampleState;
    marker.viewState = &self->viewState;
    marker.instanceState = &self->instanceState;
    if (!PRESPsReaderQueue_createPool(&self->samplePool, "samplePool", (int32_t)sizeof(PRESReaderQueueSample),
                                      samples)) {
        return QEL_FALSE;
    }
    const PRESReaderQueueIndexManagerProperty indexes = {samples.initial, -1, samples.increment, -1, 10, 32};
    self->indexManager = PRESReaderQueueIndexManager_new(&indexes);
    if (self->indexManager == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_RQ_LOG_CREATE_s, "index manager");
        return QEL_FALSE;
    }
    self->maxRemoteWriters = p.remoteWriterAllocation.maximal;
    p.remoteWriterAllocation.maximal = -1;
    if (p.remoteWriterAllocation.increment == 0) {
        p.remoteWriterAllocation.increment = 1;
    }
    if (!PRESPsReaderQueue_createPool(&self->remoteWriterPool, "remoteWriterPool",
                                      (int32_t)sizeof(PRESPsReaderQueueRemoteWriterQueue), p.remoteWriterAllocation)) {
        return QEL_FALSE;
    }
    REDAFastBufferPoolProperty info = REDA_FAST_BUFFER_POOL_PROPERTY_DEFAULT;
    info.growth = {p.infoAllocation.initial < 1 ? 1 : p.infoAllocation.initial, p.infoAllocation.maximal,
                   p.infoAllocation.increment};
    const QELBool withInitializer = self->sampleInfoInitializer.initialize != nullptr;
    self->infoPool = REDAFastBufferPool_newWithNotification(
        (int32_t)sizeof(PRESReaderQueueSampleInfo), 8, withInitializer ? PRESPsReaderQueue_initializeInfo : nullptr,
        self, withInitializer ? PRESPsReaderQueue_finalizeInfo : nullptr, self, &info);
    if (self->infoPool == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_RQ_LOG_CREATE_s, "infoPool");
        return QEL_FALSE;
    }
    /* One pointer more than a read returns: room for the not-alive marker. */
    const PRESReaderQueueAllocation arrays = {PRESReaderQueue_multiplyMaximum(2, p.outstandingReadAllocation.initial),
                                              PRESReaderQueue_multiplyMaximum(3, p.outstandingReadAllocation.maximal),
                                              p.outstandingReadAllocation.increment};
    const int64_t arrayBytes = ((int64_t)p.maxSamplesPerRead + 1) * (int64_t)sizeof(void *);
    const int32_t arraySize = p.maxSamplesPerRead < 0 || arrayBytes > INT32_MAX ? -1 : (int32_t)arrayBytes;
    if (arraySize < 0 || !PRESPsReaderQueue_createPool(&self->ptrArrayPool, "ptrArrayPool", arraySize, arrays)) {
        if (arraySize < 0) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_RQ_LOG_CREATE_s, "ptrArrayPool");
        }
        return QEL_FALSE;
    }
    if (p.maxQueryConditionFilters > 0) {
        QELOsapiHeap_allocateArray(&self->queryConditionFilterInfo, p.maxQueryConditionFilters,
                                   PRESPsReaderQueueQueryConditionContentFilterEntry);
        if (self->queryConditionFilterInfo == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_RQ_LOG_CREATE_s, "_queryConditionFilterInfo");
            return QEL_FALSE;
        }
        memset(self->queryConditionFilterInfo, 0,
               sizeof(PRESPsReaderQueueQueryConditionContentFilterEntry) * (size_t)p.maxQueryConditionFilters);
        const PRESReaderQueueAllocation members = {
            samples.initial, PRESReaderQueue_multiplyMaximum(p.maxQueryConditionFilters, samples.maximal),
            samples.increment};
        if (!PRESPsReaderQueue_createPool(&self->sampleFilterMemberNodePool, "sampleFilterMemberNodePool",
                                          (int32_t)sizeof(PRESPsReaderQueueSampleFilterMemberNode), members)) {
            return QEL_FALSE;
        }
    }
    return QEL_TRUE;
}

/* The single instance's durable state: its last source timestamp, or a zero one stored for next time. */
void PRESPsReaderQueue_restoreInstanceState(PRESPsReaderQueue *self)
{
    PRESReaderQueueVirtualReaderInstanceEntry instance;
    memset(&instance, 0, sizeof(instance));
    instance.keyHashLength = 16;
    QELBool found = QEL_FALSE;
    if (!PRESReaderQueueVirtualReader_restoreInstanceEntry(self->virtualReader, &instance, &found)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_RQ_LOG_FAILURE_s, "restore instance state");
    } else if (!found) {
        memset(&instance.sourceTimestamp, 0, sizeof(instance.sourceTimestamp));
        if (!PRESReaderQueueVirtualReader_persistInstanceEntry(self->virtualReader, &instance, QEL_FALSE)) {
            QEL_LOG(PRESReaderQueueVirtualReader_persistFailureLevel(self->virtualReader), PRES_RQ_LOG_FAILURE_s,
                    "persist instance state");
        }
    } else {
        self->lastSourceTimestamp = instance.sourceTimestamp;
    }
}

QELBool PRESPsReaderQueue_createVirtualState(PRESPsReaderQueue *self, PRESReaderQueueVirtualWriterList *given,
                                             PRESOdbcDatabaseConnection *databaseConnection)
{
    const PRESPsReaderQueueProperty &p = self->property;
    PRESReaderQueueNotification_reset(&self->notification, self);
    if (p.virtualWriterMode == 0 && p.reliability.acknowledgmentKind <= 0) {
        return QEL_TRUE;
    }
    self->virtualWriterList = given;
    if (given == nullptr) {
        PRESReaderQueueVirtualWriterListProperty listProperty;
        PRESReaderQueueVirtualWriterListProperty_fromQueue(p, &listProperty);
        const QELBool availability = p.virtualWriterMode == 2;
        self->virtualWriterList = PRESReaderQueueVirtualWriterList_new(
            &listProperty, availability && self->hasListener ? &self->listener : nullptr,
            availability && self->hasListener ? self->listenerParam : nullptr);
        if (self->virtualWriterList == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_RQ_LOG_CREATE_s, "virtualWriterList");
            return QEL_FALSE;
        }
        self->ownsVirtualWriterList = QEL_TRUE;
    }
    PRESPsReaderQueue_useVirtualWriterList(self);
    PRESReaderQueueVirtualReaderProperty readerProperty = PRES_READER_QUEUE_VIRTUAL_READER_PROPERTY_DEFAULT;
    readerProperty.restore = p.restoreState;
    readerProperty.checkpointFrequency = p.checkpointFrequency < 1 ? 1 : p.checkpointFrequency;
    readerProperty.destinationOrderKind = p.destinationOrder.kind;
    readerProperty.destinationOrderScope = p.destinationOrder.scope;
    readerProperty.sourceTimestampTolerance = p.destinationOrder.sourceTimestampTolerance;
    self->virtualReader = PRESReaderQueueVirtualWriterList_assertVirtualReader(
        self->virtualWriterList, &p.readerVirtualGuid, &readerProperty, databaseConnection);
    if (self->virtualReader == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_RQ_LOG_CREATE_s, "virtualReader");
        return QEL_FALSE;
    }
    if (p.destinationOrder.kind == PRES_READER_QUEUE_DESTINATION_ORDER_BY_SOURCE &&
        PRESReaderQueueVirtualReader_isOdbcEnabled(self->virtualReader)) {
        PRESPsReaderQueue_restoreInstanceState(self);
    }
    return QEL_TRUE;
}

QELBool PRESPsReaderQueue_createSerializedBuffer(PRESPsReaderQueue *self,
                                                 const PRESReaderQueueSecurityDecodeContext *decodeContext)
{
    const PRESPsReaderQueueProperty &p = self->property;
    if (self->typePlugin->get_serialized_sample_max_size != nullptr) {
        QELCdrEncapsulationId encapsulation =
            (p.dataRepresentationMask & 1) != 0 ? QEL_CDR_ENCAPSULATION_ID_CDR_LE : (QELCdrEncapsulationId)7;
        uint32_t size =
            self->typePlugin->get_serialized_sample_max_size(self->typePluginEndpointData, QEL_TRUE, encapsulation, 0);
        self->serializedSampleMaxSize = size > (uint32_t)INT32_MAX ? INT32_MAX : (int32_t)size;
    }
    if (decodeContext != nullptr) {
        self->securityDecodeContext = *decodeContext;
    }
    self->serializedSampleBufferSize = p.serializedSampleBufferSize;
    int32_t size = 0;
    if (p.serializedSampleBufferSize > 0) {
        size = p.serializedSampleBufferSize;
    } else if (p.serializedSampleBufferSize == -1 && decodeContext != nullptr &&
               decodeContext->participant != nullptr && decodeContext->localCryptoHandle != nullptr) {
        size = self->serializedSampleMaxSize;
    }
    if (size > 0) {
        QELOsapiHeap_allocateBufferAligned(&self->serializedSampleBuffer, size, 4);
        if (self->serializedSampleBuffer == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_RQ_LOG_CREATE_s, "_serializedSampleBuffer");
            return QEL_FALSE;
        }
    }
    return QEL_TRUE;
}

} // namespace

PRESPsReaderQueue *PRESPsReaderQueue_new(
    const PRESPsReaderQueueProperty *property, void *sampleDataBufferPool,
    const PRESReaderQueueAvailabilityListener *listener, void *const *listenerParam, PRESTypePlugin *typePlugin,
    PRESTypePluginEndpointData typePluginEndpointData, QELClock *participantClock, void *contentFilter,
    const PRESReaderQueueSampleInfoInitializer *sampleInfoInitializer, PRESOdbcDatabaseConnection *databaseConnection,
    PRESReaderQueueVirtualWriterList *virtualWriterList,
    const PRESReaderQueueSecurityDecodeContext *securityDecodeContext, void *reader)
{
    uintptr_t context[QEL_OSAPI_HEAP_ACTIVITY_CONTEXT_SAVE_WORDS] = {};
    QELOsapiHeap_enterActivityContext(context, property->topicName, "PRESPsReaderQueue_new");
    PRESPsReaderQueue *self = nullptr;
    QELOsapiHeap_allocateStructure(&self, PRESPsReaderQueue);
    if (self == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_RQ_LOG_NO_HEAP_STRUCTURE_d, (int)sizeof(PRESPsReaderQueue));
        QELOsapiHeap_leaveActivityContext(context);
        return nullptr;
    }
    memset(self, 0, sizeof(*self));
    self->filterOnSerializedOnly = property->filterOnSerializedOnly;
    self->reader = reader;
    PRESReaderQueue_initializeHeader(&self->queueHeader, QEL_FALSE, self, reader);
    QELOsapiHeap_allocateStructure(&self->cacheStatus, PRESPsDataReaderCacheStatus);
    QELBool ready = self->cacheStatus != nullptr;
    if (!ready) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_RQ_LOG_CREATE_s, "cacheStatus");
    } else {
        memset(self->cacheStatus, 0, sizeof(*self->cacheStatus));
        ready = PRESPsReaderQueueProperty_copy(property, &self->property);
        if (!ready) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_RQ_LOG_INIT_s, "property");
        }
    }
    if (ready) {
        const PRESPsReaderQueueProperty &p = self->property;
        self->kind = PRESPsReaderQueue_isZeroGuid(p.topicQueryGuid) ? PRES_PS_READER_QUEUE_KIND_READER
                                                                    : PRES_PS_READER_QUEUE_KIND_TOPIC_QUERY;
        if (listener != nullptr) {
            self->hasListener = QEL_TRUE;
            self->listener = *listener;
            if (listenerParam != nullptr) {
                memcpy(self->listenerParam, listenerParam, sizeof(self->listenerParam));
            }
        }
        self->hasExpiringEntries = !PRESReaderQueue_isInfiniteTime(p.autopurgeNoWriterSamplesDelay) ||
                                   !PRESReaderQueue_isInfiniteTime(p.autopurgeDisposedSamplesDelay);
        ready = REDASkiplist_newDefaultAllocator(&self->entryListDescription, REDA_SKIPLIST_MAX_LEVEL,
                                                 p.remoteWriterAllocation.initial + p.sampleAllocation.initial);
        if (!ready) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_RQ_LOG_CREATE_s, "skiplistDescription");
        }
    }
    if (ready && sampleInfoInitializer != nullptr) {
        self->sampleInfoInitializer = *sampleInfoInitializer;
    }
    ready = ready && PRESPsReaderQueue_createPools(self);
    if (ready) {
        self->stream = QELCdrStream_new();
        self->batchSampleInfoStream = self->stream == nullptr ? nullptr : QELCdrStream_new();
        ready = self->batchSampleInfoStream != nullptr;
        if (!ready) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_RQ_LOG_CREATE_s,
                    self->stream == nullptr ? "stream" : "batchSampleInfoStream");
        }
    }
    if (ready) {
        self->participantClock = participantClock;
        self->typePlugin = typePlugin;
        self->typePluginEndpointData = typePluginEndpointData;
        if (typePlugin->create_sample != nullptr) {
            self->sharedSample = typePlugin->create_sample(typePluginEndpointData);
            ready = self->sharedSample != nullptr;
            if (!ready) {
                QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_RQ_LOG_CREATE_s, "sharedSample");
            }
        }
    }
    if (ready) {
        static const QELNtpTime infinite = QEL_NTP_TIME_INFINITE_INITIALIZER;
        self->ownerStrength = PRES_PS_READER_QUEUE_NO_OWNER_STRENGTH;
        self->contentFilter = contentFilter;
        self->hasDeadline = !PRESReaderQueue_isInfiniteTime(self->property.deadline);
        self->queryConditionEpoch.high = 1;
        self->queryConditionEpoch.low = 0;
        self->changeEpoch.low = 1;
        self->notAliveExpirationTime = infinite;
        ready = PRESPsReaderQueue_createVirtualState(self, virtualWriterList, databaseConnection) &&
                PRESPsReaderQueue_createSerializedBuffer(self, securityDecodeContext);
    }
    if (!ready) {
        PRESPsReaderQueue_delete(self);
        QELOsapiHeap_leaveActivityContext(context);
        return nullptr;
    }
    self->topicQueryNode.owner = self;
    for (int i = 0; i < 4; ++i) {
        const uint32_t *from = reinterpret_cast<const uint32_t *>(&self->property.topicQueryGuid) + i;
        reinterpret_cast<uint32_t *>(&self->topicQueryGuid)[i] = ntohl(*from);
    }
    self->computeSampleHash = self->property.computeSampleHash;
    self->sampleDataBufferPool = sampleDataBufferPool;
    QELOsapiHeap_leaveActivityContext(context);
    return self;
}

void PRESPsReaderQueue_delete(PRESPsReaderQueue *self)
{
    if (self == nullptr) {
        return;
    }
    if (self->virtualReader != nullptr) {
        PRESReaderQueueVirtualReader_finalizeOdbc(self->virtualReader);
    }
    if (self->serializedSampleBuffer != nullptr) {
        QELOsapiHeap_freeBufferAligned(self->serializedSampleBuffer);
    }
    PRESReaderQueueEntryList_removeNode(&self->notAliveSample.groupSampleNode);
    PRESReaderQueueNotification_reset(&self->notification, self);
    /*
     * Entries still held go back, acknowledging nothing. Their samples' data are the type plug-in's, whose pool
     * finalizes only what was given back: an unread sample left there is lost with it. A group's list outlives this
     * queue: it must keep neither the entries' nodes nor their references to its virtual writers, or a writer purged
     * meanwhile would stay in it for good.
     */
    PRESPsReaderQueueEntry *nextEntry = nullptr;
    for (PRESPsReaderQueueEntry *entry = self->entryListHead; entry != nullptr; entry = nextEntry) {
        nextEntry = entry->queueNext;
        entry->autoAcknowledge = QEL_FALSE;
        PRESPsReaderQueue_returnQueueEntry(self, entry);
    }
    self->entryListHead = nullptr;
    self->entryListTail = nullptr;
    self->entryIterator = nullptr;
    /*
     * The entries the remote writers' queues still hold back (out of order, or of a set not yet complete) give their
     * samples' data back too.
     */
    for (REDAInlineListNode *queueNode = REDAInlineList_getFirst(&self->remoteWriterQueues); queueNode != nullptr;
         queueNode = REDAInlineListNode_getNext(queueNode)) {
        const PRESPsReaderQueueRemoteWriterQueue *writer = reinterpret_cast<const PRESPsReaderQueueRemoteWriterQueue *>(
            reinterpret_cast<const char *>(queueNode) - offsetof(PRESPsReaderQueueRemoteWriterQueue, queueNode));
        for (REDASkiplistNode *node = REDASkiplist_getFirstNode(&writer->entryList); node != nullptr;
             node = REDASkiplistNode_getNext(node)) {
            PRESPsReaderQueueEntry *entry = reinterpret_cast<PRESPsReaderQueueEntry *>(
                static_cast<char *>(node->userData) - offsetof(PRESPsReaderQueueEntry, sequenceNumber));
            for (REDAInlineListNode *sample = REDAInlineList_getFirst(&entry->sampleList.list); sample != nullptr;
                 sample = REDAInlineListNode_getNext(sample)) {
                PRESPsReaderQueue_returnSampleData(self, reinterpret_cast<PRESReaderQueueSample *>(sample));
            }
        }
    }
    if (self->virtualWriterList != nullptr) {
        if (self->virtualReader != nullptr) {
            PRESReaderQueueVirtualWriterList_removeVirtualReader(self->virtualWriterList, self->virtualReader);
        }
        /*
         * Under GROUP access the list is the subscriber's, unless the queue made it and nobody took it over: a
         * TopicQuery's queue makes one of its own that no subscriber ever takes.
         */
        if (self->property.presentation.accessScope < PRES_READER_QUEUE_ACCESS_SCOPE_GROUP ||
            self->ownsVirtualWriterList) {
            PRESReaderQueueVirtualWriterList_delete(self->virtualWriterList);
        }
    }
    PRESReaderQueueIndexManager_delete(self->indexManager);
    if (self->stream != nullptr) {
        QELCdrStream_delete(self->stream);
    }
    if (self->batchSampleInfoStream != nullptr) {
        QELCdrStream_delete(self->batchSampleInfoStream);
    }
    if (self->queryConditionFilterInfo != nullptr) {
        QELOsapiHeap_freeArray(self->queryConditionFilterInfo);
    }
    REDAFastBufferPool *pools[] = {self->sampleFilterMemberNodePool, self->ptrArrayPool, self->infoPool,
                                   self->remoteWriterPool,           self->entryPool,    self->sampleSignaturePool};
    for (REDAFastBufferPool *pool : pools) {
        if (pool != nullptr) {
            REDAFastBufferPool_delete(pool);
        }
    }
    if (self->sharedSample != nullptr && self->typePlugin->destroy_sample != nullptr) {
        self->typePlugin->destroy_sample(self->typePluginEndpointData, self->sharedSample);
    }
    if (self->samplePool != nullptr) {
        REDAFastBufferPool_delete(self->samplePool);
    }
    if (self->cacheStatus != nullptr) {
        QELOsapiHeap_freeStructure(self->cacheStatus);
    }
    PRESPsReaderQueueProperty_finalize(&self->property);
    if (self->entryListDescription.createNode != nullptr) {
        REDASkiplist_deleteDefaultAllocator(&self->entryListDescription);
    }
    memset(self, 0, sizeof(*self));
    QELOsapiHeap_freeStructure(self);
}
