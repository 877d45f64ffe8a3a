#ifndef QEL_WRITER_HISTORY_WRITERHISTORYODBCCACHE_H
#define QEL_WRITER_HISTORY_WRITERHISTORYODBCCACHE_H

#include <stdint.h>

#include "osapi/Types.h"
#include "reda/OrderedDataType.h"
#include "reda/Skiplist.h"

/*
 * A bounded ordered cache of the records a database history keeps in memory
 * (instances by key hash, samples by sequence number). A full cache evicts the
 * removable record with the smallest key; onRemove hears of every record that
 * leaves. The cache takes no lock: it is used under the writer's exclusive area.
 */
typedef QELBool (*WriterHistoryOdbcCacheCanRemoveFunction)(const void *record);
typedef QELBool (*WriterHistoryOdbcCacheOnRemoveFunction)(void *record, void *userData);

struct WriterHistoryOdbcCache {
    REDASkiplistDescription listDescription;
    REDASkiplist list;
    REDASkiplistNode *iterator;
    WriterHistoryOdbcCacheCanRemoveFunction canRemove;
    WriterHistoryOdbcCacheOnRemoveFunction onRemove;
    void *userData;
    int32_t count;
    int32_t maxCount; /* -1: no limit */
};

QELBool WriterHistoryOdbcCache_new(WriterHistoryOdbcCache *cache, REDAOrderedDataTypeCompareFunction compare,
                                   WriterHistoryOdbcCacheCanRemoveFunction canRemove,
                                   WriterHistoryOdbcCacheOnRemoveFunction onRemove, void *userData, int32_t maxCount);
QELBool WriterHistoryOdbcCache_delete(WriterHistoryOdbcCache *cache);
QELBool WriterHistoryOdbcCache_addNode(WriterHistoryOdbcCache *cache, void *record);
/* Unlinks the record equal to key and tells onRemove; a failing onRemove still leaves the record out of the cache. */
QELBool WriterHistoryOdbcCache_removeNode(WriterHistoryOdbcCache *cache, const void *key);
/* Evicts the removable record with the smallest key; false (nothing logged) when none can go. */
QELBool WriterHistoryOdbcCache_cleanupOneNode(WriterHistoryOdbcCache *cache);
QELBool WriterHistoryOdbcCache_findNode(void **record, const WriterHistoryOdbcCache *cache, const void *key);
QELBool WriterHistoryOdbcCache_resetIteration(WriterHistoryOdbcCache *cache);
QELBool WriterHistoryOdbcCache_nextNode(void **record, WriterHistoryOdbcCache *cache);

/*
 * The two orders. Records start with their key: an instance with its key hash
 * in the stored form (16 octets, big-endian 32-bit length), a sample with its
 * sequence number. Shorter key hashes sort first, then by unsigned octets.
 */
int WriterHistoryOdbcCache_compareKeyHashes(const void *left, const void *right);
int WriterHistoryOdbcCache_compareSequenceNumbers(const void *left, const void *right);

/* The disposed instances a history remembers, as stored key hashes; complete when count equals total. */
struct WriterHistoryOdbcDisposedCache {
    unsigned char (*items)[20];
    int32_t capacity;
    int32_t count;
    int32_t total; /* -1: unknown */
};

QELBool WriterHistoryOdbcDisposedCache_initialize(WriterHistoryOdbcDisposedCache *list, int32_t capacity);
void WriterHistoryOdbcDisposedCache_finalize(WriterHistoryOdbcDisposedCache *list);
QELBool WriterHistoryOdbcDisposedCache_isAllocated(const WriterHistoryOdbcDisposedCache *list);
void WriterHistoryOdbcDisposedCache_invalidate(WriterHistoryOdbcDisposedCache *list);
void WriterHistoryOdbcDisposedCache_reset(WriterHistoryOdbcDisposedCache *list, int32_t total);
QELBool WriterHistoryOdbcDisposedCache_isComplete(const WriterHistoryOdbcDisposedCache *list);
QELBool WriterHistoryOdbcDisposedCache_add(WriterHistoryOdbcDisposedCache *list, const unsigned char *keyHash);
int32_t WriterHistoryOdbcDisposedCache_find(const WriterHistoryOdbcDisposedCache *list, const unsigned char *keyHash);
QELBool WriterHistoryOdbcDisposedCache_remove(WriterHistoryOdbcDisposedCache *list, const unsigned char *keyHash);

#endif
