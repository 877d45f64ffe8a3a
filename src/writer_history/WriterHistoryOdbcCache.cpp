#include <string.h>

#include "osapi/Heap.h"
#include "reda/SequenceNumber.h"
#include "writer_history/WriterHistoryOdbcCache.h"
#include "writer_history/WriterHistoryOdbcI.h"

namespace {

const uint8_t WriterHistoryOdbcCache_g_maxLevel = 31;
const int32_t WriterHistoryOdbcCache_g_expectedCount = 10;
const size_t WriterHistoryOdbcCache_g_keyHashSize = 20;

uint32_t WriterHistoryOdbcCache_keyHashLength(const unsigned char *keyHash)
{
    return ((uint32_t)keyHash[16] << 24) | ((uint32_t)keyHash[17] << 16) | ((uint32_t)keyHash[18] << 8) |
           (uint32_t)keyHash[19];
}

} // namespace

int WriterHistoryOdbcCache_compareKeyHashes(const void *left, const void *right)
{
    const unsigned char *a = static_cast<const unsigned char *>(left);
    const unsigned char *b = static_cast<const unsigned char *>(right);
    uint32_t lengthA = WriterHistoryOdbcCache_keyHashLength(a);
    uint32_t lengthB = WriterHistoryOdbcCache_keyHashLength(b);
    if (lengthA != lengthB) {
        return lengthA < lengthB ? -1 : 1;
    }
    return memcmp(a, b, 16);
}

int WriterHistoryOdbcCache_compareSequenceNumbers(const void *left, const void *right)
{
    return REDASequenceNumber_compare(static_cast<const REDASequenceNumber *>(left),
                                      static_cast<const REDASequenceNumber *>(right));
}

QELBool WriterHistoryOdbcCache_new(WriterHistoryOdbcCache *cache, REDAOrderedDataTypeCompareFunction compare,
                                   WriterHistoryOdbcCacheCanRemoveFunction canRemove,
                                   WriterHistoryOdbcCacheOnRemoveFunction onRemove, void *userData, int32_t maxCount)
{
    memset(cache, 0, sizeof(*cache));
    if (!REDASkiplist_newDefaultAllocator(&cache->listDescription, WriterHistoryOdbcCache_g_maxLevel,
                                          WriterHistoryOdbcCache_g_expectedCount)) {
        WRITERHISTORY_ODBC_FAIL("WriterHistoryOdbcCache_new", "create cache skiplist");
        return QEL_FALSE;
    }
    if (!REDASkiplist_init(&cache->list, &cache->listDescription, compare, nullptr, 0, 0)) {
        REDASkiplist_deleteDefaultAllocator(&cache->listDescription);
        WRITERHISTORY_ODBC_FAIL("WriterHistoryOdbcCache_new", "create cache skiplist");
        return QEL_FALSE;
    }
    cache->canRemove = canRemove;
    cache->onRemove = onRemove;
    cache->userData = userData;
    cache->maxCount = maxCount;
    return QEL_TRUE;
}

QELBool WriterHistoryOdbcCache_delete(WriterHistoryOdbcCache *cache)
{
    REDASkiplist_finalize(&cache->list);
    REDASkiplist_deleteDefaultAllocator(&cache->listDescription);
    cache->iterator = nullptr;
    cache->count = 0;
    return QEL_TRUE;
}

QELBool WriterHistoryOdbcCache_addNode(WriterHistoryOdbcCache *cache, void *record)
{
    const char *method = "WriterHistoryOdbcCache_addNode";
    if (cache->count == cache->maxCount && !WriterHistoryOdbcCache_cleanupOneNode(cache)) {
        WRITERHISTORY_ODBC_FAIL(method, "cache full");
        return QEL_FALSE;
    }
    QELBool existed = QEL_FALSE;
    REDASkiplistNode *node = REDASkiplist_assertNodeEA(&cache->list, &existed, record, 0, 0);
    if (node == nullptr) {
        WRITERHISTORY_ODBC_FAIL(method, "REDASkiplist_assertNodeEA");
        return QEL_FALSE;
    }
    if (existed) {
        WRITERHISTORY_ODBC_FAIL(method, "node already in cache");
        return QEL_FALSE;
    }
    ++cache->count;
    return QEL_TRUE;
}

QELBool WriterHistoryOdbcCache_removeNode(WriterHistoryOdbcCache *cache, const void *key)
{
    const char *method = "WriterHistoryOdbcCache_removeNode";
    REDASkiplistNode *node = REDASkiplist_removeNodeEA(&cache->list, key);
    if (node == nullptr) {
        WRITERHISTORY_ODBC_FAIL(method, "REDASkiplist_removeNodeEA");
        return QEL_FALSE;
    }
    if (cache->iterator == node) {
        /* A walk standing on the record goes on from the start: the node is gone. */
        cache->iterator = cache->list.head;
    }
    void *record = node->userData;
    /* Out of the list either way: its node goes back and the count follows, whatever onRemove says. */
    REDASkiplist_deleteNode(&cache->list, node);
    --cache->count;
    if (cache->onRemove != nullptr && !cache->onRemove(record, cache->userData)) {
        WRITERHISTORY_ODBC_FAIL(method, "on remove callback function");
        return QEL_FALSE;
    }
    return QEL_TRUE;
}

