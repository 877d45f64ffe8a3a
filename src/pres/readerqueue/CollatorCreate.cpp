#include <string.h>

#include "osapi/Heap.h"
#include "pres/common/SampleSignature.h"
#include "pres/readerqueue/Collator.h"
#include "pres/readerqueue/CollatorQueue.h"
#include "pres/readerqueue/ReaderQueueLog.h"
#include "pres/readerqueue/ReaderQueueSampleInfo.h"
#include "pres/readerqueue/VirtualReaderOdbc.h"
#include "pres/readerqueue/VirtualWriterListI.h"
#include "reda/FastBufferPool.h"

QEL_LOG_SITE(PRESLog_g_masks, PRES_SUBMODULE_MASK_READER_QUEUE);

int32_t PRESCstReaderCollator_sumOfProducts(int32_t base, int32_t factor, int32_t count)
{
    int32_t product = PRESReaderQueue_multiplyMaximum(factor, count);
    if (base < 0 || product < 0) {
        return -1;
    }
    int64_t sum = (int64_t)base + product;
    return sum > INT32_MAX ? -1 : (int32_t)sum;
}

namespace {

/* -1 stays unlimited and INT32_MAX becomes unlimited: one more than the limit for the replaced instance. */
int32_t PRESCstReaderCollator_raiseForReplacement(int32_t value)
{
    if (value < 0 || value == INT32_MAX) {
        return -1;
    }
    return value + 1;
}

QELBool PRESCstReaderCollator_createPool(REDAFastBufferPool **pool, const char *name, int32_t bufferSize,
                                         int32_t alignment, const PRESReaderQueueAllocation &allocation)
{
    *pool = PRESReaderQueueVirtualWriterList_newPool(bufferSize, alignment, allocation);
    if (*pool == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_RQ_LOG_CREATE_s, name);
        return QEL_FALSE;
    }
    return QEL_TRUE;
}

