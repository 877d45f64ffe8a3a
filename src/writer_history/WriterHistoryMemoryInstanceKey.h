#ifndef QEL_WRITER_HISTORY_WRITERHISTORYMEMORYINSTANCEKEY_H
#define QEL_WRITER_HISTORY_WRITERHISTORYMEMORYINSTANCEKEY_H

#include <stdint.h>

#include "writer_history/WriterHistoryPlugin.h"

/*
 * Order and bucket of the instance index. Both read the handle at the start
 * of the instance record: h = b + h x 65599 over the key's octets, bucket =
 * h mod buckets; shorter keys first, then the octets as unsigned values.
 */
int32_t WriterHistoryMemoryPlugin_hashInstanceKey(const void *key, int32_t bucketCount);
int WriterHistoryMemoryPlugin_compareInstanceKey(const void *left, const void *right);

#endif
