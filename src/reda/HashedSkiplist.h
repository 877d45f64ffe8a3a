#ifndef QEL_REDA_HASHEDSKIPLIST_H
#define QEL_REDA_HASHEDSKIPLIST_H

#include <stdint.h>

#include "osapi/Types.h"
#include "reda/Skiplist.h"

/* Keys spread over several skip lists by a hash of the key. */
typedef int32_t (*REDAHashFunction)(const void *key, int32_t bucketCount);

struct REDAHashDefinition {
    REDAHashFunction hashFunction;
    int32_t bucketCount;
};

struct REDAHashedSkiplist {
    REDASkiplist **buckets;
    REDAHashFunction hashFunction; /* null with one bucket */
    int32_t bucketCount;
    int32_t nodeCount; /* over all buckets */
};

REDAHashedSkiplist *REDAHashedSkiplist_new(REDASkiplistDescription *description,
                                           REDAOrderedDataTypeCompareFunction compare,
                                           const REDAHashDefinition *hashDefinition);
void REDAHashedSkiplist_delete(REDAHashedSkiplist *self);
void REDAHashedSkiplist_clear(REDAHashedSkiplist *self);
REDASkiplistNode *REDAHashedSkiplist_assertNodeEA(REDAHashedSkiplist *self, QELBool *alreadyExisted, void *key,
                                                  uint8_t userOctet);
REDASkiplistNode *REDAHashedSkiplist_removeNodeEA(REDAHashedSkiplist *self, const void *key);
void REDAHashedSkiplist_deleteNode(REDAHashedSkiplist *self, REDASkiplistNode *node);
QELBool REDAHashedSkiplist_getNextNode(const REDAHashedSkiplist *self, REDASkiplistNode **node);
/* The bucket a key belongs in. */
int32_t REDAHashedSkiplist_getBucketIndex(const REDAHashedSkiplist *self, const void *key);
/* The first node over all buckets, or null. */
REDASkiplistNode *REDAHashedSkiplist_getFirstNode(const REDAHashedSkiplist *self);
REDASkiplistNode *REDAHashedSkiplist_findNode(const REDAHashedSkiplist *self, const void *key);

int32_t REDAHashedSkiplist_hashInt(const void *key, int32_t bucketCount);
int32_t REDAHashedSkiplist_hashDoubleInt(const void *key, int32_t bucketCount);
int32_t REDAHashedSkiplist_hashTripleInt(const void *key, int32_t bucketCount);
int32_t REDAHashedSkiplist_hashQuadInt(const void *key, int32_t bucketCount);
int32_t REDAHashedSkiplist_hashQuintInt(const void *key, int32_t bucketCount);

#endif