QELBool PRESCstReaderCollator_createPools(PRESCstReaderCollator *self, const PRESCstReaderCollatorProperty *given)
{
    const PRESCstReaderCollatorProperty &p = *given;
    const int32_t sampleIncrement = p.sampleAllocation.increment == 0 ? 1 : p.sampleAllocation.increment;
    const int32_t loansInitial = p.outstandingReadAllocation.initial;
    const int32_t loansMaximal = p.outstandingReadAllocation.maximal;

    PRESReaderQueueAllocation entries = {
        PRESCstReaderCollator_sumOfProducts(p.sampleAllocation.initial, loansInitial + 1, p.instanceAllocation.initial),
        PRESCstReaderCollator_sumOfProducts(p.sampleAllocation.maximal, loansMaximal < 0 ? -1 : loansMaximal + 1,
                                            p.instanceAllocation.maximal),
        sampleIncrement};
    if (!PRESCstReaderCollator_createPool(&self->entryPool, "entryPool", (int32_t)sizeof(PRESCstReaderCollatorEntry), 8,
                                          entries)) {
        return QEL_FALSE;
    }
    if (p.deserializeSampleSignature &&
        !PRESCstReaderCollator_createPool(&self->sampleSignaturePool, "sampleSignaturePool",
                                          (int32_t)sizeof(PRESSampleSignature), 8, entries)) {
        return QEL_FALSE;
    }
    PRESReaderQueueAllocation samples = {p.sampleAllocation.initial, -1, sampleIncrement};
    if (!PRESCstReaderCollator_createPool(&self->samplePool, "samplePool", (int32_t)sizeof(PRESCstReaderCollatorSample),
                                          8, samples)) {
        return QEL_FALSE;
    }
    const PRESReaderQueueIndexManagerProperty indexes = {p.sampleAllocation.initial, -1, sampleIncrement, -1, 10, 32};
    self->indexManager = PRESReaderQueueIndexManager_new(&indexes);
    if (self->indexManager == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_RQ_LOG_CREATE_s, "index manager");
        return QEL_FALSE;
    }

    int32_t maxTotal = PRESCstReaderCollatorProperty_getMaxTotalInstances(&p);
    int32_t maxInstances = p.instanceAllocation.maximal;
    int32_t initialTotal = p.totalInstanceAllocation.initial;
    int32_t initialInstances = p.instanceAllocation.initial;
    if (p.replaceAliveInstances) {
        maxTotal = PRESCstReaderCollator_raiseForReplacement(maxTotal);
        maxInstances = PRESCstReaderCollator_raiseForReplacement(maxInstances);
        initialTotal = PRESCstReaderCollator_raiseForReplacement(initialTotal);
        initialInstances = PRESCstReaderCollator_raiseForReplacement(initialInstances);
    }
    PRESReaderQueueAllocation keyed = {initialTotal, maxTotal, p.totalInstanceAllocation.increment};
    if (!PRESCstReaderCollator_createPool(&self->instanceKeyPool, "keyedEntryPool",
                                          (int32_t)sizeof(PRESCstReaderCollatorKeyedEntry), 8, keyed)) {
        return QEL_FALSE;
    }
    PRESReaderQueueAllocation instances = {initialInstances, maxInstances, p.instanceAllocation.increment};
    if (!PRESCstReaderCollator_createPool(&self->instancePool, "keyedEntryPool",
                                          (int32_t)sizeof(PRESCstReaderCollatorInstanceEntry), 8, instances)) {
        return QEL_FALSE;
    }
    if (self->keyKind == PRES_CST_READER_COLLATOR_KEY_KIND_SERIALIZED) {
        int32_t keySize = self->serializedKeyMaxSize;
        if (p.serializedSampleBufferSize >= 0 && p.serializedSampleBufferSize < keySize) {
            keySize = p.serializedSampleBufferSize;
        }
        /* Every instance holds one pool buffer: an unbounded key must not make each of them that large. */
        if (keySize > PRES_CST_READER_COLLATOR_KEY_POOL_BUFFER_MAX) {
            keySize = PRES_CST_READER_COLLATOR_KEY_POOL_BUFFER_MAX;
        }
        PRESReaderQueueAllocation keys = {p.totalInstanceAllocation.initial, maxTotal,
                                          p.totalInstanceAllocation.increment};
        if (!PRESCstReaderCollator_createPool(&self->serializedKeyPool, "serializedKeyPool", keySize + 4, 4, keys)) {
            return QEL_FALSE;
        }
    }
    PRESReaderQueueAllocation queues = p.remoteWriterAllocation;
    if (queues.increment == 0) {
        queues.increment = 1;
    }
    /* The remote-writers limit is the collator's own: exempt queues go beyond it. */
    queues.maximal = -1;
    if (!PRESCstReaderCollator_createPool(&self->remoteWriterPool, "remoteWriterPool",
                                          (int32_t)sizeof(PRESCstReaderCollatorRemoteWriterQueue), 8, queues)) {
        return QEL_FALSE;
    }
    if (!REDASkiplist_newDefaultAllocator(
            &self->remoteWriterEntryListDescription,
            REDASkiplist_getLevelFromCount(p.maxSamplesPerRemoteWriter < 0 ? INT32_MAX : p.maxSamplesPerRemoteWriter),
            p.sampleAllocation.initial)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_RQ_LOG_CREATE_s, "remoteWriterEntryListDescription");
        return QEL_FALSE;
    }
    PRESReaderQueueAllocation writers = {
        PRESReaderQueue_multiplyMaximum(p.instanceAllocation.initial, p.remoteWriterPerInstanceAllocation.initial), -1,
        p.remoteWriterPerInstanceAllocation.increment};
    if (!PRESCstReaderCollator_createPool(&self->remoteWriterPerInstancePool, "remoteWriterPerInstancePool",
                                          (int32_t)sizeof(PRESCstReaderCollatorInstanceWriter), 8, writers)) {
        return QEL_FALSE;
    }
    PRESReaderQueueAllocation virtualWriters = {
        PRESReaderQueue_multiplyMaximum(p.instanceAllocation.initial, p.virtualWriterPerInstanceAllocation.initial),
        PRESReaderQueue_multiplyMaximum(PRESCstReaderCollatorProperty_getMaxTotalInstances(&p),
                                        p.virtualWriterPerInstanceAllocation.maximal),
        p.virtualWriterPerInstanceAllocation.increment};
    if (!PRESCstReaderCollator_createPool(&self->virtualWriterPerInstancePool, "virtualWriterPerInstancePool",
                                          (int32_t)sizeof(PRESCstReaderCollatorInstanceVirtualWriterEntry), 8,
                                          virtualWriters)) {
        return QEL_FALSE;
    }
    if (p.maxQueryConditionFilters > 0) {
        int32_t slots = p.maxQueryConditionFilters > 32 ? 32 : p.maxQueryConditionFilters;
        QELOsapiHeap_allocateArray(&self->queryConditionFilterInfo, slots,
                                   PRESCstReaderCollatorQueryConditionContentFilterEntry);
        if (self->queryConditionFilterInfo == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_RQ_LOG_CREATE_s, "_queryConditionFilterInfo");
            return QEL_FALSE;
        }
        memset(self->queryConditionFilterInfo, 0,
               sizeof(PRESCstReaderCollatorQueryConditionContentFilterEntry) * (size_t)slots);
        PRESReaderQueueAllocation perInstance = {initialInstances, maxInstances, p.instanceAllocation.increment};
        if (!PRESCstReaderCollator_createPool(
                &self->filteredSampleCountPerInstancePool, "filteredSampleCountPerInstancePool",
                (int32_t)sizeof(PRESCstReaderCollatorInstanceQueryConditionCount) * slots, 8, perInstance) ||
            !PRESCstReaderCollator_createPool(&self->sampleFilterMemberNodePool, "sampleFilterMemberNodePool",
                                              (int32_t)sizeof(PRESCstReaderCollatorSampleFilterMemberNode), 8,
                                              PRESReaderQueueAllocation{entries.initial, -1, sampleIncrement})) {
            return QEL_FALSE;
        }
        if ((!p.presentation.orderedAccess || p.presentation.accessScope == PRES_READER_QUEUE_ACCESS_SCOPE_INSTANCE) &&
            !PRESCstReaderCollator_createPool(&self->instanceFilterMemberNodePool, "instanceFilterMemberNodePool",
                                              (int32_t)sizeof(PRESCstReaderCollatorInstanceFilterMemberNode), 8,
                                              PRESReaderQueueAllocation{initialInstances, -1, -1})) {
            return QEL_FALSE;
        }
    }
    /* Records for samples with data, and one per instance and loan for instance-state samples. */
    const int32_t metaInfos =
        PRESReaderQueue_multiplyMaximum(loansMaximal < 0 ? -1 : loansMaximal + 1, p.instanceAllocation.maximal);
    const int32_t infoMaximum = PRESCstReaderCollator_sumOfProducts(
        p.infoAllocation.maximal, loansMaximal < 0 ? -1 : loansMaximal + 1, p.instanceAllocation.maximal);
    self->freeDataInfoCount = infoMaximum < 0 ? -1 : p.infoAllocation.maximal;
    self->freeMetaInfoCount = infoMaximum < 0 ? -1 : metaInfos;
    const int32_t infoInitial =
        PRESCstReaderCollator_sumOfProducts(p.infoAllocation.initial, loansInitial + 1, p.instanceAllocation.initial);
    if (infoInitial < 0 && p.infoAllocation.initial >= 0 && loansInitial >= 0 && p.instanceAllocation.initial >= 0) {
        /* An initial count beyond 32 bits cannot be allocated. */
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_RQ_LOG_CREATE_s, "infoPool");
        return QEL_FALSE;
    }
    PRESReaderQueueAllocation infos = {infoInitial < 0 ? 0 : infoInitial, infoMaximum, p.infoAllocation.increment};
    if (!PRESCstReaderCollator_createPool(&self->infoPool, "infoPool", (int32_t)sizeof(PRESReaderQueueSampleInfo), 8,
                                          infos)) {
        return QEL_FALSE;
    }
    PRESReaderQueueAllocation arrays = {PRESReaderQueue_multiplyMaximum(2, loansInitial),
                                        PRESReaderQueue_multiplyMaximum(3, loansMaximal),
                                        p.outstandingReadAllocation.increment};
    int32_t arrayLength = p.maxSamplesPerRead < 1 ? 1 : p.maxSamplesPerRead;
    return PRESCstReaderCollator_createPool(&self->ptrArrayPool, "ptrArrayPool",
                                            PRESReaderQueue_multiplyMaximum(arrayLength, (int32_t)sizeof(void *)),
                                            (int32_t)sizeof(void *), arrays);
}