QELBool WriterHistoryOdbcCache_cleanupOneNode(WriterHistoryOdbcCache *cache)
{
    for (REDASkiplistNode *node = REDASkiplist_getFirstNode(&cache->list); node != nullptr;
         node = REDASkiplistNode_getNext(node)) {
        if (cache->canRemove == nullptr || cache->canRemove(node->userData)) {
            if (!WriterHistoryOdbcCache_removeNode(cache, node->userData)) {
                WRITERHISTORY_ODBC_FAIL("WriterHistoryOdbcCache_cleanupOneNode", "remove node from cache");
                return QEL_FALSE;
            }
            return QEL_TRUE;
        }
    }
    return QEL_FALSE;
}

QELBool WriterHistoryOdbcCache_findNode(void **record, const WriterHistoryOdbcCache *cache, const void *key)
{
    REDASkiplistNode *node = REDASkiplist_findNode(&cache->list, key);
    *record = node != nullptr ? node->userData : nullptr;
    return node != nullptr ? QEL_TRUE : QEL_FALSE;
}

QELBool WriterHistoryOdbcCache_resetIteration(WriterHistoryOdbcCache *cache)
{
    cache->iterator = cache->list.head;
    return QEL_TRUE;
}

QELBool WriterHistoryOdbcCache_nextNode(void **record, WriterHistoryOdbcCache *cache)
{
    REDASkiplistNode *next = cache->iterator != nullptr ? REDASkiplistNode_getNext(cache->iterator) : nullptr;
    if (next == nullptr) {
        *record = nullptr;
        return QEL_FALSE;
    }
    cache->iterator = next;
    *record = next->userData;
    return QEL_TRUE;
}

QELBool WriterHistoryOdbcDisposedCache_initialize(WriterHistoryOdbcDisposedCache *list, int32_t capacity)
{
    list->items = nullptr;
    list->capacity = capacity;
    list->count = 0;
    list->total = 0;
    if (capacity > 0) {
        unsigned char *items = nullptr;
        QELOsapiHeap_allocateArray(&items, (size_t)capacity * WriterHistoryOdbcCache_g_keyHashSize, unsigned char);
        if (items == nullptr) {
            WRITERHISTORY_ODBC_LOG(QEL_LOG_LEVEL_ERROR, "WriterHistoryOdbcDisposedCache_initialize",
                                   WRITERHISTORY_LOG_NO_HEAP_ARRAY_dd, capacity,
                                   (int)WriterHistoryOdbcCache_g_keyHashSize);
            return QEL_FALSE;
        }
        list->items = reinterpret_cast<unsigned char(*)[20]>(items);
    }
    return QEL_TRUE;
}

void WriterHistoryOdbcDisposedCache_finalize(WriterHistoryOdbcDisposedCache *list)
{
    if (list->items != nullptr) {
        QELOsapiHeap_freeArray(reinterpret_cast<unsigned char *>(list->items));
        list->items = nullptr;
    }
}

QELBool WriterHistoryOdbcDisposedCache_isAllocated(const WriterHistoryOdbcDisposedCache *list)
{
    return list->items != nullptr ? QEL_TRUE : QEL_FALSE;
}

void WriterHistoryOdbcDisposedCache_invalidate(WriterHistoryOdbcDisposedCache *list)
{
    list->total = -1;
}

void WriterHistoryOdbcDisposedCache_reset(WriterHistoryOdbcDisposedCache *list, int32_t total)
{
    list->count = 0;
    list->total = total;
}

QELBool WriterHistoryOdbcDisposedCache_isComplete(const WriterHistoryOdbcDisposedCache *list)
{
    return list->count == list->total ? QEL_TRUE : QEL_FALSE;
}

QELBool WriterHistoryOdbcDisposedCache_add(WriterHistoryOdbcDisposedCache *list, const unsigned char *keyHash)
{
    if (list->count < list->capacity && list->items != nullptr) {
        memcpy(list->items[list->count], keyHash, WriterHistoryOdbcCache_g_keyHashSize);
        ++list->count;
    }
    if (list->total != -1) {
        ++list->total;
    }
    return QEL_TRUE;
}

int32_t WriterHistoryOdbcDisposedCache_find(const WriterHistoryOdbcDisposedCache *list, const unsigned char *keyHash)
{
    for (int32_t i = 0; i < list->count; ++i) {
        if (memcmp(list->items[i], keyHash, WriterHistoryOdbcCache_g_keyHashSize) == 0) {
            return i;
        }
    }
    return -1;
}

QELBool WriterHistoryOdbcDisposedCache_remove(WriterHistoryOdbcDisposedCache *list, const unsigned char *keyHash)
{
    int32_t index = WriterHistoryOdbcDisposedCache_find(list, keyHash);
    if (index >= 0) {
        --list->count;
        if (index != list->count) {
            memcpy(list->items[index], list->items[list->count], WriterHistoryOdbcCache_g_keyHashSize);
        }
    }
    if (list->total != -1) {
        --list->total;
    }
    return QEL_TRUE;
}
