#include "reda/HashedSkiplist.h"

#include "log/CommonMessages.h"
#include "osapi/Heap.h"
#include "reda/REDALog.h"

QEL_LOG_SITE(REDALog_g_masks, REDA_SUBMODULE_MASK_HASHED_SKIPLIST);

/* Sum of the first `words` words as signed integers (wrapping), reduced to a bucket index. */
template <int words>
static inline int32_t REDAHashedSkiplist_hashWords(const void *key, int32_t bucketCount)
{
    const uint32_t *w = (const uint32_t *)key;
    uint32_t sum = 0;
    for (int i = 0; i < words; ++i) {
        sum += w[i];
    }
    int32_t remainder = (int32_t)sum % bucketCount;
    return (remainder < 0) ? -remainder : remainder;
}

int32_t REDAHashedSkiplist_hashInt(const void *key, int32_t bucketCount)
{
    return REDAHashedSkiplist_hashWords<1>(key, bucketCount);
}

int32_t REDAHashedSkiplist_hashDoubleInt(const void *key, int32_t bucketCount)
{
    return REDAHashedSkiplist_hashWords<2>(key, bucketCount);
}

int32_t REDAHashedSkiplist_hashTripleInt(const void *key, int32_t bucketCount)
{
    return REDAHashedSkiplist_hashWords<3>(key, bucketCount);
}

int32_t REDAHashedSkiplist_hashQuadInt(const void *key, int32_t bucketCount)
{
    return REDAHashedSkiplist_hashWords<4>(key, bucketCount);
}

int32_t REDAHashedSkiplist_hashQuintInt(const void *key, int32_t bucketCount)
{
    return REDAHashedSkiplist_hashWords<5>(key, bucketCount);
}

REDAHashedSkiplist *REDAHashedSkiplist_new(REDASkiplistDescription *description,
                                           REDAOrderedDataTypeCompareFunction compare,
                                           const REDAHashDefinition *hashDefinition)
{
    REDAHashedSkiplist *self = nullptr;
    if (QELOsapiHeap_allocateStructure(&self, REDAHashedSkiplist) == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_OSAPI_LOG_HEAP_STRUCTURE_ALLOCATION_FAILURE_d,
                (int)sizeof(REDAHashedSkiplist));
        return nullptr;
    }
    if (hashDefinition != nullptr && hashDefinition->bucketCount > 3 && hashDefinition->hashFunction != nullptr) {
        self->bucketCount = hashDefinition->bucketCount;
        self->hashFunction = hashDefinition->hashFunction;
    } else {
        self->bucketCount = 1;
        self->hashFunction = nullptr;
    }
    if (QELOsapiHeap_allocateArray(&self->buckets, self->bucketCount, REDASkiplist *) == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_OSAPI_LOG_HEAP_ARRAY_ALLOCATION_FAILURE_dd, (int)self->bucketCount,
                (int)sizeof(REDASkiplist *));
        QELOsapiHeap_freeStructure(self);
        return nullptr;
    }
    for (int32_t i = 0; i < self->bucketCount; ++i) {
        self->buckets[i] = REDASkiplist_new(description, compare, nullptr, (uint32_t)i, 0);
        if (self->buckets[i] == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_CREATION_FAILURE_s, "hashBucket");
            REDAHashedSkiplist_delete(self);
            return nullptr;
        }
    }
    return self;
}

void REDAHashedSkiplist_delete(REDAHashedSkiplist *self)
{
    if (self == nullptr) {
        return;
    }
    for (int32_t i = 0; self->buckets != nullptr && i < self->bucketCount; ++i) {
        REDASkiplist_delete(self->buckets[i]);
    }
    QELOsapiHeap_freeArray(self->buckets);
    QELOsapiHeap_freeStructure(self);
}

void REDAHashedSkiplist_clear(REDAHashedSkiplist *self)
{
    for (int32_t i = 0; i < self->bucketCount; ++i) {
        REDASkiplist_clear(self->buckets[i]);
    }
    self->nodeCount = 0;
}

int32_t REDAHashedSkiplist_getBucketIndex(const REDAHashedSkiplist *self, const void *key)
{
    if (self->bucketCount == 1 || self->hashFunction == nullptr) {
        return 0;
    }
    return self->hashFunction(key, self->bucketCount);
}

REDASkiplistNode *REDAHashedSkiplist_assertNodeEA(REDAHashedSkiplist *self, QELBool *alreadyExisted, void *key,
                                                  uint8_t userOctet)
{
    const int32_t index = REDAHashedSkiplist_getBucketIndex(self, key);
    QELBool existed = QEL_FALSE;
    REDASkiplistNode *node = REDASkiplist_assertNodeEA(self->buckets[index], &existed, key, (uint32_t)index, userOctet);
    if (node != nullptr && !existed) {
        /* Counted atomically: table record counts read it without the table area. */
        __atomic_add_fetch(&self->nodeCount, 1, __ATOMIC_RELAXED);
    }
    if (alreadyExisted != nullptr && node != nullptr) {
        *alreadyExisted = existed;
    }
    return node;
}

REDASkiplistNode *REDAHashedSkiplist_removeNodeEA(REDAHashedSkiplist *self, const void *key)
{
    REDASkiplist *bucket = self->buckets[REDAHashedSkiplist_getBucketIndex(self, key)];
    REDASkiplistNode *node = REDASkiplist_removeNodeEA(bucket, key);
    if (node != nullptr) {
        __atomic_sub_fetch(&self->nodeCount, 1, __ATOMIC_RELAXED);
    }
    return node;
}

REDASkiplistNode *REDAHashedSkiplist_findNode(const REDAHashedSkiplist *self, const void *key)
{
    return REDASkiplist_findNode(self->buckets[REDAHashedSkiplist_getBucketIndex(self, key)], key);
}

void REDAHashedSkiplist_deleteNode(REDAHashedSkiplist *self, REDASkiplistNode *node)
{
    if (node == nullptr || (int32_t)node->userWord >= self->bucketCount) {
        return;
    }
    REDASkiplist_deleteNode(self->buckets[node->userWord], node);
}

QELBool REDAHashedSkiplist_getNextNode(const REDAHashedSkiplist *self, REDASkiplistNode **node)
{
    for (int32_t i = (int32_t)(*node)->userWord + 1; i < self->bucketCount; ++i) {
        REDASkiplistNode *first = __atomic_load_n(&self->buckets[i]->head->forward[0], __ATOMIC_ACQUIRE);
        if (first != nullptr) {
            *node = first;
            return QEL_TRUE;
        }
    }
    *node = nullptr;
    return QEL_FALSE;
}

REDASkiplistNode *REDAHashedSkiplist_getFirstNode(const REDAHashedSkiplist *self)
{
    REDASkiplistNode *first = __atomic_load_n(&self->buckets[0]->head->forward[0], __ATOMIC_ACQUIRE);
    if (first != nullptr) {
        return first;
    }
    REDASkiplistNode *node = self->buckets[0]->head;
    REDAHashedSkiplist_getNextNode(self, &node);
    return node;
}
