#include <stddef.h>
#include <string.h>

#include "osapi/Heap.h"
#include "pres/readerqueue/Collator.h"
#include "pres/readerqueue/CollatorI.h"
#include "pres/readerqueue/CollatorQueue.h"
#include "pres/readerqueue/ReaderQueueLog.h"
#include "pres/readerqueue/VirtualWriterListI.h"
#include "reda/FastBufferPool.h"

QEL_LOG_SITE(PRESLog_g_masks, PRES_SUBMODULE_MASK_READER_QUEUE);

namespace {

PRESCstReaderCollatorKeyedEntry *PRESCstReaderCollator_keyedEntryOfListNode(REDAInlineListNode *node)
{
    return reinterpret_cast<PRESCstReaderCollatorKeyedEntry *>(node);
}

void PRESCstReaderCollator_moveKeyedEntry(PRESCstReaderCollatorKeyedEntry *keyedEntry, REDAInlineList *list)
{
    REDAInlineList_removeNodeEA(&keyedEntry->node);
    if (list != nullptr) {
        REDAInlineList_addNodeToBackEA(list, &keyedEntry->node);
    }
}

QELBool PRESCstReaderCollator_removesCompletely(const PRESCstReaderCollator *self)
{
    return self->virtualWriterList == nullptr ||
           self->property.presentation.accessScope > PRES_READER_QUEUE_ACCESS_SCOPE_INSTANCE ||
           self->property.instanceAllocation.maximal == -1;
}

} // namespace

void PRESCstReaderCollator_releaseKeyedEntry(PRESCstReaderCollator *self, PRESCstReaderCollatorKeyedEntry *keyedEntry,
                                             QELBool freeKeyedEntry)
{
    if (keyedEntry->virtualWriters.magic != 0) {
        for (REDASkiplistNode *node = REDASkiplist_getFirstNode(&keyedEntry->virtualWriters); node != nullptr;
             node = REDASkiplistNode_getNext(node)) {
            REDAFastBufferPool_returnBuffer(self->virtualWriterPerInstancePool, node->userData);
        }
        REDASkiplist_clear(&keyedEntry->virtualWriters);
        REDASkiplist_finalize(&keyedEntry->virtualWriters);
    }
    REDAInlineList_removeNodeEA(&keyedEntry->node);
    if (freeKeyedEntry) {
        REDAFastBufferPool_returnBuffer(self->instanceKeyPool, keyedEntry);
    }
}

/* The first half of removal: the registered state goes, the keyed entry stays with minimal state. */
void PRESCstReaderCollator_dropInstanceEntry(PRESCstReaderCollator *self, PRESCstReaderCollatorKeyedEntry *keyedEntry)
{
    PRESCstReaderCollatorInstanceEntry *instance = keyedEntry->instanceEntry;
    if (instance == nullptr) {
        return;
    }
    if (self->keyKind == PRES_CST_READER_COLLATOR_KEY_KIND_SERIALIZED && instance->serializedKey != nullptr) {
        PRESCstReaderCollator_returnSerializedKeyBuffer(self, instance->serializedKey);
    }
    if (instance->previousRegistered != nullptr) {
        instance->previousRegistered->nextRegistered = instance->nextRegistered;
    } else {
        self->registeredHead = instance->nextRegistered;
    }
    if (instance->nextRegistered != nullptr) {
        instance->nextRegistered->previousRegistered = instance->previousRegistered;
    } else {
        self->registeredTail = instance->previousRegistered;
    }
    PRESCstReaderCollator_moveKeyedEntry(keyedEntry, &self->minimalStateInstances);
    --self->registeredInstanceCount;
    if (instance->queryConditionCounts != nullptr && self->filteredSampleCountPerInstancePool != nullptr) {
        REDAFastBufferPool_returnBuffer(self->filteredSampleCountPerInstancePool, instance->queryConditionCounts);
    }
    REDAInlineListNode *writer = REDAInlineList_getFirst(&instance->writers);
    while (writer != nullptr) {
        REDAInlineListNode *next = writer->next;
        REDAInlineList_removeNodeEA(writer);
        REDAFastBufferPool_returnBuffer(self->remoteWriterPerInstancePool,
                                        reinterpret_cast<char *>(writer) -
                                            offsetof(PRESCstReaderCollatorInstanceWriter, node));
        writer = next;
    }
    REDAInlineList_removeNodeEA(&instance->node);
    REDAFastBufferPool_returnBuffer(self->instancePool, instance);
    keyedEntry->instanceEntry = nullptr;
    --self->instanceCount;
}

