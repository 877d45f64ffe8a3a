#include "reda/Skiplist.h"

#include "log/CommonMessages.h"
#include "osapi/Heap.h"
#include "osapi/Semaphore.h"
#include "reda/FastBufferPool.h"
#include "reda/REDALog.h"

QEL_LOG_SITE(REDALog_g_masks, REDA_SUBMODULE_MASK_SKIPLIST);

void *REDASkiplistDefaultAllocator_createSkiplistNode(uint8_t level, void *poolArray)
{
    return REDAFastBufferPool_getBuffer(((REDAFastBufferPool **)poolArray)[level],
                                        REDA_FAST_BUFFER_POOL_BUFFER_SIZE_DEFAULT);
}

void REDASkiplistDefaultAllocator_destroySkiplistNode(void *poolArray, REDASkiplistNode *node)
{
    REDAFastBufferPool_returnBuffer(((REDAFastBufferPool **)poolArray)[node->level], node);
}

void *REDASkiplistDefaultAllocator_createSkiplistNodeSafe(uint8_t level, void *parameter)
{
    REDASkiplistDefaultAllocatorParameter *allocator = (REDASkiplistDefaultAllocatorParameter *)parameter;
    if (QELOsapiSemaphore_take(allocator->mutex, nullptr) != QEL_OSAPI_SEMAPHORE_STATUS_OK) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_MUTEX_TAKE_FAILURE);
        return nullptr;
    }
    void *node = REDASkiplistDefaultAllocator_createSkiplistNode(level, allocator->pools);
    if (QELOsapiSemaphore_give(allocator->mutex) != QEL_OSAPI_SEMAPHORE_STATUS_OK) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_MUTEX_GIVE_FAILURE);
    }
    return node;
}

void REDASkiplistDefaultAllocator_destroySkiplistNodeSafe(void *parameter, REDASkiplistNode *node)
{
    REDASkiplistDefaultAllocatorParameter *allocator = (REDASkiplistDefaultAllocatorParameter *)parameter;
    if (QELOsapiSemaphore_take(allocator->mutex, nullptr) != QEL_OSAPI_SEMAPHORE_STATUS_OK) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_MUTEX_TAKE_FAILURE);
        return;
    }
    REDASkiplistDefaultAllocator_destroySkiplistNode(allocator->pools, node);
    if (QELOsapiSemaphore_give(allocator->mutex) != QEL_OSAPI_SEMAPHORE_STATUS_OK) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_MUTEX_GIVE_FAILURE);
    }
}

static void REDASkiplist_deletePools(REDAFastBufferPool **pools, int count)
{
    for (int i = 0; i < count; ++i) {
        REDAFastBufferPool_delete(pools[i]);
        pools[i] = nullptr;
    }
}

/* Fills pools[0..maxLevel]; on failure deletes those already made. */
static QELBool REDASkiplist_createPools(REDAFastBufferPool **pools, uint8_t maxLevel, int32_t expectedCount)
{
    for (int i = 0; i <= maxLevel; ++i) {
        REDAFastBufferPoolProperty property = REDA_FAST_BUFFER_POOL_PROPERTY_DEFAULT;
        int32_t initial = (i < 31 && expectedCount > 0) ? (int32_t)(expectedCount >> i) : 0;
        property.growth.initial = (initial < 1) ? 1 : initial;
        property.growth.maximal = -1;
        property.growth.increment = -1;
        /* Nodes hold pointers: they take the pointer alignment. */
        pools[i] = REDAFastBufferPool_new((int32_t)REDA_SKIPLIST_NODE_SIZE(i), (int32_t)alignof(REDASkiplistNode),
                                          &property);
        if (pools[i] == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_CREATION_FAILURE_s, "fast buffer pool");
            REDASkiplist_deletePools(pools, i);
            return QEL_FALSE;
        }
    }
    return QEL_TRUE;
}

