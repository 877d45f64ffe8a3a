#ifndef QEL_REDA_SKIPLIST_H
#define QEL_REDA_SKIPLIST_H

#include <stddef.h>
#include <stdint.h>

#include "osapi/Types.h"
#include "reda/OrderedDataType.h"

/*
 * The ordered container of the core: a probabilistic skip list whose nodes
 * point to user data beginning with the key. Operations ending in EA change
 * the list and need the owner's exclusive area; readers walk without locks.
 */
struct REDASkiplistNode {
    void *userData;
    uint8_t level;
    uint8_t userOctet;
    uint32_t userWord;
    REDASkiplistNode *backward;   /* the node before on level 0; null on the head */
    REDASkiplistNode *forward[1]; /* level + 1 links, allocated with the node */
};

/* Bytes of a node with level + 1 forward links. */
#define REDA_SKIPLIST_NODE_SIZE(level) \
    (offsetof(REDASkiplistNode, forward) + ((size_t)(level) + 1) * sizeof(REDASkiplistNode *))

#define REDA_SKIPLIST_MAX_LEVEL 31
#define REDA_SKIPLIST_MAGIC 0x7344

typedef void *(*REDASkiplistCreateNodeFunction)(uint8_t level, void *parameter);
typedef void (*REDASkiplistDestroyNodeFunction)(void *parameter, REDASkiplistNode *node);
typedef uint8_t (*REDASkiplistLevelFunction)(void *parameter, uint8_t maxLevel, int32_t nodeCount);
typedef int (*REDASkiplistCompareWithParameterFunction)(const void *userData, const void *key, void *parameter);

/* How the nodes of every list sharing it are made. */
struct REDASkiplistDescription {
    REDASkiplistCreateNodeFunction createNode;
    void *createNodeParameter;
    REDASkiplistDestroyNodeFunction destroyNode;
    void *destroyNodeParameter;
    REDASkiplistLevelFunction levelFunction; /* null: random levels */
    void *levelParameter;
    uint8_t maxLevel; /* at most 31; the head node has this level */
};

struct REDASkiplist {
    int32_t magic; /* 0x7344 while initialised */
    int32_t nodeCount;
    REDASkiplistNode *head;
    REDASkiplistNode *last; /* greatest key; the head after the last member left; null if never used */
    REDASkiplistDescription *description;
    REDAOrderedDataTypeCompareFunction compare; /* compare(user data, key) */
    uint8_t topLevel;
    REDASkiplistCompareWithParameterFunction compareWithParameter; /* used instead of compare when set */
    void *compareParameter;
    int32_t appendedCount;
    QELBool inlineCompare; /* the compare is a built-in word compare evaluated in place */
};

/* The thread-safe default allocator's parameter. */
struct REDAFastBufferPool;
struct QELOsapiSemaphore;
struct REDASkiplistDefaultAllocatorParameter {
    REDAFastBufferPool **pools; /* one per level, 0 to maxLevel */
    QELOsapiSemaphore *mutex;
};

void REDASkiplistDescription_initialize(REDASkiplistDescription *self, uint8_t maxLevel,
                                        REDASkiplistCreateNodeFunction createNode, void *createNodeParameter,
                                        REDASkiplistDestroyNodeFunction destroyNode, void *destroyNodeParameter,
                                        REDASkiplistLevelFunction levelFunction, void *levelParameter);
uint8_t REDASkiplistDescription_getMaxLevel(const REDASkiplistDescription *self);

QELBool REDASkiplist_init(REDASkiplist *self, REDASkiplistDescription *description,
                          REDAOrderedDataTypeCompareFunction compare, void *headUserData, uint32_t headWord,
                          uint8_t headOctet);
REDASkiplist *REDASkiplist_new(REDASkiplistDescription *description, REDAOrderedDataTypeCompareFunction compare,
                               void *headUserData, uint32_t headWord, uint8_t headOctet);
void REDASkiplist_finalize(REDASkiplist *self);
void REDASkiplist_delete(REDASkiplist *self);
void REDASkiplist_clear(REDASkiplist *self);

REDASkiplistNode *REDASkiplistNode_new(REDASkiplist *list, uint8_t level, void *userData, uint32_t userWord,
                                       uint8_t userOctet);
void REDASkiplist_deleteNode(REDASkiplist *self, REDASkiplistNode *node);

REDASkiplistNode *REDASkiplist_assertNodeEA(REDASkiplist *self, QELBool *alreadyExisted, void *key,
                                            uint32_t userWord, uint8_t userOctet);
REDASkiplistNode *REDASkiplist_addNonExistingNodeAtEndEA(REDASkiplist *self, void *userData, uint32_t userWord,
                                                         uint8_t userOctet);
REDASkiplistNode *REDASkiplist_removeNodeEA(REDASkiplist *self, const void *key);
/*
 * Links back in a node that REDASkiplist_removeNodeEA took out and nobody deleted, at its data's place, without
 * allocating; false, leaving it out, when a node comparing equal to its data is there already.
 */
QELBool REDASkiplist_relinkNodeEA(REDASkiplist *self, REDASkiplistNode *node);
/* The node whose data compares equal to the key, or null; no change. */
REDASkiplistNode *REDASkiplist_findNode(const REDASkiplist *self, const void *key);
/* The first node whose data does not compare below the key, or null. */
REDASkiplistNode *REDASkiplist_findLargerOrEqualNode(const REDASkiplist *self, const void *key);
uint8_t REDASkiplist_getLevelFromCount(int32_t expectedCount);

inline REDASkiplistNode *REDASkiplist_getFirstNode(const REDASkiplist *self)
{
    /* Cursors walk the bottom level without the table's area while a writer links and unlinks under it. */
    return __atomic_load_n(&self->head->forward[0], __ATOMIC_ACQUIRE);
}

inline REDASkiplistNode *REDASkiplistNode_getNext(const REDASkiplistNode *node)
{
    return __atomic_load_n(&node->forward[0], __ATOMIC_ACQUIRE);
}

QELBool REDASkiplist_newDefaultAllocator(REDASkiplistDescription *description, uint8_t maxLevel,
                                         int32_t expectedCount);
void REDASkiplist_deleteDefaultAllocator(REDASkiplistDescription *description);
QELBool REDASkiplist_newDefaultAllocatorSafe(REDASkiplistDescription *description, uint8_t maxLevel,
                                             int32_t expectedCount);
void REDASkiplist_deleteDefaultAllocatorSafe(REDASkiplistDescription *description);
void *REDASkiplistDefaultAllocator_createSkiplistNode(uint8_t level, void *poolArray);
void REDASkiplistDefaultAllocator_destroySkiplistNode(void *poolArray, REDASkiplistNode *node);
void *REDASkiplistDefaultAllocator_createSkiplistNodeSafe(uint8_t level, void *parameter);
void REDASkiplistDefaultAllocator_destroySkiplistNodeSafe(void *parameter, REDASkiplistNode *node);

#endif