QELBool PRESCstReaderCollator_serializeKey(PRESCstReaderCollator *self, PRESCstReaderCollatorInstanceEntry *instance,
                                           const void *userSample)
{
    int32_t size = 0;
    unsigned char *buffer = PRESCstReaderCollator_getSerializedKeyBuffer(self, userSample, &size);
    if (buffer == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_RQ_LOG_CREATE_s, "serialized key");
        return QEL_FALSE;
    }
    QELCdrStream stream;
    QELCdrStream_init(&stream);
    QELCdrStream_setBuffer(&stream, reinterpret_cast<char *>(buffer), size);
    QELCdrEncapsulationId encapsulation =
        (self->property.dataRepresentationMask & PRES_CST_READER_COLLATOR_REPRESENTATION_XCDR) != 0
            ? QEL_CDR_ENCAPSULATION_ID_CDR_LE
            : (QELCdrEncapsulationId)7;
    if (self->typePlugin->serialize_key == nullptr ||
        !self->typePlugin->serialize_key(self->typePluginEndpointData, userSample, &stream, QEL_TRUE, encapsulation,
                                         QEL_TRUE, nullptr)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_RQ_LOG_FAILURE_s, "serialize key");
        PRESCstReaderCollator_returnSerializedKeyBuffer(self, buffer);
        return QEL_FALSE;
    }
    instance->serializedKey = buffer;
    instance->serializedKeyLength = (uint32_t)QELCdrStream_getCurrentPositionOffset(&stream);
    return QEL_TRUE;
}

PRESCstReaderCollatorKeyedEntry *PRESCstReaderCollator_newKeyedEntry(PRESCstReaderCollator *self,
                                                                     const PRESCstReaderCollatorKeyHash *keyHash,
                                                                     const PRESCstReaderCollatorKeyHash *secondary)
{
    PRESCstReaderCollatorKeyedEntry *keyedEntry =
        static_cast<PRESCstReaderCollatorKeyedEntry *>(REDAFastBufferPool_getBuffer(self->instanceKeyPool, -1));
    if (keyedEntry == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_RQ_LOG_CREATE_s, "keyedEntry");
        return nullptr;
    }
    memset(keyedEntry, 0, sizeof(*keyedEntry));
    PRESCstReaderCollator_storeKeyHash(&keyedEntry->keyHash, keyHash);
    QELBool existed = QEL_FALSE;
    if (REDAHashedSkiplist_assertNodeEA(self->instanceList, &existed, &keyedEntry->keyHash, 0) == nullptr || existed) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_RQ_LOG_ASSERT_s, "node");
        REDAFastBufferPool_returnBuffer(self->instanceKeyPool, keyedEntry);
        return nullptr;
    }
    if (self->secondaryInstanceList != nullptr && secondary != nullptr && secondary->length != 0) {
        PRESCstReaderCollator_storeKeyHash(&keyedEntry->secondaryKeyHash, secondary);
        if (REDAHashedSkiplist_assertNodeEA(self->secondaryInstanceList, &existed, &keyedEntry->secondaryKeyHash, 0) ==
                nullptr ||
            existed) {
            QEL_LOG(QEL_LOG_LEVEL_WARNING, PRES_RQ_LOG_ASSERT_s, "secondary node");
            memset(&keyedEntry->secondaryKeyHash, 0, sizeof(keyedEntry->secondaryKeyHash));
        }
    }
    REDAInlineList_addNodeToBackEA(&self->minimalStateInstances, &keyedEntry->node);
    return keyedEntry;
}

