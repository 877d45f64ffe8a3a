#include <string.h>

#include "writer_history/WriterHistoryMemoryInstanceKey.h"

static uint32_t WriterHistoryMemoryPlugin_keyLength(const HUVA_WriterHistory_InstanceHandle *handle)
{
    return handle->length <= HUVA_WRITER_HISTORY_KEY_HASH_LENGTH ? handle->length
                                                                 : (uint32_t)HUVA_WRITER_HISTORY_KEY_HASH_LENGTH;
}

int32_t WriterHistoryMemoryPlugin_hashInstanceKey(const void *key, int32_t bucketCount)
{
    const HUVA_WriterHistory_InstanceHandle *handle = (const HUVA_WriterHistory_InstanceHandle *)key;
    uint32_t hash = 0;
    const uint32_t length = WriterHistoryMemoryPlugin_keyLength(handle);
    for (uint32_t i = 0; i < length; ++i) {
        hash = (uint32_t)handle->keyHash[i] + hash * 65599u;
    }
    if (bucketCount <= 0) {
        return 0;
    }
    return (int32_t)(hash % (uint32_t)bucketCount);
}

int WriterHistoryMemoryPlugin_compareInstanceKey(const void *left, const void *right)
{
    const HUVA_WriterHistory_InstanceHandle *a = (const HUVA_WriterHistory_InstanceHandle *)left;
    const HUVA_WriterHistory_InstanceHandle *b = (const HUVA_WriterHistory_InstanceHandle *)right;
    if (a->length != b->length) {
        return a->length < b->length ? -1 : 1;
    }
    const int difference = memcmp(a->keyHash, b->keyHash, WriterHistoryMemoryPlugin_keyLength(a));
    return difference < 0 ? -1 : (difference > 0 ? 1 : 0);
}