QELBool PRESCstReaderCollator_createKeyedLists(PRESCstReaderCollator *self)
{
    const PRESCstReaderCollatorProperty &p = self->property;
    int32_t maxTotal = PRESCstReaderCollatorProperty_getMaxTotalInstances(&p);
    if (!REDASkiplist_newDefaultAllocator(&self->instanceListDescription,
                                          REDASkiplist_getLevelFromCount(maxTotal < 0 ? INT32_MAX : maxTotal),
                                          p.instanceAllocation.initial + 1)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_RQ_LOG_CREATE_s, "instanceListDescription");
        return QEL_FALSE;
    }
    if (!REDASkiplist_newDefaultAllocator(
            &self->instanceVirtualWriterListDescription,
            REDASkiplist_getLevelFromCount(p.virtualWriterPerInstanceAllocation.maximal < 0
                                               ? INT32_MAX
                                               : p.virtualWriterPerInstanceAllocation.maximal),
            p.virtualWriterPerInstanceAllocation.initial)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_RQ_LOG_CREATE_s, "instanceVirtualWriterListDescription");
        return QEL_FALSE;
    }
    REDAHashDefinition hash = {PRESCstReaderCollator_hashKeyHash,
                               p.instanceHashBuckets < 1 ? 1 : p.instanceHashBuckets};
    self->instanceList =
        REDAHashedSkiplist_new(&self->instanceListDescription, PRESCstReaderCollator_compareKeyHash, &hash);
    if (self->instanceList == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_RQ_LOG_CREATE_s, "keyedList");
        return QEL_FALSE;
    }
    const int32_t both = PRES_CST_READER_COLLATOR_REPRESENTATION_XCDR | PRES_CST_READER_COLLATOR_REPRESENTATION_XCDR2;
    if ((p.dataRepresentationMask & both) == both) {
        self->secondaryInstanceList = REDAHashedSkiplist_new(&self->instanceListDescription,
                                                             PRESCstReaderCollator_compareSecondaryKeyHash, &hash);
        if (self->secondaryInstanceList == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_RQ_LOG_CREATE_s, "keyedSecondaryList");
            return QEL_FALSE;
        }
    }
    return QEL_TRUE;
}