PRESCstReaderCollatorInstanceEntry *
PRESCstReaderCollator_addRegisteredInstanceEntry(PRESCstReaderCollator *self,
                                                 PRESCstReaderCollatorKeyedEntry *keyedEntry, QELBool serializeKey,
                                                 const QELNtpTime *registrationTime, const void *userSample)
{
    const int32_t limit = self->property.instanceAllocation.maximal;
    if (limit >= 0 && self->registeredInstanceCount >= limit && self->replacementInstance == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_WARNING, PRES_RQ_LOG_EXCEEDED_MAX_s, "total registered instances");
        return nullptr;
    }
    PRESCstReaderCollatorInstanceEntry *instance =
        static_cast<PRESCstReaderCollatorInstanceEntry *>(REDAFastBufferPool_getBuffer(self->instancePool, -1));
    if (instance == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_RQ_LOG_CREATE_s, "entry");
        return nullptr;
    }
    memset(instance, 0, sizeof(*instance));
    instance->keyedEntry = keyedEntry;
    instance->lastSampleTime = *registrationTime;
    instance->ownerStrength = PRES_CST_READER_COLLATOR_NO_OWNER_STRENGTH;
    if (serializeKey) {
        QELBool serialized = QEL_TRUE;
        switch (self->keyKind) {
        case PRES_CST_READER_COLLATOR_KEY_KIND_NONE:
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_RQ_LOG_PRECONDITION);
            serialized = QEL_FALSE;
            break;
        case PRES_CST_READER_COLLATOR_KEY_KIND_HASH:
            instance->serializedKey = keyedEntry->keyHash.value;
            break;
        default:
            if (self->serializedKeyPool != nullptr) {
                serialized = PRESCstReaderCollator_serializeKey(self, instance, userSample);
            }
            break;
        }
        if (!serialized) {
            REDAFastBufferPool_returnBuffer(self->instancePool, instance);
            return nullptr;
        }
    }
    if (self->property.maxQueryConditionFilters > 0 && self->filteredSampleCountPerInstancePool != nullptr) {
        instance->queryConditionCounts = static_cast<PRESCstReaderCollatorInstanceQueryConditionCount *>(
            REDAFastBufferPool_getBuffer(self->filteredSampleCountPerInstancePool, -1));
        if (instance->queryConditionCounts == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_RQ_LOG_CREATE_s, "filteredSampleCounters");
            if (self->keyKind == PRES_CST_READER_COLLATOR_KEY_KIND_SERIALIZED && instance->serializedKey != nullptr) {
                PRESCstReaderCollator_returnSerializedKeyBuffer(self, instance->serializedKey);
            }
            REDAFastBufferPool_returnBuffer(self->instancePool, instance);
            return nullptr;
        }
        memset(instance->queryConditionCounts, 0,
               sizeof(PRESCstReaderCollatorInstanceQueryConditionCount) *
                   (size_t)self->property.maxQueryConditionFilters);
    }
    if (keyedEntry->node.list == &self->minimalStateInstances) {
        REDAInlineList_removeNodeEA(&keyedEntry->node);
    }
    keyedEntry->instanceEntry = instance;
    ++self->registeredInstanceCount;
    instance->previousRegistered = self->registeredTail;
    if (self->registeredTail != nullptr) {
        self->registeredTail->nextRegistered = instance;
    } else {
        self->registeredHead = instance;
    }
    self->registeredTail = instance;
    ++self->instanceCount;
    if (self->instanceCount > self->peakInstanceCount) {
        self->peakInstanceCount = self->instanceCount;
    }
    return instance;
}

QELBool PRESCstReaderCollator_removeInstanceEntry(PRESCstReaderCollator *self,
                                                  const PRESCstReaderCollatorStoredKeyHash *keyHash,
                                                  const PRESCstReaderCollatorStoredKeyHash *secondaryKeyHash,
                                                  QELBool freeKeyedEntry)
{
    REDASkiplistNode *node = REDAHashedSkiplist_removeNodeEA(self->instanceList, keyHash);
    if (node == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_WARNING, PRES_RQ_LOG_REMOVE_s, "node");
        return QEL_FALSE;
    }
    PRESCstReaderCollatorKeyedEntry *keyedEntry = PRESCstReaderCollator_keyedEntryOfNode(node, QEL_FALSE);
    REDASkiplistNode *secondaryNode = nullptr;
    if (self->secondaryInstanceList != nullptr && secondaryKeyHash != nullptr && secondaryKeyHash->length != 0) {
        secondaryNode = REDAHashedSkiplist_removeNodeEA(self->secondaryInstanceList, secondaryKeyHash);
    }
    PRESCstReaderCollator_dropInstanceEntry(self, keyedEntry);
    PRESCstReaderCollator_releaseKeyedEntry(self, keyedEntry, freeKeyedEntry);
    REDAHashedSkiplist_deleteNode(self->instanceList, node);
    if (secondaryNode != nullptr) {
        REDAHashedSkiplist_deleteNode(self->secondaryInstanceList, secondaryNode);
    }
    return QEL_TRUE;
}

QELBool PRESCstReaderCollator_removeInstance(PRESCstReaderCollator *self, PRESCstReaderCollatorKeyedEntry *keyedEntry,
                                             QELBool force)
{
    if (force || PRESCstReaderCollator_removesCompletely(self)) {
        PRESCstReaderCollatorStoredKeyHash key = keyedEntry->keyHash;
        PRESCstReaderCollatorStoredKeyHash secondary = keyedEntry->secondaryKeyHash;
        return PRESCstReaderCollator_removeInstanceEntry(self, &key, &secondary, QEL_TRUE);
    }
    PRESCstReaderCollator_dropInstanceEntry(self, keyedEntry);
    return QEL_TRUE;
}