QELBool REDASkiplist_newDefaultAllocator(REDASkiplistDescription *description, uint8_t maxLevel,
                                         int32_t expectedCount)
{
    if (maxLevel > REDA_SKIPLIST_MAX_LEVEL) {
        maxLevel = REDA_SKIPLIST_MAX_LEVEL;
    }
    REDAFastBufferPool **pools = nullptr;
    if (QELOsapiHeap_allocateArray(&pools, maxLevel + 1, REDAFastBufferPool *) == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_CREATION_FAILURE_s, "poolArray");
        return QEL_FALSE;
    }
    if (!REDASkiplist_createPools(pools, maxLevel, expectedCount)) {
        QELOsapiHeap_freeArray(pools);
        return QEL_FALSE;
    }
    REDASkiplistDescription_initialize(description, maxLevel, REDASkiplistDefaultAllocator_createSkiplistNode, pools,
                                       REDASkiplistDefaultAllocator_destroySkiplistNode, pools, nullptr, nullptr);
    return QEL_TRUE;
}

void REDASkiplist_deleteDefaultAllocator(REDASkiplistDescription *description)
{
    if (description->createNode != REDASkiplistDefaultAllocator_createSkiplistNode) {
        return;
    }
    REDAFastBufferPool **pools = (REDAFastBufferPool **)description->createNodeParameter;
    REDASkiplist_deletePools(pools, description->maxLevel + 1);
    QELOsapiHeap_freeArray(pools);
    description->createNode = nullptr;
    description->createNodeParameter = nullptr;
    description->destroyNodeParameter = nullptr;
}

QELBool REDASkiplist_newDefaultAllocatorSafe(REDASkiplistDescription *description, uint8_t maxLevel,
                                             int32_t expectedCount)
{
    if (maxLevel > REDA_SKIPLIST_MAX_LEVEL) {
        maxLevel = REDA_SKIPLIST_MAX_LEVEL;
    }
    REDASkiplistDefaultAllocatorParameter *parameter = nullptr;
    if (QELOsapiHeap_allocateStructure(&parameter, REDASkiplistDefaultAllocatorParameter) == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_CREATION_FAILURE_s, "allocatorParameter");
        return QEL_FALSE;
    }
    parameter->mutex = QELOsapiSemaphore_new(QEL_OSAPI_SEMAPHORE_KIND_MUTEX, nullptr);
    if (parameter->mutex == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_CREATION_FAILURE_s, "mutex");
        QELOsapiHeap_freeStructure(parameter);
        return QEL_FALSE;
    }
    if (QELOsapiHeap_allocateArray(&parameter->pools, maxLevel + 1, REDAFastBufferPool *) == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_CREATION_FAILURE_s, "poolArray");
        QELOsapiSemaphore_delete(parameter->mutex);
        QELOsapiHeap_freeStructure(parameter);
        return QEL_FALSE;
    }
    if (!REDASkiplist_createPools(parameter->pools, maxLevel, expectedCount)) {
        QELOsapiHeap_freeArray(parameter->pools);
        QELOsapiSemaphore_delete(parameter->mutex);
        QELOsapiHeap_freeStructure(parameter);
        return QEL_FALSE;
    }
    REDASkiplistDescription_initialize(description, maxLevel, REDASkiplistDefaultAllocator_createSkiplistNodeSafe,
                                       parameter, REDASkiplistDefaultAllocator_destroySkiplistNodeSafe, parameter,
                                       nullptr, nullptr);
    return QEL_TRUE;
}

void REDASkiplist_deleteDefaultAllocatorSafe(REDASkiplistDescription *description)
{
    if (description->createNode != REDASkiplistDefaultAllocator_createSkiplistNodeSafe) {
        return;
    }
    REDASkiplistDefaultAllocatorParameter *parameter =
        (REDASkiplistDefaultAllocatorParameter *)description->createNodeParameter;
    QELOsapiSemaphore_delete(parameter->mutex);
    REDASkiplist_deletePools(parameter->pools, description->maxLevel + 1);
    QELOsapiHeap_freeArray(parameter->pools);
    QELOsapiHeap_freeStructure(parameter);
    description->createNode = nullptr;
    description->createNodeParameter = nullptr;
    description->destroyNodeParameter = nullptr;
}