QELBool PRESCstReaderCollator_askTypePlugin(PRESCstReaderCollator *self)
{
    PRESTypePlugin *plugin = self->typePlugin;
    self->keyKind = plugin->get_key_kind != nullptr ? plugin->get_key_kind() : PRES_CST_READER_COLLATOR_KEY_KIND_NONE;
    QELCdrEncapsulationId encapsulation =
        (self->property.dataRepresentationMask & PRES_CST_READER_COLLATOR_REPRESENTATION_XCDR) != 0
            ? QEL_CDR_ENCAPSULATION_ID_CDR_LE
            : (QELCdrEncapsulationId)7;
    if (plugin->get_serialized_key_max_size != nullptr) {
        uint32_t size = plugin->get_serialized_key_max_size(self->typePluginEndpointData, QEL_TRUE, encapsulation, 0);
        self->serializedKeyMaxSize = size > (uint32_t)INT32_MAX - 4 ? INT32_MAX - 4 : (int32_t)size;
    }
    if (plugin->get_serialized_sample_max_size != nullptr) {
        uint32_t size =
            plugin->get_serialized_sample_max_size(self->typePluginEndpointData, QEL_TRUE, encapsulation, 0);
        self->serializedSampleMaxSize = size > (uint32_t)INT32_MAX ? -1 : (int32_t)size;
    }
    self->keyBufferLimited = (self->property.serializedSampleBufferSize >= 0 &&
                              self->property.serializedSampleBufferSize < self->serializedKeyMaxSize) ||
                             self->serializedKeyMaxSize > PRES_CST_READER_COLLATOR_KEY_POOL_BUFFER_MAX;
    if (plugin->create_sample != nullptr) {
        self->sharedSample = plugin->create_sample(self->typePluginEndpointData);
        if (self->sharedSample == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_RQ_LOG_CREATE_s, "sharedSample");
            return QEL_FALSE;
        }
        self->keySample = plugin->create_sample(self->typePluginEndpointData);
        if (self->keySample == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_RQ_LOG_CREATE_s, "keySample");
            return QEL_FALSE;
        }
    }
    return QEL_TRUE;
}