void PRESCstReaderCollator_pruneDisposedInstances(PRESCstReaderCollator *self)
{
    REDAInlineListNode *node = REDAInlineList_getFirst(&self->disposedInstances);
    while (node != nullptr) {
        REDAInlineListNode *next = node->next;
        PRESCstReaderCollatorKeyedEntry *keyedEntry = PRESCstReaderCollator_keyedEntryOfListNode(node);
        if (keyedEntry->instanceEntry == nullptr || keyedEntry->instanceEntry->entryCount == 0) {
            if (PRESCstReaderCollator_removesCompletely(self)) {
                PRESCstReaderCollatorStoredKeyHash key = keyedEntry->keyHash;
                PRESCstReaderCollatorStoredKeyHash secondary = keyedEntry->secondaryKeyHash;
                if (!PRESCstReaderCollator_removeInstanceEntry(self, &key, &secondary, QEL_TRUE)) {
                    QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_RQ_LOG_REMOVE_s, "InstanceEntry");
                }
            } else {
                PRESCstReaderCollator_dropInstanceEntry(self, keyedEntry);
            }
        }
        node = next;
    }
}

QELBool PRESCstReaderCollator_isInstanceRegistered(const PRESCstReaderCollator *self,
                                                   const PRESCstReaderCollatorKeyHash *keyHash)
{
    if (self->keyKind < PRES_CST_READER_COLLATOR_KEY_KIND_SERIALIZED) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_RQ_LOG_PRECONDITION);
        return QEL_FALSE;
    }
    PRESCstReaderCollatorKeyedEntry *keyedEntry = PRESCstReaderCollator_findKeyedEntry(self, keyHash);
    return keyedEntry != nullptr && keyedEntry->instanceEntry != nullptr;
}

QELBool PRESCstReaderCollator_endInstanceOnceReturned(PRESCstReaderCollator *self,
                                                      const PRESCstReaderCollatorKeyHash *keyHash, uint64_t lentArrival,
                                                      const MIGRtpsGuid *keeper)
{
    PRESCstReaderCollatorKeyedEntry *keyedEntry = PRESCstReaderCollator_findKeyedEntry(self, keyHash);
    PRESCstReaderCollatorInstanceEntry *instance = keyedEntry != nullptr ? keyedEntry->instanceEntry : nullptr;
    /* A sample the caller has not seen may be one that would have kept the instance. */
    if (instance == nullptr || instance->lastArrivalNumber > lentArrival) {
        return QEL_FALSE;
    }
    for (REDAInlineListNode *node = REDAInlineList_getFirst(&instance->writers); node != nullptr; node = node->next) {
        const PRESCstReaderCollatorRemoteWriterQueue *queue =
            reinterpret_cast<const PRESCstReaderCollatorInstanceWriter *>(
                reinterpret_cast<const char *>(node) - offsetof(PRESCstReaderCollatorInstanceWriter, node))
                ->remoteWriterQueue;
        if (keeper == nullptr || MIGRtpsGuid_equals(&queue->writerGuid, keeper)) {
            return QEL_FALSE;
        }
    }
    instance->endOnceReturned = QEL_TRUE;
    PRESCstReaderCollator_removeInstanceIfUnused(self, instance);
    return QEL_TRUE;
}

PRESCstReaderCollatorKeyedEntry *PRESCstReaderCollator_getReplaceableAliveInstance(const PRESCstReaderCollator *self)
{
    if (!self->property.replaceAliveInstances) {
        return nullptr;
    }
    for (REDAInlineListNode *node = REDAInlineList_getFirst(&self->aliveInstances); node != nullptr;
         node = node->next) {
        PRESCstReaderCollatorKeyedEntry *keyedEntry = PRESCstReaderCollator_keyedEntryOfListNode(node);
        /* An instance a coherent set's test is counting on is in use, however empty. */
        if (keyedEntry->instanceEntry != nullptr && keyedEntry->instanceEntry->entryCount == 0 &&
            !keyedEntry->instanceEntry->coherentSetListed) {
            return keyedEntry;
        }
    }
    return nullptr;
}

void PRESCstReaderCollator_touchAliveInstance(PRESCstReaderCollator *self, PRESCstReaderCollatorKeyedEntry *keyedEntry)
{
    if (keyedEntry->instanceEntry == nullptr ||
        keyedEntry->instanceEntry->instanceState != PRES_CST_READER_COLLATOR_INSTANCE_STATE_ALIVE) {
        return;
    }
    PRESCstReaderCollator_moveKeyedEntry(keyedEntry, &self->aliveInstances);
}