QELBool PRESCstReaderCollator_isZeroGuid(const MIGRtpsGuid &guid)
{
    static const MIGRtpsGuid zero = {};
    return memcmp(&guid, &zero, sizeof(zero)) == 0;
}

/*
 * At TOPIC access a reader ordered by source timestamp admits nothing older than the last sample it admitted, a
 * restart included: the newest stamp its durable state holds. A failure costs only that order across the restart.
 */
void PRESCstReaderCollator_restoreLastSourceTimestamp(PRESCstReaderCollator *self)
{
    const PRESCstReaderCollatorProperty &p = self->property;
    PRESReaderQueueVirtualReader *reader = static_cast<PRESReaderQueueVirtualReader *>(self->virtualReader);
    if (p.destinationOrder.kind != PRES_READER_QUEUE_DESTINATION_ORDER_BY_SOURCE ||
        p.presentation.accessScope != PRES_READER_QUEUE_ACCESS_SCOPE_TOPIC ||
        !PRESReaderQueueVirtualReader_isOdbcEnabled(reader)) {
        return;
    }
    /* No key hash asks for the newest stamp of every instance. */
    PRESReaderQueueVirtualReaderInstanceEntry newest;
    memset(&newest, 0, sizeof(newest));
    QELBool found = QEL_FALSE;
    if (!PRESReaderQueueVirtualReader_restoreInstanceEntry(reader, &newest, &found)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_RQ_LOG_FAILURE_s, "restore queue state");
    } else if (found) {
        self->lastSourceTimestamp = newest.sourceTimestamp;
    }
}

} // namespace

QELBool PRESCstReaderCollator_createVirtualState(PRESCstReaderCollator *self,
                                                 PRESOdbcDatabaseConnection *databaseConnection)
{
    const PRESCstReaderCollatorProperty &p = self->property;
    if (p.virtualWriterMode == 0 && p.reliability.acknowledgmentKind <= 0) {
        /*
         * The queue keeps no virtual writers: a list it was given (its subscriber's, which the other readers share)
         * stays theirs. Without a virtual reader of its own in it, the queue could not name a virtual writer there.
         */
        if (!self->ownsVirtualWriterList && self->virtualReader == nullptr) {
            self->virtualWriterList = nullptr;
        }
        return QEL_TRUE;
    }
    if (self->virtualWriterList == nullptr) {
        PRESReaderQueueVirtualWriterListProperty listProperty;
        PRESReaderQueueVirtualWriterListProperty_fromQueue(p, &listProperty);
        /* Only availability waits post timeouts. */
        const bool timed = p.virtualWriterMode == 2 && self->hasListener && self->listener != nullptr;
        self->virtualWriterList = PRESReaderQueueVirtualWriterList_new(&listProperty, timed ? self->listener : nullptr,
                                                                       timed ? self->listenerParam : nullptr);
        if (self->virtualWriterList == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_RQ_LOG_CREATE_s, "virtualWriterList");
            return QEL_FALSE;
        }
        self->ownsVirtualWriterList = QEL_TRUE;
        PRESCstReaderCollator_useVirtualWriterList(self);
    }
    if (self->virtualReader == nullptr) {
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
            /* Nobody else knows a list made here yet, whatever the access scope. */
            if (self->ownsVirtualWriterList) {
                PRESReaderQueueVirtualWriterList_delete(self->virtualWriterList);
                self->virtualWriterList = nullptr;
                self->ownsVirtualWriterList = QEL_FALSE;
            }
            return QEL_FALSE;
        }
        self->ownsVirtualReader = QEL_TRUE;
        PRESCstReaderCollator_restoreLastSourceTimestamp(self);
    }
    return QEL_TRUE;
}

PRESReaderQueueVirtualWriterList *PRESCstReaderCollator_handOverVirtualWriterList(PRESCstReaderCollator *self)
{
    self->ownsVirtualWriterList = QEL_FALSE;
    return self->virtualWriterList;
}

PRESCstReaderCollator *PRESCstReaderCollator_new(const PRESCstReaderCollatorProperty *property, void *reader,
                                                 PRESTypePlugin *typePlugin,
                                                 PRESTypePluginEndpointData typePluginEndpointData, QELClock *clock,
                                                 PRESReaderQueueVirtualWriterList *virtualWriterList, void *ownerWord)
{
    if (property->presentation.accessScope < PRES_READER_QUEUE_ACCESS_SCOPE_INSTANCE ||
        property->presentation.accessScope > PRES_READER_QUEUE_ACCESS_SCOPE_HIGHEST_OFFERED) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_RQ_LOG_FAILURE_s, "invalid effective access_scope");
        return nullptr;
    }
    PRESCstReaderCollator *self = nullptr;
    if (QELOsapiHeap_allocateStructure(&self, PRESCstReaderCollator) == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_RQ_LOG_NO_HEAP_STRUCTURE_d, (int)sizeof(PRESCstReaderCollator));
        return nullptr;
    }
    memset(self, 0, sizeof(*self));
    if (!PRESCstReaderCollatorProperty_copy(property, &self->property)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_RQ_LOG_CREATE_s, "property");
        QELOsapiHeap_freeStructure(self);
        return nullptr;
    }
    /* The sample limit is the collator's own: the entry pool is sized by the instances and loans too. */
    self->maxSamples = property->sampleAllocation.maximal;
    self->property.sampleAllocation.maximal = -1;
    if (self->property.sampleAllocation.increment == 0) {
        self->property.sampleAllocation.increment = 1;
    }
    self->typePlugin = typePlugin;
    self->typePluginEndpointData = typePluginEndpointData;
    self->participantClock = clock;
    self->virtualWriterList = virtualWriterList;
    PRESCstReaderCollator_useVirtualWriterList(self);
    self->entryOwnerWord = ownerWord;
    self->maxRemoteWriters = property->remoteWriterAllocation.maximal;
    self->changeEpoch = 1;
    /* The streams learn the host's byte order here: received payloads are read against it. */
    QELCdrStream_init(&self->stream);
    QELCdrStream_init(&self->batchSampleInfoStream);
    self->contentFilterEpoch = 1;
    self->queryConditionEpoch = 1;
    self->serializedSampleBufferSize = property->serializedSampleBufferSize;
    self->kind = PRESCstReaderCollator_isZeroGuid(property->topicQueryGuid) ? 1 : 2;
    self->hasDeadline = !PRESReaderQueue_isInfiniteTime(property->deadline);
    self->hasExpiringEntries = !PRESReaderQueue_isInfiniteTime(property->autopurgeNoWriterSamplesDelay) ||
                               !PRESReaderQueue_isInfiniteTime(property->autopurgeDisposedSamplesDelay);
    self->freeDataInfoCount = -1;
    self->freeMetaInfoCount = -1;
    if (!PRESCstReaderCollator_askTypePlugin(self) || !PRESCstReaderCollator_createPools(self, property) ||
        !PRESCstReaderCollator_createKeyedLists(self)) {
        PRESCstReaderCollator_delete(self);
        return nullptr;
    }
    PRESReaderQueue_initializeHeader(&self->queueHeader, QEL_TRUE, self, reader);
    return self;
}