void PRESCstReaderCollator_getPurgeFlags(const PRESCstReaderCollator *self,
                                         const PRESCstReaderCollatorInstanceEntry *instance, QELBool *purgeDisposed,
                                         QELBool *dropMinimalState)
{
    *purgeDisposed = instance->instanceState == PRES_CST_READER_COLLATOR_INSTANCE_STATE_DISPOSED &&
                     PRESReaderQueue_isZeroTime(self->property.autopurgeDisposedInstancesDelay);
    *dropMinimalState = !self->property.keepMinimumStateForInstances;
}

void PRESCstReaderCollator_finalizeKeyedEntries(PRESCstReaderCollator *self)
{
    if (self->instanceList != nullptr) {
        for (int32_t bucket = 0; bucket < self->instanceList->bucketCount; ++bucket) {
            for (REDASkiplistNode *node = REDASkiplist_getFirstNode(self->instanceList->buckets[bucket]);
                 node != nullptr; node = REDASkiplistNode_getNext(node)) {
                PRESCstReaderCollatorKeyedEntry *keyedEntry = PRESCstReaderCollator_keyedEntryOfNode(node, QEL_FALSE);
                PRESCstReaderCollator_dropInstanceEntry(self, keyedEntry);
                PRESCstReaderCollator_releaseKeyedEntry(self, keyedEntry, QEL_TRUE);
            }
        }
        REDAHashedSkiplist_clear(self->instanceList);
        REDAHashedSkiplist_delete(self->instanceList);
        self->instanceList = nullptr;
    }
    if (self->secondaryInstanceList != nullptr) {
        REDAHashedSkiplist_clear(self->secondaryInstanceList);
        REDAHashedSkiplist_delete(self->secondaryInstanceList);
        self->secondaryInstanceList = nullptr;
    }
}

unsigned char *PRESCstReaderCollator_getSerializedKeyBuffer(PRESCstReaderCollator *self, const void *userSample,
                                                            int32_t *size)
{
    int32_t poolSize =
        self->serializedKeyPool != nullptr ? REDAFastBufferPool_getBufferSize(self->serializedKeyPool) : 0;
    int32_t needed = poolSize;
    if (self->keyBufferLimited || self->serializedKeyPool == nullptr) {
        /*
         * The pool's buffers are cut below the largest key: this key may not fit. A key is no longer than its
         * sample, so the sample's size bounds it; the largest key does when the plug-in cannot size the sample.
         */
        int32_t keySize = self->serializedKeyMaxSize;
        bool sized = false;
        PRESTypePluginGetSerializedSampleSizeFunction sampleSize = self->typePlugin->get_serialized_sample_size;
        if (sampleSize != nullptr && userSample != nullptr) {
            const QELCdrEncapsulationId encapsulation =
                (self->property.dataRepresentationMask & PRES_CST_READER_COLLATOR_REPRESENTATION_XCDR) != 0
                    ? QEL_CDR_ENCAPSULATION_ID_CDR_LE
                    : (QELCdrEncapsulationId)7;
            const uint32_t size = sampleSize(self->typePluginEndpointData, QEL_TRUE, encapsulation, 0, userSample);
            if (size > 0 && size < (uint32_t)keySize) {
                keySize = (int32_t)size;
            }
            sized = size > 0;
        }
        /* Unsized and unbounded: the pool's buffer is all a key gets, never the largest key's size. */
        needed = !sized && keySize > PRES_CST_READER_COLLATOR_KEY_POOL_BUFFER_MAX && self->serializedKeyPool != nullptr
                     ? poolSize
                     : keySize + 4;
    }
    unsigned char *buffer = nullptr;
    uint32_t word = 1;
    if (needed <= poolSize && self->serializedKeyPool != nullptr) {
        buffer = static_cast<unsigned char *>(REDAFastBufferPool_getBuffer(self->serializedKeyPool, -1));
    } else {
        word = 0;
        QELOsapiHeap_allocateArray(&buffer, needed, unsigned char);
    }
    if (buffer == nullptr) {
        return nullptr;
    }
    memcpy(buffer, &word, sizeof(word));
    *size = needed - 4;
    return buffer + 4;
}

void PRESCstReaderCollator_returnSerializedKeyBuffer(PRESCstReaderCollator *self, unsigned char *buffer)
{
    unsigned char *start = buffer - 4;
    uint32_t word = 0;
    memcpy(&word, start, sizeof(word));
    if (word == 1) {
        REDAFastBufferPool_returnBuffer(self->serializedKeyPool, start);
    } else {
        QELOsapiHeap_freeArray(start);
    }
}