void PRESCstReaderCollator_delete(PRESCstReaderCollator *self)
{
    if (self == nullptr) {
        return;
    }
    REDAInlineListNode *queueNode;
    while ((queueNode = REDAInlineList_getFirst(&self->remoteWriterQueues)) != nullptr) {
        PRESCstReaderCollatorRemoteWriterQueue *queue = static_cast<PRESCstReaderCollatorRemoteWriterQueue *>(
            reinterpret_cast<PRESReaderQueueNodeWithOwner *>(queueNode)->owner);
        /* Entries still waiting for committal hold user samples of the type plug-in. */
        for (REDASkiplistNode *node = REDASkiplist_getFirstNode(&queue->entries); node != nullptr;
             node = REDASkiplistNode_getNext(node)) {
            PRESCstReaderCollator_returnCollatorEntry(self, static_cast<PRESCstReaderCollatorEntry *>(node->userData));
        }
        REDASkiplist_clear(&queue->entries);
        PRESCstReaderCollator_removeWriterFromVirtualSamples(self, queue);
        PRESCstReaderCollator_deleteRemoteWriterQueue(self, queue);
    }
    PRESCstReaderCollator_leaveVirtualWriterList(self);
    PRESCstReaderCollator_finalizeKeyedEntries(self);
    while (self->entryListHead != nullptr) {
        PRESCstReaderCollatorEntry *entry = self->entryListHead;
        self->entryListHead = entry->nextPolled;
        entry->autoAcknowledge = QEL_FALSE; /* going away is not reading */
        PRESCstReaderCollator_returnCollatorEntry(self, entry);
    }
    self->entryListTail = nullptr;
    if (self->ownsVirtualReader) {
        PRESReaderQueueVirtualWriterList_removeVirtualReader(
            self->virtualWriterList, static_cast<PRESReaderQueueVirtualReader *>(self->virtualReader));
        self->virtualReader = nullptr;
    }
    if (self->ownsVirtualWriterList) {
        PRESReaderQueueVirtualWriterList_delete(self->virtualWriterList);
        self->virtualWriterList = nullptr;
    }
    if (self->instanceListDescription.createNode != nullptr) {
        REDASkiplist_deleteDefaultAllocator(&self->instanceListDescription);
    }
    if (self->remoteWriterEntryListDescription.createNode != nullptr) {
        REDASkiplist_deleteDefaultAllocator(&self->remoteWriterEntryListDescription);
    }
    if (self->instanceVirtualWriterListDescription.createNode != nullptr) {
        REDASkiplist_deleteDefaultAllocator(&self->instanceVirtualWriterListDescription);
    }
    if (self->typePlugin != nullptr && self->typePlugin->destroy_sample != nullptr) {
        if (self->sharedSample != nullptr) {
            self->typePlugin->destroy_sample(self->typePluginEndpointData, self->sharedSample);
        }
        if (self->keySample != nullptr) {
            self->typePlugin->destroy_sample(self->typePluginEndpointData, self->keySample);
        }
    }
    PRESReaderQueueIndexManager_delete(self->indexManager);
    REDAFastBufferPool *pools[] = {self->remoteWriterPool,
                                   self->entryPool,
                                   self->sampleSignaturePool,
                                   self->samplePool,
                                   self->instanceKeyPool,
                                   self->instancePool,
                                   self->serializedKeyPool,
                                   self->ptrArrayPool,
                                   self->infoPool,
                                   self->remoteWriterPerInstancePool,
                                   self->virtualWriterPerInstancePool,
                                   self->filteredSampleCountPerInstancePool,
                                   self->sampleFilterMemberNodePool,
                                   self->instanceFilterMemberNodePool};
    for (REDAFastBufferPool *pool : pools) {
        if (pool != nullptr) {
            REDAFastBufferPool_delete(pool);
        }
    }
    if (self->queryConditionFilterInfo != nullptr) {
        QELOsapiHeap_freeArray(self->queryConditionFilterInfo);
    }
    PRESCstReaderCollatorProperty_finalize(&self->property);
    QELOsapiHeap_freeStructure(self);
}

void PRESCstReaderCollator_setMinimumSeparation(PRESCstReaderCollator *self, const QELNtpTime *separation)
{
    self->property.minimumSeparation = *separation;
}
